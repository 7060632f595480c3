#pragma once
// One video's streams in the JSON shape of "ffprobe -show_streams -print_format json", limited to
// the keys the server reads, each written exactly as ffprobe 5.1 writes it.
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace trovix_probe {

// {"streams":[{...},...]} of an opened and analysed input.
std::string streamsJson(const AVFormatContext& ctx);

// Opens `url` as ffprobe does (scan_all_pmts on), analyses it and gives the JSON; on failure
// gives "" and the failure text in `error`.
std::string probe(const std::string& url, std::string& error);

}  // namespace trovix_probe
