// Columns shifted with a random amplitude.
#define RASTER_RANDOM
#define RASTER_VERTICAL
#include "raster.hlsli"
