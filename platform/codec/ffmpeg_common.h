#pragma once
// Shared by the FFmpeg-based codecs: quiet library logging and the RIFF tag lookups.

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace Platform::Ffmpeg {

// Sets FFmpeg's own log output to errors only, once per process; failures reach the caller as codes.
void initialize();

// The decoder id of a RIFF video four-character code (exact, then upper-cased); AV_CODEC_ID_NONE
// when FFmpeg knows none.
AVCodecID videoCodecId(uint32_t fourcc);
// The decoder id of a RIFF wave format tag.
AVCodecID audioCodecId(uint16_t formatTag);

} // namespace Platform::Ffmpeg
