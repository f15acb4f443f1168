// Luminance edges.
#define EDGE_TYPE float
#define EDGE_VALUE(c) dot((c).rgb, float3(0.299, 0.587, 0.114))
#include "edge.hlsli"
