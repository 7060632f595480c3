/*
 * Names the channel layouts that live AAC sound may have.
 */
#include "processorsFFmpeg/AudioLayout.h"

namespace processorsFFmpeg {

std::string playableAudioLayoutFilter() { return "aformat=channel_layouts=mono|stereo|5.1"; }

}  // namespace processorsFFmpeg
