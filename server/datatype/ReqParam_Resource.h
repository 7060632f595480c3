#pragma once
// Request bodies of the resource routes: the list with its search data, create/edit, retag.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/class.hpp>

#include "datatype/Paging.h"
#include "datatype/ReqParam_ResourceDramaSeries.h"

namespace datatype {

// Logic of a filter group (E_searchLogic). Any other text makes the group add nothing.
namespace E_searchLogic {
inline constexpr std::string_view Single = "single";
inline constexpr std::string_view MultiAnd = "multiAnd";
inline constexpr std::string_view MultiOr = "multiOr";
inline constexpr std::string_view Not = "not";
}  // namespace E_searchLogic

// Sort keys of the resource list (E_searchSort); any other text sorts newest first.
namespace E_searchSort {
inline constexpr std::string_view Hot = "hot";
inline constexpr std::string_view History = "history";
inline constexpr std::string_view StarAsc = "starAsc";
inline constexpr std::string_view StarDesc = "starDesc";
inline constexpr std::string_view TitleAsc = "titleAsc";
inline constexpr std::string_view TitleDesc = "titleDesc";
inline constexpr std::string_view AddTimeAsc = "addTimeAsc";
inline constexpr std::string_view IssueNumberAsc = "issueNumberAsc";
inline constexpr std::string_view IssueNumberDesc = "issueNumberDesc";
}  // namespace E_searchSort

// One filter group: a logic and its options (column values, performer ids, cups or tag ids).
struct I_searchGroup {
    std::string logic;
    std::vector<std::string> options;
};
BOOST_DESCRIBE_STRUCT(I_searchGroup, (), (logic, options))

struct ReqParam_SearchData {
    std::vector<std::string> searchTextSlc;  // title terms; a row matches any one of them
    std::string sort;
    I_searchGroup country;
    I_searchGroup definition;
    I_searchGroup year;
    I_searchGroup star;
    I_searchGroup performer;
    I_searchGroup cup;
    std::map<std::string, I_searchGroup> tag;  // one group per tag class; the key is not used
};
BOOST_DESCRIBE_STRUCT(ReqParam_SearchData, (),
                      (searchTextSlc, sort, country, definition, year, star, performer, cup, tag))

struct ReqParam_ResourcesList : ParPaging {
    std::string filesBasesId;
    ReqParam_SearchData searchData;
};
BOOST_DESCRIBE_STRUCT(ReqParam_ResourcesList, (ParPaging), (filesBasesId, searchData))

struct ReqParam_ResourceBase {
    std::string id;  // the resource to edit; ignored by create
    std::string filesBases_id;
    std::string mode;
    std::string title;
    std::string issueNumber;
    std::string coverPoster;  // never written from a request
    std::int64_t coverPosterMode = 0;
    std::int64_t coverPosterWidth = 0;
    std::int64_t coverPosterHeight = 0;
    std::string issuingDate;  // "YYYY-MM-DD"; empty or unreadable stores no date
    std::string country;
    std::string definition;
    std::int64_t stars = 0;
    std::string abstract;

    static constexpr std::array jsonRequired{"filesBases_id", "mode", "title"};
};
BOOST_DESCRIBE_STRUCT(ReqParam_ResourceBase, (),
                      (id, filesBases_id, mode, title, issueNumber, coverPoster, coverPosterMode,
                       coverPosterWidth, coverPosterHeight, issuingDate, country, definition, stars, abstract))

struct ReqParam_Resource {
    ReqParam_ResourceBase resource;
    std::string photoBase64;  // a data URL of a new cover, or empty
    std::vector<std::string> performers;
    std::vector<std::string> directors;
    std::vector<std::string> tags;
    std::vector<ReqParam_resourceDramaSeries_Base> dramaSeries;
};
BOOST_DESCRIBE_STRUCT(ReqParam_Resource, (), (resource, photoBase64, performers, directors, tags, dramaSeries))

struct ReqParam_ResourceTag {
    std::string resourceId;
    std::vector<std::string> tags;
};
BOOST_DESCRIBE_STRUCT(ReqParam_ResourceTag, (), (resourceId, tags))

}  // namespace datatype
