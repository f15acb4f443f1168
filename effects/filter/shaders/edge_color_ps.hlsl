// Colour edges: the gradients of Y, U and V, their magnitudes added.
#define EDGE_TYPE float3
#define EDGE_VALUE(c) float3(dot((c).rgb, float3(0.299, 0.587, 0.114)), dot((c).rgb, float3(-0.169, -0.331, 0.5)), dot((c).rgb, float3(0.5, -0.419, -0.081)))
#include "edge.hlsli"
