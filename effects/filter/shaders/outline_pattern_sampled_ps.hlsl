// Patterned outline from a reduced copy, sampled.
#define OUTLINE_PATTERN
#define OUTLINE_SAMPLED
#include "outline.hlsli"
