#pragma once
// Request bodies of the episode routes and the episode entries of a resource request.
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

namespace datatype {

// One episode of a resource create/edit: `id` is not used (every save gives new ids).
struct ReqParam_resourceDramaSeries_Base {
    std::string id;
    std::string src;
};
BOOST_DESCRIBE_STRUCT(ReqParam_resourceDramaSeries_Base, (), (id, src))

struct ReqParam_ResourceDramaSeries_SearchPath {
    std::vector<std::string> filesBasesIds;  // empty: every files base
    std::string searchPath;
};
BOOST_DESCRIBE_STRUCT(ReqParam_ResourceDramaSeries_SearchPath, (), (filesBasesIds, searchPath))

struct ReqParam_ResourceDramaSeries_ReplacePath {
    std::vector<std::string> filesBasesIds;
    std::string searchPath;
    std::string replacePath;
};
BOOST_DESCRIBE_STRUCT(ReqParam_ResourceDramaSeries_ReplacePath, (), (filesBasesIds, searchPath, replacePath))

}  // namespace datatype
