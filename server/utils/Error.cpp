/*
 * Numbers plain errors, renders texts and matches an error along its chain of causes.
 */
#include "utils/Error.h"

#include <atomic>

namespace utils {

Error Error::plain(std::string text) {
    static std::atomic<std::uint64_t> made{0};
    Error e(Kind::Plain, std::move(text), {});
    // The first number is 1, so 0 stays with errors not made here; is() compares this number, so
    // equal texts from two calls do not match.
    e.identity_ = ++made;
    return e;
}

std::string Error::text() const {
    switch (kind_) {
        case Kind::Plain: return text_;
        case Kind::Coded: return coded_.Error();
        case Kind::None: break;
    }
    return {};
}

bool Error::is(const Error& other) const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
        if (e->kind_ != other.kind_) continue;
        switch (e->kind_) {
            case Kind::Coded: if (e->coded_.Code == other.coded_.Code) return true; break;
            case Kind::Plain: if (e->identity_ == other.identity_) return true; break;
            case Kind::None: return true;
        }
    }
    return false;
}

}  // namespace utils
