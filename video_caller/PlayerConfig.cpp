/*
 * Loads the configuration file whole, checks that it is one complete JSON document and keeps the
 * player path from it. ReadConfig runs a ConfigReader over the text, which works by recursive
 * descent: value() chooses by the first character, and object() and array() call it again for
 * their contents. The methods share one position that only moves forward, so a reader serves a
 * single read(). A failure is recorded once and travels up through false or empty returns.
 */
#include "PlayerConfig.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace videocaller {
namespace {

// A strict reader of one JSON document that keeps the string member "palyerPath" of the
// top-level object. The program is shipped to machines without our libraries, so it carries
// this small reader instead of a JSON library.
class ConfigReader {
public:
    explicit ConfigReader(std::string_view text) : text_(text) {}

    // The player path (empty when the document has none), or nothing when it is not JSON.
    std::optional<std::string> read() {
        skipBlanks();
        if (!value(0)) return std::nullopt;
        skipBlanks();
        // Catches a second value or stray text, as in "{} trailing".
        if (at_ != text_.size()) return fail("text after the document");
        return player_;
    }
    const std::string& error() const { return error_; }

private:
    static constexpr int kMaxDepth = 64;

    // Keeps the first message only, because outer levels may report again while the failure
    // travels up. The nullopt result lets methods returning an optional write "return fail(...)";
    // those returning bool add ", false".
    std::nullopt_t fail(const std::string& what) {
        if (error_.empty()) error_ = what + " at offset " + std::to_string(at_);
        return std::nullopt;
    }
    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }
    // Skips blanks even when the character isn't there, so a failed take() may still move the
    // position.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool literal(std::string_view word) {
        // substr shortens itself near the end of the text, so a cut-off word simply doesn't match.
        // Only the word's own length is compared: in "truex" the "x" is left for the caller to
        // reject.
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    bool value(int depth) {
        // Bounds the recursion, and with it the stack use. The document itself has depth 0, so 65
        // nested arrays pass and the 66th fails.
        if (depth > kMaxDepth) return fail("nesting too deep"), false;
        skipBlanks();
        if (at_ >= text_.size()) return fail("unexpected end"), false;
        switch (text_[at_]) {
            // Only the outermost value has depth 0, so a "palyerPath" inside a nested object or
            // array is never taken.
            case '{': return object(depth, depth == 0);
            case '[': return array(depth);
            case '"': return string().has_value();
            case 't': return literal("true") || (fail("invalid literal"), false);
            case 'f': return literal("false") || (fail("invalid literal"), false);
            case 'n': return literal("null") || (fail("invalid literal"), false);
            default: return number();
        }
    }

    bool object(int depth, bool topLevel) {
        ++at_;
        if (take('}')) return true;
        do {
            skipBlanks();
            // After a comma another key must follow, so {"a":1,} fails here at the brace. The key
            // is compared after its escapes are decoded.
            const auto key = string();
            if (!key) return false;
            if (!take(':')) return fail("expected ':'"), false;
            skipBlanks();
            // A value that isn't a string goes to value() instead, so it is checked as JSON and
            // then ignored. With repeated keys the last string wins: "/a" followed by "/b" gives
            // "/b", while "/a" followed by 3 keeps "/a".
            if (topLevel && *key == "palyerPath" && at_ < text_.size() && text_[at_] == '"') {
                const auto path = string();
                if (!path) return false;
                player_ = *path;
            } else if (!value(depth + 1)) {
                return false;
            }
        } while (take(','));
        return take('}') || (fail("expected '}'"), false);
    }

    bool array(int depth) {
        ++at_;
        if (take(']')) return true;
        do {
            // A trailing comma as in [1,] fails here, since "]" starts no value.
            if (!value(depth + 1)) return false;
        } while (take(','));
        return take(']') || (fail("expected ']'"), false);
    }

    bool number() {
        const size_t start = at_;
        auto digits = [&] {
            const size_t from = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > from;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        // A leading zero stands alone, as JSON demands. In [01] the number ends after 0, and
        // array() then finds 1 where it expects a comma or bracket.
        if (at_ < text_.size() && text_[at_] == '0') {
            ++at_;
        } else if (!digits()) {
            return fail("unexpected character"), false;
        }
        // The comma operator steps over the dot before digits are required, so "1." is refused.
        if (at_ < text_.size() && text_[at_] == '.' && (++at_, !digits())) return fail("bad number"), false;
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (!digits()) return fail("bad number"), false;
        }
        return at_ > start;
    }

    // Expects the position just after the "u" and reads exactly four hex digits.
    std::optional<unsigned> hex4() {
        if (at_ + 4 > text_.size()) return fail("bad escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            // Each digit shifts the earlier ones up by four bits: 00e9 goes through 0, 0 and 0xE
            // to 0xE9.
            code <<= 4;
            if (c >= '0' && c <= '9') code |= c - '0';
            else if (c >= 'a' && c <= 'f') code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') code |= c - 'A' + 10;
            else return fail("bad escape");
        }
        return code;
    }

    // Writes one code point as one to four bytes, the first carrying the top bits and each later
    // one six more. For 0xE9 that is 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    static void appendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::optional<std::string> string() {
        if (at_ >= text_.size() || text_[at_] != '"') return fail("expected a string");
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return out;
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // and be taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            // The text ended right after a backslash; this leaves the loop for the "unterminated
            // string" error.
            if (at_ >= text_.size()) break;
            const char e = text_[at_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto code = hex4();
                    if (!code) return std::nullopt;
                    if (*code >= 0xD800 && *code < 0xDC00) {  // a surrogate pair
                        if (!literal("\\u")) return fail("lone surrogate");
                        const auto low = hex4();
                        // If hex4() itself failed, its "bad escape" message is already recorded
                        // and stays.
                        if (!low || *low < 0xDC00 || *low >= 0xE000) return fail("lone surrogate");
                        code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                    } else if (*code >= 0xDC00 && *code < 0xE000) {
                        return fail("lone surrogate");
                    }
                    appendUtf8(out, *code);
                    break;
                }
                default: return fail("bad escape");
            }
        }
        return fail("unterminated string");
    }

    // Only a view, so the text has to outlive the reader.
    std::string_view text_;
    // Offset of the next unread byte, never beyond the size of text_.
    size_t at_ = 0;
    std::string player_;
    std::string error_;
};

}  // namespace

std::variant<Config, std::string> ReadConfig(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // errno is read straight after the failed open, before another call can change it.
    if (!in) return "无法打开配置文件: " + std::string(std::strerror(errno));
    std::ostringstream text;
    // Copying an empty file sets the fail state of `text`, not the bad state of `in`, so it is
    // reported below as a parse error and not as a read error.
    text << in.rdbuf();
    if (in.bad()) return "读取配置文件失败: " + std::string(std::strerror(errno));

    const std::string document = text.str();
    ConfigReader reader(document);
    const auto player = reader.read();
    if (!player) return "解析配置文件失败: " + reader.error();
    // A valid document without the key gives an empty path, which is not an error here.
    return Config{*player};
}

}  // namespace videocaller
