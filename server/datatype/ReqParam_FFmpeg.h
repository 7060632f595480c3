#pragma once
// Request body of the thumbnails route; no member is required.
#include <cstdint>
#include <string>

#include <boost/describe/class.hpp>

namespace datatype {

struct ReqParam_FFmpeg_VideoKeyFramePosters {
    std::string videoPath;
    std::int64_t frameCount = 0;
};
BOOST_DESCRIBE_STRUCT(ReqParam_FFmpeg_VideoKeyFramePosters, (), (videoPath, frameCount))

}  // namespace datatype
