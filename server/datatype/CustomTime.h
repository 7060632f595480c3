#pragma once
// Local date-times and dates sent and stored as text: "2006-01-02 15:04:05" and "2006-01-02".
// They hold the wall-clock reading itself (no zone), so stored digits come back unchanged.
// The zero value is NULL in the database and null in JSON. Records that may lack the value hold
// it in a std::optional or std::shared_ptr; absent and zero behave alike (JSON null, SQL NULL).
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "utils/Error.h"

namespace datatype {

class CustomTime {
public:
    CustomTime() = default;                        // zero (unset)
    static CustomTime now();                       // current local wall-clock time, whole seconds
    static CustomTime fromLocalUnix(std::int64_t seconds);
    // A broken-down time taken as it is (fields of std::tm, year from 1900).
    static CustomTime fromTm(const std::tm& tm);
    // Parses the text form (hour may have one digit; a fraction after the seconds is accepted).
    static std::optional<CustomTime> parse(std::string_view text);

    bool IsZero() const { return !set_; }
    std::string toString() const;                  // "" when unset
    std::string MarshalJSON() const;               // null or the quoted text
    std::optional<std::string> Value() const;      // database value: nullopt (NULL) when unset
    // Service input: "" makes it unset; other text must parse (the value is kept on failure).
    utils::Error SetValue(std::string_view text);
    void SetValue(const CustomTime& t) { *this = t; }
    // Database input: NULL or unparsable text makes it unset, without failure.
    void Scan(const std::optional<std::string>& text);
    void Scan(const std::tm& tm) { *this = fromTm(tm); }

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }
    int hour() const { return hour_; }
    int minute() const { return minute_; }
    int second() const { return second_; }
    int nanos() const { return nanos_; }

    friend auto operator<=>(const CustomTime&, const CustomTime&) = default;

private:
    static std::optional<CustomTime> parse(std::string_view text, std::string& failure);

    bool set_ = false;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0, second_ = 0;
    int nanos_ = 0;  // kept from a parsed fraction, never printed
};

class CustomDate {
public:
    CustomDate() = default;                        // zero (unset)
    static std::optional<CustomDate> parse(std::string_view text);  // "YYYY-MM-DD"
    static CustomDate fromTime(const CustomTime& t);                 // the date part (zero stays zero)
    static CustomDate fromTm(const std::tm& tm);

    bool IsZero() const { return !set_; }
    std::string toString() const;                  // "" when unset
    std::string MarshalJSON() const;               // null or the quoted text
    std::optional<std::string> Value() const;      // nullopt (NULL) when unset
    utils::Error SetValue(std::string_view text);
    void SetValue(const CustomTime& t) { *this = fromTime(t); }
    void Scan(const std::optional<std::string>& text);
    void Scan(const std::tm& tm) { *this = fromTm(tm); }

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }

    friend auto operator<=>(const CustomDate&, const CustomDate&) = default;

private:
    static std::optional<CustomDate> parse(std::string_view text, std::string& failure);

    bool set_ = false;
    int year_ = 0, month_ = 0, day_ = 0;
};

}  // namespace datatype
