#pragma once
// The program's fixed Direct3D-style pipeline states: 22 blend states, 3 rasterizer states and 8
// sampler states, addressed by index. Each list stores one generator per entry at construction; a
// state is made on its first use and kept until the list is destroyed.
//
// Threads: the lists are built once (on the UI thread, by the render resource service) and then
// read from any rendering thread; an entry's first creation is serialised by the entry itself
// (Media::ComResource), and the states are immutable once made.

#include "media/com_resource.h"
#include "media/shader_state_desc.h"
#include "platform/gpu/resources.h"

#include <array>
#include <cstddef>

namespace Shader {

class BlendStateList {
public:
    BlendStateList();
    BlendStateList(const BlendStateList&) = delete;
    BlendStateList& operator=(const BlendStateList&) = delete;

    Media::ComResource<Platform::Gpu::BlendState>& operator[](size_t index) { return entries_[index]; }
    size_t size() const { return entries_.size(); }

private:
    std::array<Media::ComResource<Platform::Gpu::BlendState>, BlendStateCount> entries_;
};

class RasterizerStateList {
public:
    RasterizerStateList();
    RasterizerStateList(const RasterizerStateList&) = delete;
    RasterizerStateList& operator=(const RasterizerStateList&) = delete;

    Media::ComResource<Platform::Gpu::RasterizerState>& operator[](size_t index) { return entries_[index]; }
    size_t size() const { return entries_.size(); }

private:
    std::array<Media::ComResource<Platform::Gpu::RasterizerState>, RasterizerStateCount> entries_;
};

class SamplerStateList {
public:
    SamplerStateList();
    SamplerStateList(const SamplerStateList&) = delete;
    SamplerStateList& operator=(const SamplerStateList&) = delete;

    Media::ComResource<Platform::Gpu::SamplerState>& operator[](size_t index) { return entries_[index]; }
    size_t size() const { return entries_.size(); }

private:
    std::array<Media::ComResource<Platform::Gpu::SamplerState>, SamplerStateCount> entries_;
};

} // namespace Shader
