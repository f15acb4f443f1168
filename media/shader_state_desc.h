#pragma once
// Descriptions of the program's fixed pipeline states, by index: 22 blend states, 3 rasterizer
// states and 8 sampler states (what the state lists create).

#include "platform/gpu/resources.h"

#include <cstddef>

namespace Shader {

inline constexpr size_t BlendStateCount = 22;
inline constexpr size_t RasterizerStateCount = 3;
inline constexpr size_t SamplerStateCount = 8;

// Each throws std::out_of_range for an index past the list.
Platform::Gpu::BlendDesc blendStateDesc(size_t index);
Platform::Gpu::RasterizerDesc rasterizerStateDesc(size_t index);
Platform::Gpu::SamplerDesc samplerStateDesc(size_t index);

} // namespace Shader
