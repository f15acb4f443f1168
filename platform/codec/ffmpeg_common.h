#pragma once
// Shared by the FFmpeg-based codecs: the libraries' table and the RIFF tag lookups.

#include "platform/codec/ffmpeg_library.h"

#include <cstdint>

namespace Platform::Ffmpeg {

// The libraries (load()): null when they cannot be loaded, which callers report as an unsupported
// format. FFmpeg's own log output is set to errors only; failures reach the caller as codes.
inline const Library* initialize() { return load(); }

// The decoder id of a RIFF video four-character code (exact, then upper-cased); AV_CODEC_ID_NONE
// when FFmpeg knows none. Only after initialize() gave the libraries.
AVCodecID videoCodecId(uint32_t fourcc);
// The decoder id of a RIFF wave format tag.
AVCodecID audioCodecId(uint16_t formatTag);

} // namespace Platform::Ffmpeg
