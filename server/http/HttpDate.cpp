/*
 * Converts between time_t and the textual dates of HTTP headers, in UTC throughout. Writing uses
 * one layout; reading tries three in turn and hands the numbers to makeTime for range checks.
 */
#include "http/HttpDate.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace http {
namespace {

// Indexed by tm_wday, so Sunday must stay first. Fixed tables keep the names independent of the
// locale.
constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int monthIndex(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (name == kMonths[i]) return static_cast<int>(i);
    // makeTime rejects this as a month.
    return -1;
}

std::optional<std::time_t> makeTime(int year, int month, int day, int h, int m, int s) {
    // Second 60 is let through for leap seconds; timegm carries it into the next minute.
    if (month < 0 || day < 1 || day > 31 || h > 23 || m > 59 || s > 60) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    return timegm(&tm);
}

}  // namespace

std::string formatHttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

// `used` must equal the text's length, so trailing characters make a layout fail. Two-digit years
// split at 70: 94 is 1994, 69 is 2069. The weekday is read but not checked against the date.
std::optional<std::time_t> parseHttpDate(std::string_view text) {
    std::string s(text);
    char wday[16] = {}, mon[4] = {}, tz[4] = {};
    int day = 0, year = 0, h = 0, m = 0, sec = 0, used = 0;
    // Sun, 06 Nov 1994 08:49:37 GMT
    if (std::sscanf(s.c_str(), "%3s, %2d %3s %4d %2d:%2d:%2d %3s%n", wday, &day, mon, &year, &h,
                    &m, &sec, tz, &used) == 8 &&
        used == static_cast<int>(s.size()) && std::strcmp(tz, "GMT") == 0)
        return makeTime(year, monthIndex(mon), day, h, m, sec);
    // Sunday, 06-Nov-94 08:49:37 GMT
    if (std::sscanf(s.c_str(), "%15[A-Za-z], %2d-%3s-%2d %2d:%2d:%2d %3s%n", wday, &day, mon,
                    &year, &h, &m, &sec, tz, &used) == 8 &&
        used == static_cast<int>(s.size()) && std::strcmp(tz, "GMT") == 0)
        return makeTime(year + (year < 70 ? 2000 : 1900), monthIndex(mon), day, h, m, sec);
    // Sun Nov  6 08:49:37 1994
    if (std::sscanf(s.c_str(), "%3s %3s %2d %2d:%2d:%2d %4d%n", wday, mon, &day, &h, &m, &sec,
                    &year, &used) == 7 &&
        used == static_cast<int>(s.size()))
        return makeTime(year, monthIndex(mon), day, h, m, sec);
    // Also the result for empty text, so callers can pass an absent header's "" directly.
    return std::nullopt;
}

}  // namespace http
