#pragma once
// fromJson / bind: reading JSON into C++ values (the request binder).
//
// Rules:
// - Object keys are matched to JSON keys exactly first, then without regard to ASCII letter case;
//   unknown keys are ignored; members of public bases (embedded records) are matched as if they
//   were the record's own, own members taking precedence.
// - JSON null leaves a value as it is, except that it empties an optional, a pointer, a list or a
//   map.
// - A value of the wrong kind fails ("json: cannot unmarshal string into field X.page of type
//   int64"); integers must be exact and in range; the first failure ends the reading, members
//   read before it stay filled.
// - Then required members (jsonRequired, see Describe.h) are checked, descending into bases and
//   nested records. A required member fails when it holds its zero value: empty text, 0, false,
//   an empty optional/pointer, a zero text value (a date, say), null JSON, or a list/map that was
//   neither sent (as an array/object, even an empty one) nor filled before. Each failure gives
//   "Key: '<path>' Error:Field validation for '<Field>' failed on the 'required' tag", where the
//   field name is the member name with its first letter upper-cased and the path starts with the
//   record's type name; the lines are joined by "\n".
// - A text value (TextValue in Describe.h) reads its own text form from a JSON string.
// - A type with `utils::Error fromJsonValue(const boost::json::value&)` reads itself.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/json/value.hpp>

#include "utils/Error.h"
#include "utils/json/Describe.h"

namespace utils::json {

// The first JSON value of `body` (anything after it is not read). Invalid UTF-8 inside strings is
// accepted (the writer replaces it).
utils::Result<boost::json::value> parseFirstValue(std::string_view body);

namespace detail {

struct DecodeState {
    std::string path;                      // "Record.member" of the value being read
    std::vector<const void*> sentLists;    // lists and maps that arrived as JSON arrays/objects
};

utils::Error mismatch(const boost::json::value& jv, const DecodeState& st, std::string_view target);
utils::Error outOfRange(const boost::json::value& jv, const DecodeState& st, std::string_view target);
std::string upperFirst(std::string_view name);
void addRequiredFailure(std::string& lines, const std::string& path, std::string_view field);
bool wasSent(const DecodeState& st, const void* member);

template <class T>
std::string targetName() {
    if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (std::is_integral_v<T>)
        return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
    else if constexpr (std::is_floating_point_v<T>) return sizeof(T) == 4 ? "float32" : "float64";
    else if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (IsVector<T>::value) return "[]" + targetName<typename T::value_type>();
    else if constexpr (IsStringMap<T>::value) return "map[string]" + targetName<typename T::mapped_type>();
    else if constexpr (IsOptional<T>::value) return targetName<typename T::value_type>();
    else if constexpr (IsSmartPtr<T>::value) return targetName<typename T::element_type>();
    else return typeName<T>();
}

template <class T>
utils::Error decode(const boost::json::value& jv, T& out, DecodeState& st);

template <class T>
utils::Error decodeObject(const boost::json::object& obj, T& out, DecodeState& st) {
    const std::size_t base = st.path.size();
    for (const auto& kv : obj) {
        const std::string_view key = kv.key();
        utils::Error err;
        auto read = [&](auto& member) {
            st.path.append(".").append(key);
            err = decode(kv.value(), member, st);
            if (!err) st.path.resize(base);
        };
        if (!visitField<T>(out, key, false, read)) visitField<T>(out, key, true, read);
        if (err) return err;
    }
    return {};
}

template <class T>
utils::Error decode(const boost::json::value& jv, T& out, DecodeState& st) {
    if constexpr (std::is_same_v<T, boost::json::value>) {
        out = jv;
        return {};
    } else if constexpr (requires { { out.fromJsonValue(jv) } -> std::same_as<utils::Error>; }) {
        return out.fromJsonValue(jv);
    } else {
        if (jv.is_null()) {
            if constexpr (IsOptional<T>::value || IsSmartPtr<T>::value) out.reset();
            else if constexpr (IsVector<T>::value || IsStringMap<T>::value) out.clear();
            return {};
        }
        if constexpr (std::is_same_v<T, bool>) {
            if (!jv.is_bool()) return mismatch(jv, st, "bool");
            out = jv.get_bool();
        } else if constexpr (std::is_integral_v<T>) {
            using L = std::numeric_limits<T>;
            if (jv.is_int64()) {
                const std::int64_t n = jv.get_int64();
                if constexpr (std::is_signed_v<T>) {
                    if (n < static_cast<std::int64_t>(L::min()) || n > static_cast<std::int64_t>(L::max()))
                        return outOfRange(jv, st, targetName<T>());
                } else {
                    if (n < 0 || static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(L::max()))
                        return outOfRange(jv, st, targetName<T>());
                }
                out = static_cast<T>(n);
            } else if (jv.is_uint64()) {
                if (jv.get_uint64() > static_cast<std::uint64_t>(L::max())) return outOfRange(jv, st, targetName<T>());
                out = static_cast<T>(jv.get_uint64());
            } else {
                return jv.is_double() ? outOfRange(jv, st, targetName<T>()) : mismatch(jv, st, targetName<T>());
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!jv.is_number()) return mismatch(jv, st, targetName<T>());
            out = static_cast<T>(jv.to_number<double>());
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!jv.is_string()) return mismatch(jv, st, "string");
            out.assign(jv.get_string().data(), jv.get_string().size());
        } else if constexpr (TextValue<T>) {
            if (!jv.is_string()) return mismatch(jv, st, typeName<T>());
            const auto& s = jv.get_string();
            return out.SetValue(std::string_view(s.data(), s.size()));
        } else if constexpr (IsOptional<T>::value) {
            if (!out) out.emplace();
            return decode(jv, *out, st);
        } else if constexpr (IsSmartPtr<T>::value) {
            if (!out) out.reset(new typename T::element_type());
            return decode(jv, *out, st);
        } else if constexpr (IsVector<T>::value) {
            if (!jv.is_array()) return mismatch(jv, st, targetName<T>());
            const auto& arr = jv.get_array();
            out.clear();
            out.resize(arr.size());
            for (std::size_t i = 0; i < arr.size(); ++i) {
                if constexpr (std::is_same_v<typename T::value_type, bool>) {  // vector<bool> has no bool&
                    bool e = false;
                    if (auto err = decode(arr[i], e, st)) return err;
                    out[i] = e;
                } else {
                    if (auto err = decode(arr[i], out[i], st)) return err;
                }
            }
            st.sentLists.push_back(&out);
        } else if constexpr (IsStringMap<T>::value) {
            if (!jv.is_object()) return mismatch(jv, st, targetName<T>());
            for (const auto& kv : jv.get_object()) {
                auto& e = out[std::string(kv.key())];
                if (auto err = decode(kv.value(), e, st)) return err;
            }
            st.sentLists.push_back(&out);
        } else if constexpr (isDescribed<T>) {
            if (!jv.is_object()) return mismatch(jv, st, typeName<T>());
            return decodeObject(jv.get_object(), out, st);
        } else {
            static_assert(alwaysFalse<T>, "fromJson: type has no JSON form (describe it with BOOST_DESCRIBE_STRUCT)");
        }
        return {};
    }
}

template <class T>
bool holdsZero(const T& v, const DecodeState& st) {
    if constexpr (std::is_same_v<T, boost::json::value>) return v.is_null();
    else if constexpr (std::is_same_v<T, bool>) return !v;
    else if constexpr (std::is_arithmetic_v<T>) return v == 0;
    else if constexpr (std::is_same_v<T, std::string>) return v.empty();
    else if constexpr (TextValue<T>) return v.IsZero();
    else if constexpr (IsOptional<T>::value || IsSmartPtr<T>::value) return !v;
    else if constexpr (IsVector<T>::value || IsStringMap<T>::value) return v.empty() && !wasSent(st, &v);
    else return false;  // a record is never "missing" by itself
}

template <class T>
void checkRequired(const T& v, const std::string& path, const DecodeState& st, std::string& lines);

template <class M>
void checkNested(const M& member, const std::string& path, const DecodeState& st, std::string& lines) {
    if constexpr (isDescribed<M>) {
        checkRequired(member, path, st, lines);
    } else if constexpr (IsOptional<M>::value || IsSmartPtr<M>::value) {
        if (member) checkNested(*member, path, st, lines);
    }
}

template <class T>
void checkRequired(const T& v, const std::string& path, const DecodeState& st, std::string& lines) {
    boost::mp11::mp_for_each<boost::describe::describe_bases<T, Public::value>>([&](auto base) {
        using Base = typename decltype(base)::type;
        checkRequired(static_cast<const Base&>(v), path + "." + typeName<Base>(), st, lines);
    });
    boost::mp11::mp_for_each<boost::describe::describe_members<T, Public::value>>([&](auto m) {
        if (isOmitted<T>(m.name)) return;
        const auto& member = v.*m.pointer;
        const std::string field = upperFirst(m.name);
        const std::string fieldPath = path + "." + field;
        if (isRequired<T>(m.name) && holdsZero(member, st)) addRequiredFailure(lines, fieldPath, field);
        checkNested(member, fieldPath, st, lines);
    });
}

}  // namespace detail

// Reads `jv` into `out` and checks required members (rules above).
template <class T>
utils::Error fromJson(const boost::json::value& jv, T& out) {
    detail::DecodeState st;
    st.path = detail::typeName<T>();
    if (auto err = detail::decode(jv, out, st)) return err;
    if constexpr (detail::isDescribed<T>) {
        std::string lines;
        detail::checkRequired(out, detail::typeName<T>(), st, lines);
        if (!lines.empty()) return utils::Error::plain(std::move(lines));
    }
    return {};
}

// The request binder: reads the first JSON value of `body` into `out`, then checks required
// members. An empty body, malformed JSON or a value of the wrong kind fails with the reader's text.
template <class T>
utils::Error bind(std::string_view body, T& out) {
    auto parsed = parseFirstValue(body);
    if (!parsed) return parsed.error();
    return fromJson(*parsed, out);
}

}  // namespace utils::json
