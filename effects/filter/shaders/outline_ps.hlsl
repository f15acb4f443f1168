// Outline from integer loads.
#include "outline.hlsli"
