/*
 * Carries tag and tag-class edits, plus a bulk reorder that holds two lists of id and sort pairs.
 * The members are exposed through the describe lines, and an unset one keeps its empty, 0 or false
 * default.
 */
#pragma once
// Request bodies of the tag and tag-class routes; no member is required.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

struct ReqParam_Tag {
    std::string id;
    std::string tagClass_id;
    std::string name;
    std::int64_t sort = 0;
    bool status = false;
};
BOOST_DESCRIBE_STRUCT(ReqParam_Tag, (), (id, tagClass_id, name, sort, status))

struct ReqParam_TagClass {
    std::string id;
    std::string filesBases_id;
    std::string name;
    bool leftShow = false;
    std::int64_t sort = 0;
    bool status = false;
};
BOOST_DESCRIBE_STRUCT(ReqParam_TagClass, (), (id, filesBases_id, name, leftShow, sort, status))

struct TagSort {
    std::string id;
    std::int64_t sort = 0;
};
BOOST_DESCRIBE_STRUCT(TagSort, (), (id, sort))

struct ReqParam_UpdateTagDataSort {
    // Both lists share one element type, so only the list an entry sits in tells a class id from a
    // tag id.
    std::vector<TagSort> tagClassSort;
    std::vector<TagSort> tagSort;
};
BOOST_DESCRIBE_STRUCT(ReqParam_UpdateTagDataSort, (), (tagClassSort, tagSort))

}  // namespace datatype
