#define BOX_VERTICAL 1
#define BOX_VARIANT 2
#include "box_blur_pass.hlsli"
