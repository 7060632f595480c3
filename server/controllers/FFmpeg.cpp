/*
 * Extracts thumbnails from a video named in the request body and answers with them, once the work
 * has been admitted as media work.
 */
#include "controllers/FFmpeg.h"

#include "controllers/Common.h"
#include "datatype/ReqParam_FFmpeg.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/Thumbnail.h"
#include "response/Response.h"

namespace controllers {

void FFmpeg::GetVideoThumbnails(http::Context& c) {
    datatype::ReqParam_FFmpeg_VideoKeyFramePosters param;
    if (ParameterHandleShouldBindJSON(c, param)) return;
    // its ffmpeg's memory counts from before it starts
    const processorsFFmpeg::Thumbnail thumbnail;
    auto turn = processorsFFmpeg::admitMediaWork(c, thumbnail.ExtractMemory(param.videoPath));
    // The turn is held in a local until the handler returns, so it covers the whole extraction.
    if (!turn) return;
    auto urls = thumbnail.ExtractThumbnailAsBase64(param.videoPath, param.frameCount, 1);
    if (ResError(c, urls.error())) return;
    response::OkWithData(*urls, c);
}

}  // namespace controllers
