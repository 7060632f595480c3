/*
 * Turns coded errors into text and joins one error to another, carrying the code of a coded base
 * through the join.
 */
#include "errorMessage/ErrorData.h"

#include "utils/Error.h"

namespace errorMessage {

std::string ErrorData::Error() const {
    return "[" + std::to_string(Code) + "] " + Msg;
}

ErrorData ErrorData::WithError(const utils::Error& cause) const {
    return ErrorData{Code, Msg + " : " + cause.text()};
}

utils::Error WrapError(const utils::Error& base, const utils::Error& wrapErr) {
    utils::Error wrapped = base.isCoded() ? utils::Error::coded(base.codedData().WithError(wrapErr))
                                          : utils::Error::plain(base.text() + ": " + wrapErr.text());
    // Set for both branches: the joined text alone would leave a caller no error object to find as
    // the cause.
    wrapped.setCause(wrapErr);
    return wrapped;
}

std::optional<ErrorData> GetErrorData(const utils::Error& err) {
    if (!err.isCoded()) return std::nullopt;
    return err.codedData();
}

}  // namespace errorMessage
