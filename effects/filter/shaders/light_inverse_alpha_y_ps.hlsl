#define LIGHT_VERTICAL 1
#define LIGHT_GROW 0
#define LIGHT_INVERT 1
#include "light.hlsli"
