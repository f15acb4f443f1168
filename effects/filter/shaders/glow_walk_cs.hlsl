#define WALK_REDUCED 0
#include "glow_walk.hlsli"
