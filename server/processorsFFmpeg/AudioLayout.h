#pragma once
// The channel layout of the AAC sound of every live encode (HLS segments, the MP4 transcode).
#include <string>

namespace processorsFFmpeg {

// An ffmpeg audio filter that puts the sound into a layout AAC describes by its channel
// configuration alone: mono, stereo or 5.1. Other layouts would need a program config element,
// which GStreamer and browsers (Media Source Extensions) do not read: they play no frame.
// 5.1(side), what AC-3 and DTS sound decodes to, becomes 5.1 channel for channel (the side pair
// goes to the back pair); 7.1, 6.1, 4.0 and the like are mixed down to 5.1, 2.1 and 3.0 to
// stereo. The layout depends on the source's alone, so every segment of a video gets the same.
std::string playableAudioLayoutFilter();

}  // namespace processorsFFmpeg
