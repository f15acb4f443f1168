#define BOX_VERTICAL 1
#define BOX_VARIANT 0
#include "box_blur_sum.hlsli"
