#define KEY_ERODE 0
#include "color_change.hlsli"
