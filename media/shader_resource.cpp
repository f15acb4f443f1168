/*
 * Wires one set of shader and state lists into the rest of the program and keeps a pointer to it
 * as the process's current set. The constructor hands its quad shaders, quad buffers and two
 * states to the Direct3D service, its common passes through a lookup, its object shaders and
 * single-quad buffers to the vertex lists, and a sampler to the model loader; the destructor
 * withdraws each of these.
 */
#include "media/shader_resource.h"

#include "core/exception.h"
#include "media/model_buffer.h"

namespace Resource {

namespace {

// Non-null from the end of a set's constructor to the start of its destructor.
ShaderLists* g_current = nullptr;

} // namespace

// Runs as a base class, so before any list member is built: a second set or a missing Direct3D
// service throws with nothing yet constructed.
ShaderListsPrecondition::ShaderListsPrecondition() {
    if (g_current)
        throw System::makeException("Resource::ShaderLists::ShaderLists", "shader lists already exist.");
    if (!Media::Direct3DService::instance())
        throw System::makeException("Resource::ShaderLists::ShaderLists", "Direct3D service not created.");
}

ShaderLists::ShaderLists() {
    Media::Direct3DService& direct3D = Media::Direct3DService::Get();
    direct3D.setQuadDrawResources({
        &shaders.positionVertexShader,
        &shaders.positionQuad,
        &shaders.texturedVertexShader,
        &shaders.texturedQuad,
        [this] { return rasterizerStates[0].createResource(); },
        [this] { return blendStates[4].createResource(); },
    });
    // Out-of-range entries give null instead of indexing the array, e.g. -1 or 26.
    direct3D.setCommonPixelShaders([this](int entry) -> Media::PixelShader* {
        if (entry < 0 || static_cast<size_t>(entry) >= shaders.pixelShaders.size())
            return nullptr;
        return &shaders.pixelShaders[static_cast<size_t>(entry)];
    });
    for (size_t i = 0; i < shaders.objectVertexShaders.size(); ++i)
        objectPipelines_.vertexShaders[i] = &shaders.objectVertexShaders[i];
    for (size_t i = 0; i < shaders.objectPixelShaders.size(); ++i)
        objectPipelines_.pixelShaders[i] = &shaders.objectPixelShaders[i];
    objectPipelines_.quad28 = &shaders.singleQuad28;
    objectPipelines_.quad40 = &shaders.singleQuad40;
    Media::setObjectPipelines(&objectPipelines_);
    Media::ModelLoaderObj::setSamplerSource([this] { return samplerStates[2].shared(); });
    // Set only after every registration above has succeeded, so find() never returns a half-wired
    // set.
    g_current = this;
}

ShaderLists::~ShaderLists() {
    g_current = nullptr;
    Media::ModelLoaderObj::setSamplerSource(nullptr);
    // Clears the object pipelines only if they still point at this set's.
    if (Media::objectPipelines() == &objectPipelines_)
        Media::setObjectPipelines(nullptr);
    if (Media::Direct3DService* direct3D = Media::Direct3DService::instance()) {
        direct3D->setQuadDrawResources({});
        direct3D->setCommonPixelShaders(nullptr);
    }
}

ShaderLists* ShaderLists::find() { return g_current; }

ShaderLists& ShaderLists::current() {
    if (!g_current)
        throw System::makeException("Resource::ShaderLists::current", "shader lists not created.");
    return *g_current;
}

} // namespace Resource
