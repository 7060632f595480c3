/*
 * Turns text from the title-bar page into one of a fixed set of calls, and turns native text into
 * a form that can go back into a script. Names are matched exactly, including case, and an unknown
 * one yields nothing. The functions share no state and can be called in any order.
 */
#include "Bridge.h"

#include <array>
#include <cstdio>
#include <utility>

namespace desktop {

std::optional<BridgeCall> parseBridgeCall(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, BridgeCall>, 6> calls{{
        {"WindowMinimise", BridgeCall::Minimise},
        {"WindowToggleMaximise", BridgeCall::ToggleMaximise},
        {"WindowIsMaximised", BridgeCall::IsMaximised},
        {"Quit", BridgeCall::Quit},
        {"GetURL", BridgeCall::GetURL},
        {"Greet", BridgeCall::Greet},
    }};
    for (const auto& [text, call] : calls) {
        if (text == name) return call;
    }
    return std::nullopt;
}

std::string greet(std::string_view name) {
    return "Hello " + std::string(name) + ", It's show time!";
}

std::string jsStringLiteral(std::string_view text) {
    std::string out = "\"";
    // Bytes are taken unsigned so that UTF-8 bytes from 0x80 up are copied and not mistaken for
    // control characters.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // "<" keeps "</script>" out of any page the literal lands in.
            case '<': out += "\\u003c"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    // U+2028 and U+2029 end a line inside older JavaScript string literals.
    for (std::string_view sep : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        // Each three-byte separator is replaced by a six-character ASCII escape, so the repeated
        // search cannot match its own output.
        for (size_t at = out.find(sep); at != std::string::npos; at = out.find(sep, at)) {
            out.replace(at, sep.size(), sep == "\xE2\x80\xA8" ? "\\u2028" : "\\u2029");
        }
    }
    return out + "\"";
}

}  // namespace desktop
