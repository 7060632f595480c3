#pragma once
// ffmpeg's standard output as the body of a streamed answer: the live MP4 transcode and the HLS
// segments end the same way. The stream is read on a thread of the HTTP layer's stream pumps;
// when the client goes, the connection cancels it and ffmpeg is killed and reaped at once. When
// the output ends, ffmpeg gets a grace time to exit (then it is killed); an ffmpeg that failed on
// its own (an error, killed for memory) left the stream short, so the answer is cut (no end
// marker) and the player never takes what it got for the whole.
#include <cstddef>
#include <string>

#include "http/Context.h"
#include "platform/Process.h"

namespace processorsFFmpeg {

class FFmpegStream : public http::StreamSource {
public:
    // `failure` begins the warning logged for a failed run (its wait status and the end of its
    // error output follow); reads take at most `copyBytes` at a time.
    FFmpegStream(platform::Child child, std::string failure, std::size_t copyBytes);

    std::size_t read(char* buf, std::size_t size) override;
    void cancel() override;

private:
    void finish();

    platform::ChildReader reader_;
    std::string failure_;
    std::size_t copyBytes_;
    bool ended_ = false;
};

}  // namespace processorsFFmpeg
