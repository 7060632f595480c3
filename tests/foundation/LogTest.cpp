/*
 * Checks the log line format, the file logger and the plain standard-error log. The first tests
 * call the formatting helpers directly: quoting of values, function names and timestamps. The
 * logger tests then work in a temporary directory, where logInit has to run before the calls that
 * log, and compare captured standard output with the file. The last tests cover the date-stamped
 * lines and the fatal variant that ends the process.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "ConfigScope.h"
#include "core/Log.h"
#include "core/LogLine.h"
#include "utils/Error.h"

namespace {

// Returns an empty string when the file cannot be opened, so a missing log shows up as a failed
// comparison in the test.
std::string readLogFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A space, colon, quote, backslash, control character or non-ASCII byte puts the value in quotes,
// while an empty value stays bare. Valid UTF-8 is kept readable inside the quotes; a stray byte is
// written as \xff.
TEST(LogLine, ValuesArePlainOnlyWhenSafe) {
    const std::pair<std::string, std::string> cases[] = {
        {"error", "error"},
        {"a+b-c.d/e@f^g_h", "a+b-c.d/e@f^g_h"},
        {"", ""},
        {"two words", "\"two words\""},
        {"path/x.cpp:42", "\"path/x.cpp:42\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"line\nnext\ttab", "\"line\\nnext\\ttab\""},
        {"中文", "\"中文\""},
        {std::string("bell\x07"), "\"bell\\x07\""},
        {"bad\xFF", "\"bad\\xff\""},
    };
    for (const auto& [in, expected] : cases) {
        // appendValue adds to what is already there, so each case needs a fresh string.
        std::string out;
        core::logline::appendValue(out, in);
        EXPECT_EQ(out, expected) << in;
    }
}

TEST(LogLine, FunctionNamesAreQualifiedWithoutSignature) {
    EXPECT_EQ(core::logline::functionName("void core::LogErr(const utils::Error&, std::source_location)"), "core::LogErr");
    EXPECT_EQ(core::logline::functionName("utils::Error controllers::ResError(http::Context&)"), "controllers::ResError");
    EXPECT_EQ(core::logline::functionName("int main()"), "main");
}

TEST(LogLine, TimeIsRfc3339WithTheLocalOffset) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    EXPECT_EQ(core::logline::rfc3339(0), "1970-01-01T08:00:00+08:00");
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(core::logline::rfc3339(0), "1970-01-01T00:00:00Z");
    setenv("TZ", "America/St_Johns", 1);
    tzset();
    // A half-hour offset west of Greenwich: midnight UTC minus 3:30 is 20:30 on the day before.
    EXPECT_EQ(core::logline::rfc3339(0), "1969-12-31T20:30:00-03:30");
    unsetenv("TZ");
    tzset();
}

TEST(Logger, LogErrWritesOneKeyValueLineToTheFileAndStandardOutput) {
    foundationtest::TempWorkDir dir;
    core::logInit("test.log", "error");
    testing::internal::CaptureStdout();
    // Must stay directly above the LogErr call, since the expected line number is counted from
    // here.
    const int line = __LINE__ + 1;
    core::LogErr(utils::Error::plain("disk \"full\""));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string file = readLogFile("test.log");
    EXPECT_EQ(out, file);
    // Group 2 is the caller's source path and group 3 its line, both inside msg; func and file
    // name the logger itself. Quotes within the message appear escaped by a backslash.
    const std::regex format(
        R"re(time="\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)" level=error msg="Error:disk \\"full\\"; at ([^ ]+):(\d+)" func="core::LogErr" file="[^"]+/core/Log\.cpp:\d+"\n)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(file, m, format)) << file;
    EXPECT_EQ(m[2].str(), __FILE__);
    EXPECT_EQ(m[3].str(), std::to_string(line));
}

TEST(Logger, FileIsAppendedAndThresholdFollowsTheLevelName) {
    foundationtest::TempWorkDir dir;
    // Under the name "Error" the debug line is expected in the file; after the switch to "info"
    // below it must be absent.
    core::logInit("a.log", "Error");
    testing::internal::CaptureStdout();
    core::Log(core::LogLevel::Debug, "debug shown");
    core::LogErr("first");
    // Opening the same file again must keep its content, which the order of "first" and "second"
    // confirms at the end.
    core::logInit("a.log", "info");
    core::Log(core::LogLevel::Debug, "debug hidden");
    core::LogErr("second");
    testing::internal::GetCapturedStdout();
    const std::string text = readLogFile("a.log");
    EXPECT_NE(text.find("level=debug msg=\"debug shown\""), std::string::npos) << text;
    EXPECT_EQ(text.find("debug hidden"), std::string::npos) << text;
    EXPECT_LT(text.find("Error:first"), text.find("Error:second"));
}

TEST(Logger, AnUnopenableFileStillLogsToStandardOutput) {
    foundationtest::TempWorkDir dir;
    core::logInit("missing/folder/x.log", "Error");
    testing::internal::CaptureStdout();
    core::LogErr("still here");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error:still here"), std::string::npos);
    // The logger must not create the absent folder on its own.
    EXPECT_FALSE(std::filesystem::exists("missing"));
}

TEST(StdLog, DateStampedLinesOnStandardError) {
    testing::internal::CaptureStderr();
    core::StdLog("配置文件保存成功");
    core::StdLog("with newline\n");
    const std::string err = testing::internal::GetCapturedStderr();
    // A newline is added to the first message, and the second, which brings its own, does not get
    // another.
    const std::regex format(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d 配置文件保存成功\n\d{4}/\d\d/\d\d \d\d:\d\d:\d\d with newline\n)");
    EXPECT_TRUE(std::regex_match(err, format)) << err;
}

TEST(StdLog, FatalEndsWithStatusOne) {
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run, and
    // matches the pattern against the child's standard error.
    EXPECT_EXIT(core::StdLogFatal("config Init Unmarshal: x"), testing::ExitedWithCode(1),
                "[0-9]{2}:[0-9]{2}:[0-9]{2} config Init Unmarshal: x");
}

}  // namespace
