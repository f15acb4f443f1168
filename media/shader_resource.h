#pragma once
// The shader and state lists of the render resource service, and the mix-ins through which effects
// and buffers reach them.
//
// Resource::ShaderLists holds the sampler, blend and rasterizer state lists and the common shader
// list, built in that order (and destroyed in reverse); the render resource service holds one as
// its members 4 to 7. While it lives it is the process's current set: the mix-ins' default
// constructors take their pointers from it, the Direct3D service's quad draws and picture
// conversions use its quad shaders, states and common passes, and the vertex lists draw through
// its object shaders and single-quad buffers.
//
// Threads: built and destroyed on the UI thread while no rendering runs; read from any thread.

#include "media/shader_list.h"
#include "media/shader_state_list.h"
#include "media/vertex_list.h"

namespace Resource {

// Checks, before any list is built, that the Direct3D service exists and no other set does.
struct ShaderListsPrecondition {
    ShaderListsPrecondition();
};

class ShaderLists : private ShaderListsPrecondition {
public:
    // Needs the Direct3D service; throws when a shader cannot be loaded. At most one exists.
    ShaderLists();
    ~ShaderLists();
    ShaderLists(const ShaderLists&) = delete;
    ShaderLists& operator=(const ShaderLists&) = delete;

    // The current set; throws when none exists.
    static ShaderLists& current();
    // The current set, or null when none exists.
    static ShaderLists* find();

    Shader::SamplerStateList samplerStates;
    Shader::BlendStateList blendStates;
    Shader::RasterizerStateList rasterizerStates;
    Shader::ShaderList shaders;

private:
    Media::ObjectPipelines objectPipelines_;
};

// Mix-in: the common shader list.
class ShaderResource {
public:
    ShaderResource() : ShaderResource(ShaderLists::current().shaders) {}
    explicit ShaderResource(Shader::ShaderList& list) : shaderList(&list) {}

    Shader::ShaderList* shaderList;
};

// Mix-in: the sampler, blend and rasterizer state lists, in that order.
class ShaderStateResource {
public:
    ShaderStateResource() : ShaderStateResource(ShaderLists::current()) {}
    explicit ShaderStateResource(ShaderLists& lists)
        : samplerStateList(&lists.samplerStates),
          blendStateList(&lists.blendStates),
          rasterizerStateList(&lists.rasterizerStates) {}

    Shader::SamplerStateList* samplerStateList;
    Shader::BlendStateList* blendStateList;
    Shader::RasterizerStateList* rasterizerStateList;
};

} // namespace Resource
