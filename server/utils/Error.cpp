#include "utils/Error.h"

namespace utils {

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
        if (e->kind_ == other.kind_ && e->text_ == other.text_ && e->coded_.Code == other.coded_.Code &&
            e->coded_.Msg == other.coded_.Msg)
            return true;
    }
    return false;
}

}  // namespace utils
