#pragma once
// Handler of the administrator's thumbnail row.
#include "http/Context.h"

namespace controllers {

struct FFmpeg {
    static void GetVideoThumbnails(http::Context& c);
};

}  // namespace controllers
