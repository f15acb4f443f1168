/*
 * Gives each entry of the three state lists a generator that builds its state from the matching
 * description; the generators are stored at construction and create nothing until invoked.
 */
#include "media/shader_state_list.h"

#include "core/exception.h"

namespace Shader {

using namespace Platform::Gpu;

BlendStateList::BlendStateList() {
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].setGenerator([i](std::shared_ptr<BlendState>& out) {
            const HResult hr = BlendState::create(blendStateDesc(i), out);
            if (hr < 0)
                throw System::makeHresultException("Direct3DService::Get().device->CreateBlendState",
                                                   "Shader::BlendStateList::{ctor}::generator", hr);
        });
}

RasterizerStateList::RasterizerStateList() {
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].setGenerator([i](std::shared_ptr<RasterizerState>& out) {
            const HResult hr = RasterizerState::create(rasterizerStateDesc(i), out);
            if (hr < 0)
                throw System::makeHresultException("Direct3DService::Get().device->CreateRasterizerState",
                                                   "Shader::RasterizerStateList::{ctor}::generator", hr);
        });
}

SamplerStateList::SamplerStateList() {
    for (size_t i = 0; i < entries_.size(); ++i)
        entries_[i].setGenerator([i](std::shared_ptr<SamplerState>& out) {
            const HResult hr = SamplerState::create(samplerStateDesc(i), out);
            if (hr < 0)
                throw System::makeHresultException("Direct3DService::Get().device->CreateSamplerState",
                                                   "Shader::SamplerStateList::{ctor}::generator", hr);
        });
}

} // namespace Shader
