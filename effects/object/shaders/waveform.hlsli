// What the three waveform passes share: the constant block, the source values (one row of floats,
// read by position, 0 outside) and the test for the gaps between cells.

cbuffer constant0 : register(b0)
{
    float4 color; // drawing colour, premultiplied (alpha 1)
    int2 size;    // picture width and height
    int2 res;     // cells across and down
    float2 pad;   // half of the lit part of a cell, across and down
    float vol;    // value scale
};

Texture2D<float> texture0 : register(t0);

float sourceValue(int k)
{
    uint w, h;
    texture0.GetDimensions(w, h);
    if (k < 0 || k >= int(w))
        return 0;
    return texture0.Load(int3(k, 0, 0));
}

// Whether the pixel lies in the gap around its cell: (ox, oy) is its offset from the cell centre
// in cells.
bool inGap(float ox, float oy)
{
    return pad.x < abs(ox) || pad.y < abs(oy);
}
