/*
 * Converts wall-clock times and dates between text, std::tm and the two value types. Text is read
 * left to right by small readers that share one position and fill a Fields record; each stage
 * returns a failure reason, and an empty reason means success. parse() turns Fields into a value
 * only when the whole text was used. SetValue() and Scan() both build on parse(), but the first
 * reports a failure and keeps the old value, while the second unsets it.
 */
#include "datatype/CustomTime.h"

#include <cstdio>

namespace datatype {
namespace {

// 2000 and 2024 are leap years, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12, as it indexes the table; readDate() checks the month before it asks for
    // the day limit.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly `minDigits`..`maxDigits` decimal digits at `pos`.
bool readNumber(std::string_view s, std::size_t& pos, int minDigits, int maxDigits, int& out) {
    int n = 0, count = 0;
    // Stopping at `maxDigits` leaves further digits unread, so in "20245-01-01" the year is 2024
    // and the next expect() fails on the 5. The small digit limits also keep `n` from overflowing.
    while (pos < s.size() && count < maxDigits && s[pos] >= '0' && s[pos] <= '9') {
        n = n * 10 + (s[pos++] - '0');
        ++count;
    }
    out = n;
    return count >= minDigits;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    // On a mismatch the position stays where it was.
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, nanos = 0;
};

// "YYYY-MM-DD" at the start of s; gives the failure reason or "".
std::string readDate(std::string_view s, std::size_t& pos, Fields& f) {
    // The || chain stops at the first part that fails, so later parts are never read from a wrong
    // position.
    if (!readNumber(s, pos, 4, 4, f.year) || !expect(s, pos, '-') || !readNumber(s, pos, 2, 2, f.month) ||
        !expect(s, pos, '-') || !readNumber(s, pos, 2, 2, f.day))
        return "not in the form YYYY-MM-DD";
    if (f.month < 1 || f.month > 12) return "month out of range";
    if (f.day < 1 || f.day > daysInMonth(f.year, f.month)) return "day out of range";
    return {};
}

// " H:MM:SS" or " HH:MM:SS", then an optional fraction ("." or "," and digits).
std::string readClock(std::string_view s, std::size_t& pos, Fields& f) {
    if (!expect(s, pos, ' ') || !readNumber(s, pos, 1, 2, f.hour) || !expect(s, pos, ':') ||
        !readNumber(s, pos, 2, 2, f.minute) || !expect(s, pos, ':') || !readNumber(s, pos, 2, 2, f.second))
        return "not in the form YYYY-MM-DD HH:MM:SS";
    if (f.hour > 23) return "hour out of range";
    if (f.minute > 59) return "minute out of range";
    if (f.second > 59) return "second out of range";
    // The separator is taken only when a digit follows; a lone "." stays unread and parseTime()
    // then rejects it as extra text.
    if (pos + 1 < s.size() && (s[pos] == '.' || s[pos] == ',') && s[pos + 1] >= '0' && s[pos + 1] <= '9') {
        ++pos;
        // The first digit is worth 100000000 ns, so ".25" gives 200000000 + 50000000 = 250000000.
        // After nine digits the scale is 0, and further digits are read but add nothing.
        int scale = 100000000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            f.nanos += (s[pos++] - '0') * scale;
            scale /= 10;
        }
    }
    return {};
}

std::string parseTime(std::string_view s, Fields& f) {
    std::size_t pos = 0;
    std::string reason = readDate(s, pos, f);
    if (reason.empty()) reason = readClock(s, pos, f);
    // Without this check a valid start such as "2024-01-02 03:04:05Z" would be accepted with its
    // tail ignored.
    if (reason.empty() && pos != s.size()) reason = "extra text after the time";
    return reason;
}

std::string parseDate(std::string_view s, Fields& f) {
    std::size_t pos = 0;
    std::string reason = readDate(s, pos, f);
    if (reason.empty() && pos != s.size()) reason = "extra text after the date";
    return reason;
}

// Service input for both types: "" unsets, other text must parse and the value is kept otherwise.
template <class T, class Parse>
utils::Error setFromText(T& target, std::string_view text, Parse parse) {
    if (text.empty()) {
        target = T();
        return {};
    }
    std::string reason;
    const std::optional<T> parsed = parse(text, reason);
    // Returning before the assignment is what keeps the old value.
    if (!parsed) return utils::Error::plain("parsing time \"" + std::string(text) + "\": " + reason);
    target = *parsed;
    return {};
}

// Database input for both types: NULL or text that does not parse unsets.
template <class T>
void scanText(T& target, const std::optional<std::string>& text) {
    // Uses the public parse(), since the reason is not needed here.
    const auto parsed = text ? T::parse(*text) : std::nullopt;
    target = parsed.value_or(T());
}

// Does no escaping; it is given only digits, dashes, colons and spaces from toString().
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

CustomTime CustomTime::fromTm(const std::tm& tm) {
    CustomTime t;
    t.set_ = true;
    // std::tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
    t.year_ = tm.tm_year + 1900;
    t.month_ = tm.tm_mon + 1;
    t.day_ = tm.tm_mday;
    t.hour_ = tm.tm_hour;
    t.minute_ = tm.tm_min;
    t.second_ = tm.tm_sec;
    return t;
}

CustomTime CustomTime::fromLocalUnix(std::int64_t seconds) {
    const std::time_t tt = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The time zone is applied here once; afterwards only the clock reading is kept.
    localtime_r(&tt, &tm);
    return fromTm(tm);
}

CustomTime CustomTime::now() { return fromLocalUnix(std::time(nullptr)); }

std::optional<CustomTime> CustomTime::parse(std::string_view text) {
    std::string failure;
    return parse(text, failure);
}

std::optional<CustomTime> CustomTime::parse(std::string_view text, std::string& failure) {
    Fields f;
    failure = parseTime(text, f);
    if (!failure.empty()) return std::nullopt;
    CustomTime t;
    t.set_ = true;
    t.year_ = f.year, t.month_ = f.month, t.day_ = f.day;
    t.hour_ = f.hour, t.minute_ = f.minute, t.second_ = f.second, t.nanos_ = f.nanos;
    return t;
}

std::string CustomTime::toString() const {
    if (!set_) return {};
    char buf[48];
    // The fraction is left out, so a value with nanos that is written out and parsed again
    // compares unequal to the original.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year_, month_, day_, hour_, minute_, second_);
    return buf;
}

std::string CustomTime::MarshalJSON() const { return set_ ? quoted(toString()) : "null"; }

std::optional<std::string> CustomTime::Value() const {
    if (!set_) return std::nullopt;
    return toString();
}

utils::Error CustomTime::SetValue(std::string_view text) {
    return setFromText(*this, text, [](std::string_view t, std::string& failure) { return parse(t, failure); });
}

void CustomTime::Scan(const std::optional<std::string>& text) { scanText(*this, text); }

CustomDate CustomDate::fromTm(const std::tm& tm) {
    CustomDate d;
    d.set_ = true;
    d.year_ = tm.tm_year + 1900;
    d.month_ = tm.tm_mon + 1;
    d.day_ = tm.tm_mday;
    return d;
}

CustomDate CustomDate::fromTime(const CustomTime& t) {
    CustomDate d;
    // An unset time must give an unset date, not a set one with year, month and day 0.
    if (t.IsZero()) return d;
    d.set_ = true;
    d.year_ = t.year(), d.month_ = t.month(), d.day_ = t.day();
    return d;
}

std::optional<CustomDate> CustomDate::parse(std::string_view text) {
    std::string failure;
    return parse(text, failure);
}

std::optional<CustomDate> CustomDate::parse(std::string_view text, std::string& failure) {
    Fields f;
    // parseDate() refuses a text with a clock part, so a full date-time does not parse as a date.
    failure = parseDate(text, f);
    if (!failure.empty()) return std::nullopt;
    CustomDate d;
    d.set_ = true;
    d.year_ = f.year, d.month_ = f.month, d.day_ = f.day;
    return d;
}

std::string CustomDate::toString() const {
    if (!set_) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year_, month_, day_);
    return buf;
}

std::string CustomDate::MarshalJSON() const { return set_ ? quoted(toString()) : "null"; }

std::optional<std::string> CustomDate::Value() const {
    if (!set_) return std::nullopt;
    return toString();
}

utils::Error CustomDate::SetValue(std::string_view text) {
    return setFromText(*this, text, [](std::string_view t, std::string& failure) { return parse(t, failure); });
}

void CustomDate::Scan(const std::optional<std::string>& text) { scanText(*this, text); }

}  // namespace datatype
