// Alpha edges.
#define EDGE_TYPE float
#define EDGE_VALUE(c) (c).a
#include "edge.hlsli"
