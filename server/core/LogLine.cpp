/*
 * Builds the text of one log line as a series of key=value pairs. format() fixes the order of the
 * keys and passes each value through appendValue(), which leaves simple text bare and quotes and
 * escapes the rest, so a line feed inside a message cannot split the line. rfc3339() and
 * functionName() prepare the time and func values before they go through that same step.
 */
#include "core/LogLine.h"

#include <cstdio>

#include "utils/json/Utf8.h"

namespace core::logline {
namespace {

// A colon is not in the set, so the time and file values always come out quoted.
bool plainChar(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.' || c == '/' || c == '@' || c == '^' || c == '_';
}

void appendHexByte(std::string& out, unsigned char c) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02x", c);
    out.append(buf);
}

}  // namespace

void appendValue(std::string& out, std::string_view value) {
    bool plain = true;
    for (unsigned char c : value) plain = plain && plainChar(c);
    if (plain) {
        out.append(value);
        return;
    }
    out.push_back('"');
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            // A length of 0 means the byte is escaped alone, as 0xFF becomes \xff; otherwise the
            // whole sequence is copied unchanged.
            const std::size_t len = utils::json::utf8SequenceLength(value, i);
            if (len == 0) {
                appendHexByte(out, c);
                ++i;
            } else {
                out.append(value.substr(i, len));
                i += len;
            }
            continue;
        }
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20 || c == 0x7F) appendHexByte(out, c);
                else out.push_back(static_cast<char>(c));
        }
        ++i;
    }
    out.push_back('"');
}

std::string rfc3339(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out(buf);
    const long off = tm.tm_gmtoff;
    if (off == 0) return out + "Z";
    // The sign is split off first so that both parts are positive: an offset of -12600 gives 3
    // hours and 30 minutes, written "-03:30".
    const long a = off < 0 ? -off : off;
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", off < 0 ? '-' : '+', a / 3600, (a % 3600) / 60);
    return out + buf;
}

std::string_view functionName(std::string_view signature) {
    // The parameters go first because they may contain spaces; the last space left then ends the
    // return type. The result points into `signature`.
    std::string_view name = signature.substr(0, signature.find('('));
    if (const auto space = name.rfind(' '); space != std::string_view::npos) name.remove_prefix(space + 1);
    return name;
}

std::string format(std::time_t t, std::string_view level, std::string_view msg, std::string_view signature,
                   std::string_view file, int line) {
    std::string out;
    out.reserve(128 + msg.size());
    out.append("time=");
    appendValue(out, rfc3339(t));
    out.append(" level=");
    appendValue(out, level);
    out.append(" msg=");
    appendValue(out, msg);
    out.append(" func=");
    appendValue(out, functionName(signature));
    out.append(" file=");
    appendValue(out, std::string(file) + ":" + std::to_string(line));
    return out;
}

}  // namespace core::logline
