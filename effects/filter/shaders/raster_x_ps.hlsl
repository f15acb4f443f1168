// Rows shifted sideways.
#include "raster.hlsli"
