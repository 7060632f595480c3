#pragma once
// Building blocks of the generic JSON writer and binder: type traits and walks over the members
// of records described with BOOST_DESCRIBE_STRUCT / BOOST_DESCRIBE_CLASS.
//
// Conventions for records (see Json.h for the whole picture):
// - A member's C++ name is its JSON key.
// - Public base classes stand for embedded records: their members are flattened into the outer
//   JSON object (written before the record's own members); in binding messages a base appears
//   as a path segment named after its type (e.g. "ReqParam_ResourcesList.ParPaging.Page").
// - `static constexpr std::array jsonOmit{"password"}` lists own members that are neither written
//   nor read as JSON.
// - `static constexpr std::array jsonRequired{"page", "limit"}` lists own members that the binder
//   requires (see Bind.h).
#include <concepts>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include <boost/describe/bases.hpp>
#include <boost/describe/members.hpp>
#include <boost/mp11/algorithm.hpp>

namespace utils::json::detail {

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class T> struct IsSmartPtr : std::false_type {};
template <class T> struct IsSmartPtr<std::shared_ptr<T>> : std::true_type {};
template <class T, class D> struct IsSmartPtr<std::unique_ptr<T, D>> : std::true_type {};

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

template <class T> struct IsStringMap : std::false_type {};
template <class V, class C, class A> struct IsStringMap<std::map<std::string, V, C, A>> : std::true_type {};

template <class T>
inline constexpr bool isDescribed = boost::describe::has_describe_members<T>::value;

template <class T> inline constexpr bool alwaysFalse = false;

// A value with a text form (dates and times, for example): written as its text, or null while it
// is zero; read from a JSON string through SetValue, whose failure is the binding failure.
template <class T>
concept TextValue = requires(T& t, const T& c, std::string_view text) {
    { c.IsZero() } -> std::convertible_to<bool>;
    { c.toString() } -> std::convertible_to<std::string>;
    t.SetValue(text);
};

template <class Names>
bool listed(const Names& names, std::string_view name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

template <class T>
bool isOmitted(std::string_view member) {
    if constexpr (requires { T::jsonOmit; }) return listed(T::jsonOmit, member);
    else return false;
}

template <class T>
bool isRequired(std::string_view member) {
    if constexpr (requires { T::jsonRequired; }) return listed(T::jsonRequired, member);
    else return false;
}

// "datatype::ReqParam_ResourcesList" -> "ReqParam_ResourcesList" (template arguments kept).
std::string shortTypeName(std::string_view qualified);
std::string demangledName(const char* mangled);

template <class T>
const std::string& typeName() {
    static const std::string name = shortTypeName(demangledName(typeid(T).name()));
    return name;
}

using Public = std::integral_constant<unsigned, boost::describe::mod_public>;

// Visits (name, member) of `v` for the JSON output: bases first, then own members in declaration
// order, omitted members skipped.
template <class T, class V, class F>
void forEachField(V& v, F&& f) {
    boost::mp11::mp_for_each<boost::describe::describe_bases<T, Public::value>>([&](auto base) {
        using Base = typename decltype(base)::type;
        forEachField<Base>(static_cast<std::conditional_t<std::is_const_v<V>, const Base, Base>&>(v), f);
    });
    boost::mp11::mp_for_each<boost::describe::describe_members<T, Public::value>>([&](auto m) {
        if (!isOmitted<T>(m.name)) f(std::string_view(m.name), v.*m.pointer);
    });
}

bool equalsIgnoreCase(std::string_view a, std::string_view b);  // ASCII letters only

// Finds the member that a JSON key names; own members shadow those of bases. Calls f(member) and
// gives true when one matched.
template <class T, class F>
bool visitField(T& v, std::string_view key, bool ignoreCase, F&& f) {
    bool found = false;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, Public::value>>([&](auto m) {
        if (found || isOmitted<T>(m.name)) return;
        if (ignoreCase ? equalsIgnoreCase(m.name, key) : key == m.name) {
            found = true;
            f(v.*m.pointer);
        }
    });
    boost::mp11::mp_for_each<boost::describe::describe_bases<T, Public::value>>([&](auto base) {
        using Base = typename decltype(base)::type;
        if (!found) found = visitField<Base>(static_cast<Base&>(v), key, ignoreCase, f);
    });
    return found;
}

}  // namespace utils::json::detail
