#pragma once
// Coded failures of the services: a fixed code that travels to the client as statusCode and a
// fixed text that travels as msg. The codes themselves are listed in errorMessage/ErrorCodes.h,
// which only the units that name one include (a new code rebuilds those alone).
#include <cstdint>
#include <optional>
#include <string>

namespace utils { class Error; }

namespace errorMessage {

// A coded failure of a service: the code travels to the client as statusCode, Msg as msg.
// A value: copying it gives an independent error.
struct [[nodiscard]] ErrorData {
    std::int64_t Code = 0;
    std::string Msg;

    // "[%d] %s"
    std::string Error() const;
    std::int64_t GetCode() const { return Code; }
    const std::string& GetMsg() const { return Msg; }
    // Same code, message "<Msg> : <cause text>".
    ErrorData WithError(const utils::Error& cause) const;
};

// A coded base gives base.WithError(wrapErr) (still coded); any other base gives a plain error
// "<base text>: <wrapErr text>". Either way the result keeps wrapErr as its cause (Error::is).
utils::Error WrapError(const utils::Error& base, const utils::Error& wrapErr);
// The coded error when `err` itself is coded (its causes are not searched).
std::optional<ErrorData> GetErrorData(const utils::Error& err);

}  // namespace errorMessage
