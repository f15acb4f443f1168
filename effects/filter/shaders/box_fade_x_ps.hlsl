#define BOX_VERTICAL 0
#define BOX_VARIANT 1
#include "box_blur_pass.hlsli"
