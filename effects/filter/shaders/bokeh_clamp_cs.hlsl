#define BOKEH_CLAMP 1
#include "bokeh_tile.hlsli"
