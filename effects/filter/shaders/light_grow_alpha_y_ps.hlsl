#define LIGHT_VERTICAL 1
#define LIGHT_GROW 1
#define LIGHT_INVERT 0
#include "light.hlsli"
