#pragma once
// One video's streams and container in the JSON shape of "ffprobe -show_streams -show_format
// -print_format json", limited to the keys the server reads, each written exactly as ffprobe 5.1
// writes it.
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace trovix_probe {

// {"streams":[{...},...],"format":{"start_time":...,"duration":...,"size":...,"bit_rate":...}} of an opened and
// analysed input.
std::string streamsJson(const AVFormatContext& ctx);

// Opens `url` as ffprobe does (scan_all_pmts on), analyses it and gives the JSON; on failure
// gives "" and the failure text in `error`.
std::string probe(const std::string& url, std::string& error);

}  // namespace trovix_probe
