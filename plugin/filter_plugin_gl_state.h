#pragma once
// The GL state a filter plug-in may change on the render worker's context while it works on the
// texture names it was given: framebuffer bindings, viewport and depth range, blending and write
// masks, pixel store and pixel buffer bindings, clip control, the fixed-function switches and the
// bound program and vertex array. The host's immediate context sets most of these only when its own
// record of them changes, so a plug-in that leaves them otherwise would redirect the host's next
// passes. Captured before the call and put back after it; GL errors the plug-in left are taken off
// the queue, so the host's own error checks see only their own calls.
//
// Threads: the calling thread's current context only.

#include <cstdint>

namespace Plugin {

class FilterGlState {
public:
    // Captures the current context's state; nothing without a current context.
    void capture();
    // Puts the captured state back and clears the error queue; returns the first error the plug-in
    // left (0: none).
    uint32_t restore();
    bool captured() const { return captured_; }

private:
    static constexpr int DrawBuffers = 8;
    static constexpr int Switches = 12;
    static constexpr int PixelStores = 12;
    bool captured_ = false;
    int32_t drawFramebuffer_ = 0, readFramebuffer_ = 0;
    int32_t viewport_[4] = {};
    float depthRange_[2] = {0, 1};
    int32_t scissor_[4] = {};
    bool blend_[DrawBuffers] = {};
    int32_t blendFunc_[DrawBuffers][4] = {};
    int32_t blendEquation_[DrawBuffers][2] = {};
    uint8_t colorMask_[DrawBuffers][4] = {};
    float blendColor_[4] = {};
    int32_t pixelStore_[PixelStores] = {};
    int32_t packBuffer_ = 0, unpackBuffer_ = 0;
    int32_t clipOrigin_ = 0, clipDepth_ = 0;
    bool switches_[Switches] = {};
    int32_t cullFace_ = 0, frontFace_ = 0, polygonMode_[2] = {};
    int32_t program_ = 0, vertexArray_ = 0, activeTexture_ = 0;
};

} // namespace Plugin
