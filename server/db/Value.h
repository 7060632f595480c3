#pragma once
// Values bound to SQL placeholders. A `Value` is NULL, an integer, a real or a text; an `Arg`
// is a value or a list of values (a list expands to one placeholder per item).
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace db {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

namespace detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// A value that gives its own database form: its text, or NULL (std::nullopt), from Value().
template <class T>
concept Valuer = requires(const T& v) {
    { v.Value() } -> std::same_as<std::optional<std::string>>;
};

// How a C++ value travels to the database: booleans as 1/0, a Valuer as its own form.
template <class T>
Value toValue(const T& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<D, Value>) {
        return v;
    } else if constexpr (std::is_same_v<D, std::nullptr_t> || std::is_same_v<D, std::monostate>) {
        return std::monostate{};
    } else if constexpr (std::is_same_v<D, bool>) {
        return std::int64_t{v ? 1 : 0};
    } else if constexpr (std::is_integral_v<D>) {
        return static_cast<std::int64_t>(v);
    } else if constexpr (std::is_floating_point_v<D>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_convertible_v<const D&, std::string_view>) {
        return std::string(std::string_view(v));
    } else if constexpr (Valuer<D>) {
        std::optional<std::string> text = v.Value();
        if (!text) return std::monostate{};
        return std::move(*text);
    } else if constexpr (detail::IsOptional<D>::value) {
        if (!v) return std::monostate{};
        return toValue(*v);
    } else {
        static_assert(sizeof(D) == 0, "no database form for this type");
    }
}

// One bound argument: a single value, or a list for "IN (?)" that expands to ":p0,:p1,…"
// (an empty list expands to NULL, which matches no row).
struct Arg {
    bool isList = false;
    Value value;
    std::vector<Value> list;

    template <class T>
        requires(!std::is_same_v<std::remove_cvref_t<T>, Arg>)
    Arg(const T& v) {  // NOLINT(google-explicit-constructor)
        using D = std::remove_cvref_t<T>;
        if constexpr (requires { typename D::value_type; v.begin(); } &&
                      !std::is_convertible_v<const D&, std::string_view>) {
            isList = true;
            list.reserve(v.size());
            for (const auto& item : v) list.push_back(toValue(item));
        } else {
            value = toValue(v);
        }
    }
};

// Text form of a value for the SQL log.
std::string describeValue(const Value& v);

}  // namespace db
