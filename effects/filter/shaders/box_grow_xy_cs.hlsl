#define BOX_VARIANT 0
#include "box_blur_both.hlsli"
