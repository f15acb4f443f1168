#define KEY_ERODE 1
#include "chroma_key_composite.hlsli"
