#pragma once
// Entity records ⇄ rows, generically, through their Boost.Describe descriptions: every public
// member (inherited ones first) whose type is a plain value is a column named like the member;
// members holding described records or lists of them are relations and are skipped.
#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "db/Value.h"

namespace db {

// A fetched cell, read as the kind its member asks for.
enum class CellKind { Text, Int, Real };
struct Cell {
    bool null = true;
    std::string text;
    std::int64_t i = 0;
    double d = 0;
};

namespace detail {

template <class T>
using Members = boost::describe::describe_members<
    T, boost::describe::mod_public | boost::describe::mod_inherited>;

template <class T>
inline constexpr bool isDescribed = boost::describe::has_describe_members<T>::value;

template <class M> struct IsRelation : std::bool_constant<isDescribed<M>> {};
template <class E> struct IsRelation<std::vector<E>> : std::bool_constant<isDescribed<E>> {};
template <class E> struct IsRelation<std::optional<E>> : IsRelation<E> {};

template <class M> struct Codec;  // kind + read for each member type

template <> struct Codec<std::string> {
    static constexpr CellKind kind = CellKind::Text;
    static void read(std::string& m, Cell& c) { m = c.null ? std::string() : std::move(c.text); }
};
template <> struct Codec<bool> {
    static constexpr CellKind kind = CellKind::Int;
    static void read(bool& m, Cell& c) { m = !c.null && c.i != 0; }
};
template <class M>
    requires(std::is_integral_v<M> && !std::is_same_v<M, bool>)
struct Codec<M> {
    static constexpr CellKind kind = CellKind::Int;
    static void read(M& m, Cell& c) { m = c.null ? M{} : static_cast<M>(c.i); }
};
template <class M>
    requires std::is_floating_point_v<M>
struct Codec<M> {
    static constexpr CellKind kind = CellKind::Real;
    static void read(M& m, Cell& c) { m = c.null ? M{} : static_cast<M>(c.d); }
};
// A member that reads itself from a text cell (NULL as nullopt), as times and dates do.
template <class M>
    requires requires(M& m, std::optional<std::string> text) { m.Scan(std::move(text)); }
struct Codec<M> {
    static constexpr CellKind kind = CellKind::Text;
    static void read(M& m, Cell& c) {
        m.Scan(c.null ? std::nullopt : std::optional<std::string>(std::move(c.text)));
    }
};
template <class E> struct Codec<std::optional<E>> {
    static constexpr CellKind kind = Codec<E>::kind;
    static void read(std::optional<E>& m, Cell& c) {
        if (c.null) { m.reset(); return; }
        E v{};
        Codec<E>::read(v, c);
        m = std::move(v);
    }
};

template <class M>
using MemberType = std::remove_cvref_t<M>;

// Calls f(name, member) for every column member of `rec`, in declaration order.
template <class T, class F>
void forEachColumn(T& rec, F&& f) {
    boost::mp11::mp_for_each<Members<std::remove_const_t<T>>>([&](auto D) {
        using M = MemberType<decltype(rec.*D.pointer)>;
        if constexpr (!IsRelation<M>::value) f(std::string_view(D.name), rec.*D.pointer);
    });
}

}  // namespace detail

// Column names of a record, computed once per type.
template <class T>
const std::vector<std::string>& columnNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        boost::mp11::mp_for_each<detail::Members<T>>([&](auto D) {
            using M = detail::MemberType<decltype(std::declval<T&>().*D.pointer)>;
            if constexpr (!detail::IsRelation<M>::value) out.emplace_back(D.name);
        });
        return out;
    }();
    return names;
}

template <class T>
const std::vector<CellKind>& cellKinds() {
    static const std::vector<CellKind> kinds = [] {
        std::vector<CellKind> out;
        boost::mp11::mp_for_each<detail::Members<T>>([&](auto D) {
            using M = detail::MemberType<decltype(std::declval<T&>().*D.pointer)>;
            if constexpr (!detail::IsRelation<M>::value) out.push_back(detail::Codec<M>::kind);
        });
        return out;
    }();
    return kinds;
}

// Fills the column members of `rec` from cells[offset …] (cells are consumed).
template <class T>
void readRow(T& rec, std::vector<Cell>& cells, std::size_t offset = 0) {
    std::size_t i = offset;
    detail::forEachColumn(rec, [&](std::string_view, auto& m) {
        detail::Codec<detail::MemberType<decltype(m)>>::read(m, cells[i++]);
    });
}

// Appends the values of the column members of `rec`, in column order.
template <class T>
void appendValues(const T& rec, std::vector<Value>& out) {
    detail::forEachColumn(rec, [&](std::string_view, const auto& m) { out.push_back(toValue(m)); });
}

// The value of one named column member (NULL when the record has no such column).
template <class T>
Value columnValue(const T& rec, std::string_view column, bool* found = nullptr) {
    Value v;
    bool hit = false;
    detail::forEachColumn(rec, [&](std::string_view name, const auto& m) {
        if (!hit && name == column) { v = toValue(m); hit = true; }
    });
    if (found) *found = hit;
    return v;
}

// Records that declare their table schema (`static const db::TableDef& Schema()`).
template <class T>
concept HasSchema = requires { T::Schema(); };

}  // namespace db
