#pragma once
// 3-D models read from Wavefront OBJ files with MTL material libraries: a list of parts, each a
// triangle list with one colour, an optional texture file and scale factors.
//
// A loaded model is read-only and shared between threads by shared_ptr. Each load uses its own
// loader, so loads may run on any thread at the same time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Gpu {
class SamplerState;
} // namespace Platform::Gpu

namespace Render {
class RenderingObject;
} // namespace Render

namespace Media {

class VertexList;

struct ModelVertex {
    float x, y, z;
    float u, v;
    float nx, ny, nz;
};
static_assert(sizeof(ModelVertex) == 32);

struct ModelPart {
    std::vector<ModelVertex> vertices; // three per triangle
    std::wstring texturePath;          // empty without texture
    float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    float scale[3] = {100.0f, 100.0f, 100.0f};
    // Entry 2 of the sampler state list (linear, wrapping), taken when the part is built while the
    // common state lists exist (ModelLoaderObj::setSamplerSource); null otherwise, and drawing then
    // takes the entry itself.
    std::shared_ptr<Platform::Gpu::SamplerState> sampler;
};

class ModelBuffer {
public:
    // Whether the path names a model file this loader reads (extension "obj", any case).
    static bool canLoadFile(const wchar_t* path);
    // Loads a model; empty when the file is not a model or cannot be read (the cause is logged).
    // flip turns the model's handedness: triangles reversed, z and v mirrored.
    static std::shared_ptr<ModelBuffer> loadFromFile(const wchar_t* path, bool flip);
    // The triangle list a part is drawn from: with a texture picture, position, normal, texture
    // coordinate and alpha 1 (VertexListTrianglePosUvNorm); without, position, normal and the part's
    // colour (VertexListTrianglePosColorNorm).
    static std::shared_ptr<VertexList> makeVertexList(const ModelPart& part, bool textured);

    // Draws every part, in order, as an object through `object`'s output step: the part's texture
    // comes from the current VRAM cache (none available: the part is drawn in its material
    // colour), and the copy's vertex list, sampler, scale (the object's times the part's) and alpha
    // are set for each part. Only the copy changes. An exception of a part ends the drawing.
    // Threads: the object render worker (the shared single-quad buffers assume one drawing thread).
    // Defined at the render layer (render/model_buffer_draw.cpp), which knows the render context.
    void draw(Render::RenderingObject object) const;

    std::vector<ModelPart> parts;
};

class ModelLoaderObj {
public:
    // Which texture files a part may use, by lower-case extension without the dot. The input
    // service installs its reader tables here at start-up, before any model loads; until then the
    // image formats of the built-in image readers are accepted.
    using TextureFilter = std::function<bool(const std::wstring& extension)>;
    static void setTextureFilter(TextureFilter filter);
    // The sampler state every part takes when it is built (sampler entry 2 of the common state
    // lists, which install it while they exist); without one parts get none.
    using SamplerSource = std::function<std::shared_ptr<Platform::Gpu::SamplerState>()>;
    static void setSamplerSource(SamplerSource source);

    // Reads the file and its material libraries; throws on the first error.
    std::shared_ptr<ModelBuffer> loadFromFile(const wchar_t* path, bool flip);

    // Handles "mtllib": rest is the library's file name relative to the OBJ file's folder.
    void parseMaterial(const std::string& keyword, const std::string& rest);
    // Skips one "-o", "-s" or "-t" option with up to three numbers at text[position]; returns the
    // position behind it. Any other option throws "invalid map option".
    static size_t parseMaterialMapOption(const std::string& text, size_t position);

private:
    struct Material {
        std::string mapFile;
        float kd[3] = {0.5f, 0.5f, 0.5f};
        float alpha = 1.0f;
    };
    struct Group {
        std::string materialName;
        std::vector<int32_t> indices; // triples: position, texture coordinate (-1 none), normal
    };

    void parseFace(const std::vector<std::string>& arguments);
    Group& newGroup();
    void parseMaterialNew(const std::vector<std::string>& arguments);
    void parseMaterialK(const std::string& keyword, const std::vector<std::string>& arguments);
    Material& getCurrentMaterial();
    std::wstring resolvePath(const std::string& name) const;
    void buildPart(const Group& group, bool flip, ModelPart& part) const;

    std::wstring folder_;
    std::vector<float> positions_;
    std::vector<float> textureCoordinates_;
    std::vector<float> normals_;
    std::vector<Group> groups_;
    std::unordered_map<std::string, Material> materials_;
    int64_t currentGroup_ = -1; // index into groups_
    Material* currentMaterial_ = nullptr;
    bool flip_ = false;
};

} // namespace Media
