#pragma once
// Errors are values. A service returns `utils::Error` (empty when all went well) or
// `utils::Result<T>` (a value or an error). An error is either a coded error
// (`errorMessage::ErrorData`: code and Chinese/English text) or a plain error with a text.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "errorMessage/ErrorData.h"

namespace utils {

class Error {
public:
    Error() = default;                                   // no error
    static Error plain(std::string text) { return Error(Kind::Plain, std::move(text), {}); }
    static Error coded(errorMessage::ErrorData data) { return Error(Kind::Coded, {}, std::move(data)); }
    Error(errorMessage::ErrorData data) : Error(Kind::Coded, {}, std::move(data)) {}  // NOLINT

    explicit operator bool() const { return kind_ != Kind::None; }
    bool isCoded() const { return kind_ == Kind::Coded; }
    const errorMessage::ErrorData& codedData() const { return coded_; }
    // The error's text: a plain error's text, or a coded error's "[%d] %s" form.
    std::string text() const;

    // The cause this error wraps, if any (see errorMessage::WrapError).
    const Error* cause() const { return cause_.get(); }
    void setCause(const Error& cause) { cause_ = std::make_shared<Error>(cause); }
    // True when this error or one of its causes is `other` (same kind, text and code).
    bool is(const Error& other) const;

private:
    enum class Kind { None, Plain, Coded };
    Error(Kind k, std::string text, errorMessage::ErrorData data)
        : kind_(k), text_(std::move(text)), coded_(std::move(data)) {}
    Kind kind_ = Kind::None;
    std::string text_;
    errorMessage::ErrorData coded_;
    std::shared_ptr<const Error> cause_;
};

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT
    Result(Error error) : error_(std::move(error)) {}  // NOLINT
    Result(errorMessage::ErrorData data) : error_(std::move(data)) {}  // NOLINT

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return error_; }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }

private:
    std::optional<T> value_;
    Error error_;
};

}  // namespace utils
