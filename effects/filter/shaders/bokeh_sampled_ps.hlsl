#define BOKEH_SAMPLED 1
#define BOKEH_CLAMP 0
#include "bokeh.hlsli"
