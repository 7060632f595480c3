#pragma once
// The JSON layer of the server: one writer and one binder for every record.
//
//   serialize(value)        compact text with the escapes of Serialize.h
//   toJson(x)               C++ value -> boost::json::value        (ToJson.h)
//   fromJson(value, x)      boost::json::value -> C++ value, required checks (Bind.h)
//   bind(body, x)           the request binder: first JSON value of a body -> x  (Bind.h)
//   marshal(x)              serialize(toJson(x))
//
// Records are plain structs described with BOOST_DESCRIBE_STRUCT (or BOOST_DESCRIBE_CLASS inside
// a class template). A member's C++ name is its JSON key. Embedded records are public bases:
//
//   struct ParPaging {
//       std::int64_t page = 0; std::int64_t limit = 0; bool fetchCount = false;
//       static constexpr std::array jsonRequired{"page", "limit"};
//   };
//   BOOST_DESCRIBE_STRUCT(ParPaging, (), (page, limit, fetchCount))
//   struct ReqParam_ResourcesList : ParPaging { std::string filesBasesId; ... };
//   BOOST_DESCRIBE_STRUCT(ReqParam_ResourcesList, (ParPaging), (filesBasesId, ...))
//
// gives {"page":1,"limit":20,"fetchCount":false,"filesBasesId":"..."} and the binding message
// "Key: 'ReqParam_ResourcesList.ParPaging.Page' Error:Field validation for 'Page' failed on the
// 'required' tag". `static constexpr std::array jsonOmit{"password"}` keeps members out of JSON.
#include <string>

#include "utils/json/Bind.h"
#include "utils/json/Serialize.h"
#include "utils/json/ToJson.h"

namespace utils::json {

template <class T>
std::string marshal(const T& v) {
    return serialize(toJson(v));
}

}  // namespace utils::json
