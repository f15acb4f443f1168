// Rows shifted sideways with a random amplitude.
#define RASTER_RANDOM
#include "raster.hlsli"
