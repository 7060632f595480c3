#pragma once
// Errors are values. A service returns `utils::Error` (empty when all went well) or
// `utils::Result<T>` (a value or an error). An error is either a coded error
// (`errorMessage::ErrorData`: code and Chinese/English text) or a plain error with a text.
// Both types are [[nodiscard]] (and the build makes an ignored one an error): a failure that is
// really of no concern is dropped visibly, with `(void)` and a comment saying why.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "errorMessage/ErrorData.h"

namespace utils {

class [[nodiscard]] Error {
public:
    Error() = default;                                   // no error
    // A plain error: one of its own, however like another its text is (see is()).
    static Error plain(std::string text);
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
    // True when this error or one of its causes is `other`: a coded error with the same code
    // (whatever its text), or a copy of the same plain error. Texts are never compared, so a
    // plain error meant to be recognised is made once and handed out (see db::ErrRecordNotFound).
    bool is(const Error& other) const;

private:
    enum class Kind { None, Plain, Coded };
    Error(Kind k, std::string text, errorMessage::ErrorData data)
        : kind_(k), text_(std::move(text)), coded_(std::move(data)) {}
    Kind kind_ = Kind::None;
    std::uint64_t identity_ = 0;  // a plain error's own number, kept by its copies
    std::string text_;
    errorMessage::ErrorData coded_;
    std::shared_ptr<const Error> cause_;
};

template <class T>
class [[nodiscard]] Result {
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

// The propagation ladder: runs the steps (callables giving an Error) in order and gives back
// the first error, skipping the rest; none when every step went well.
//   return utils::FirstError([&] { return insertRow(tx); }, [&] { return setLinks(tx); });
template <class... Steps>
Error FirstError(Steps&&... steps) {
    Error err;
    (void)((err = steps()) || ...);
    return err;
}

}  // namespace utils
