#pragma once
// toJson: the JSON value of a C++ value.
//
//   described record      -> object, members in declaration order (bases first), jsonOmit skipped
//   std::string, text     -> string          bool -> bool      integers -> exact integers
//   float, double         -> number          boost::json::value/object/array/string -> itself
//   std::vector<T>        -> array           std::map<std::string, T> -> object (key order)
//   std::optional<T>, std::shared_ptr<T>, std::unique_ptr<T>, T*  -> null when empty
//   a text value (TextValue in Describe.h) -> null when zero, else its text
//   a type with `boost::json::value toJsonValue() const` -> what that gives
#include <string_view>
#include <type_traits>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/json/value.hpp>

#include "utils/json/Describe.h"

namespace utils::json {

template <class T>
boost::json::value toJson(const T& v) {
    using namespace detail;
    if constexpr (std::is_same_v<T, boost::json::value> || std::is_same_v<T, boost::json::object> ||
                  std::is_same_v<T, boost::json::array> || std::is_same_v<T, boost::json::string>) {
        return boost::json::value(v);
    } else if constexpr (requires { { v.toJsonValue() } -> std::convertible_to<boost::json::value>; }) {
        return v.toJsonValue();
    } else if constexpr (std::is_same_v<T, bool>) {
        return boost::json::value(v);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) return boost::json::value(static_cast<std::int64_t>(v));
        else return boost::json::value(static_cast<std::uint64_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return boost::json::value(static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return boost::json::value(boost::json::string_view(std::string_view(v)));
    } else if constexpr (TextValue<T>) {
        if (v.IsZero()) return nullptr;
        return boost::json::value(boost::json::string_view(v.toString()));
    } else if constexpr (IsOptional<T>::value || IsSmartPtr<T>::value || std::is_pointer_v<T>) {
        if (!v) return nullptr;
        return toJson(*v);
    } else if constexpr (IsVector<T>::value) {
        boost::json::array a;
        a.reserve(v.size());
        for (const auto& e : v) a.push_back(toJson(e));
        return a;
    } else if constexpr (IsStringMap<T>::value) {
        boost::json::object o;
        o.reserve(v.size());
        for (const auto& [key, e] : v) o.emplace(key, toJson(e));
        return o;
    } else if constexpr (isDescribed<T>) {
        boost::json::object o;
        forEachField<T>(v, [&](std::string_view name, const auto& member) { o[name] = toJson(member); });
        return o;
    } else {
        static_assert(alwaysFalse<T>, "toJson: type has no JSON form (describe it with BOOST_DESCRIBE_STRUCT)");
    }
}

}  // namespace utils::json
