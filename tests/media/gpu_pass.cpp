/*
 * Helpers for GPU pass tests built on Platform::Gpu. makePicture uploads a pixel list into a
 * texture with shader, render-target and unordered-access views, and readPicture and readMaskBytes
 * copy it back. drawPass binds one Pass's states, targets, sources and quad, then draws it.
 * dispatchOnce runs a compute shader as one thread group. Every helper works through the context
 * of Device::get(), and a failed create throws std::runtime_error naming what failed.
 */
#include "tests/media/gpu_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace GpuTest {

using namespace Platform::Gpu;

namespace {

// Negative HResult values count as failures, while zero and positive values pass.
void check(HResult hr, const char* what) {
    if (hr < 0)
        throw std::runtime_error(what);
}

} // namespace

// Pixels are row-major, width*height of them, and any other count throws before anything is
// created.
Picture makePicture(uint32_t width, uint32_t height, const std::vector<Rgba>& pixels, Format format) {
    if (pixels.size() != size_t(width) * height)
        throw std::invalid_argument("pixel count");
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    // All three bind flags are set so one picture can be sampled, drawn to and written per pixel.
    desc.bindFlags = BindShaderResource | BindRenderTarget | BindUnorderedAccess;
    Picture picture;
    picture.width = width;
    picture.height = height;
    if (format == Dxgi::R16G16B16A16_FLOAT) {
        std::vector<_Float16> halves(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                halves[i * 4 + c] = static_cast<_Float16>(pixels[i][c]);
        // The row pitch is width*8, four 16-bit halves per pixel, so a width of 3 gives 24 bytes.
        InitialData initial{halves.data(), width * 8};
        check(Texture2D::create(desc, &initial, picture.texture), "texture");
    } else if (format == Dxgi::A8_UNORM) {
        // Masks keep only the alpha, as bytes.
        std::vector<uint8_t> bytes(pixels.size());
        for (size_t i = 0; i < pixels.size(); ++i)
            bytes[i] = static_cast<uint8_t>(std::lround(std::clamp(pixels[i].a, 0.0f, 1.0f) * 255.0f));
        // The row pitch is width bytes, and an alpha of 0.5 becomes lround(127.5) = 128.
        InitialData initial{bytes.data(), width};
        check(Texture2D::create(desc, &initial, picture.texture), "texture");
    } else if (format == Dxgi::R32G32B32A32_FLOAT) {
        // The Rgba data is passed as it is, with a pitch of 16 bytes per pixel.
        InitialData initial{pixels.data(), width * 16};
        check(Texture2D::create(desc, &initial, picture.texture), "texture");
    } else {
        throw std::invalid_argument("format");
    }
    check(ShaderResourceView::create(picture.texture, picture.view), "view");
    check(RenderTargetView::create(picture.texture, picture.target), "target");
    check(UnorderedAccessView::create(picture.texture, picture.unordered), "unordered view");
    return picture;
}

std::vector<uint8_t> readMaskBytes(const Picture& picture) {
    if (picture.texture->desc().format != Dxgi::A8_UNORM)
        throw std::invalid_argument("format");
    std::vector<uint8_t> bytes(size_t(picture.width) * picture.height);
    // Reads with a pitch of width bytes into a tightly packed vector.
    Device::get().context().readTexture(*picture.texture, bytes.data(), picture.width);
    return bytes;
}

std::vector<Rgba> readPicture(const Picture& picture) {
    Context& context = Device::get().context();
    std::vector<Rgba> pixels(size_t(picture.width) * picture.height);
    if (picture.texture->desc().format == Dxgi::R16G16B16A16_FLOAT) {
        std::vector<_Float16> halves(pixels.size() * 4);
        context.readTexture(*picture.texture, halves.data(), picture.width * 8);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                pixels[i][c] = static_cast<float>(halves[i * 4 + c]);
    } else if (picture.texture->desc().format == Dxgi::A8_UNORM) {
        const std::vector<uint8_t> bytes = readMaskBytes(picture);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = {0, 0, 0, float(bytes[i]) / 255.0f};
    } else {
        context.readTexture(*picture.texture, pixels.data(), picture.width * 16);
    }
    return pixels;
}

void drawPass(const Pass& pass, Picture& target) {
    Context& context = Device::get().context();
    context.rsSetState(pass.rasterizer);
    context.omSetBlendState(pass.blend, pass.blendFactor, 0xFFFFFFFFu);
    RenderTargetView* targets[] = {target.target.get()};
    // A per-pixel target binds only its unordered view and no render target. Otherwise the target
    // goes in slot 0, and the perPixel pictures follow from slot 1.
    if (pass.targetIsPerPixel) {
        UnorderedAccessView* unordered[] = {target.unordered.get()};
        context.omSetRenderTargetsAndUnorderedAccessViews(0, nullptr, 0, 1, unordered);
    } else if (pass.perPixel.empty()) {
        context.omSetRenderTargets(1, targets);
    } else {
        std::vector<UnorderedAccessView*> unordered;
        for (Picture* buffer : pass.perPixel)
            unordered.push_back(buffer->unordered.get());
        context.omSetRenderTargetsAndUnorderedAccessViews(1, targets, 1, uint32_t(unordered.size()), unordered.data());
    }
    Viewport viewport{0, 0, float(target.width), float(target.height), 0, 1};
    context.rsSetViewports(1, &viewport);
    std::vector<ShaderResourceView*> views;
    for (const Picture* source : pass.sources)
        views.push_back(source ? source->view.get() : nullptr);
    if (!views.empty())
        context.psSetShaderResources(0, uint32_t(views.size()), views.data());
    if (pass.sampler) {
        SamplerState* samplers[] = {pass.sampler};
        context.psSetSamplers(0, 1, samplers);
    }
    if (pass.constants) {
        Buffer* buffers[] = {pass.constants};
        context.psSetConstantBuffers(0, 1, buffers);
    }
    if (pass.vertexConstants) {
        Buffer* buffers[] = {pass.vertexConstants, pass.vertexConstants1};
        // A second vertex constant buffer is bound only when vertexConstants1 is set.
        context.vsSetConstantBuffers(0, pass.vertexConstants1 ? 2 : 1, buffers);
    }
    context.vsSetShader(pass.quad.vertexShader);
    context.iaSetInputLayout(pass.quad.inputLayout);
    Buffer* vertexBuffers[] = {pass.quad.vertices};
    uint32_t offset = 0;
    context.iaSetVertexBuffers(0, 1, vertexBuffers, &pass.quad.stride, &offset);
    context.iaSetPrimitiveTopology(pass.topology);
    context.psSetShader(pass.pixelShader);
    context.draw(pass.vertexCount, 0);
    // Sources are unbound after the draw, so a picture read here can become the next pass's
    // target.
    std::vector<ShaderResourceView*> none(views.size(), nullptr);
    if (!none.empty())
        context.psSetShaderResources(0, uint32_t(none.size()), none.data());
    context.omSetRenderTargets(0, nullptr);  // also unbinds the per-pixel buffers
}

std::shared_ptr<Buffer> makeConstants(const void* data, uint32_t size) {
    std::shared_ptr<Buffer> buffer;
    check(Buffer::create(size, BindConstantBuffer, data, buffer), "constant buffer");
    return buffer;
}

std::shared_ptr<Buffer> makeVertices(const void* data, uint32_t size) {
    std::shared_ptr<Buffer> buffer;
    check(Buffer::create(size, BindVertexBuffer, data, buffer), "vertex buffer");
    return buffer;
}

void dispatchOnce(const ShaderModule& shader, Picture& dst, Picture* src, Buffer& constants) {
    Context& context = Device::get().context();
    Buffer* buffers[] = {&constants};
    context.csSetConstantBuffers(0, 1, buffers);
    // dst goes to slot 0 and src, if given, to slot 1. Both slots are cleared after the dispatch.
    UnorderedAccessView* views[] = {dst.unordered.get(), src ? src->unordered.get() : nullptr};
    context.csSetUnorderedAccessViews(0, src ? 2 : 1, views);
    context.csSetShader(&shader);
    context.dispatch(1, 1, 1);
    UnorderedAccessView* none[] = {nullptr, nullptr};
    context.csSetUnorderedAccessViews(0, 2, none);
}

} // namespace GpuTest
