// Shared parts of the object pipeline: the object constant block, texture footprint sampling,
// the blend modes against the frame copy and the depth-and-transparency resolve.
//
// The per-pixel buffers (depth, transparent colour, transparent depth, normal, transparent
// normal) are read through input attachments and written through the colour output of the same
// index, which keeps the accesses of overlapping fragments in primitive order.

#include "blend_modes.hlsli"

cbuffer Constant : register(b0)
{
    float4x4 projection;
    float alpha;
    int blend;
    float4x4 normalWorld;
    float shine;
};

// The mean of n.x by n.y samples spread evenly over the pixel's footprint (dx, dy: the texture
// coordinates' change across one pixel).
float4 sampleGrid(Texture2D<float4> tex, SamplerState samp, float2 uv, float2 dx, float2 dy, int2 n)
{
    float4 sum = float4(0, 0, 0, 0);
    for (int j = 0; j < n.y; ++j) {
        for (int i = 0; i < n.x; ++i) {
            float2 at = uv + dx * ((i + 0.5) / n.x - 0.5) + dy * ((j + 0.5) / n.y - 0.5);
            sum += tex.SampleLevel(samp, at, 0);
        }
    }
    return sum / float(n.x * n.y);
}

// Averages enough samples to cover the pixel's footprint in the texture, so that shrunken
// objects do not shimmer (every texture has a single mip level).
float4 sampleFootprint(Texture2D<float4> tex, SamplerState samp, float2 uv)
{
    float2 dx = ddx(uv);
    float2 dy = ddy(uv);
    uint w, h;
    tex.GetDimensions(w, h);
    float2 f = (abs(dx) + abs(dy)) * float2(w, h);
    // Every texture has one level and every sampler filters minification and magnification
    // alike, so a sample at level 0 is what the gradients would give, without their per-pixel
    // level computation.
    if (f.x < 1.05 && f.y < 1.05)
        return tex.SampleLevel(samp, uv, 0);
    return sampleGrid(tex, samp, uv, dx, dy, clamp(int2(f * 0.5 + 1.5), int2(1, 1), int2(16, 16)));
}

// The colour a fragment puts on the frame: s with opacity k, or a blend mode against d.
// Returns false when the fragment is to be dropped.
bool objectColor(float4 s, float k, float4 d, out float4 c)
{
    c = s * k;
    if (blend == 0)
        return true;
    if (s.a < 0.001)
        return false;
    c = blendPicture(blend, s, d, k);
    return true;
}

// The destination seen by a blend mode where a transparent layer lies behind the opaque surface.
float4 layeredDestination(float4 frame, float depth, float4 transparent, float transparentDepth)
{
    return transparentDepth < depth ? frame + transparent * (1 - frame.a) : frame;
}

struct DepthBuffers
{
    float depth;
    float4 transparent;
    float transparentDepth;
    float4 normal;
    float4 normalTransparent;
};

// A colour that leaves the frame as it is under the pass's blend state: premultiplied over
// for the ordinary modes, replacement for the modes 20 and up.
float4 unchangedColor(float4 frame)
{
    return blend >= 20 ? frame : float4(0, 0, 0, 0);
}

// Depth, soft edge and one transparent layer per pixel. Returns false when the fragment is
// to be dropped without touching anything; otherwise color is what goes to the frame and
// buffers hold the new buffer values.
bool resolveDepth(float z, float4 c, float4 frame, bool withNormals, float4 normalShine,
                  inout DepthBuffers buffers, out float4 color)
{
    color = c;
    float q = 1;
    if (buffers.depth > 0) {
        float D = buffers.depth;
        q = ((z - D) * 51.2 + 0.5 * D * z) / (D * z);
        if (q <= 0)
            return false;
    }
    if (q < 1) {
        color = c * q;
        return true;
    }
    if (c.a < 0.99) {
        if (c.a < 0.001)
            return false;
        float4 TC = buffers.transparent;
        bool contributes;
        if (z >= buffers.transparentDepth) {
            contributes = c.a >= (1 - c.a) * TC.a;
            buffers.transparentDepth = z;
            buffers.transparent = TC * (1 - c.a) + c;
        } else {
            contributes = TC.a < (1 - TC.a) * c.a;
            buffers.transparent = c * (1 - TC.a) + TC;
        }
        if (withNormals && contributes)
            buffers.normalTransparent = normalShine;
        color = unchangedColor(frame);
        return true;
    }
    if (buffers.transparentDepth < z) {
        buffers.transparentDepth = z;
        buffers.transparent = float4(0, 0, 0, 0);
        if (withNormals)
            buffers.normalTransparent = float4(0, 0, 0, -1);
    }
    buffers.depth = z;
    if (withNormals)
        buffers.normal = normalShine;
    return true;
}
