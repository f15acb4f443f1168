#define KEY_ERODE 0
#include "chroma_key_composite.hlsli"
