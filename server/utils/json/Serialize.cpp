/*
 * Turns a boost::json::value tree into compact text by appending to one string. serialize passes
 * an empty string to serializeTo, which branches on the kind of the value, writes scalars directly
 * or through a small writer, and calls itself for array elements and object members. Object keys
 * go through the same string writer as string values, so both get the same escapes.
 */
#include "utils/json/Serialize.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/string.hpp>

#include "utils/json/Utf8.h"

namespace utils::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that need no escape are copied in runs: runStart marks the first byte not yet written, and
// flush copies up to the byte that needs one. For a<b, flush(1) writes a, the escape follows, and
// runStart becomes 2 so that the last flush writes b.
void writeString(std::string& out, std::string_view s) {
    out.push_back('"');
    std::size_t runStart = 0;
    const auto flush = [&](std::size_t end) { out.append(s.data() + runStart, end - runStart); };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t len = utf8SequenceLength(s, i);
            if (len == 0) {
                // Only one byte is skipped, so each byte of a cut sequence gets its own
                // replacement: E2 80 at the end of the text gives two.
                flush(i);
                out.append("\\ufffd");
                runStart = ++i;
            } else if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
                // U+2028 is E2 80 A8 and U+2029 is E2 80 A9, so the test with the lowest bit
                // masked off matches both.
                flush(i);
                out.append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
                runStart = i += 3;
            } else {
                i += len;
            }
            continue;
        }
        const char* esc = nullptr;
        switch (c) {
            case '"': esc = "\\\""; break;
            case '\\': esc = "\\\\"; break;
            case '\n': esc = "\\n"; break;
            case '\r': esc = "\\r"; break;
            case '\t': esc = "\\t"; break;
            case '\b': esc = "\\b"; break;
            case '\f': esc = "\\f"; break;
            case '<': esc = "\\u003c"; break;
            case '>': esc = "\\u003e"; break;
            case '&': esc = "\\u0026"; break;
            default: break;
        }
        if (esc == nullptr && c >= 0x20) {
            ++i;
            continue;
        }
        flush(i);
        if (esc != nullptr) {
            out.append(esc);
        } else {
            // The remaining control bytes are written with their two hex digits, so 0x1F ends in
            // 1f.
            const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(u, sizeof u);
        }
        runStart = ++i;
    }
    flush(s.size());
    out.push_back('"');
}

// Shortest round-trip digits: plain notation for 1e-6 <= |x| < 1e21, exponent form otherwise
// ("1e-7", "1e+21"). Non-finite numbers have no JSON form and are written as null.
void writeDouble(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    char buf[64];
    const double a = std::fabs(x);
    // Zero is excluded by its own test because it is also below 1e-6 and would otherwise get an
    // exponent.
    const bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
    auto res = std::to_chars(buf, buf + sizeof buf, x,
                             exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::size_t n = static_cast<std::size_t>(res.ptr - buf);
    // to_chars writes at least two exponent digits. 1e-10 has no zero after the sign and stays as
    // it is.
    if (exponent && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {  // "e-07" -> "e-7"
        buf[n - 2] = buf[n - 1];
        --n;
    }
    out.append(buf, n);
}

template <class Int>
void writeInt(std::string& out, Int v) {
    // The longest results, such as the lowest int64 with its sign, take 20 characters, so 24 are
    // enough.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

}  // namespace

// Recurses once per nesting level, so the stack use grows with the depth of the value.
void serializeTo(std::string& out, const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null: out.append("null"); break;
        case boost::json::kind::bool_: out.append(v.get_bool() ? "true" : "false"); break;
        case boost::json::kind::int64: writeInt(out, v.get_int64()); break;
        case boost::json::kind::uint64: writeInt(out, v.get_uint64()); break;
        case boost::json::kind::double_: writeDouble(out, v.get_double()); break;
        case boost::json::kind::string: writeString(out, v.get_string()); break;
        case boost::json::kind::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v.get_array()) {
                if (!first) out.push_back(',');
                first = false;
                serializeTo(out, e);
            }
            out.push_back(']');
            break;
        }
        case boost::json::kind::object: {
            out.push_back('{');
            bool first = true;
            for (const auto& kv : v.get_object()) {
                if (!first) out.push_back(',');
                first = false;
                writeString(out, kv.key());
                out.push_back(':');
                serializeTo(out, kv.value());
            }
            out.push_back('}');
            break;
        }
    }
}

std::string serialize(const boost::json::value& v) {
    std::string out;
    out.reserve(256);
    serializeTo(out, v);
    return out;
}

}  // namespace utils::json
