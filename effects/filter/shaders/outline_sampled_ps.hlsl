// Outline from a reduced copy, sampled.
#define OUTLINE_SAMPLED
#include "outline.hlsli"
