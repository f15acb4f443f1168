// The streak of a radial blur along rays from the centre. Every output pixel's streak lies on the
// ray through it: the mean of the picture over distances [d / R, d] from the centre. One thread
// walks one ray (column `ray` of the target, through the point (ray - 1/2) / raysPerPixel along
// the edges of a rectangle about the centre that holds the picture, clockwise on the screen from
// the right side's middle; radial_rays_ps finds a pixel's ray by one division), taking a sample every
// `spacing` pixels of distance, with two running integrals of the samples joined by straight
// lines, one at the streak's far end and one at its near end: a streak costs two loads a sample
// step whatever its length, and its ends move smoothly with the distance. Row i holds the streak
// of distance i up to `linearRadii` and linearRadii * exp(growth (i - linearRadii)) beyond: the
// streak changes slowly along its own ray, so far out its rows can lie several pixels apart.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0); // the picture
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    float2 center;     // picture pixels
    float nearEnd;     // 1 / R: the streak's near end as a share of the distance
    float raysPerPixel; // rays over a pixel of the rectangle's edge
    int rays;          // target columns
    int radii;         // target rows
    int linearRadii;   // rows one pixel apart
    float growth;      // log of the distance ratio between later rows
    float2 pictureSize;
    float spacing;     // pixels between samples along a ray
    float reserved;
    float4 extent;     // the rectangle's left, top, right and bottom distances from the centre
};

// The ray's point on the rectangle's edges at `along` pixels from the right side's middle.
float2 edgePoint(float along)
{
    float l = extent.x, t = extent.y, r = extent.z, b = extent.w;
    if (along < b)
        return float2(r, along);
    along -= b;
    if (along < r + l)
        return float2(r - along, b);
    along -= r + l;
    if (along < b + t)
        return float2(-l, b - along);
    along -= b + t;
    if (along < l + r)
        return float2(-l + along, -t);
    along -= l + r;
    return float2(r, -t + along);
}

// As the single pass reads, a position truncates towards zero: the source pixels just above and
// left of the picture read its first row and column. Past `last` the ray has left the picture.
float4 sampleAt(float2 direction, int k, int last)
{
    return k <= last ? loadTexel(src, int2(center + direction * (float(k) * spacing))) : float4(0, 0, 0, 0);
}

// A running integral along the ray of the samples joined by straight lines: `sum` up to sample
// `index`, whose value is `here`, the next one's `next`.
struct Walker {
    int index;
    float4 sum, here, next;
};

Walker startWalker(float2 direction, int last)
{
    Walker w;
    w.index = 0;
    w.sum = float4(0, 0, 0, 0);
    w.here = sampleAt(direction, 0, last);
    w.next = sampleAt(direction, 1, last);
    return w;
}

// Moves the walker to the sample at or below distance t (t grows from call to call); returns
// the integral up to t.
float4 integralTo(inout Walker w, float t, float2 direction, int last)
{
    int stop = int(floor(t));
    if (w.index > last) {
        w.index = max(w.index, stop); // nothing but zeros ahead
    } else {
        for (; w.index < stop; ++w.index) {
            w.sum += 0.5 * (w.here + w.next);
            w.here = w.next;
            w.next = sampleAt(direction, w.index + 2, last);
        }
    }
    float f = t - float(w.index);
    return w.sum + f * w.here + 0.5 * f * f * (w.next - w.here);
}

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int ray = int(id.x);
    if (ray >= rays)
        return;
    float2 direction = normalize(edgePoint((float(ray) - 0.5) / raysPerPixel));
    // The last sample on the picture: past the rectangle (-1, -1) .. size every load is zero.
    float exitX = direction.x > 0 ? (pictureSize.x - center.x) / direction.x
                                  : (direction.x < 0 ? (-1 - center.x) / direction.x : 1e30);
    float exitY = direction.y > 0 ? (pictureSize.y - center.y) / direction.y
                                  : (direction.y < 0 ? (-1 - center.y) / direction.y : 1e30);
    int last = int(clamp(min(exitX, exitY) / spacing, -1.0, 1e8)) + 1;
    Walker far = startWalker(direction, last), near = far;
    float ratio = exp(growth), d = 0;
    for (int i = 0; i < radii; ++i, d = i <= linearRadii ? float(i) : d * ratio) {
        float4 farSum = integralTo(far, d / spacing, direction, last);
        float4 nearSum = integralTo(near, d * nearEnd / spacing, direction, last);
        float length = d * (1 - nearEnd) / spacing;
        float4 mean;
        if (length > 1e-3) {
            mean = (farSum - nearSum) / length;
        } else {
            float f = d / spacing - float(far.index);
            mean = far.here + f * (far.next - far.here);
        }
        dst[int2(ray, i)] = mean;
    }
}
