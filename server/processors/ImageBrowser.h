#pragma once
// The image browser of picture sets and comics: the images of an episode's folder and its
// sub-folders, and one image, optionally shrunk to a thumbnail width.
#include <map>
#include <string>
#include <vector>

#include "utils/DecodeBudget.h"
#include "utils/Error.h"

namespace processors {

enum FileType : int {
    FilesCL_Image = 1,
    FilesCL_Video = 2,
    FilesCL_Audio = 3,
    FilesCL_Document = 4,
};

// Extensions of each kind of file, lower case; compared without regard to letter case.
const std::map<FileType, std::vector<std::string>>& fileExtensions();

// One picture to answer: its thumbnail, or its file as it is.
struct ImageFile {
    std::string contentType;
    std::string thumbnail;  // the shrunk picture, when `file` is -1
    int file = -1;          // the picture's opened file, which the caller takes over and sends
};

class FilesCL {
public:
    // Names of the files of the kind under the episode's folder, relative to it ("01.jpg",
    // "extra/02.jpg"), depth first, each folder's entries in byte order: exactly the names that
    // FilesImage serves (for pictures). Hidden entries (a name starting with ".") and everything
    // below them are left out, and so is what is not a regular file reached inside the folder
    // (a link leading out of it, a FIFO, a device), and a file or folder whose name is not UTF-8
    // (the list is JSON text); links to folders are not walked into.
    utils::Result<std::vector<std::string>> FilesListByDramaSeriesId(const std::string& dramaSeriesId,
                                                                      FileType fileType) const;
    // One picture of the episode's folder by a relative name (elements joined by "/"; none of
    // them empty or starting with ".", no "\", NUL or ".." anywhere, a picture extension), shrunk
    // to thumbWidth when that is above 0 and below the picture's width (JPEG only, decoded from
    // the file within the decode budget, which `asker` waits for: utils::decodeBusy() when it gave
    // up); otherwise the
    // opened file. The file must be a regular file reached without leaving the folder. 2101
    // "路径源错误 : <name>" for a name that names no such file there.
    utils::Result<ImageFile> FilesImage(const std::string& dramaSeriesId, const std::string& fileName,
                                        int thumbWidth, int thumbLevel, const utils::DecodeBudget::Asker& asker) const;

    // The folder of a source path: the path itself when it is a folder, else its parent.
    // 2101 when the path or its parent is missing.
    static utils::Result<std::string> checkSrcFolder(const std::string& src);

    // "image/png" etc. by the name's lower-cased extension; "image/jpeg" for any other.
    static std::string ContentTypeOf(const std::string& fileName);
};

}  // namespace processors
