/*
 * Turns resources into the JSON documents a TV-box player reads: the configuration, a page of list
 * items and the details with play addresses. Rows come from the resource and files base
 * processors, and the helpers below shape them, with one shared set of fields extended differently
 * for list items and details. Picture, site and play addresses are put together from the host
 * passed in. A failed read empties the recommendations but is returned as an error by the page and
 * detail calls.
 */
#include "processors/TvBox.h"

#include <algorithm>

#include "processors/FilesBases.h"
#include "processors/Resources.h"
#include "utils/Utf8.h"

namespace processors {

namespace {

// Field is a pointer to a string member, so one helper serves tags and performers. An absent list
// gives "". The separator depends on the text so far, not on the position: names "" and "A" give
// "A", while "A" and "" give "A,".
template <class Row, class Field>
std::string joinNames(const std::optional<std::vector<Row>>& rows, Field field, const char* sep = ",") {
    std::string out;
    if (!rows) return out;
    for (const auto& r : *rows) {
        if (!out.empty()) out += sep;
        out += r.*field;
    }
    return out;
}

std::string tagNames(const models::Resources& r) { return joinNames(r.tags, &models::Tag::name); }

std::string yearOf(const models::Resources& r) {
    // A zero date gives an empty year, so the player is not shown a made-up one.
    return r.issuingDate.IsZero() ? "" : std::to_string(r.issuingDate.year());
}

// Fields the list item and the detail share.
boost::json::object common(const std::string& host, const models::Resources& r) {
    return {{"vod_id", r.id},
            {"vod_name", TVBox::truncateString(r.title)},
            {"vod_pic", "http://" + host + "/api/resCoverPoster/" + r.filesBases_id + "/" + r.coverPoster},
            {"vod_year", yearOf(r)},
            {"vod_area", r.country},
            {"vod_actor", joinNames(r.performers, &models::Performer::name)},
            {"vod_director", joinNames(r.directors, &models::Performer::name)}};
}

boost::json::object listItem(const std::string& host, const models::Resources& r) {
    auto o = common(host, r);
    o["vod_remarks"] = r.definition;
    o["vod_content"] = r.abstract + " 标签：" + tagNames(r);
    return o;
}

// Builds one string in which "#" parts the episodes and "$" parts an episode's label from its
// address. The label counts positions after sorting, not sort values: sorts 5 and 9 become 第1集 and
// 第2集. The stable sort keeps episodes with equal sort in their given order, and it works on a copy
// because r is const. No episodes give "".
std::string playUrls(const std::string& host, const models::Resources& r) {
    std::vector<models::ResourcesDramaSeries> episodes = r.dramaSeries.value_or(std::vector<models::ResourcesDramaSeries>{});
    std::stable_sort(episodes.begin(), episodes.end(), [](const auto& a, const auto& b) { return a.sort < b.sort; });
    std::string out;
    for (std::size_t i = 0; i < episodes.size(); ++i) {
        if (i) out += "#";
        out += "第" + std::to_string(i + 1) + "集$http://" + host + "/api/video/mp4/" + episodes[i].id + "/v.mp4";
    }
    return out;
}

boost::json::object detail(const std::string& host, const models::Resources& r) {
    auto o = common(host, r);
    o["type_name"] = "视频";
    // The count is of the same list playUrls walks, so it matches the number of play entries; an
    // absent list counts as 0.
    o["vod_remarks"] = "全" + std::to_string(r.dramaSeries ? r.dramaSeries->size() : 0) + "集";
    o["vod_content"] = tagNames(r) + " # " + r.abstract;
    o["vod_play_from"] = "本地播放";
    o["vod_play_url"] = playUrls(host, r);
    o["vod_tag"] = "local";
    o["vod_class"] = "本地视频";
    return o;
}

boost::json::array items(const std::string& host, const std::vector<models::Resources>& rows) {
    boost::json::array out;
    for (const auto& r : rows) out.push_back(listItem(host, r));
    return out;
}

}  // namespace

// pos is a byte offset moved one code point at a time, so the cut never falls inside a character.
// A title of exactly 17 code points leaves pos at the end and comes back whole; one of 18 gives
// its first 17 and "...".
std::string TVBox::truncateString(const std::string& title) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < TVBox_TitleTrunNum; ++n) {
        if (pos >= title.size()) return title;
        utils::utf8::next(title, pos);
    }
    return pos >= title.size() ? title : title.substr(0, pos) + "...";
}

// Works down through arrays and objects; array order stays and scalars come back unchanged.
// Boost.JSON objects keep insertion order, so inserting the members sorted is enough:
// {"b":1,"a":{"d":1,"c":2}} becomes {"a":{"c":2,"d":1},"b":1}. The pointers refer into v, which
// outlives them.
boost::json::value TVBox::sortKeys(const boost::json::value& v) {
    if (const auto* arr = v.if_array()) {
        boost::json::array out;
        for (const auto& e : *arr) out.push_back(sortKeys(e));
        return out;
    }
    const auto* obj = v.if_object();
    if (!obj) return v;
    std::vector<const boost::json::key_value_pair*> members;
    for (const auto& kv : *obj) members.push_back(&kv);
    std::sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key() < b->key(); });
    boost::json::object out;
    for (auto* kv : members) out[kv->key()] = sortKeys(kv->value());
    return out;
}

boost::json::array TVBox::RecommendVideos(const std::string& host, std::int64_t limit) const {
    auto rows = Resources{}.DataListAll(1, limit);
    if (!rows) return {};
    // Holds the list to limit even if the read gave more rows.
    if (static_cast<std::int64_t>(rows->size()) > limit) rows->resize(static_cast<std::size_t>(limit));
    return items(host, *rows);
}

boost::json::object TVBox::Home(const std::string& host) const {
    return {{"ads", boost::json::array()},
            {"flags", boost::json::array()},
            {"ijk", boost::json::array()},
            {"lives", boost::json::array()},
            {"parses", boost::json::array{boost::json::object{{"name", "本地解析"}, {"type", 0}, {"url", ""}}}},
            {"recommend", RecommendVideos(host, TVBox_RecommendNum)},
            {"sites", boost::json::object{{"api", "http://" + host + "/api/tvbox/sites/videos"},
                                          {"filterable", 1},
                                          {"key", "local_videos"},
                                          {"name", "Trovix_3"},
                                          {"quickSearch", 1},
                                          {"searchable", 1},
                                          {"type", 1}}}};
}

utils::Result<boost::json::object> TVBox::Videos(const std::string& host, const std::string& typeId,
                                                 const std::string& searchText, std::int64_t page,
                                                 std::int64_t limit) const {
    auto bases = FilesBases{}.DataList();
    if (!bases) return bases.error();
    boost::json::array classes;
    for (const auto& b : *bases) {
        if (b.status) classes.push_back(boost::json::object{{"type_id", b.id}, {"type_name", b.name}});
    }
    std::vector<models::Resources> rows;
    if (typeId.empty()) {
        auto all = Resources{}.DataListAll(page, limit);
        // Unlike in RecommendVideos, a failed read is passed on, so the caller can tell it from an
        // empty page.
        if (!all) return all.error();
        rows = std::move(*all);
    } else {
        datatype::ReqParam_ResourcesList req;
        req.page = page;
        req.limit = limit;
        req.filesBasesId = typeId;
        req.searchData.searchTextSlc = {searchText};
        auto list = Resources{}.DataList(req);
        if (!list) return list.error();
        rows = std::move(list->dataList);
    }
    return boost::json::object{{"class", std::move(classes)}, {"list", items(host, rows)}};
}

utils::Result<boost::json::object> TVBox::VideoDetail(const std::string& host,
                                                      const std::vector<std::string>& resourceIds) const {
    auto rows = Resources{}.DataListByIds(resourceIds);
    if (!rows) return rows.error();
    // Only a wholly empty result is an error; with at least one row found, ids that matched
    // nothing are simply absent from the list.
    if (rows->empty()) return utils::Error::plain("未找到资源");
    boost::json::array list;
    for (const auto& r : *rows) list.push_back(detail(host, r));
    return boost::json::object{{"list", std::move(list)}};
}

}  // namespace processors
