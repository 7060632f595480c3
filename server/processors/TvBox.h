#pragma once
// The TV-box feed: the server as one video site of TV-box player apps. Documents are bare JSON
// (no envelope); every address is built from the Host header the app called.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "models/Entities.h"
#include "utils/Error.h"

namespace processors {

inline constexpr std::size_t TVBox_TitleTrunNum = 17;  // code points of a name
inline constexpr std::int64_t TVBox_RecommendNum = 30;
inline constexpr std::int64_t TVBox_PageSize = 60;

class TVBox {
public:
    // The configuration document: one site, one parse entry, the newest resources.
    boost::json::object Home(const std::string& host) const;
    // List items of the newest resources; [] when the read fails.
    boost::json::array RecommendVideos(const std::string& host, std::int64_t limit) const;
    // {"class": enabled files bases, "list": one page of items}; without a type all files
    // bases, newest first, and the search text is not applied.
    utils::Result<boost::json::object> Videos(const std::string& host, const std::string& typeId,
                                              const std::string& searchText, std::int64_t page,
                                              std::int64_t limit) const;
    // {"list": details}; "未找到资源" when no id names a resource.
    utils::Result<boost::json::object> VideoDetail(const std::string& host,
                                                   const std::vector<std::string>& resourceIds) const;

    // The first 17 code points and "..." for a longer title (invalid bytes count as one each).
    static std::string truncateString(const std::string& title);
    // Every object of the value with its keys in ascending byte order.
    static boost::json::value sortKeys(const boost::json::value& v);
};

}  // namespace processors
