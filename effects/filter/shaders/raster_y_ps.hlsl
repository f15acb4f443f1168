// Columns shifted up and down.
#define RASTER_VERTICAL
#include "raster.hlsli"
