// The GL loader (libepoxy) is opened when the GPU device is made, not at exec: a process that makes
// no device neither maps it nor its own dependency libdl. Checked in a fresh child process of this
// binary, since an earlier test of the same run may have made the device.

#include "platform/gpu/device.h"
#include "platform/gpu/gl_loader.h"
#include "tests/support/child_run.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Whether a mapping of the process names the file.
bool mapped(const char* file) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(file) != std::string::npos)
            return true;
    return false;
}

TEST(GlLoaderRun, DISABLED_TheLoaderComesInWithTheDeviceAndItsCallsWork) {
    if (!std::getenv("KORVEL_GL_LOADER_CHILD"))
        GTEST_SKIP() << "run by GlLoader in a process of its own";
    EXPECT_FALSE(Platform::Gpu::glLoaded());
    EXPECT_FALSE(mapped("libepoxy.so"));
    EXPECT_FALSE(mapped("libdl.so"));
    auto& device = Platform::Gpu::Device::get();
    EXPECT_TRUE(Platform::Gpu::glLoaded());
    EXPECT_TRUE(mapped("libepoxy.so"));
    // The device's own reads went through the loaded entry points and epoxy's helpers.
    EXPECT_FALSE(device.features().renderer.empty());
    EXPECT_GE(std::strlen(device.features().version.c_str()), 3u);

    // GL and EGL calls of the program, in a context of the device.
    device.context();
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_GE(epoxy_gl_version(), 45);
    // epoxy's extension check answers as the context's own list.
    GLint extensions = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &extensions);
    ASSERT_GT(extensions, 0);
    const auto* last = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(extensions - 1)));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(epoxy_has_gl_extension(last)) << last;
    EXPECT_FALSE(epoxy_has_gl_extension("GL_KORVEL_no_such_extension"));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(device.features().renderer, renderer);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    EXPECT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixel[4] = {10, 20, 30, 40};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    uint8_t back[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back);
    EXPECT_EQ(std::memcmp(back, pixel, 4), 0);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A second load does nothing more.
    Platform::Gpu::loadGl();
    EXPECT_TRUE(Platform::Gpu::tryLoadGl());
}

TEST(GlLoader, TheLoaderComesInWithTheDeviceAndItsCallsWork) {
    ::Test::expectChildRunPasses("KORVEL_GL_LOADER_CHILD", "GlLoaderRun.*");
}

} // namespace
