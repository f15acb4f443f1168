#define KEY_ERODE 1
#include "color_change.hlsli"
