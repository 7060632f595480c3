/*
 * Supplies the parts of the JSON binder that do not depend on the target type: parsing the body,
 * wording the failures and remembering which lists were sent. The templates in the header call
 * these while decoding, then again while checking required members, with one DecodeState carried
 * through both passes.
 */
#include "utils/json/Bind.h"

#include <algorithm>

#include <boost/json/stream_parser.hpp>

#include "utils/json/Serialize.h"

namespace utils::json {

utils::Result<boost::json::value> parseFirstValue(std::string_view body) {
    boost::json::parse_options opt;
    opt.allow_invalid_utf8 = true;
    opt.max_depth = 64;
    boost::json::stream_parser p({}, opt);
    boost::system::error_code ec;
    // write_some stops after the first complete value and leaves the rest unread, where write
    // would report extra data.
    const std::size_t used = p.write_some(body.data(), body.size(), ec);
    if (ec) {
        return utils::Error::plain("json: " + ec.message() + " at offset " + std::to_string(used));
    }
    if (!p.done()) {
        // A bare number such as `12` could still go on, so only finish completes it; an empty or
        // cut-off body fails here instead.
        p.finish(ec);
        if (ec || !p.done()) return utils::Error::plain("unexpected end of JSON input");
    }
    return p.release();
}

namespace detail {
namespace {

std::string_view kindName(const boost::json::value& jv) {
    switch (jv.kind()) {
        case boost::json::kind::null: return "null";
        case boost::json::kind::bool_: return "bool";
        case boost::json::kind::string: return "string";
        case boost::json::kind::array: return "array";
        case boost::json::kind::object: return "object";
        default: return "number";
    }
}

utils::Error cannotUnmarshal(std::string_view what, const DecodeState& st, std::string_view target) {
    // The path starts as the bare type name and gains a dot with each member, so no dot means the
    // value itself did not fit.
    const bool topLevel = st.path.find('.') == std::string::npos;
    std::string text = "json: cannot unmarshal ";
    text.append(what).append(topLevel ? " into value of type " : " into field ");
    if (!topLevel) text.append(st.path).append(" of type ");
    text.append(target);
    return utils::Error::plain(std::move(text));
}

}  // namespace

utils::Error mismatch(const boost::json::value& jv, const DecodeState& st, std::string_view target) {
    return cannotUnmarshal(kindName(jv), st, target);
}

utils::Error outOfRange(const boost::json::value& jv, const DecodeState& st, std::string_view target) {
    // Shows the number itself: 300 for an 8-bit member reads "cannot unmarshal number 300 into
    // field X.page of type int8".
    return cannotUnmarshal("number " + utils::json::serialize(jv), st, target);
}

std::string upperFirst(std::string_view name) {
    std::string s(name);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

void addRequiredFailure(std::string& lines, const std::string& path, std::string_view field) {
    if (!lines.empty()) lines.push_back('\n');
    lines.append("Key: '").append(path).append("' Error:Field validation for '").append(field)
        .append("' failed on the 'required' tag");
}

bool wasSent(const DecodeState& st, const void* member) {
    // Lists are recognised by address, so the decoded record must not be moved or copied between
    // decoding and the required check.
    return std::find(st.sentLists.begin(), st.sentLists.end(), member) != st.sentLists.end();
}

}  // namespace detail
}  // namespace utils::json
