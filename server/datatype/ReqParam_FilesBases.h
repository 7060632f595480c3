/*
 * Plain records for the bodies of requests that create, edit and reorder files bases. Each is
 * followed by a Boost.Describe line naming its members, so that code can walk them by name; a
 * member added to a struct must be added there too, or such code will not see it.
 */
#pragma once
// Request bodies of the files-base routes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

struct ReqParam_CreateFilesBases {
    std::string name;
    std::string mainPerformerBasesId;
    std::vector<std::string> relatedPerformerBasesIds;
    // relatedPerformerBasesIds is not listed here. The array is static and not part of the
    // described members.
    static constexpr std::array jsonRequired{"name", "mainPerformerBasesId"};
};
BOOST_DESCRIBE_STRUCT(ReqParam_CreateFilesBases, (), (name, mainPerformerBasesId, relatedPerformerBasesIds))

// The editable columns of a files base (`id` is sent by the client but not used).
struct ReqParam_FielsBases {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    bool status = false;
};
BOOST_DESCRIBE_STRUCT(ReqParam_FielsBases, (), (id, name, sort, status))

struct ReqParam_SetFilesBases {
    std::string id;
    // Carries an `id` of its own besides the one above.
    ReqParam_FielsBases info;
    std::string config;
    std::string mainPerformerBasesId;
    std::vector<std::string> relatedPerformerBases;
};
BOOST_DESCRIBE_STRUCT(ReqParam_SetFilesBases, (), (id, info, config, mainPerformerBasesId, relatedPerformerBases))

struct FilesBasesSort {
    std::string id;
    std::int64_t sort = 0;
};
BOOST_DESCRIBE_STRUCT(FilesBasesSort, (), (id, sort))

struct ReqParam_FilesBasesSort {
    std::vector<FilesBasesSort> sortData;
};
BOOST_DESCRIBE_STRUCT(ReqParam_FilesBasesSort, (), (sortData))

}  // namespace datatype
