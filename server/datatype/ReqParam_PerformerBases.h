/*
 * Holds the create and update bodies of performer bases as reflected structs, where a member must
 * also be named in the describe line to be visible to reflection.
 */
#pragma once
// Request bodies of the performer-base routes.
#include <array>
#include <cstdint>
#include <string>

#include <boost/describe/class.hpp>

namespace datatype {

struct ReqParam_CreatePerformerBases {
    std::string name;
    static constexpr std::array jsonRequired{"name"};
};
BOOST_DESCRIBE_STRUCT(ReqParam_CreatePerformerBases, (), (name))

struct ReqParam_UpdatePerformerBases {
    std::string id;
    std::string name;
    std::int64_t sort = 0;
    bool status = false;
    // sort and status are left out, so they can stay at 0 and false.
    static constexpr std::array jsonRequired{"id", "name"};
};
BOOST_DESCRIBE_STRUCT(ReqParam_UpdatePerformerBases, (), (id, name, sort, status))

}  // namespace datatype
