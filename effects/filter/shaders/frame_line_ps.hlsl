// Frame line in one colour.
#include "frame_line.hlsli"
