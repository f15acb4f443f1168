/*
 * Turns SPIR-V modules into GLSL 450 with SPIRV-Cross and compiles that GLSL into GL shaders the
 * first time it is needed. ShaderModule::create checks the words, rewrites storage image formats
 * for the device, and reads the entry point's input and output signature. It then renames and
 * renumbers the translated resources: varyings get process-wide locations by semantic, texture and
 * sampler pairs become numbered units, storage images and constant buffers keep their slots, and
 * constant buffer members become plain uniforms with Direct3D packing offsets. Pixel shaders may
 * also get a dual-source layout and a second GLSL text for A8 targets. glShader and glMaskShader
 * compile at most once each, and the destructor retires the serial and deletes whatever was
 * compiled.
 */
#include "platform/gpu/shader.h"

#include "platform/system/log_hook.h"

#include <epoxy/gl.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace Platform::Gpu {

// The module takes its serial from nextSerial when it is created. The destructor hands that serial
// to retireSerial so contexts drop the programs built from the module.
uint64_t nextSerial();
void retireSerial(uint64_t serial);

namespace {

// The first word of every SPIR-V module. A byte-swapped module starts with a different value, so
// isSpirv rejects it.
constexpr uint32_t kSpirvMagic = 0x07230203u;
// SPIR-V bindings carry a base per resource kind, and create subtracts it to get the slot. For
// example, a texture at binding 18 is slot 2, a sampler at binding 32 is slot 0, and a storage
// image at binding 49 is slot 1.
constexpr uint32_t kTextureBase = 16, kSamplerBase = 32, kImageBase = 48;

// Casting to unsigned char keeps std::toupper defined for bytes above 127; only ASCII letters
// change case.
std::string upper(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "TEXCOORD1" -> ("TEXCOORD", 1); "SV_TARGET" -> ("SV_TARGET", 0).
void splitSemantic(const std::string& semantic, std::string& name, uint32_t& index) {
    // Trailing digits are the index. A semantic made only of digits therefore yields an empty
    // name, and one with no digits yields index 0, so "COLOR" and "COLOR0" come out the same.
    size_t end = semantic.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(semantic[end - 1])))
        --end;
    name = semantic.substr(0, end);
    index = end < semantic.size() ? static_cast<uint32_t>(std::stoul(semantic.substr(end))) : 0;
}

std::vector<uint32_t> toWords(const void* code, size_t size) {
    // isSpirv has already required a multiple of 4 bytes, so no bytes are dropped. memcpy copies
    // the words without relying on the alignment of the caller's buffer.
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), code, words.size() * 4);
    return words;
}

// The interface variables of the first entry point, in declaration (signature) order.
std::vector<uint32_t> entryInterface(const std::vector<uint32_t>& words) {
    // Instructions start after the 5-word header. In each instruction's first word, the high 16
    // bits are its word count and the low 16 bits are its opcode. A count of 0 would never advance
    // i, so the walk stops there.
    for (size_t i = 5; i < words.size();) {
        const uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
        if (count == 0)
            break;
        if (opcode == 15 /* OpEntryPoint */) {
            // An OpEntryPoint holds the execution model at i+1, the function id at i+2, the name
            // from i+3, and then the interface ids.
            size_t p = i + 3;
            // Skip the NUL-terminated name (packed 4 characters per word).
            while (p < i + count) {
                const uint32_t w = words[p++];
                // The name ends in the first word that has a zero byte. For example, "main" fills
                // one word with no zero byte, so the scan also consumes the next, all-zero word,
                // and p then points at the first interface id.
                if ((w >> 24) == 0 || ((w >> 16) & 0xFF) == 0 || ((w >> 8) & 0xFF) == 0 || (w & 0xFF) == 0)
                    break;
            }
            return std::vector<uint32_t>(words.begin() + static_cast<long>(p), words.begin() + static_cast<long>(i + count));
        }
        i += count;
    }
    return {};
}

// glslang declares every four-float storage image rgba32f: give it the format of the texture it
// will see.
void patchStorageFormats(std::vector<uint32_t>& words, Format format4) {
    // Rgba16f is used whenever the device's four-component storage format is not one of the four
    // listed cases.
    uint32_t spvFormat = spv::ImageFormatRgba16f;
    switch (format4) {
    case Dxgi::R32G32B32A32_FLOAT: spvFormat = spv::ImageFormatRgba32f; break;
    case Dxgi::R8G8B8A8_UNORM: spvFormat = spv::ImageFormatRgba8; break;
    case Dxgi::R16G16B16A16_UNORM: spvFormat = spv::ImageFormatRgba16; break;
    case Dxgi::R16G16B16A16_SNORM: spvFormat = spv::ImageFormatRgba16Snorm; break;
    default: break;
    }
    for (size_t i = 5; i < words.size();) {
        const uint32_t count = words[i] >> 16, opcode = words[i] & 0xFFFF;
        if (count == 0)
            break;
        // Word i+7 is the Sampled operand, where 2 means the image is used without a sampler, that
        // is, a storage image. Word i+8 is its format. Sampled textures are left untouched.
        if (opcode == 25 /* OpTypeImage */ && count >= 9 && words[i + 7] == 2 && words[i + 8] == spv::ImageFormatRgba32f)
            words[i + 8] = spvFormat;
        i += count;
    }
}

// Maps the declared storage image format to the format recorded in the module's image table. The
// single-channel R8 maps to A8_UNORM, and any other format maps to UNKNOWN.
Format formatOfImage(spv::ImageFormat format) {
    switch (format) {
    case spv::ImageFormatRgba32f: return Dxgi::R32G32B32A32_FLOAT;
    case spv::ImageFormatRgba16f: return Dxgi::R16G16B16A16_FLOAT;
    case spv::ImageFormatR32f: return Dxgi::R32_FLOAT;
    case spv::ImageFormatRg32f: return Dxgi::R32G32_FLOAT;
    case spv::ImageFormatRgba8: return Dxgi::R8G8B8A8_UNORM;
    case spv::ImageFormatRgba16: return Dxgi::R16G16B16A16_UNORM;
    case spv::ImageFormatRgba16Snorm: return Dxgi::R16G16B16A16_SNORM;
    case spv::ImageFormatR8: return Dxgi::A8_UNORM;
    default: return Dxgi::UNKNOWN;
    }
}

// For execution models other than vertex, fragment and compute, ok is false and the returned stage
// means nothing.
Stage stageOf(spv::ExecutionModel model, bool& ok) {
    ok = true;
    switch (model) {
    case spv::ExecutionModelVertex: return Stage::Vertex;
    case spv::ExecutionModelFragment: return Stage::Pixel;
    case spv::ExecutionModelGLCompute: return Stage::Compute;
    default: ok = false; return Stage::Pixel;
    }
}

// When ids are requested, inputIds and outputIds stay index-parallel with the inputs and outputs
// appended here. create relies on this to decorate the variable behind each parameter.
void readSignatures(spirv_cross::Compiler& compiler, const std::vector<uint32_t>& words,
                    std::vector<SignatureParameter>& inputs, std::vector<SignatureParameter>& outputs,
                    std::vector<uint32_t>* inputIds, std::vector<uint32_t>* outputIds) {
    for (uint32_t id : entryInterface(words)) {
        const auto storage = compiler.get_storage_class(id);
        // The entry point's interface list can name variables of other storage classes; only
        // inputs and outputs form the signature.
        if (storage != spv::StorageClassInput && storage != spv::StorageClassOutput)
            continue;
        SignatureParameter parameter;
        // A UserSemantic decoration is preferred. Without one, the variable's name is used, so
        // something like "texcoord1" becomes ("TEXCOORD", 1).
        std::string semantic = compiler.get_decoration_string(id, spv::DecorationUserSemantic);
        if (semantic.empty())
            semantic = compiler.get_name(id);
        splitSemantic(upper(semantic), parameter.semanticName, parameter.semanticIndex);
        const auto& type = compiler.get_type_from_variable(id);
        switch (type.basetype) {
        case spirv_cross::SPIRType::Float: parameter.componentType = ComponentFloat32; break;
        case spirv_cross::SPIRType::Int: parameter.componentType = ComponentSint32; break;
        case spirv_cross::SPIRType::UInt:
        case spirv_cross::SPIRType::Boolean: parameter.componentType = ComponentUint32; break;
        default: parameter.componentType = ComponentUnknown; break;
        }
        // Builds one bit per component, capped at four. For example, a float3 gives 0b111 and a
        // scalar gives 0b1.
        parameter.mask = (1u << std::min(type.vecsize, 4u)) - 1;
        parameter.builtIn = compiler.has_decoration(id, spv::DecorationBuiltIn);
        // Built-ins get -1 because they are matched by their built-in, not by location.
        parameter.location = parameter.builtIn ? -1 : static_cast<int>(compiler.get_decoration(id, spv::DecorationLocation));
        if (storage == spv::StorageClassInput) {
            inputs.push_back(parameter);
            if (inputIds)
                inputIds->push_back(id);
        } else {
            outputs.push_back(parameter);
            if (outputIds)
                outputIds->push_back(id);
        }
    }
}

// Only validates and converts to words. The stage argument is not read, and the callers take the
// stage from the entry point.
bool prepareCompiler(const void* code, size_t size, std::vector<uint32_t>& words, Stage& stage, std::string* error) {
    if (!isSpirv(code, size)) {
        if (error)
            *error = "not a SPIR-V module";
        return false;
    }
    words = toWords(code, size);
    (void)stage;
    return true;
}

// Rounds up to the next 16-byte register. For example, 0 stays 0, 16 stays 16, and 20 becomes 32.
uint32_t alignRegister(uint32_t offset) { return (offset + 15) / 16 * 16; }

ConstantLeaf makeLeaf(spirv_cross::Compiler& compiler, const spirv_cross::SPIRType& structType, uint32_t member,
                      const spirv_cross::SPIRType& type, const std::string& name, uint32_t offset) {
    ConstantLeaf leaf{};
    leaf.uniformName = name;
    leaf.offset = offset;
    // Any base type other than float or int, bool included, is recorded as 32-bit unsigned.
    leaf.componentType = type.basetype == spirv_cross::SPIRType::Float ? ComponentFloat32
                         : type.basetype == spirv_cross::SPIRType::Int ? ComponentSint32
                                                                       : ComponentUint32;
    leaf.rows = type.vecsize;
    leaf.columns = type.columns;
    // Matrix registers are always 16 bytes apart. For array elements, rowMajor comes from the
    // decoration on the array member of the enclosing struct.
    leaf.matrixStride = type.columns > 1 ? 16 : 0;
    leaf.rowMajor = compiler.has_member_decoration(structType.self, member, spv::DecorationRowMajor);
    return leaf;
}

// Places a scalar, vector or matrix by the Direct3D constant buffer rules and returns its offset:
// matrices start a register; a vector never straddles one.
uint32_t placeValue(const spirv_cross::SPIRType& type, bool rowMajor, uint32_t& cursor, bool& forceRegister) {
    // For a column-major matrix with 4 columns of 3 rows, registers is 4 and components is 3.
    // Starting at cursor 8, the offset is 16 and the cursor becomes 16 + 3*16 + 12 = 76, so a
    // following float may pack at 76.
    if (type.columns > 1) {
        // Registers hold SPIR-V rows (RowMajor) or columns; the last one only as far as it is used.
        const uint32_t registers = rowMajor ? type.vecsize : type.columns;
        const uint32_t components = rowMajor ? type.columns : type.vecsize;
        const uint32_t offset = alignRegister(cursor);
        cursor = offset + (registers - 1) * 16 + components * 4;
        forceRegister = false;
        return offset;
    }
    // A vector moves to the next register only if it would cross a boundary, or if the previous
    // member was a struct. For example, a float3 at cursor 8 needs 8 + 12 > 16, so it goes to
    // offset 16 and the cursor becomes 28; a float after it then fits at 28.
    const uint32_t size = type.vecsize * 4;
    if (forceRegister || (cursor % 16) + size > 16)
        cursor = alignRegister(cursor);
    forceRegister = false;
    const uint32_t offset = cursor;
    cursor += size;
    return offset;
}

// Walks a constant buffer struct: names every member "m<index>" so the GLSL names are predictable,
// and gives each leaf the offset the Direct3D packing rules give it (glslang pads arrays of records
// differently; the uniforms do not depend on its layout). Returns the struct's packed size.
uint32_t collectLeaves(spirv_cross::Compiler& compiler, uint32_t typeId, const std::string& path, uint32_t base,
                       std::vector<ConstantLeaf>& leaves) {
    const auto& type = compiler.get_type(typeId);
    uint32_t cursor = 0;
    bool forceRegister = false;
    for (uint32_t i = 0; i < type.member_types.size(); ++i) {
        // Renaming before compile makes the emitted GLSL members m0, m1 and so on. The leaf names
        // built on the next lines rely on that.
        compiler.set_member_name(type.self, i, "m" + std::to_string(i));
        const uint32_t memberTypeId = type.member_types[i];
        const auto& memberType = compiler.get_type(memberTypeId);
        const bool rowMajor = compiler.has_member_decoration(type.self, i, spv::DecorationRowMajor);
        const std::string name = path + ".m" + std::to_string(i);
        if (!memberType.array.empty()) {
            // Every element starts a register.
            const uint32_t count = memberType.array.back();
            const auto& elementType = compiler.get_type(memberType.parent_type);
            const uint32_t start = alignRegister(cursor);
            uint32_t elementEnd = start;
            for (uint32_t e = 0; e < count; ++e) {
                // For a float[3] starting at cursor 0, the elements land at 0, 16 and 32, and the
                // cursor ends at 36. The last element is not padded, so a float after the array
                // goes to 36.
                const uint32_t at = e == 0 ? start : alignRegister(elementEnd);
                const std::string elementName = name + "[" + std::to_string(e) + "]";
                if (elementType.basetype == spirv_cross::SPIRType::Struct) {
                    // The nested call starts its own cursor at 0 and returns the record's unpadded
                    // size. base + at keeps the leaf offsets absolute within the buffer.
                    elementEnd = at + collectLeaves(compiler, memberType.parent_type, elementName, base + at, leaves);
                } else {
                    uint32_t elementCursor = at;
                    bool force = false;
                    const uint32_t offset = placeValue(elementType, rowMajor, elementCursor, force);
                    leaves.push_back(makeLeaf(compiler, type, i, elementType, elementName, base + offset));
                    elementEnd = elementCursor;
                }
            }
            cursor = elementEnd;
            // After an array of records the next member starts a register; after an array of plain
            // values it may share the last element's register.
            forceRegister = elementType.basetype == spirv_cross::SPIRType::Struct;
        } else if (memberType.basetype == spirv_cross::SPIRType::Struct) {
            const uint32_t at = alignRegister(cursor);
            cursor = at + collectLeaves(compiler, memberTypeId, name, base + at, leaves);
            forceRegister = true;  // the next variable starts a register
        } else {
            const uint32_t offset = placeValue(memberType, rowMajor, cursor, forceRegister);
            leaves.push_back(makeLeaf(compiler, type, i, memberType, name, base + offset));
        }
    }
    // This is the end of the last member, not rounded to 16. For example, a block holding a single
    // float reports a size of 4.
    return cursor;
}

// create gives the SV_Target0 colour output this name so that the appended main below can refer to
// it.
constexpr const char* kMaskOutputName = "ps_target0";

// The shader's main becomes a function that the new main calls before it moves the alpha of the
// colour output into red; a discard still ends the invocation. Empty when main is not found once.
std::string maskVariantGlsl(const std::string& glsl) {
    static const std::string entry = "void main()";
    const size_t at = glsl.find(entry);
    // The text is used only if "void main()" occurs exactly once. With none, or with a second
    // match, there is no safe place to rename it.
    if (at == std::string::npos || glsl.find(entry, at + 1) != std::string::npos)
        return {};
    std::string variant = glsl;
    variant.replace(at, entry.size(), "void ps_shader_main()");
    // The appended main calls the renamed original and then copies alpha into red. For example, an
    // output of (r,g,b,0.5) leaves with x equal to 0.5.
    variant += "\nvoid main()\n{\n    ps_shader_main();\n    ";
    variant += kMaskOutputName;
    variant += ".x = ";
    variant += kMaskOutputName;
    variant += ".w;\n}\n";
    return variant;
}

// Returns 0 on failure, with the info log in log. The buffer always has at least one byte, so
// log.data() is valid even when the driver reports a length of 0.
GLuint compileStage(GLenum type, const std::string& glsl, std::string& log) {
    const GLuint shader = glCreateShader(type);
    const char* source = glsl.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    log.assign(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    glDeleteShader(shader);
    return 0;
}

} // namespace

uint32_t ShaderModule::glShader() const {
    // The first call compiles and later calls return the stored name. A failed compile is not
    // retried, so from then on this keeps returning 0.
    std::call_once(compileOnce_, [this] {
        // Obtained before any GL call in the lambda.
        Device::get().context();
        const GLenum type = stage_ == Stage::Vertex ? GL_VERTEX_SHADER : stage_ == Stage::Pixel ? GL_FRAGMENT_SHADER : GL_COMPUTE_SHADER;
        std::string log;
        shader_ = compileStage(type, glsl_, log);
        if (!shader_)
            Platform::logError("Platform::Gpu::ShaderModule::glShader", "GLSL compile failed: %s\n%s", log.c_str(),
                               glsl_.c_str());
        glFlush();  // other contexts of the group see the compiled shader
    });
    return shader_;
}

uint32_t ShaderModule::glMaskShader() const {
    // Modules without a mask variant, and every stage other than pixel, simply use the ordinary
    // shader.
    if (maskGlsl_.empty())
        return glShader();
    std::call_once(maskOnce_, [this] {
        std::string log;
        maskShader_ = compileStage(GL_FRAGMENT_SHADER, maskGlsl_, log);
        if (!maskShader_)
            Platform::logError("Platform::Gpu::ShaderModule::glMaskShader", "GLSL compile failed: %s\n%s", log.c_str(),
                               maskGlsl_.c_str());
        glFlush();
    });
    // If the variant fails to compile, the ordinary shader is returned instead. The variant's
    // compile, like the ordinary one, runs at most once.
    return maskShader_ ? maskShader_ : glShader();
}

bool isSpirv(const void* code, size_t size) {
    // 20 bytes is the smallest size that can hold the 5-word header.
    if (!code || size < 20 || size % 4 != 0)
        return false;
    uint32_t magic = 0;
    std::memcpy(&magic, code, 4);
    return magic == kSpirvMagic;
}

// Gives each semantic a location that is the same in every shader of the process, so a vertex
// output and a pixel input meet whatever their declaration order. The first key seen gets 0, the
// next 1, and so on. Input is uppercased and "COLOR" is keyed as "COLOR0", so "color" and "COLOR0"
// share a location.
int varyingLocation(const std::string& semanticWithIndex) {
    static std::mutex mutex;
    static std::unordered_map<std::string, int> locations;
    std::string name;
    uint32_t index = 0;
    splitSemantic(upper(semanticWithIndex), name, index);
    const std::string key = name + std::to_string(index);
    // The table is shared by modules created on any thread.
    std::lock_guard lock(mutex);
    auto it = locations.find(key);
    if (it != locations.end())
        return it->second;
    const int location = static_cast<int>(locations.size());
    locations.emplace(key, location);
    return location;
}

HResult reflect(const void* code, size_t size, Reflection& out, std::string* error) {
    std::vector<uint32_t> words;
    if (!prepareCompiler(code, size, words, out.stage, error))
        return E_InvalidArg;
    try {
        spirv_cross::Compiler compiler(words);
        auto entries = compiler.get_entry_points_and_stages();
        if (entries.empty())
            return E_InvalidArg;
        bool ok = false;
        // The stage is read from the first entry point; any others are ignored.
        out.stage = stageOf(entries[0].execution_model, ok);
        if (!ok)
            return E_InvalidArg;
        out.inputs.clear();
        out.outputs.clear();
        // Only the signature is filled in here. No ids are needed because nothing is renamed or
        // compiled.
        readSignatures(compiler, words, out.inputs, out.outputs, nullptr, nullptr);
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
        return E_InvalidArg;
    }
    return S_Ok;
}

ShaderModule::~ShaderModule() {
    retireSerial(serial_);
    // GL deletion happens only when something was compiled and ensureCurrent reports success. The
    // serial is retired in every case.
    if ((shader_ || maskShader_) && ensureCurrent()) {
        if (shader_)
            glDeleteShader(shader_);
        if (maskShader_)
            glDeleteShader(maskShader_);
    }
}

HResult ShaderModule::create(Stage stage, const void* code, size_t size, std::shared_ptr<ShaderModule>& out,
                             std::string* error) {
    // out is cleared first, so it stays empty on every failure path. A module dropped on failure
    // still retires its serial in its destructor.
    out.reset();
    std::vector<uint32_t> words;
    if (!prepareCompiler(code, size, words, stage, error))
        return E_InvalidArg;
    // Patching comes before the compiler parses the words, so reflection and the GLSL see the
    // device's storage format.
    patchStorageFormats(words, Device::storageFormat4());
    std::shared_ptr<ShaderModule> module(new ShaderModule());
    module->stage_ = stage;
    module->serial_ = nextSerial();
    const char* prefix = stage == Stage::Vertex ? "vs" : stage == Stage::Pixel ? "ps" : "cs";
    try {
        spirv_cross::CompilerGLSL compiler(words);
        auto entries = compiler.get_entry_points_and_stages();
        bool ok = false;
        // stageOf's ok flag is set during the comparison's left operand, so the check after ||
        // reads the value for this entry.
        if (entries.empty() || stageOf(entries[0].execution_model, ok) != stage || !ok) {
            if (error)
                *error = "the module is not a shader of the requested stage";
            return E_InvalidArg;
        }
        // SPIRV-Cross translates only the selected entry point.
        compiler.set_entry_point(entries[0].name, entries[0].execution_model);

        std::vector<uint32_t> inputIds, outputIds;
        // Vertex inputs keep their Location decorations. Only pixel inputs and vertex outputs are
        // renumbered below.
        readSignatures(compiler, words, module->inputs_, module->outputs_, &inputIds, &outputIds);

        // Varyings by semantic.
        if (stage == Stage::Pixel)
            for (size_t i = 0; i < inputIds.size(); ++i)
                if (!module->inputs_[i].builtIn) {
                    const auto& p = module->inputs_[i];
                    const int location = varyingLocation(p.semanticName + std::to_string(p.semanticIndex));
                    compiler.set_decoration(inputIds[i], spv::DecorationLocation, static_cast<uint32_t>(location));
                    module->inputs_[i].location = location;
                }
        if (stage == Stage::Vertex)
            for (size_t i = 0; i < outputIds.size(); ++i)
                if (!module->outputs_[i].builtIn) {
                    const auto& p = module->outputs_[i];
                    const int location = varyingLocation(p.semanticName + std::to_string(p.semanticIndex));
                    compiler.set_decoration(outputIds[i], spv::DecorationLocation, static_cast<uint32_t>(location));
                    module->outputs_[i].location = location;
                }

        auto resources = compiler.get_shader_resources();

        // Per-pixel buffers read through framebuffer fetch.
        for (const auto& input : resources.subpass_inputs) {
            const uint32_t index = compiler.get_decoration(input.id, spv::DecorationInputAttachmentIndex);
            // The attachment index is used as the colour location. The final true makes the
            // fetched variable inout, so the shader both reads and writes that output.
            compiler.remap_ext_framebuffer_fetch(index, index, true);
            module->attachmentInputs_.push_back(index);
        }

        // Dual-source output.
        if (stage == Stage::Pixel && module->attachmentInputs_.empty()) {
            // Pixel output locations are the shader's own decorations; varyingLocation only
            // renumbers varyings.
            std::vector<int> locations;
            for (const auto& p : module->outputs_)
                if (!p.builtIn)
                    locations.push_back(p.location);
            std::sort(locations.begin(), locations.end());
            // Exactly SV_Target0 and SV_Target1, with nothing else, count as dual-source. GL then
            // takes the second colour as location 0, index 1.
            if (locations == std::vector<int>{0, 1}) {
                for (size_t i = 0; i < outputIds.size(); ++i)
                    if (module->outputs_[i].location == 1) {
                        compiler.set_decoration(outputIds[i], spv::DecorationLocation, 0);
                        compiler.set_decoration(outputIds[i], spv::DecorationIndex, 1);
                    }
                module->dualSource_ = true;
            }
        }

        // Combined samplers with their unit table.
        const auto dummy = compiler.build_dummy_sampler_for_combined_images();
        compiler.build_combined_image_samplers();
        // Vertex shaders number their units from VertexUnitBase, and pixel and compute shaders
        // from 0, in the order SPIRV-Cross lists the pairs.
        uint32_t unit = stage == Stage::Vertex ? VertexUnitBase : 0;
        for (const auto& combined : compiler.get_combined_image_samplers()) {
            TextureUnit entry{};
            entry.unit = unit++;
            entry.textureSlot = compiler.get_decoration(combined.image_id, spv::DecorationBinding) - kTextureBase;
            entry.samplerSlot = (dummy != 0 && combined.sampler_id == dummy)
                                    ? -1
                                    : static_cast<int>(compiler.get_decoration(combined.sampler_id, spv::DecorationBinding)) -
                                          static_cast<int>(kSamplerBase);
            entry.multisample = compiler.get_type_from_variable(combined.image_id).image.ms;
            compiler.set_decoration(combined.combined_id, spv::DecorationBinding, entry.unit);
            // The binding decoration becomes layout(binding = unit) through the 420pack option.
            // For example, pixel texture slot 2 with sampler slot 0 is named "ps_t2_s0", and a
            // pair using the dummy sampler ends in "_s99".
            compiler.set_name(combined.combined_id, std::string(prefix) + "_t" + std::to_string(entry.textureSlot) + "_s" +
                                                        std::to_string(entry.samplerSlot < 0 ? 99 : entry.samplerSlot));
            module->units_.push_back(entry);
        }

        // Storage images at image units of their slot.
        for (const auto& image : resources.storage_images) {
            const uint32_t slot = compiler.get_decoration(image.id, spv::DecorationBinding) - kImageBase;
            // Image units equal the slot, so binding 48 becomes unit 0. The image counts as
            // writable unless it is decorated NonWritable.
            compiler.set_decoration(image.id, spv::DecorationBinding, slot);
            const auto& type = compiler.get_type_from_variable(image.id);
            module->images_.push_back(
                {slot, formatOfImage(type.image.format), !compiler.has_decoration(image.id, spv::DecorationNonWritable)});
        }

        // Constant buffers as plain uniforms, member by member.
        for (const auto& block : resources.uniform_buffers) {
            // Constant buffer bindings are used as slots directly, with no base to subtract.
            const uint32_t slot = compiler.get_decoration(block.id, spv::DecorationBinding);
            const auto& type = compiler.get_type(block.base_type_id);
            // The block's name is the prefix for every leaf. For example, the first member of
            // buffer 0 in a pixel shader is the uniform "ps_cb0.m0".
            const std::string name = std::string(prefix) + "_cb" + std::to_string(slot);
            compiler.set_name(block.id, name);
            ConstantBlock entry{slot, 0, {}};
            entry.size = collectLeaves(compiler, block.base_type_id, name, 0, entry.leaves);
            (void)type;
            module->blocks_.push_back(std::move(entry));
        }

        // The colour output an A8 target keeps only the alpha of (see hasMaskVariant).
        bool maskVariant = false;
        // A shader that reads attachment 0 through framebuffer fetch gets no variant. Otherwise
        // the first non-built-in, non-array float4 output with semantic SV_TARGET0 is renamed.
        if (stage == Stage::Pixel &&
            std::find(module->attachmentInputs_.begin(), module->attachmentInputs_.end(), 0u) == module->attachmentInputs_.end())
            for (size_t i = 0; i < outputIds.size(); ++i) {
                const auto& p = module->outputs_[i];
                const auto& type = compiler.get_type_from_variable(outputIds[i]);
                if (p.builtIn || p.semanticName != "SV_TARGET" || p.semanticIndex != 0 ||
                    type.basetype != spirv_cross::SPIRType::Float || type.vecsize != 4 || type.columns != 1 ||
                    !type.array.empty())
                    continue;
                compiler.set_name(outputIds[i], kMaskOutputName);
                maskVariant = true;
                break;
            }

        spirv_cross::CompilerGLSL::Options options;
        options.version = 450;
        options.es = false;
        options.vulkan_semantics = false;
        // 420pack lets binding numbers appear in the GLSL layout. Plain uniforms replace uniform
        // blocks, so the context sets each leaf by name.
        options.enable_420pack_extension = true;
        options.emit_uniform_buffer_as_plain_uniforms = true;
        compiler.set_common_options(options);
        module->glsl_ = compiler.compile();
        if (maskVariant)
            module->maskGlsl_ = maskVariantGlsl(module->glsl_);
    } catch (const std::exception& e) {
        if (error)
            *error = std::string("SPIR-V translation failed: ") + e.what();
        // Exceptions thrown by SPIRV-Cross, including those during renaming and compile, end here
        // as E_InvalidArg with nothing returned.
        Platform::logError("Platform::Gpu::ShaderModule::create", "SPIR-V translation failed: %s", e.what());
        return E_InvalidArg;
    }

    out = std::move(module);
    return S_Ok;
}

} // namespace Platform::Gpu
