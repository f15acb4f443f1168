// Rows (or columns) shifted along a travelling sine; each output pixel averages the span between
// its neighbouring rows' shifts, which smooths the wave. RASTER_VERTICAL: columns. RASTER_RANDOM:
// the shift is a weighted sum of nine sines whose amplitudes come from the smooth noise table.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
#ifdef RASTER_RANDOM
Texture2D<float4> noise : register(t1);
#endif

cbuffer constant0 : register(b0)
{
    int type;
    int offset;          // added to the position along the shift
    float shiftLength;       // amplitude in pixels
    float cycle;         // phase in pixels
    float PI2divideRange;
    float divideRange;
};

#ifdef RASTER_RANDOM
// Noise amplitude for wave k (1, 2, 4) of phase set j (0, 1, 2).
float amplitude(float position, int k, int j)
{
    static const int origins[9] = { 1, 7, 13, 2, 8, 14, 3, 9, 15 };
    int kIndex = k == 1 ? 0 : (k == 2 ? 1 : 2);
    int n = int(k * position * divideRange) + origins[kIndex * 3 + j];
    int c = n % 256;
    int row = kIndex + 1;
    int2 texel = j == 0 ? int2(c, row) : (j == 1 ? int2(6 + row, c) : int2(c, c));
    return loadTexel(noise, texel).r;
}

float shift(int q)
{
    static const float weights[9] = { 16, 8, 4, 8, 4, 2, 4, 2, 1 };
    float phases[3] = { q + cycle, q + 0.5 * cycle, q + 0.25 * cycle };
    float sum = 0;
    [unroll] for (int ki = 0; ki < 3; ++ki) {
        int k = 1 << ki;
        [unroll] for (int j = 0; j < 3; ++j)
            sum += sin(k * phases[j] * PI2divideRange) * amplitude(phases[j], k, j) * (weights[ki * 3 + j] / 49.0);
    }
    return sum;
}
#else
float shift(int q)
{
    return sin((q + cycle) * PI2divideRange);
}
#endif

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
#ifdef RASTER_VERTICAL
    int along = p.y, across = p.x;
#else
    int along = p.x, across = p.y;
#endif
    int start = along + offset - int(floor(shiftLength));
    float a = shift(across - 1), b = shift(across + 1);
    int from = start + int(min(a, b) * shiftLength + 0.5);
    int to = start + int(max(a, b) * shiftLength + 0.5);
    float4 sum = float4(0, 0, 0, 0);
    for (int i = from; i <= to; ++i) {
#ifdef RASTER_VERTICAL
        sum += loadTexel(texture0, int2(across, i));
#else
        sum += loadTexel(texture0, int2(i, across));
#endif
    }
    return sum / float(to - from + 1);
}
