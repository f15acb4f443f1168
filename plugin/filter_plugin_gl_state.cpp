/*
 * Saves and restores the GL state a filter plug-in can change, on whatever context is current on
 * the calling thread. capture copies bindings, viewport, per-draw-buffer blending and write masks,
 * pixel store, clip control, switches, program, vertex array and active texture into plain fields.
 * restore writes them back in one pass. It belongs after capture on the same thread and context,
 * and it binds object names back only while they still exist, falling back to 0. The name tables
 * are walked by index in both methods, so their order ties each entry to its saved slot.
 */
#include "plugin/filter_plugin_gl_state.h"

#include "platform/gpu/gl_loader.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <iterator>

namespace Plugin {

namespace {

// switches_[i] holds the state of switchNames[i]; the count is checked against Switches at compile
// time.
constexpr GLenum switchNames[] = {
    GL_SCISSOR_TEST,       GL_CULL_FACE,       GL_DEPTH_TEST,          GL_STENCIL_TEST,
    GL_DEPTH_CLAMP,        GL_MULTISAMPLE,     GL_SAMPLE_ALPHA_TO_COVERAGE, GL_FRAMEBUFFER_SRGB,
    GL_RASTERIZER_DISCARD, GL_PRIMITIVE_RESTART, GL_POLYGON_OFFSET_FILL, GL_COLOR_LOGIC_OP,
};
// pixelStore_[i] pairs with pixelStoreNames[i]; the count is checked against PixelStores.
constexpr GLenum pixelStoreNames[] = {
    GL_PACK_ALIGNMENT,     GL_PACK_ROW_LENGTH,   GL_PACK_IMAGE_HEIGHT,   GL_PACK_SKIP_ROWS,
    GL_PACK_SKIP_PIXELS,   GL_PACK_SKIP_IMAGES,  GL_UNPACK_ALIGNMENT,    GL_UNPACK_ROW_LENGTH,
    GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS,  GL_UNPACK_SKIP_IMAGES,
};
// Read into blendFunc_[i][0..3] and passed back in this order to glBlendFuncSeparatei: source RGB,
// destination RGB, source alpha, destination alpha.
constexpr GLenum blendFuncNames[] = {GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA};

void setSwitch(GLenum name, bool on) {
    if (on)
        glEnable(name);
    else
        glDisable(name);
}

} // namespace

void FilterGlState::capture() {
    // (A process that cannot open the GL loader has no context to keep.)
    captured_ = Platform::Gpu::tryLoadGl() && eglGetCurrentContext() != EGL_NO_CONTEXT;
    if (!captured_)
        return;
    static_assert(std::size(switchNames) == Switches && std::size(pixelStoreNames) == PixelStores);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetFloatv(GL_DEPTH_RANGE, depthRange_);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_);
    for (GLuint i = 0; i < DrawBuffers; ++i) {
        // Blending is per draw buffer, so all eight indexed slots are read, not just the first.
        blend_[i] = glIsEnabledi(GL_BLEND, i) == GL_TRUE;
        for (int f = 0; f < 4; ++f)
            glGetIntegeri_v(blendFuncNames[f], i, &blendFunc_[i][f]);
        glGetIntegeri_v(GL_BLEND_EQUATION_RGB, i, &blendEquation_[i][0]);
        glGetIntegeri_v(GL_BLEND_EQUATION_ALPHA, i, &blendEquation_[i][1]);
        glGetBooleani_v(GL_COLOR_WRITEMASK, i, colorMask_[i]);
    }
    glGetFloatv(GL_BLEND_COLOR, blendColor_);
    for (int i = 0; i < PixelStores; ++i)
        glGetIntegerv(pixelStoreNames[i], &pixelStore_[i]);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer_);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer_);
    glGetIntegerv(GL_CLIP_ORIGIN, &clipOrigin_);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &clipDepth_);
    for (int i = 0; i < Switches; ++i)
        switches_[i] = glIsEnabled(switchNames[i]) == GL_TRUE;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace_);
    glGetIntegerv(GL_FRONT_FACE, &frontFace_);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
}

uint32_t FilterGlState::restore() {
    // Also skipped when no context is current any more, since the GL calls below need one.
    if (!captured_ || eglGetCurrentContext() == EGL_NO_CONTEXT)
        return 0;
    // Errors of the plug-in's own calls, before ours can add any.
    GLenum first = glGetError();
    for (GLenum more = first; more != GL_NO_ERROR;)
        more = glGetError();
    // A framebuffer or buffer the plug-in deleted while bound is unbound already; binding a deleted
    // name back would fail, so only names that still exist are bound.
    auto framebuffer = [](GLint name) { return name == 0 || glIsFramebuffer(GLuint(name)) ? GLuint(name) : 0u; };
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer(drawFramebuffer_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer(readFramebuffer_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glDepthRangef(depthRange_[0], depthRange_[1]);
    glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
    for (GLuint i = 0; i < DrawBuffers; ++i) {
        if (blend_[i])
            glEnablei(GL_BLEND, i);
        else
            glDisablei(GL_BLEND, i);
        glBlendFuncSeparatei(i, GLenum(blendFunc_[i][0]), GLenum(blendFunc_[i][1]), GLenum(blendFunc_[i][2]),
                             GLenum(blendFunc_[i][3]));
        glBlendEquationSeparatei(i, GLenum(blendEquation_[i][0]), GLenum(blendEquation_[i][1]));
        glColorMaski(i, colorMask_[i][0], colorMask_[i][1], colorMask_[i][2], colorMask_[i][3]);
    }
    glBlendColor(blendColor_[0], blendColor_[1], blendColor_[2], blendColor_[3]);
    for (int i = 0; i < PixelStores; ++i)
        glPixelStorei(pixelStoreNames[i], pixelStore_[i]);
    auto buffer = [](GLint name) { return name == 0 || glIsBuffer(GLuint(name)) ? GLuint(name) : 0u; };
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer(packBuffer_));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer(unpackBuffer_));
    glClipControl(GLenum(clipOrigin_), GLenum(clipDepth_));
    for (int i = 0; i < Switches; ++i)
        setSwitch(switchNames[i], switches_[i]);
    glCullFace(GLenum(cullFace_));
    glFrontFace(GLenum(frontFace_));
    // The first saved polygon mode is applied to both faces.
    glPolygonMode(GL_FRONT_AND_BACK, GLenum(polygonMode_[0]));
    // Same existence check as the framebuffers and buffers: a program or vertex array the plug-in
    // deleted is replaced by 0.
    glUseProgram(program_ == 0 || glIsProgram(GLuint(program_)) ? GLuint(program_) : 0u);
    glBindVertexArray(vertexArray_ == 0 || glIsVertexArray(GLuint(vertexArray_)) ? GLuint(vertexArray_) : 0u);
    glActiveTexture(GLenum(activeTexture_));
    // What the restore itself could not do (a name the plug-in deleted) is no error of the host's.
    for (GLenum more = glGetError(); more != GL_NO_ERROR;)
        more = glGetError();
    // GL_NO_ERROR, which is 0, when the plug-in left no error; the destructor of FilterVideoCall
    // logs anything else.
    return first;
}

} // namespace Plugin
