/*
 * Fixes the exact JSON that the response functions and controller helpers write, and the text that
 * coded errors carry. Each case writes into a new http::Context and compares the status and body,
 * mostly as whole strings, so field order and escaping count too. Where the language or
 * environment matters, a ConfigScope changes the configuration before the call, because the
 * message is chosen while the answer is written. Envelope covers the response functions,
 * BindAnswer the JSON body binding, and the single tests cover error wrapping, ResError and path
 * parameters.
 */
#include <gtest/gtest.h>

#include <boost/describe/class.hpp>
#include <boost/json/parse.hpp>

#include "ConfigScope.h"
#include "controllers/Common.h"
#include "errorMessage/ErrorCodes.h"
#include "response/Response.h"
#include "support/CaseName.h"

namespace responsetest {
// The member names are part of what is tested: they appear as JSON keys in the answers, and the
// type's name without its namespace appears in the validation text as 'Login.Password'.
struct Login {
    std::string password;
    std::vector<std::string> roles;
    // An empty password fails the 'required' check because it is listed here; roles may be absent.
    static constexpr std::array jsonRequired{"password"};
};
BOOST_DESCRIBE_STRUCT(Login, (), (password, roles))
}  // namespace responsetest

namespace {

using foundationtest::ConfigScope;

void language(config::Config& c, const std::string& lang) { c.system.responseMsgLanguage = lang; }

struct Answer {
    int http;
    std::string body;
};

// Runs one writer on a new context and checks what all envelopes share, then hands back the status
// and body for comparison.
Answer answer(const std::function<void(http::Context&)>& write) {
    http::Context c;
    write(c);
    // The EXPECT form is needed because GoogleTest's ASSERT macros return without a value and do
    // not compile in a function that returns one.
    EXPECT_TRUE(c.res.written());
    EXPECT_EQ(c.res.headers.find("Content-Type")->second, "application/json; charset=utf-8");
    return {c.res.status, c.res.body};
}

struct EnvelopeCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    std::string lang;
    std::function<void(http::Context&)> write;
    int http;
    std::string body;
};

void PrintTo(const EnvelopeCase& c, std::ostream* os) { *os << c.name; }

class Envelope : public testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelope, HasTheExpectedStatusAndBody) {
    const auto& p = GetParam();
    ConfigScope cfg([&](config::Config& c) { language(c, p.lang); });
    const Answer a = answer(p.write);
    EXPECT_EQ(a.http, p.http);
    EXPECT_EQ(a.body, p.body);
}

using V = boost::json::value;

INSTANTIATE_TEST_SUITE_P(
    Table, Envelope,
    testing::Values(
        EnvelopeCase{"okWithRecordList", "en",
                     [](http::Context& c) { response::OkWithData(std::vector<responsetest::Login>{{"p", {}}}, c); }, 200,
                     R"({"status":true,"statusCode":0,"msg":"OK","data":[{"password":"p","roles":[]}]})"},
        EnvelopeCase{"emptyList", "en", [](http::Context& c) { response::OkWithData(std::vector<int>{}, c); }, 200,
                     R"({"status":true,"statusCode":0,"msg":"OK","data":[]})"},
        EnvelopeCase{"absentList", "en",
                     [](http::Context& c) { response::OkWithData(std::optional<std::vector<int>>{}, c); }, 200,
                     R"({"status":true,"statusCode":0,"msg":"OK","data":[]})"},
        EnvelopeCase{"absentListByReference", "en",
                     [](http::Context& c) { response::OkWithData(std::shared_ptr<std::vector<int>>{}, c); }, 200,
                     R"({"status":true,"statusCode":0,"msg":"OK","data":null})"},
        EnvelopeCase{"noPayload", "en", [](http::Context& c) { response::OkWithData(true, c); }, 200,
                     R"({"status":true,"statusCode":0,"msg":"OK","data":true})"},
        EnvelopeCase{"okOwnMessage", "en", [](http::Context& c) { response::Ok(V("x"), "done", c); }, 200,
                     R"({"status":true,"statusCode":0,"msg":"done","data":"x"})"},
        EnvelopeCase{"fail", "en", [](http::Context& c) { response::Fail(V(nullptr), "bad", c); }, 200,
                     R"({"status":false,"statusCode":1,"msg":"bad","data":null})"},
        EnvelopeCase{"failMessageEscaped", "zh", [](http::Context& c) { response::FailWithMessage("a<b>&c", c); }, 200,
                     R"({"status":false,"statusCode":1,"msg":"a\u003cb\u003e\u0026c","data":{}})"},
        EnvelopeCase{"codeEnglish", "en", [](http::Context& c) { response::FailWithCode(5, c); }, 200,
                     R"({"status":false,"statusCode":5,"msg":"Parameter error","data":{}})"},
        EnvelopeCase{"codeChinese", "zh", [](http::Context& c) { response::FailWithCode(2, c); }, 200,
                     R"({"status":false,"statusCode":2,"msg":"系统错误","data":{}})"},
        EnvelopeCase{"upperCaseENIsChinese", "EN", [](http::Context& c) { response::FailWithCode(6, c); }, 200,
                     R"({"status":false,"statusCode":6,"msg":"事务错误","data":{}})"},
        EnvelopeCase{"englishWordIsChinese", "english", [](http::Context& c) { response::FailWithCode(3, c); }, 200,
                     R"({"status":false,"statusCode":3,"msg":"用户未登录","data":{}})"},
        EnvelopeCase{"unknownCodeFallsBack", "en", [](http::Context& c) { response::FailWithCode(7, c); }, 200,
                     R"({"status":false,"statusCode":7,"msg":"Unknown error","data":{}})"},
        EnvelopeCase{"codeWithDetail", "zh",
                     [](http::Context& c) { response::FailWithError(5, utils::Error::plain("EOF"), c); }, 200,
                     R"({"status":false,"statusCode":5,"msg":"参数错误 EOF","data":{}})"},
        EnvelopeCase{"codeMsg", "en", [](http::Context& c) { response::FailWithCodeMsg(100, "no such file", c); }, 200,
                     R"({"status":false,"statusCode":100,"msg":"no such file","data":{}})"},
        EnvelopeCase{"permissions", "en", [](http::Context& c) { response::FailPermissions(c); }, 401,
                     R"({"status":false,"statusCode":401,"msg":"Unauthorized","data":false})"},
        EnvelopeCase{"bareJson", "en",
                     [](http::Context& c) { response::JSON(404, {{"error", "404 Not Found"}}, c); }, 404,
                     R"({"error":"404 Not Found"})"}),
    [](const auto& info) { return info.param.name; });

// Wrapping a coded error keeps its code and joins the cause with " : ", giving code 2002 and
// "保存资源封面失败 : disk full". Wrapping a plain error joins with ": " and still has no code. In both
// cases the cause can be found again with is().
TEST(CodedErrors, WrapKeepsTheCodeAndShowsAsPlainText) {
    const utils::Error cause = utils::Error::plain("disk full");
    const utils::Error wrapped = errorMessage::WrapError(errorMessage::Err_Resources_Save_Photo_Failed, cause);
    const auto data = errorMessage::GetErrorData(wrapped);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Code, 2002);
    EXPECT_EQ(data->Msg, "保存资源封面失败 : disk full");
    // As plain text a coded error shows its number in brackets, whereas the Msg field above leaves
    // it out.
    EXPECT_EQ(utils::Error(errorMessage::Err_Resources_Save_Photo_Failed).text(), "[2002] 保存资源封面失败");
    EXPECT_TRUE(wrapped.is(cause));

    const utils::Error plain = errorMessage::WrapError(utils::Error::plain("base"), cause);
    EXPECT_FALSE(errorMessage::GetErrorData(plain));
    EXPECT_EQ(plain.text(), "base: disk full");
    EXPECT_TRUE(plain.is(cause));
    EXPECT_FALSE(plain.is(utils::Error::plain("other")));
}

struct BindCase {
    std::string env;
    std::string lang;
    std::string body;
    std::string msg;  // expected envelope msg; "" means the binding succeeds
};

void PrintTo(const BindCase& c, std::ostream* os) {
    *os << testsupport::quoted(c.env) << ' ' << testsupport::quoted(c.lang) << ' ' << testsupport::quoted(c.body);
}

class BindAnswer : public testing::TestWithParam<BindCase> {};

// A failed binding has already written its answer when the helper returns, so a caller only has to
// stop. With Env "release" the body "not json" gives just "Parameter error"; with "debug" the
// cause is added after a space.
TEST_P(BindAnswer, AnswersCodeFiveWithDetailOnlyInDebug) {
    const auto& p = GetParam();
    ConfigScope cfg([&](config::Config& c) {
        c.system.Env = p.env;
        language(c, p.lang);
    });
    http::Context c;
    c.req.body = p.body;
    responsetest::Login login;
    const auto err = controllers::ParameterHandleShouldBindJSON(c, login);
    if (p.msg.empty()) {
        EXPECT_FALSE(err);
        // A successful binding must leave the response unwritten, since the caller still has to
        // send its own answer.
        EXPECT_FALSE(c.res.written());
        return;
    }
    ASSERT_TRUE(err);
    const auto body = boost::json::parse(c.res.body).as_object();
    EXPECT_EQ(body.at("statusCode").as_int64(), 5);
    EXPECT_EQ(body.at("msg").as_string(), p.msg);
}

// The first row shows that keys match without regard to case: "Password" fills password. "Debug"
// with a capital letter does not switch the detail on, and neither does an empty environment.
INSTANTIATE_TEST_SUITE_P(
    Table, BindAnswer,
    testing::Values(
        BindCase{"debug", "en", R"({"Password": "x"})", ""},
        BindCase{"release", "en", "not json", "Parameter error"},
        BindCase{"", "en", "not json", "Parameter error"},
        BindCase{"Debug", "zh", "", "参数错误"},
        BindCase{"debug", "en", "", "Parameter error unexpected end of JSON input"},
        BindCase{"debug", "zh", "", "参数错误 unexpected end of JSON input"},
        BindCase{"debug", "en", R"({"password": ""})",
                 "Parameter error Key: 'Login.Password' Error:Field validation for 'Password' failed on the 'required' tag"},
        BindCase{"release", "zh", R"({"password": ""})", "参数错误"}));

// Callers can pass a result on unchecked: an absent error comes back as false and leaves the
// response open for the real answer.
TEST(ResError, AbsentErrorWritesNothing) {
    http::Context c;
    EXPECT_FALSE(controllers::ResError(c, utils::Error()));
    EXPECT_FALSE(c.res.written());
}

// The message comes from the error itself and the code goes into "statusCode", without the
// bracketed prefix of the error's text form.
TEST(ResError, CodedErrorAnswersItsCodeAndMessage) {
    http::Context c;
    const auto err = controllers::ResError(c, errorMessage::Err_Tag_Not_Found);
    EXPECT_TRUE(err);
    EXPECT_EQ(c.res.body, R"({"status":false,"statusCode":4001,"msg":"标签不存在","data":{}})");
}

TEST(ResError, PlainErrorAnswersCodeOneAndLogsTheCallersPosition) {
    http::Context c;
    c.req.target = "/api/x?y=1";
    testing::internal::CaptureStdout();
    // Holds the line number of the ResError call, so that call must stay directly below this line.
    const int line = __LINE__ + 1;
    EXPECT_TRUE(controllers::ResError(c, utils::Error::plain("boom")));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.res.body, R"({"status":false,"statusCode":1,"msg":"boom","data":{}})");
    // The log entry must give the position of the caller, in this file, even though its func field
    // names ResError. The Api part is the whole request target, including the query.
    EXPECT_NE(out.find("msg=\"Error:boom; Api:/api/x?y=1; at " + std::string(__FILE__) + ":" + std::to_string(line) + "\""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("func=\"controllers::ResError\""), std::string::npos) << out;
}

// Unparsable text is no failure here: "abc" replaces the 9 in page with 0 and writes no answer.
// Only the empty "limit" fails, which keeps the 7 and answers code 5.
TEST(UrlParameter, ReadsThePathParameterOrAnswersCodeFive) {
    ConfigScope cfg([](config::Config& c) {
        c.system.Env = "debug";
        language(c, "en");
    });
    http::Context c;
    c.req.pathParams = {{"page", "abc"}, {"fetchCount", "True"}, {"start", "1.5"}, {"limit", ""}};
    std::int64_t page = 9, limit = 7;
    bool fetch = false;
    double start = 0;
    EXPECT_FALSE(controllers::GetUrlParameter_Param(c, "page", page));
    EXPECT_FALSE(controllers::GetUrlParameter_Param(c, "fetchCount", fetch));
    EXPECT_FALSE(controllers::GetUrlParameter_Param(c, "start", start));
    // Has to come before the failing call below, which writes to the same context.
    EXPECT_FALSE(c.res.written());
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(fetch);
    EXPECT_EQ(start, 1.5);

    EXPECT_TRUE(controllers::GetUrlParameter_Param(c, "limit", limit));
    EXPECT_EQ(limit, 7);
    EXPECT_EQ(c.res.body, R"({"status":false,"statusCode":5,"msg":"Parameter error parameter is empty","data":{}})");
}

}  // namespace
