// Frame line drawn with a tiled pattern.
#define FRAME_PATTERN
#include "frame_line.hlsli"
