#pragma once
// Any JSON-convertible value (including described records) stored in the cache as its JSON text.
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value_from.hpp>
#include <boost/json/value_to.hpp>

#include "cache/Cache.h"

namespace cache {

template <class T>
utils::Error SetValue(Cache& c, const std::string& key, const T& value, Ttl ttl = Ttl::zero()) {
    return c.Set(key, boost::json::serialize(boost::json::value_from(value)), ttl);
}

// ErrInvalidType when the stored bytes do not convert into T.
template <class T>
utils::Error GetValue(Cache& c, const std::string& key, T& dest) {
    std::string raw;
    if (auto err = c.Get(key, raw)) return err;
    std::error_code ec;
    boost::json::value v = boost::json::parse(raw, ec);
    if (ec) return ErrInvalidType;
    auto converted = boost::json::try_value_to<T>(v);
    if (!converted) return ErrInvalidType;
    dest = std::move(*converted);
    return {};
}

}  // namespace cache
