#include "controllers/FilesImage.h"

#include <unistd.h>

#include <charconv>

#include "controllers/Common.h"
#include "http/WorkerPool.h"
#include "processors/ImageBrowser.h"
#include "processorsFFmpeg/MediaWork.h"
#include "response/OpenedFile.h"
#include "response/Response.h"
#include "utils/DecodeBudget.h"

namespace controllers {

namespace {

// A decimal integer query value; absent or malformed counts as 0.
int queryInt(const http::Context& c, std::string_view name) {
    const std::string text = c.req.query(name).value_or("");
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

}  // namespace

void FilesCL::FilesList_Image(http::Context& c) {
    auto names = processors::FilesCL{}.FilesListByDramaSeriesId(c.req.param("dramaSeriesId"), processors::FilesCL_Image);
    if (ResError(c, names.error())) return;
    response::OkWithData(*names, c);
}

void FilesCL::Files_Image(http::Context& c) {
    auto name = UrlDecode(c.req.param("fileNameBase64"));
    if (!name) return response::FailWithMessage("Base64解码失败: " + name.error().text(), c);
    const int thumbWidth = queryInt(c, "thumbWidth");
    if (c.req.headOnly() && thumbWidth > 0) {
        // A thumbnail's length is known only once it is made: HEAD tells its type and makes none.
        auto image = processors::FilesCL{}.FilesImage(c.req.param("dramaSeriesId"), *name, 0, 0, {});
        if (ResError(c, image.error())) return;
        ::close(image->file);
        return c.res.streamHead(200, image->contentType);
    }
    // A thumbnail decodes the picture: media work, bounded like transcodes. It waits in the
    // decode line (behind what its address holds and has waiting, while its client is there) and
    // takes its media turn only once its decode has memory, so a wait in line holds no turn.
    utils::DecodeBudget::Asker asker{c.req.peerAddress, [&c] { return c.req.clientGone(); },
                                     [] { return std::make_shared<http::BlockingWait>(); }};
    asker.ahead = processorsFFmpeg::isMachineAddress(c.req.peerAddress);
    asker.patience = utils::DecodeBudget::kRequestPatience;
    asker.onRoom = [&c]() -> std::shared_ptr<void> {
        auto turn = processorsFFmpeg::MediaWork::server().take(c.req.peerAddress);
        if (!turn) return nullptr;
        return std::make_shared<processorsFFmpeg::MediaWork::Turn>(std::move(*turn));
    };
    auto image = processors::FilesCL{}.FilesImage(c.req.param("dramaSeriesId"), *name, thumbWidth,
                                                  queryInt(c, "thumbLevel"), asker);
    if (image.error().is(utils::decodeBusy())) return processorsFFmpeg::answerMediaBusy(c);
    if (ResError(c, image.error())) return;
    if (image->file >= 0) {
        // sent from the file, as other file answers are: never a copy in memory
        c.res.setHeader("Content-Type", image->contentType);
        return response::SendOpenedFile(c, image->file);
    }
    c.res.text(200, image->contentType, std::move(image->thumbnail));
}

}  // namespace controllers
