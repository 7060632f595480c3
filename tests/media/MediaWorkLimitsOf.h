#pragma once
// Limits of the media-work line for the tests that build one directly.
#include <chrono>
#include <cstddef>

#include "processorsFFmpeg/MediaWork.h"

namespace mediatest {

inline processorsFFmpeg::MediaWorkLimits mediaWorkLimits(std::size_t total, std::size_t perPeer, std::size_t waiting,
                                                         std::chrono::milliseconds patience) {
    processorsFFmpeg::MediaWorkLimits l;
    l.total = total;
    l.perPeer = perPeer;
    l.waiting = waiting;
    l.patience = patience;
    return l;
}

}  // namespace mediatest
