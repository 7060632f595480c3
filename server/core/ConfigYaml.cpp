/*
 * Converts the configuration record to YAML text and back, using compile-time member descriptions
 * in place of hand-written key lists. Writing walks the members recursively and quotes any text
 * that a YAML reader could take for another type; reading walks the parsed nodes and fills the
 * members whose names match. The scalar rules at the top serve both directions, so a change to
 * them affects quoting, accepted input and error messages together.
 */
#include "core/ConfigYaml.h"

#include <cstdint>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/mp11/algorithm.hpp>
#include <yaml-cpp/yaml.h>

#include "utils/json/Describe.h"
#include "utils/Number.h"

// The file's keys are the members' names; the cached key texts of Jwt are not part of the file.
namespace config {
// These lists decide what the file contains and in which order it is written. A member left out is
// neither saved nor loaded, and a renamed one no longer matches its key in existing files.
BOOST_DESCRIBE_STRUCT(General, (), (logoName, isAdminLogin, adminPassword, isAutoCreateM3u8, language,
                                    notAllowServerOpenFile))
BOOST_DESCRIBE_STRUCT(Sqlite3, (), (path, loggerLevel))
BOOST_DESCRIBE_STRUCT(System, (), (serverHost, port, database, filePath, Env, responseMsgLanguage, logFilePath,
                                   logLevel, updateSoftConfig))
BOOST_DESCRIBE_STRUCT(Play, (), (playVideoFormats, playAudioFormats))
BOOST_DESCRIBE_STRUCT(Jwt, (), (expiresAt, issuer, audience, subject, privateKeyPath, publicKeyPath))
BOOST_DESCRIBE_STRUCT(Mysql, (), (host, port, db, user, password, config, maxIdleConns, maxOpenConns, loggerLevel))
BOOST_DESCRIBE_STRUCT(RedisCache, (), (host, port, password, db, defaultExpireSec, minIdleConns, poolSize,
                                       connMaxIdleTime))
BOOST_DESCRIBE_STRUCT(FreeCache, (), (maxMemoryMB, defaultExpireSec))
BOOST_DESCRIBE_STRUCT(Cache, (), (mode, redis, freeCache))
BOOST_DESCRIBE_STRUCT(ServerFileManagement, (), (rootPath))
BOOST_DESCRIBE_STRUCT(Config, (), (general, sqlite3, system, play, jwt, mysql, cache, serverFileManagement))
}  // namespace config

namespace core {
namespace {

using Members = std::integral_constant<unsigned, boost::describe::mod_public>;

// --- How a plain scalar resolves (YAML 1.1 and 1.2 forms, so that any reader agrees) ---

bool oneOf(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words)
        if (s == w) return true;
    return false;
}

// The empty text counts as null, so an empty string has to be written as "" in quotes.
bool isNullWord(std::string_view s) { return oneOf(s, {"", "~", "null", "Null", "NULL"}); }

// Empty means that the word is no boolean, so callers must test for presence apart from the value.
// A string such as "no" or "on" is in these lists and is therefore quoted when written.
std::optional<bool> boolWord(std::string_view s) {
    if (oneOf(s, {"true", "True", "TRUE", "y", "Y", "yes", "Yes", "YES", "on", "On", "ON"})) return true;
    if (oneOf(s, {"false", "False", "FALSE", "n", "N", "no", "No", "NO", "off", "Off", "OFF"})) return false;
    return std::nullopt;
}

bool allOf(std::string_view s, std::string_view chars) {
    return !s.empty() && s.find_first_not_of(chars) == std::string_view::npos;
}

std::string_view withoutSign(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    return s;
}

// The integer a plain scalar denotes, when it is one (decimal, 0x, 0o, 0b; "_" separators).
std::optional<std::int64_t> intValue(std::string_view s) {
    const bool negative = !s.empty() && s[0] == '-';
    std::string_view body = withoutSign(s);
    int base = 10;
    // The size test demands at least one character after the prefix, so "0x" alone stays decimal
    // and fails the digit check. A leading zero without a letter does not mean octal: "010" keeps
    // base 10.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
        base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
        body.remove_prefix(2);
    }
    static constexpr std::string_view digitsOf[] = {"01_", "01234567_", "0123456789_", "0123456789abcdefABCDEF_"};
    const std::string_view allowed = digitsOf[base == 2 ? 0 : base == 8 ? 1 : base == 10 ? 2 : 3];
    // An underscore may separate digits but not come first, also after a prefix: "1_000" passes,
    // "_1" and "0x_1" do not.
    if (!allOf(body, allowed) || body[0] == '_') return std::nullopt;
    // The sign is put back before parsing because the lowest 64-bit value has no positive
    // counterpart. "-0x1F" becomes "-1F" in base 16, which is -31.
    std::string digits(negative ? "-" : "");
    for (char c : body)
        if (c != '_') digits.push_back(c);
    return utils::ParseInt<std::int64_t>(digits, base);
}

// Wider than intValue on purpose of quoting: "0xZZ" and "1:20" look like integers here although
// intValue rejects them, so such strings are written in quotes.
bool looksLikeInt(std::string_view s) {
    const std::string_view body = withoutSign(s);
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) return true;
    if (allOf(body, "0123456789_") && body[0] != '_') return true;
    // sexagesimal (YAML 1.1): 1:20, 190:20:30
    return !body.empty() && body[0] >= '1' && body[0] <= '9' && body.find(':') != std::string_view::npos &&
           allOf(body, "0123456789_:");
}

bool looksLikeFloat(std::string_view s) {
    std::string_view b = withoutSign(s);
    if (oneOf(b, {".inf", ".Inf", ".INF"}) || oneOf(s, {".nan", ".NaN", ".NAN"})) return true;
    std::size_t i = 0, digits = 0;
    while (i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == '_')) digits += b[i++] != '_';
    if (i < b.size() && b[i] == '.') {
        ++i;
        while (i < b.size() && ((b[i] >= '0' && b[i] <= '9') || b[i] == '_')) digits += b[i++] != '_';
    }
    // A digit is needed on either side of the dot, so "." and "e5" remain strings.
    if (digits == 0) return false;
    if (i < b.size() && (b[i] == 'e' || b[i] == 'E')) {
        ++i;
        if (i < b.size() && (b[i] == '+' || b[i] == '-')) ++i;
        // An exponent mark with nothing after it, as in "1e" or "1e+", is not a number.
        if (i == b.size()) return false;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9') ++i;
    }
    return i == b.size();
}

// The tag a plain scalar resolves to, for messages.
std::string_view resolvedTag(std::string_view s) {
    if (isNullWord(s)) return "!!null";
    if (boolWord(s)) return "!!bool";
    // Integers must be tried before floats, since "12345" passes both tests.
    if (looksLikeInt(s)) return "!!int";
    if (looksLikeFloat(s)) return "!!float";
    return "!!str";
}

// True when a text can be written plain and reads back as the same text.
bool plainIsSafe(std::string_view s) {
    // This also rejects the empty text, which resolves to null, so front() and back() below have a
    // character to read.
    if (resolvedTag(s) != "!!str") return false;
    // These characters start other YAML constructs or are blanks that a reader would drop. Only
    // the first position matters: an "&" inside a text does no harm.
    if (std::string_view("-?:,[]{}#&*!|>'\"%@` \t").find(s.front()) != std::string_view::npos) return false;
    if (s.back() == ' ' || s.back() == ':') return false;
    if (s.find(": ") != std::string_view::npos || s.find(" #") != std::string_view::npos) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

void appendScalar(std::string& out, std::string_view s) {
    if (plainIsSafe(s)) {
        out.append(s);
        return;
    }
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\n': out.append("\\n"); break;
            case '\t': out.append("\\t"); break;
            case '\r': out.append("\\r"); break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static constexpr char hex[] = "0123456789ABCDEF";
                    // Control bytes become two hex digits: 0x1B is written as \x1B. Bytes from
                    // 0x80 up take the branch below unchanged, so UTF-8 text stays readable.
                    out.append("\\x").push_back(hex[c >> 4]);
                    out.push_back(hex[c & 0xF]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

// --- Writing ---

template <class T>
void writeRecord(std::string& out, const T& record, int indent) {
    // Visits the described members in list order and picks the output form from the member's type
    // at compile time. A type without a branch of its own is treated as a nested record and must
    // be described as well.
    boost::mp11::mp_for_each<boost::describe::describe_members<T, Members::value>>([&](auto m) {
        using M = std::remove_cvref_t<decltype(record.*m.pointer)>;
        const auto& value = record.*m.pointer;
        out.append(static_cast<std::size_t>(indent), ' ').append(m.name).push_back(':');
        if constexpr (std::is_same_v<M, std::string>) {
            out.push_back(' ');
            appendScalar(out, value);
            out.push_back('\n');
        } else if constexpr (std::is_same_v<M, bool>) {
            out.append(value ? " true\n" : " false\n");
        } else if constexpr (std::is_same_v<M, std::int64_t>) {
            out.append(" ").append(std::to_string(value)).push_back('\n');
        } else if constexpr (std::is_same_v<M, std::vector<std::string>>) {
            if (value.empty()) {
                out.append(" []\n");
                // Leaves only the lambda for this member; the walk goes on with the next one.
                return;
            }
            out.push_back('\n');
            for (const auto& item : value) {
                // Items sit one level below their key: a list inside a top-level section has its
                // key at 4 spaces and its dashes at 8.
                out.append(static_cast<std::size_t>(indent + 4), ' ').append("- ");
                appendScalar(out, item);
                out.push_back('\n');
            }
        } else {
            out.push_back('\n');
            writeRecord(out, value, indent + 4);
        }
    });
}

// --- Reading ---

std::string typeText(const std::string&) { return "string"; }
std::string typeText(bool) { return "bool"; }
std::string typeText(std::int64_t) { return "int64"; }
std::string typeText(const std::vector<std::string>&) { return "[]string"; }
// Chosen only when no overload above fits, which leaves the nested records.
template <class T>
std::string typeText(const T&) {
    return "config." + utils::json::detail::typeName<T>();
}

std::string nodeTagAndValue(const YAML::Node& node) {
    switch (node.Type()) {
        case YAML::NodeType::Map: return "!!map";
        case YAML::NodeType::Sequence: return "!!seq";
        default: break;
    }
    // The parser gives quoted scalars the tag "!", so a quoted "5" is reported as a string and a
    // plain 5 as an integer.
    const std::string tag = node.Tag() == "!" ? "!!str" : std::string(resolvedTag(node.Scalar()));
    return tag + " `" + node.Scalar() + "`";
}

template <class T>
utils::Error cannotRead(const YAML::Node& node, const T& target) {
    return utils::Error::plain("yaml: line " + std::to_string(node.Mark().line + 1) + ": cannot unmarshal " +
                               nodeTagAndValue(node) + " into " + typeText(target));
}

// A quoted "null" or "" is real text and not null, which the tag test keeps apart.
bool isPlainNull(const YAML::Node& node) {
    return node.IsNull() || (node.IsScalar() && node.Tag() != "!" && isNullWord(node.Scalar()));
}

utils::Error readValue(const YAML::Node& node, std::string& out) {
    if (!node.IsScalar()) return cannotRead(node, out);
    // Any scalar is taken as written, without resolving its type: an unquoted 007 arrives as
    // "007".
    out = node.Scalar();
    return {};
}

utils::Error readValue(const YAML::Node& node, bool& out) {
    // Quoted words are refused, so "true" in quotes is an error for a boolean member; the same
    // holds for integers below.
    const auto b = node.IsScalar() && node.Tag() != "!" ? boolWord(node.Scalar()) : std::nullopt;
    if (!b) return cannotRead(node, out);
    out = *b;
    return {};
}

utils::Error readValue(const YAML::Node& node, std::int64_t& out) {
    const auto n = node.IsScalar() && node.Tag() != "!" ? intValue(node.Scalar()) : std::nullopt;
    if (!n) return cannotRead(node, out);
    out = *n;
    return {};
}

utils::Error readValue(const YAML::Node& node, std::vector<std::string>& out) {
    if (!node.IsSequence()) return cannotRead(node, out);
    // The file's list replaces what the member held instead of adding to it.
    out.clear();
    for (const auto& item : node) {
        std::string s;
        // A null item is kept as an empty string, so the list has as many entries as the file.
        if (!isPlainNull(item))
            if (auto err = readValue(item, s)) return err;
        out.push_back(std::move(s));
    }
    return {};
}

template <class T>
utils::Error readValue(const YAML::Node& node, T& record) {
    if (!node.IsMap()) return cannotRead(node, record);
    for (const auto& entry : node) {
        // A key that is a list or map cannot name a member and is passed over; unknown scalar keys
        // are ignored too, since no member matches them.
        if (!entry.first.IsScalar()) continue;
        const std::string& key = entry.first.Scalar();
        utils::Error err;
        boost::mp11::mp_for_each<boost::describe::describe_members<T, Members::value>>([&](auto m) {
            // A null value leaves the member as it was. The error is stored outside the lambda
            // because mp_for_each cannot be stopped early.
            if (key == m.name && !isPlainNull(entry.second)) err = readValue(entry.second, record.*m.pointer);
        });
        // Reading ends at the first bad value, so one message is reported even if several keys are
        // wrong.
        if (err) return err;
    }
    return {};
}

}  // namespace

std::string configToYaml(const config::Config& cfg) {
    std::string out;
    out.reserve(2048);
    writeRecord(out, cfg, 0);
    return out;
}

utils::Result<config::Config> configFromYaml(std::string_view text) {
    // Keys missing from the file keep the values of a default-constructed record, not those of
    // getDefaultConfig.
    config::Config cfg;
    try {
        const YAML::Node root = YAML::Load(std::string(text));
        // An empty document is accepted and yields that untouched record.
        if (isPlainNull(root)) return cfg;
        if (auto err = readValue(root, cfg)) return err;
    } catch (const YAML::Exception& e) {
        return utils::Error::plain(std::string("yaml: ") + e.what());
    }
    return cfg;
}

}  // namespace core
