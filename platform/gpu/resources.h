#pragma once
// GPU objects shared by every context of the share group: textures and their views, buffers, and the
// immutable blend, rasterizer and sampler states. Objects are held by std::shared_ptr; a view keeps
// its texture alive. Creation and destruction may happen on any thread (each makes the calling
// thread's context current first). Objects are immutable after creation except for the contents of
// textures and buffers, which change through Context calls.

#include "platform/gpu/device.h"
#include "platform/gpu/formats.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace Platform::Gpu {

// Bind flags of a texture, with the values the program uses.
inline constexpr uint32_t BindShaderResource = 0x08;
inline constexpr uint32_t BindRenderTarget = 0x20;
inline constexpr uint32_t BindUnorderedAccess = 0x80;
inline constexpr uint32_t BindVertexBuffer = 0x01;
inline constexpr uint32_t BindConstantBuffer = 0x04;

// A binding held by a context: keeps the bound object alive while it is bound (as the bindings of
// the Direct3D model hold references), and reads like the raw pointer it was set from. Objects not
// owned by a std::shared_ptr are held without ownership.
template <typename T>
class Held {
public:
    Held() = default;
    Held(T* object) { *this = object; }
    Held& operator=(T* object) {
        if (!object) {
            ref_.reset();
            return *this;
        }
        auto owner = object->weak_from_this().lock();
        ref_ = owner ? std::shared_ptr<T>(owner, object) : std::shared_ptr<T>(std::shared_ptr<T>(), object);
        return *this;
    }
    operator T*() const { return ref_.get(); }
    T* operator->() const { return ref_.get(); }
    T* get() const { return ref_.get(); }

private:
    std::shared_ptr<T> ref_;
};

// A process-wide serial number, so caches never mistake a new object for a freed one.
uint64_t nextSerial();
// Serials of destroyed shader modules and input layouts, in order; contexts drop the programs and
// vertex arrays made from them (retiredSince returns those from index `from` on and the new end).
void retireSerial(uint64_t serial);
std::vector<uint64_t> retiredSince(size_t from, size_t& end);

struct TextureDesc {
    uint32_t width = 0;
    uint32_t height = 0;
    Format format = Dxgi::UNKNOWN;
    uint32_t sampleCount = 1;
    uint32_t sampleQuality = 0;
    uint32_t bindFlags = BindShaderResource;
    bool staging = false;  // processor-readable copy (CPU memory), never bound to the pipeline
};

// Rows given for an upload: `pitch` bytes from one row to the next.
struct InitialData {
    const void* data = nullptr;
    uint32_t pitch = 0;
};

class Texture2D {
public:
    ~Texture2D();
    const TextureDesc& desc() const { return desc_; }
    const FormatInfo& info() const { return *info_; }
    // GL texture (0 for staging). Every GL use of the texture goes through here, so rows left for a
    // later upload (Context::updateSubresourceLater) go up first, and a clear left for later
    // (Context::clearRenderTargetViewLater) is made first.
    uint32_t name() const {
        if (pending_.load(std::memory_order_acquire))
            uploadPending();
        return name_;
    }
    uint32_t target() const;                 // GL_TEXTURE_2D or GL_TEXTURE_2D_MULTISAMPLE
    uint64_t serial() const { return serial_; }
    // Staging textures: the rows read back by Context::copyResource, `rowPitch()` bytes apart. The
    // memory is not initialised before the first copy.
    uint8_t* stagingData() { return staging_.get(); }
    uint32_t rowPitch() const { return rowPitch_; }
    // Counts the Context calls that may have written the pixels (a draw or dispatch with it bound
    // for writing, a copy, an upload, a clear): rows kept beside the texture are its pixels while
    // this count is the one they were kept at.
    uint64_t writes() const { return writes_.load(std::memory_order_acquire); }
    void noteWrite() { writes_.fetch_add(1, std::memory_order_acq_rel); }

    // A new texture, owned by the caller alone (ResourcePool hands out reused ones).
    static HResult create(const TextureDesc& desc, const InitialData* initial, std::shared_ptr<Texture2D>& out);

    // Rows still to be uploaded (the texture's pixels not on the GPU yet), and the uploads of such
    // rows made since the process began (tests).
    bool holdsPendingRows() const;
    static uint64_t lateUploads();
    // A clear to zero still to be made, and the clears left for later that were made since the
    // process began (tests).
    bool holdsPendingClear() const;
    static uint64_t lateClears();
    void dropPending();

private:
    friend class ResourcePool;
    friend class Context;
    void uploadPending() const;
    // Rows the texture's pixels are, not uploaded yet; dropped when the texture is overwritten whole
    // or handed to a new owner.
    void setPending(std::shared_ptr<Texture2D> rows);
    // Every texel zero on the first use, unless the texture is overwritten whole before it.
    void setPendingClear();
    mutable std::atomic<bool> pending_{false};
    mutable std::shared_ptr<Texture2D> pendingRows_;
    mutable bool pendingClear_ = false;
    mutable const void* pendingContext_ = nullptr;
    Texture2D() = default;
    // Staging rows: 2 MB and more on a mapping of their own, advised for 2 MB pages (a walk down
    // the columns of such rows meets a new 4 KB page at every row), less on the heap.
    struct StagingFree {
        size_t mapped;  // the mapping's length; 0 for the heap
        void operator()(uint8_t* rows) const;
    };
    static HResult make(const TextureDesc& desc, const InitialData* initial, std::unique_ptr<Texture2D>& out);
    static std::unique_ptr<uint8_t[], StagingFree> stagingRows(size_t bytes);
    TextureDesc desc_;
    const FormatInfo* info_ = nullptr;
    uint32_t name_ = 0;
    uint64_t serial_ = 0;
    std::unique_ptr<uint8_t[], StagingFree> staging_;
    uint32_t rowPitch_ = 0;
    std::atomic<uint64_t> writes_{0};
};

// Views: thin handles that name the texture a binding uses. Creating one checks the bind flag.
class ShaderResourceView : public std::enable_shared_from_this<ShaderResourceView> {
public:
    explicit ShaderResourceView(std::shared_ptr<Texture2D> texture) : texture_(std::move(texture)) {}
    Texture2D& texture() const { return *texture_; }
    static HResult create(const std::shared_ptr<Texture2D>& texture, std::shared_ptr<ShaderResourceView>& out);

private:
    std::shared_ptr<Texture2D> texture_;
};

class RenderTargetView : public std::enable_shared_from_this<RenderTargetView> {
public:
    explicit RenderTargetView(std::shared_ptr<Texture2D> texture) : texture_(std::move(texture)) {}
    Texture2D& texture() const { return *texture_; }
    static HResult create(const std::shared_ptr<Texture2D>& texture, std::shared_ptr<RenderTargetView>& out);

private:
    std::shared_ptr<Texture2D> texture_;
};

class UnorderedAccessView : public std::enable_shared_from_this<UnorderedAccessView> {
public:
    explicit UnorderedAccessView(std::shared_ptr<Texture2D> texture) : texture_(std::move(texture)) {}
    Texture2D& texture() const { return *texture_; }
    static HResult create(const std::shared_ptr<Texture2D>& texture, std::shared_ptr<UnorderedAccessView>& out);

private:
    std::shared_ptr<Texture2D> texture_;
};

// A vertex or constant buffer. Constant buffers keep a processor copy of their contents, which the
// context uploads into the programs that read them.
class Buffer : public std::enable_shared_from_this<Buffer> {
public:
    ~Buffer();
    uint32_t name() const { return name_; }
    uint32_t size() const { return size_; }
    uint32_t bindFlags() const { return bindFlags_; }
    uint64_t serial() const { return serial_; }
    uint64_t version() const { return version_.load(std::memory_order_acquire); }
    const uint8_t* shadow() const { return shadow_.data(); }

    static HResult create(uint32_t size, uint32_t bindFlags, const void* initial, std::shared_ptr<Buffer>& out);

private:
    friend class Context;
    friend class ResourcePool;
    Buffer() = default;
    static HResult make(uint32_t size, uint32_t bindFlags, const void* initial, std::unique_ptr<Buffer>& out);
    uint32_t name_ = 0;
    uint32_t size_ = 0;
    uint32_t bindFlags_ = 0;
    uint64_t serial_ = 0;
    std::atomic<uint64_t> version_{0};
    std::vector<uint8_t> shadow_;
};

// Blend factors and operations, with the values the program's state tables use.
enum class Blend : int32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6, DestAlpha = 7,
    InvDestAlpha = 8, DestColor = 9, InvDestColor = 10, SrcAlphaSat = 11, BlendFactor = 14,
    InvBlendFactor = 15, Src1Color = 16, InvSrc1Color = 17, Src1Alpha = 18, InvSrc1Alpha = 19
};
enum class BlendOp : int32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };

struct RenderTargetBlendDesc {
    bool blendEnable = false;
    Blend srcBlend = Blend::One;
    Blend destBlend = Blend::Zero;
    BlendOp blendOp = BlendOp::Add;
    Blend srcBlendAlpha = Blend::One;
    Blend destBlendAlpha = Blend::Zero;
    BlendOp blendOpAlpha = BlendOp::Add;
    uint8_t renderTargetWriteMask = 0x0F;
};

struct BlendDesc {
    bool alphaToCoverageEnable = false;
    bool independentBlendEnable = false;
    RenderTargetBlendDesc renderTarget[8];
};

class BlendState : public std::enable_shared_from_this<BlendState> {
public:
    explicit BlendState(const BlendDesc& desc) : desc_(desc) {}
    const BlendDesc& desc() const { return desc_; }
    static HResult create(const BlendDesc& desc, std::shared_ptr<BlendState>& out);

private:
    BlendDesc desc_;
};

enum class FillMode : int32_t { Wireframe = 2, Solid = 3 };
enum class CullMode : int32_t { None = 1, Front = 2, Back = 3 };

struct RasterizerDesc {
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::Back;
    bool frontCounterClockwise = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0;
    float slopeScaledDepthBias = 0;
    bool depthClipEnable = true;
    bool scissorEnable = false;
    bool multisampleEnable = false;
    bool antialiasedLineEnable = false;
};

class RasterizerState : public std::enable_shared_from_this<RasterizerState> {
public:
    explicit RasterizerState(const RasterizerDesc& desc) : desc_(desc) {}
    const RasterizerDesc& desc() const { return desc_; }
    static HResult create(const RasterizerDesc& desc, std::shared_ptr<RasterizerState>& out);

private:
    RasterizerDesc desc_;
};

// Filters: the program uses these three; addressing modes by their table values.
enum class Filter : int32_t { MinMagMipPoint = 0, MinMagMipLinear = 0x15, Anisotropic = 0x55 };
enum class AddressMode : int32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4, MirrorOnce = 5 };
enum class ComparisonFunc : int32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct SamplerDesc {
    Filter filter = Filter::MinMagMipLinear;
    AddressMode addressU = AddressMode::Clamp;
    AddressMode addressV = AddressMode::Clamp;
    AddressMode addressW = AddressMode::Clamp;
    float mipLODBias = 0;
    uint32_t maxAnisotropy = 0;
    ComparisonFunc comparisonFunc = ComparisonFunc::Always;
    float borderColor[4] = {0, 0, 0, 0};
    float minLOD = 0;
    float maxLOD = 0;
};

class SamplerState : public std::enable_shared_from_this<SamplerState> {
public:
    ~SamplerState();
    const SamplerDesc& desc() const { return desc_; }
    uint32_t name() const { return name_; }
    static HResult create(const SamplerDesc& desc, std::shared_ptr<SamplerState>& out);

private:
    SamplerState() = default;
    SamplerDesc desc_;
    uint32_t name_ = 0;
};

// One element of an input layout; elements follow the vertex shader's signature order.
inline constexpr uint32_t AppendAlignedElement = 0xFFFFFFFFu;
struct InputElementDesc {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    Format format = Dxgi::UNKNOWN;
    uint32_t inputSlot = 0;
    uint32_t alignedByteOffset = AppendAlignedElement;
};

class ShaderModule;

// The attribute formats of a vertex shader's inputs; contexts build a vertex array from it.
class InputLayout : public std::enable_shared_from_this<InputLayout> {
public:
    ~InputLayout() { retireSerial(serial_); }
    struct Attribute {
        uint32_t location;
        uint32_t components;
        uint32_t glType;  // GL_FLOAT, GL_INT, GL_UNSIGNED_INT
        uint32_t offset;
    };
    const std::vector<Attribute>& attributes() const { return attributes_; }
    uint64_t serial() const { return serial_; }
    // Elements are matched to the shader's inputs by semantic (case-insensitive) and index.
    static HResult create(const std::vector<InputElementDesc>& elements, const ShaderModule& shader,
                          std::shared_ptr<InputLayout>& out);

private:
    InputLayout() = default;
    std::vector<Attribute> attributes_;
    uint64_t serial_ = 0;
};

enum class Topology : int32_t { Undefined = 0, PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

} // namespace Platform::Gpu
