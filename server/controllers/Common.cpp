/*
 * Turns request text into typed values and failures into answers for the handlers. The
 * named-parameter readers fetch the text, pass it to the getUrlParameter overload for the
 * recipient's type and answer if that fails. Conversion is lenient: empty text is the sole
 * failure, and unreadable text becomes a zero value. ResError() separates errors that carry a code
 * from the rest, which are also logged with the caller's position.
 */
#include "controllers/Common.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/Config.h"
#include "core/Log.h"
#include "errorMessage/ErrorData.h"
#include "http/UrlCoding.h"
#include "response/Response.h"
#include "utils/Base64.h"
#include "utils/Number.h"

namespace controllers {
namespace {

constexpr std::int64_t kParameterError = 5;

bool isDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

template <class Int>
Int parseDecimal(std::string_view digits, bool negative) {
    // The sign is joined on before parsing because the magnitude of -9223372036854775808 does not
    // fit a positive int64. A failed parse gives 0.
    return utils::ParseInt<Int>((negative ? "-" : "") + std::string(digits)).value_or(0);
}

// Decimal or hexadecimal (0x...p...) floating-point text with optional sign, or inf/infinity/nan.
std::optional<double> parseFloat(std::string_view s) {
    bool negative = false;
    std::string_view body = s;
    // std::from_chars accepts no leading plus, so the sign is taken off here and applied to the
    // result at the end.
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    std::string word(body);
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (word == "inf" || word == "infinity") return negative ? -HUGE_VAL : HUGE_VAL;
    if (word == "nan") return s == body ? std::optional<double>(std::nan("")) : std::nullopt;  // no sign
    // Rejects a second sign, as in "+-1", which from_chars would otherwise read as -1.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) return std::nullopt;
    auto format = std::chars_format::general;
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        // from_chars expects hexadecimal digits without the prefix: "0x1.8p1" is passed as "1.8p1"
        // and gives 1.5 * 2 = 3.
        body.remove_prefix(2);
        if (body.find_first_of("pP") == std::string_view::npos) return std::nullopt;  // exponent is required
        format = std::chars_format::hex;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, format);
    // Trailing characters and values out of range both count as unreadable, so "1.5abc" is not
    // taken as 1.5.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return negative ? -value : value;
}

template <class T>
utils::Error readParameter(http::Context& c, std::string_view perName, T& recipient) {
    utils::Error err = getUrlParameter(c.req.param(perName), recipient);
    if (err) answerParameterError(c, err);
    return err;
}

utils::Error emptyParameter() { return utils::Error::plain("parameter is empty"); }

// Query unescaping: "%XX" becomes the byte, "+" a blank. A failure names the first malformed escape.
utils::Result<std::string> queryUnescape(std::string_view s) {
    if (auto decoded = http::percentDecode(s, true)) return std::move(*decoded);
    auto isHex = [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) != 0; };
    std::size_t i = s.find('%');
    // Skips well-formed escapes to find the bad one. In "a%20b%zz" the first is at 1, the search
    // resumes at 4 and stops at 5, so the message names "%zz". An escape cut off by the end of the
    // text also stops it.
    while (i != std::string_view::npos && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
        i = s.find('%', i + 3);
    }
    return utils::Error::plain("invalid URL escape \"" + std::string(s.substr(i, 3)) + "\"");
}

}  // namespace

void answerParameterError(http::Context& c, const utils::Error& failure) {
    if (core::GetConfig()->system.Env == "debug") response::FailWithError(kParameterError, failure, c);
    else response::FailWithCode(kParameterError, c);
}

utils::Error ResError(http::Context& c, const utils::Error& err, std::source_location caller) {
    if (!err) return err;
    // Coded errors are looked up first, so they reach the client with their own code and leave no
    // log line.
    if (const auto coded = errorMessage::GetErrorData(err)) {
        response::FailWithCodeMsg(coded->Code, coded->Msg, c);
        return err;
    }
    const char* file = caller.file_name();
    const bool known = file != nullptr && *file != '\0';
    core::Log(core::LogLevel::Error, "Error:" + err.text() + "; Api:" + c.req.target + "; at " +
                                         (known ? file : "unknown") + ":" + std::to_string(known ? caller.line() : 0));
    response::FailWithMessage(err.text(), c);
    return err;
}

utils::Error GetUrlParameter_Param(http::Context& c, std::string_view perName, bool& recipient) {
    return readParameter(c, perName, recipient);
}
utils::Error GetUrlParameter_Param(http::Context& c, std::string_view perName, std::int64_t& recipient) {
    return readParameter(c, perName, recipient);
}
utils::Error GetUrlParameter_Param(http::Context& c, std::string_view perName, double& recipient) {
    return readParameter(c, perName, recipient);
}

utils::Error getUrlParameter(std::string_view par, bool& recipient) {
    if (par.empty()) return emptyParameter();
    static constexpr std::string_view truths[] = {"1", "t", "T", "TRUE", "true", "True"};
    // Text outside the list, such as "yes" or "tRUE", reads as false.
    recipient = false;
    for (auto t : truths)
        if (par == t) recipient = true;
    return {};
}

utils::Error getUrlParameter(std::string_view par, std::int64_t& recipient) {
    if (par.empty()) return emptyParameter();
    const bool negative = par[0] == '-';
    // "-42" leaves the digits "42"; a lone "-" leaves none and gives 0.
    const std::string_view digits = par[0] == '+' || par[0] == '-' ? par.substr(1) : par;
    recipient = isDigits(digits) ? parseDecimal<std::int64_t>(digits, negative) : 0;
    return {};
}

utils::Error getUrlParameter(std::string_view par, std::uint64_t& recipient) {
    if (par.empty()) return emptyParameter();
    // No sign is stripped here, so "+5" gives 0, while the signed overload reads it as 5.
    recipient = isDigits(par) ? parseDecimal<std::uint64_t>(par, false) : 0;
    return {};
}

utils::Error getUrlParameter(std::string_view par, double& recipient) {
    if (par.empty()) return emptyParameter();
    // "1e999" is out of range and becomes 0, but "inf" and "nan" do convert, so a caller that
    // needs a finite number must check.
    recipient = parseFloat(par).value_or(0.0);
    return {};
}

utils::Error getUrlParameter(std::string_view par, std::string& recipient) {
    if (par.empty()) return emptyParameter();
    recipient = std::string(par);
    return {};
}

utils::Result<std::string> UrlDecode(std::string_view base64Str) {
    auto raw = utils::Base64Decode(base64Str);
    if (!raw) return raw.error();
    // The unescaping works on the decoded bytes: "YSUyMGI=" becomes "a%20b" and then "a b". A
    // literal plus must therefore arrive as "%2B".
    return queryUnescape(*raw);
}

}  // namespace controllers
