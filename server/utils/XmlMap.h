#pragma once
// XML documents as nested maps, and lookups by dotted paths ("actor.name").
//
// Map form: the document is an object from the local names of its top-level elements to their
// values. An element without attributes and child elements is its trimmed text (maybe empty);
// any other element is an object with "@<attribute>" entries, one entry per child element and,
// when it has attributes but no children, its non-empty trimmed text under "#text" (the text of
// an element with children is dropped). A name repeated among siblings holds an array of the
// values in document order.
//
// The reader is strict and safe: the text must be valid UTF-8 and declare no other encoding,
// nesting deeper than kXmlMaxDepth is refused, and no entity beyond XML's predefined ones and
// character references is ever resolved (external entities in particular are never fetched).
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "utils/Error.h"

namespace utils {

inline constexpr int kXmlMaxDepth = 256;

// The map form of `document`, or the reader's failure (not well formed, invalid UTF-8, a
// declared encoding other than UTF-8, nesting too deep).
Result<boost::json::object> XML_parseXMLToMap(std::string_view document);

// The value at `path`: a text, an object or an array; the empty text when nothing is found.
// On the way, an array is entered through its first item when that item is an object.
boost::json::value XML_getXMLValueByPath(const boost::json::object& data, std::string_view path);

// The texts at `path`: an array gives its text items and the "#text" of its object items; a text
// gives itself (also when empty); an object gives its "#text"; otherwise nothing.
std::vector<std::string> XML_getXMLValuesByPath(const boost::json::object& data, std::string_view path);

}  // namespace utils
