#define BOKEH_CLAMP 0
#include "bokeh_tile.hlsli"
