// Patterned outline from integer loads.
#define OUTLINE_PATTERN
#include "outline.hlsli"
