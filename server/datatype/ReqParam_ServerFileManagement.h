/*
 * Carries the file manager's requests as plain structs whose describe lines expose their members
 * to reflection. A member left out of its describe line compiles but stays invisible to code that
 * walks the description. Where some members are mandatory, a static jsonRequired array names them;
 * being static, it takes no space in the object and is not itself described.
 */
#pragma once
// Request bodies of the file manager routes.
#include <array>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

struct ServerFileManagement_PathFiles {
    std::string path;
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_PathFiles, (), (path))

struct ServerFileManagement_SearchFiles {
    std::string path;
    std::string search;
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_SearchFiles, (), (path, search))

struct ServerFileManagement_CreateFile {
    std::string name;
    std::string path;
    // name is not listed, so code that uses this struct must be ready for it to be empty.
    static constexpr std::array jsonRequired{"path"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_CreateFile, (), (name, path))

struct ServerFileManagement_CreateFolder {
    std::string name;
    std::string path;
    std::string permissions;
    static constexpr std::array jsonRequired{"path", "permissions"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_CreateFolder, (), (name, path, permissions))

struct ServerFileManagement_OpenFile {
    std::string filePath;
    std::string returnType;
    // returnType is optional and stays an empty string when nothing sets it.
    static constexpr std::array jsonRequired{"filePath"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_OpenFile, (), (filePath, returnType))

struct ServerFileManagement_SaveFile {
    std::string filePath;
    std::string content;
    // content is not listed, so an absent content and an empty one look the same here.
    static constexpr std::array jsonRequired{"filePath"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_SaveFile, (), (filePath, content))

struct ServerFileManagement_RenameFile {
    std::string name;
    std::string path;
    static constexpr std::array jsonRequired{"path"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_RenameFile, (), (name, path))

struct ServerFileManagement_Action {
    std::string path;
    std::vector<std::string> files;
    static constexpr std::array jsonRequired{"path", "files"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_Action, (), (path, files))

struct ServerFileManagement_Permissions {
    std::vector<std::string> files;
    std::string permissions;
    // Stays false unless set, so covering sub-files has to be asked for.
    bool sub_files = false;
    static constexpr std::array jsonRequired{"files", "permissions"};
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_Permissions, (), (files, permissions, sub_files))

struct ServerFileManagement_UnCompressFile {
    std::string file;
};
BOOST_DESCRIBE_STRUCT(ServerFileManagement_UnCompressFile, (), (file))

}  // namespace datatype
