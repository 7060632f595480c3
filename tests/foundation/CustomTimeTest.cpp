/*
 * Checks how date-time and date values parse text, print themselves and cross into JSON and the
 * database. SetValue reports failure through an error that tests true, so one table of texts
 * drives both the accepted and the refused cases, and single tests cover the zero value, Scan,
 * time zones and Unix times. Zero is the unset state: it becomes null in JSON and nullopt for the
 * database, and an empty text leads back to it. The time-zone test changes the TZ variable of the
 * whole process and restores it at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/Id.h"
#include "datatype/CustomTime.h"
#include "support/CaseName.h"
#include "utils/json/Json.h"

namespace {

using datatype::CustomDate;
using datatype::CustomTime;

struct ParseCase {
    std::string text;
    std::string printed;  // "" when the text must be refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << testsupport::quoted(c.text); }

class CustomTimeParse : public testing::TestWithParam<ParseCase> {};

TEST_P(CustomTimeParse, SetValueParsesOrFailsKeepingTheValue) {
    const auto& p = GetParam();
    // Starts from a non-zero value, so a refused text that cleared or half-filled it would show.
    CustomTime t = *CustomTime::parse("2000-01-01 00:00:00");
    const auto err = t.SetValue(p.text);
    if (p.printed.empty()) {
        ASSERT_TRUE(err) << p.text;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test; the reason after the colon is left open.
        EXPECT_EQ(err.text().rfind("parsing time \"" + p.text + "\": ", 0), 0u) << err.text();
        EXPECT_EQ(t.toString(), "2000-01-01 00:00:00");
    } else {
        ASSERT_FALSE(err) << err.text();
        EXPECT_EQ(t.toString(), p.printed);
    }
}

// The hour may have one digit and is printed with two, but month, day and minute need both.
// Fractions after a dot or a comma are accepted and not printed, while a bare trailing dot is
// refused. February 29 passes for 2024, a leap year, and fails for 2023.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomTimeParse,
    testing::Values(ParseCase{"2024-03-05 14:07:09", "2024-03-05 14:07:09"},
                    ParseCase{"2024-03-05 7:08:09", "2024-03-05 07:08:09"},
                    ParseCase{"2024-03-05 07:08:09.123456", "2024-03-05 07:08:09"},
                    ParseCase{"2024-03-05 07:08:09,5", "2024-03-05 07:08:09"},
                    ParseCase{"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
                    ParseCase{"2023-02-29 00:00:00", ""}, ParseCase{"2024-3-5 00:00:00", ""},
                    ParseCase{"2024-03-05", ""}, ParseCase{"2024-03-05 24:00:00", ""},
                    ParseCase{"2024-03-05 12:60:00", ""}, ParseCase{"2024-03-05 12:00:60", ""},
                    ParseCase{"2024-03-05 12:00:00Z", ""}, ParseCase{"2024-03-05T12:00:00", ""},
                    ParseCase{"2024-03-05 12:0:00", ""}, ParseCase{"2024-03-05 12:00:00.", ""},
                    ParseCase{"24-03-05 12:00:00", ""}, ParseCase{"2024-13-01 00:00:00", ""}));

TEST(CustomDate, ParsesOnlyTheDateForm) {
    CustomDate d;
    EXPECT_FALSE(d.SetValue("2024-03-05"));
    EXPECT_EQ(d.toString(), "2024-03-05");
    const auto err = d.SetValue("2024-02-30");
    ASSERT_TRUE(err);
    EXPECT_EQ(err.text(), "parsing time \"2024-02-30\": day out of range");
    EXPECT_EQ(d.toString(), "2024-03-05");
    EXPECT_TRUE(d.SetValue("2024-3-5"));
    EXPECT_TRUE(d.SetValue("2024-03-05 00:00:00"));
    // Empty text is not an error: it succeeds and clears the stored date.
    EXPECT_FALSE(d.SetValue(""));
    EXPECT_TRUE(d.IsZero());
}

TEST(CustomTime, ZeroIsNullInJsonAndInTheDatabase) {
    CustomTime t;
    EXPECT_TRUE(t.IsZero());
    EXPECT_EQ(t.MarshalJSON(), "null");
    EXPECT_EQ(t.Value(), std::nullopt);
    EXPECT_EQ(utils::json::marshal(t), "null");
    EXPECT_EQ(utils::json::marshal(std::shared_ptr<CustomTime>()), "null");
    ASSERT_FALSE(t.SetValue("2024-03-05 14:07:09"));
    EXPECT_EQ(t.MarshalJSON(), "\"2024-03-05 14:07:09\"");
    EXPECT_EQ(t.Value(), "2024-03-05 14:07:09");
    ASSERT_FALSE(t.SetValue(""));
    EXPECT_TRUE(t.IsZero());
    CustomDate d;
    EXPECT_EQ(d.Value(), std::nullopt);
    EXPECT_EQ(d.MarshalJSON(), "null");
}

TEST(CustomTime, ScanTakesNullAndUnparsableTextAsUnsetWithoutFailure) {
    CustomTime t = *CustomTime::parse("2001-02-03 04:05:06");
    t.Scan(std::string("2024-03-05 14:07:09"));
    EXPECT_EQ(t.toString(), "2024-03-05 14:07:09");
    t.Scan(std::nullopt);
    EXPECT_TRUE(t.IsZero());
    t.Scan(std::string("garbage"));
    EXPECT_TRUE(t.IsZero());

    CustomDate d;
    d.Scan(std::string("2024-02-30"));
    EXPECT_TRUE(d.IsZero());
    d.Scan(std::string("2024-02-29"));
    EXPECT_EQ(d.toString(), "2024-02-29");

    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    tm.tm_year = 124, tm.tm_mon = 2, tm.tm_mday = 5, tm.tm_hour = 14, tm.tm_min = 7, tm.tm_sec = 9;
    t.Scan(tm);
    EXPECT_EQ(t.toString(), "2024-03-05 14:07:09");
}

TEST(CustomTime, StoredDigitsComeBackWhateverTheTimeZone) {
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    const std::string saved = old ? old : "";
    for (const char* zone : {"UTC", "Asia/Shanghai", "America/New_York"}) {
        setenv("TZ", zone, 1);
        tzset();
        CustomTime t;
        t.Scan(std::string("2024-03-10 02:30:00"));  // a wall-clock reading that New York skips
        EXPECT_EQ(t.Value(), "2024-03-10 02:30:00") << zone;
    }
    // An unset TZ differs from an empty one, so each case is restored in its own way.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST(CustomTime, NowAndDateOfATime) {
    const std::time_t before = std::time(nullptr);
    const CustomTime now = core::TimeNow();
    std::tm tm{};
    localtime_r(&before, &tm);
    EXPECT_EQ(now.year(), tm.tm_year + 1900);
    EXPECT_EQ(now.nanos(), 0);
    EXPECT_EQ(CustomTime::fromLocalUnix(before).toString().substr(0, 10),
              CustomDate::fromTime(CustomTime::fromLocalUnix(before)).toString());
    // The time of day is cut off, not rounded: one second before midnight still gives the 5th.
    const CustomDate d = CustomDate::fromTime(*CustomTime::parse("2024-03-05 23:59:59"));
    EXPECT_EQ(d.toString(), "2024-03-05");
    EXPECT_EQ(d.Value(), "2024-03-05");
    EXPECT_TRUE(CustomDate::fromTime(CustomTime()).IsZero());
}

}  // namespace
