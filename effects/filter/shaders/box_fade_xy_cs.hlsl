#define BOX_VARIANT 1
#include "box_blur_both.hlsli"
