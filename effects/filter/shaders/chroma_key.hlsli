// The chroma key's constant block.
cbuffer constant0 : register(b0)
{
    float keyH; // atan2(V, U) / pi of the key colour
    float keyS; // its chroma, at least 0.001
    float lenH;
    float lenS;
    float keyU;
    float keyV;
    int range;
    float divie; // 1 / (2 range + 1)^2
    float correct;
    float transparent; // 0: pixels close to the key in chroma turn partly transparent too
};
