/*
 * Turns an XML text into nested JSON objects and answers dotted-path lookups on them. Parsing
 * first checks the bytes and the declared encoding, then lets pugixml build its tree, which is
 * walked recursively into strings and objects, with repeated names gathered into arrays. Both
 * lookups share one walk to the object holding the last name and differ only in what they take
 * from it.
 */
#include "utils/XmlMap.h"

#include <algorithm>
#include <cctype>

#include <pugixml.hpp>

#include "utils/Utf8.h"

namespace utils {

namespace {

namespace json = boost::json;

// Drops the namespace prefix, so "media:thumb" and "thumb" end up under the same key.
std::string_view localName(std::string_view name) {
    const auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool isUnicodeSpace(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Works on code points because several of the spaces take more than one byte. A byte that does not
// decode gives kInvalid, which is no space, and is therefore kept at either end.
std::string trimSpace(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!isUnicodeSpace(utf8::next(s, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    // `end` moves only past a non-space, so inner spaces survive: " a b " has begin 1 and end 4,
    // giving "a b". For a text of spaces only it stays at `begin` and the result is empty.
    for (std::size_t pos = begin; pos < s.size();) {
        const char32_t c = utf8::next(s, pos);
        if (!isUnicodeSpace(c)) end = pos;
    }
    return std::string(s.substr(begin, end - begin));
}

// Stores `value` under `name`: the second occurrence turns the entry into an array.
void store(json::object& m, std::string_view name, json::value value) {
    auto it = m.find(name);
    if (it == m.end()) {
        m.emplace(name, std::move(value));
    } else if (it->value().is_array()) {
        // An array here always means a repeated name, since elementValue gives only strings and
        // objects; the new value joins the list and is not nested in it.
        it->value().as_array().push_back(std::move(value));
    } else {
        json::array list;
        // The earlier value goes in first to keep document order.
        list.push_back(std::move(it->value()));
        list.push_back(std::move(value));
        it->value() = std::move(list);
    }
}

Result<json::value> elementValue(const pugi::xml_node& node, int depth) {
    // Bounds the recursion, and with it the stack used by a deeply nested document. Top-level
    // elements start at depth 1, so depth 256 is still accepted.
    if (depth > kXmlMaxDepth)
        return Error::plain("xml: elements nested deeper than " + std::to_string(kXmlMaxDepth));
    json::object m;
    std::size_t attributes = 0;
    for (const auto& a : node.attributes()) {
        // Assignment, unlike store, keeps only the last of two attributes whose local names are
        // equal, such as "a:id" and "b:id".
        m["@" + std::string(localName(a.name()))] = a.value();
        ++attributes;
    }
    std::string text;
    bool hasChild = false;
    for (const auto& child : node.children()) {
        switch (child.type()) {
            case pugi::node_element: {
                auto v = elementValue(child, depth + 1);
                if (!v) return v.error();
                store(m, localName(child.name()), std::move(*v));
                hasChild = true;
                break;
            }
            case pugi::node_pcdata:
            // Text split by comments, child elements or CDATA sections arrives as several nodes,
            // so the pieces are joined before trimming.
            case pugi::node_cdata: text += child.value(); break;
            default: break;
        }
    }
    if (hasChild) return json::value(std::move(m));
    std::string trimmed = trimSpace(text);
    // `<a>x</a>` becomes "x", while `<a k="1">x</a>` becomes {"@k":"1","#text":"x"}.
    if (attributes == 0) return json::value(json::string(trimmed));
    if (!trimmed.empty()) m["#text"] = trimmed;
    return json::value(std::move(m));
}

// The encoding named by the XML declaration, if any.
std::string declaredEncoding(std::string_view doc) {
    // The byte order mark would otherwise hide the "<?xml" that must open the text.
    if (doc.rfind("\xEF\xBB\xBF", 0) == 0) doc.remove_prefix(3);
    if (doc.rfind("<?xml", 0) != 0) return {};
    const auto end = doc.find("?>");
    const std::string_view decl = doc.substr(0, end);
    const auto at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    const auto quote = decl.find_first_of("\"'", at);
    if (quote == std::string_view::npos) return {};
    // Searches for the same kind of quote that opened the name. Without a closing one, the rest of
    // the declaration is taken as the name.
    const auto close = decl.find(decl[quote], quote + 1);
    return std::string(decl.substr(quote + 1, close - quote - 1));
}

// Compares without regard to case and accepts an empty name, which is what a document without a
// declared encoding gives.
bool isUtf8Name(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.empty() || name == "utf-8" || name == "utf8";
}

// Walks the names before the last one; gives the map holding the last name, or null.
const json::object* parentOf(const json::object& data, std::string_view path, std::string_view& last) {
    // The result points into `data`, and `last` into the text behind `path`, so both must outlive
    // their use. Each dot separates two names, so a key that itself contains a dot cannot be
    // reached.
    const json::object* cur = &data;
    std::size_t start = 0;
    for (;;) {
        const auto dot = path.find('.', start);
        if (dot == std::string_view::npos) {
            last = path.substr(start);
            return cur;
        }
        const auto it = cur->find(path.substr(start, dot - start));
        if (it == cur->end()) return nullptr;
        const json::value& v = it->value();
        // With two "actor" elements, "actor.name" continues in the first one only; a plain text in
        // the middle of a path ends the search.
        if (v.is_object()) cur = &v.as_object();
        else if (v.is_array() && !v.as_array().empty() && v.as_array().front().is_object())
            cur = &v.as_array().front().as_object();
        else return nullptr;
        start = dot + 1;
    }
}

const json::string* textOf(const json::value& v) {
    if (v.is_string()) return &v.as_string();
    if (v.is_object()) {
        const auto it = v.as_object().find("#text");
        if (it != v.as_object().end() && it->value().is_string()) return &it->value().as_string();
    }
    return nullptr;
}

}  // namespace

Result<json::object> XML_parseXMLToMap(std::string_view document) {
    // Comes before parsing because load_buffer is told the text is UTF-8 and does no such check
    // itself.
    if (!utf8::valid(document)) return Error::plain("xml: invalid UTF-8");
    if (const auto enc = declaredEncoding(document); !isUtf8Name(enc))
        return Error::plain("xml: encoding \"" + enc + "\" declared but not supported");
    pugi::xml_document doc;
    const auto res = doc.load_buffer(document.data(), document.size(), pugi::parse_default, pugi::encoding_utf8);
    json::object root;
    // A text without any element gives an empty map, not a failure, so this test must precede the
    // general one.
    if (res.status == pugi::status_no_document_element) return root;
    if (!res) {
        return Error::plain(std::string("xml: ") + res.description() + " at offset " +
                            std::to_string(res.offset));
    }
    // More than one top-level element is possible here, and equal names among them form an array
    // as they do deeper down.
    for (const auto& node : doc.children()) {
        if (node.type() != pugi::node_element) continue;
        auto v = elementValue(node, 1);
        if (!v) return v.error();
        store(root, localName(node.name()), std::move(*v));
    }
    return root;
}

json::value XML_getXMLValueByPath(const json::object& data, std::string_view path) {
    std::string_view last;
    const json::object* parent = parentOf(data, path, last);
    if (parent) {
        const auto it = parent->find(last);
        if (it != parent->end()) return it->value();
    }
    // A missing entry and an empty element both give the empty text, so callers cannot tell them
    // apart.
    return json::string();
}

std::vector<std::string> XML_getXMLValuesByPath(const json::object& data, std::string_view path) {
    std::vector<std::string> out;
    std::string_view last;
    const json::object* parent = parentOf(data, path, last);
    if (!parent) return out;
    const auto it = parent->find(last);
    if (it == parent->end()) return out;
    const json::value& v = it->value();
    if (v.is_array()) {
        // Items without text are skipped, so positions in the result may differ from those in the
        // array.
        for (const auto& item : v.as_array())
            if (const auto* t = textOf(item)) out.emplace_back(*t);
    } else if (const auto* t = textOf(v)) {
        out.emplace_back(*t);
    }
    return out;
}

}  // namespace utils
