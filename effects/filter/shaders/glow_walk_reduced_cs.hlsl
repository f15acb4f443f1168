#define WALK_REDUCED 1
#include "glow_walk.hlsli"
