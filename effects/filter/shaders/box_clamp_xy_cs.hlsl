#define BOX_VARIANT 2
#include "box_blur_both.hlsli"
