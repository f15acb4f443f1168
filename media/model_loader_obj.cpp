/*
 * Parses Wavefront OBJ text and its MTL libraries into a ModelBuffer. Each line is split into a
 * keyword and the rest. v, vt and vn append to flat float arrays, and y is negated as it is read.
 * f appends resolved index triples to the current group, and g or usemtl open a new group once the
 * current one holds faces. After reading, each group becomes one part: the referenced elements are
 * copied into a flat vertex list, and colour, alpha and texture come from the group's material.
 * One process-wide mutex guards the texture filter and sampler source installed by the setters.
 */
#include "media/model_buffer.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/log.h"
#include "core/text.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace Media {

namespace {

constexpr const char* LoadPlace = "Media::ModelLoaderObj::loadFromFile";
// A face index that names no element (0, or counting back past the first element); kept apart from
// -1, which means "no texture coordinate".
constexpr int32_t InvalidReference = INT32_MIN;

// Guards both textureFilter and samplerSource. The callbacks run while it is held, so they must
// not call the setters.
std::mutex filterMutex;
ModelLoaderObj::TextureFilter textureFilter;

// Fallback used until setTextureFilter installs a filter. The comparison is exact, so the
// extension must already be lower case.
bool defaultTextureExtension(const std::wstring& extension) {
    static const wchar_t* const known[] = {L"bmp", L"tga", L"png", L"jpg", L"jpeg", L"jpe",
                                           L"gif", L"tif", L"tiff", L"webp"};
    for (const wchar_t* name : known) {
        if (extension == name)
            return true;
    }
    return false;
}

ModelLoaderObj::SamplerSource samplerSource;

std::shared_ptr<Platform::Gpu::SamplerState> partSampler() {
    std::lock_guard lock(filterMutex);
    return samplerSource ? samplerSource() : nullptr;
}

bool acceptsTexture(const std::wstring& extension) {
    std::lock_guard lock(filterMutex);
    return textureFilter ? textureFilter(extension) : defaultTextureExtension(extension);
}

// Only a space separates arguments.
bool isBlank(char c) { return c == ' '; }
// Any byte above 32 counts, so UTF-8 bytes in file and material names stay inside a token, while
// tabs and control bytes end it.
bool isKeywordChar(char c) { return static_cast<unsigned char>(c) > 32; }

// Splits a statement's rest at runs of blanks; a tab or another control character ends the list.
std::vector<std::string> splitArguments(const std::string& rest) {
    std::vector<std::string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < rest.size() && isBlank(rest[i]))
            ++i;
        // Example: "1 2\t3" yields "1" and "2"; the tab stops the list.
        if (i >= rest.size() || !isKeywordChar(rest[i]))
            break;
        size_t begin = i;
        while (i < rest.size() && isKeywordChar(rest[i]))
            ++i;
        arguments.push_back(rest.substr(begin, i - begin));
    }
    return arguments;
}

// A statement: keyword and the rest after one blank.
void splitStatement(const std::string& line, std::string& keyword, std::string& rest) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    size_t begin = i;
    while (i < line.size() && isKeywordChar(line[i]))
        ++i;
    keyword = line.substr(begin, i - begin);
    // Exactly one blank is dropped after the keyword, so rest keeps the remainder verbatim, for
    // example an mtllib file name that contains spaces.
    if (i < line.size() && isBlank(line[i]))
        ++i;
    rest = line.substr(i);
}

// Reads a float from the start of text like the standard conversion does, but in the C locale
// whatever the process locale is.
float toFloat(const std::string& text, size_t* consumed = nullptr) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    // from_chars rejects a leading '+', so it is skipped here. "+-1" keeps the '+' and then fails
    // as invalid.
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    float value = 0.0f;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // If nothing is parsed, as with an empty or alphabetic token, this throws the same exception
    // types as std::stof.
    if (error == std::errc::invalid_argument || end == text.data() + i)
        throw std::invalid_argument("stof");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stof");
    // consumed counts from the start of text, leading whitespace included.
    if (consumed)
        *consumed = static_cast<size_t>(end - text.data());
    return value;
}

// Follows the same rules as toFloat, for integers. Text after the digits is ignored, so "12abc"
// gives 12.
int32_t toInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (error == std::errc::invalid_argument || end == text.data() + i)
        throw std::invalid_argument("stoi");
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range("stoi");
    return value;
}

std::wstring fileNameToWide(const std::string& name) {
    // A name that is not valid UTF-8 is taken as text in the system ANSI code page.
    return System::isValidUtf8(name.data(), name.size()) ? System::toWide(name) : System::ansiToWide(name);
}

// Reads a text file line by line; a line's trailing carriage return is dropped.
template <typename Handler>
bool readLines(const std::wstring& path, Handler&& handle) {
    std::filesystem::path file(System::toUtf8(path));
    // Only regular files: a device or a pipe could feed one endless line.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    // Binary mode keeps the CR of CRLF lines, which the loop strips before splitting.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string line, keyword, rest;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        splitStatement(line, keyword, rest);
        // Blank lines give an empty keyword and are skipped. A comment line reaches the handler
        // with keyword "#", which no handler matches.
        if (!keyword.empty())
            handle(keyword, rest);
    }
    // getline reaching end of file sets only eof and fail, so only a real read error returns
    // false.
    return !in.bad();
}

} // namespace

void ModelLoaderObj::setTextureFilter(TextureFilter filter) {
    std::lock_guard lock(filterMutex);
    textureFilter = std::move(filter);
}

void ModelLoaderObj::setSamplerSource(SamplerSource source) {
    std::lock_guard lock(filterMutex);
    samplerSource = std::move(source);
}

bool ModelBuffer::canLoadFile(const wchar_t* path) { return System::FileName::getExtension(path) == L"obj"; }

std::shared_ptr<ModelBuffer> ModelBuffer::loadFromFile(const wchar_t* path, bool flip) {
    // A path rejected by canLoadFile returns empty without opening the file.
    if (!canLoadFile(path))
        return nullptr;
    try {
        // A fresh loader per call keeps loads independent. Any std::exception from parsing,
        // including at(), becomes an empty result.
        ModelLoaderObj loader;
        return loader.loadFromFile(path, flip);
    } catch (const std::exception&) {
        return nullptr;
    }
}

ModelLoaderObj::Group& ModelLoaderObj::newGroup() {
    groups_.emplace_back();
    // An index is kept rather than a reference, because a later emplace_back may move the groups.
    currentGroup_ = static_cast<int64_t>(groups_.size()) - 1;
    return groups_.back();
}

void ModelLoaderObj::parseFace(const std::vector<std::string>& arguments) {
    // A face before any g or usemtl opens an unnamed group, even if the face is then dropped for
    // having fewer than three corners.
    if (currentGroup_ < 0)
        newGroup();
    if (arguments.size() < 3)
        return;
    // Indices are resolved as they are read: a negative index counts back from the elements
    // defined so far; 0 names no element.
    auto resolve = [](int32_t value, size_t count) -> int32_t {
        if (value > 0)
            return value - 1;
        int64_t index = int64_t(count) + value;
        return value == 0 || index < 0 ? InvalidReference : static_cast<int32_t>(index);
    };
    std::vector<int32_t> triples;
    triples.reserve(arguments.size() * 3);
    for (const std::string& argument : arguments) {
        std::string fields[3];
        int field = 0;
        // "1/2/3" fills all three fields, and "1//3" leaves the texture field empty, which becomes
        // -1. Blanks inside a corner are dropped, and a third '/' ends the corner.
        for (char c : argument) {
            if (c == '/') {
                if (++field > 2)
                    break;
            } else if (!isBlank(c)) {
                fields[field].push_back(c);
            }
        }
        // A corner such as "1" or "1/2" has no normal field and throws the same exception type as
        // toInt.
        if (field < 2)
            throw std::invalid_argument("stoi"); // the normal field is required
        triples.push_back(resolve(toInt(fields[0]), positions_.size() / 3));
        triples.push_back(fields[1].empty() ? -1 : resolve(toInt(fields[1]), textureCoordinates_.size() / 2));
        triples.push_back(resolve(toInt(fields[2]), normals_.size() / 3));
    }
    Group& group = groups_[static_cast<size_t>(currentGroup_)];
    // Fans the polygon from its first corner. A quad 0,1,2,3 becomes triangles (0,1,2) and
    // (0,2,3), so n corners give n - 2 triangles.
    for (size_t i = 0; i + 2 < arguments.size(); ++i) {
        for (size_t corner : {size_t(0), i + 1, i + 2})
            group.indices.insert(group.indices.end(), triples.begin() + corner * 3, triples.begin() + corner * 3 + 3);
    }
}

std::shared_ptr<ModelBuffer> ModelLoaderObj::loadFromFile(const wchar_t* path, bool flip) {
    // The variable-expanded path decides both which file is read and the folder that material and
    // texture names are resolved against.
    std::wstring file = path;
    System::FileName::expandVariable(file);
    folder_ = System::FileName::getDirectory(file) + L"/";
    // All state is cleared so that the same loader can load again.
    positions_.clear();
    textureCoordinates_.clear();
    normals_.clear();
    groups_.clear();
    materials_.clear();
    currentGroup_ = -1;
    currentMaterial_ = nullptr;
    flip_ = flip;

    bool read = readLines(file, [&](const std::string& keyword, const std::string& rest) {
        if (keyword == "v") {
            auto a = splitArguments(rest);
            if (a.size() >= 3)
                positions_.insert(positions_.end(), {toFloat(a[0]), -toFloat(a[1]), toFloat(a[2])});
        } else if (keyword == "vt") {
            auto a = splitArguments(rest);
            if (a.size() >= 2)
                textureCoordinates_.insert(textureCoordinates_.end(), {toFloat(a[0]), toFloat(a[1])});
        } else if (keyword == "vn") {
            auto a = splitArguments(rest);
            if (a.size() >= 3)
                normals_.insert(normals_.end(), {toFloat(a[0]), -toFloat(a[1]), toFloat(a[2])});
        } else if (keyword == "f") {
            parseFace(splitArguments(rest));
        } else if (keyword == "g") {
            // A named g opens a group only when the current one already holds faces, so
            // consecutive g and usemtl lines share one group.
            if (!splitArguments(rest).empty() &&
                (currentGroup_ < 0 || !groups_[static_cast<size_t>(currentGroup_)].indices.empty()))
                newGroup();
        } else if (keyword == "usemtl") {
            auto a = splitArguments(rest);
            if (!a.empty()) {
                // An empty current group is reused here too, so the last usemtl before a face
                // decides the group's material.
                if (currentGroup_ < 0 || !groups_[static_cast<size_t>(currentGroup_)].indices.empty())
                    newGroup();
                groups_[static_cast<size_t>(currentGroup_)].materialName = a[0];
            }
        } else if (keyword == "mtllib") {
            parseMaterial(keyword, rest);
        }
    });
    if (!read)
        throw System::makeException(LoadPlace, "obj file read failed");
    // A group without faces still counts, so a file with only usemtl lines yields a model whose
    // parts have no vertices.
    if (groups_.empty())
        throw System::makeException(LoadPlace, "no model object");

    auto model = std::make_shared<ModelBuffer>();
    model->parts.resize(groups_.size());
    for (size_t i = 0; i < groups_.size(); ++i)
        buildPart(groups_[i], flip, model->parts[i]);
    return model;
}

void ModelLoaderObj::buildPart(const Group& group, bool flip, ModelPart& part) const {
    // Each part takes the sampler from the installed source, under the shared mutex.
    part.sampler = partSampler();
    if (!group.materialName.empty()) {
        // at() throws std::out_of_range when no loaded library defined the name, which ends the
        // load.
        const Material& material = materials_.at(group.materialName);
        part.color[0] = material.kd[0];
        part.color[1] = material.kd[1];
        part.color[2] = material.kd[2];
        part.color[3] = material.alpha;
        if (!material.mapFile.empty()) {
            std::wstring path = resolvePath(material.mapFile);
            std::error_code error;
            // A texture is kept only if the filter accepts its extension and a regular file exists
            // at the path. Otherwise the part keeps its material colour, and a warning is logged.
            if (acceptsTexture(System::FileName::getExtension(path.c_str())) &&
                std::filesystem::is_regular_file(std::filesystem::path(System::toUtf8(path)), error))
                part.texturePath = path;
            if (part.texturePath.empty())
                System::Log::warn(LoadPlace, L"map file not available : %ls", path.c_str());
        }
    }
    size_t positionCount = positions_.size() / 3;
    size_t textureCount = textureCoordinates_.size() / 2;
    size_t normalCount = normals_.size() / 3;
    // Reports InvalidReference as -1 in the error messages.
    auto note = [](int32_t index) { return index == InvalidReference ? -1 : index; };
    size_t triples = group.indices.size() / 3;
    part.vertices.resize(triples);
    for (size_t n = 0; n < triples; ++n) {
        // flip reads the triples backwards, which reverses each triangle's winding and also the
        // triangle order. With 6 vertices, vertex 0 comes from triple 5.
        size_t source = flip ? triples - 1 - n : n;
        int32_t p = group.indices[source * 3];
        int32_t t = group.indices[source * 3 + 1];
        int32_t nn = group.indices[source * 3 + 2];
        if (p < 0 || size_t(p) >= positionCount)
            throw System::makeExceptionFormat(LoadPlace, "invalid vertex index", L"%d", note(p));
        // -1 means no texture coordinate and gives u = v = 0. Any other negative value is
        // InvalidReference.
        if (t != -1 && (t < 0 || size_t(t) >= textureCount))
            throw System::makeExceptionFormat(LoadPlace, "invalid texture index", L"%d", note(t));
        if (nn < 0 || size_t(nn) >= normalCount)
            throw System::makeExceptionFormat(LoadPlace, "invalid normal index", L"%d", note(nn));
        ModelVertex& v = part.vertices[n];
        v.x = positions_[size_t(p) * 3];
        v.y = positions_[size_t(p) * 3 + 1];
        v.z = positions_[size_t(p) * 3 + 2];
        v.u = t < 0 ? 0.0f : textureCoordinates_[size_t(t) * 2];
        v.v = t < 0 ? 0.0f : textureCoordinates_[size_t(t) * 2 + 1];
        v.nx = normals_[size_t(nn) * 3];
        v.ny = normals_[size_t(nn) * 3 + 1];
        v.nz = normals_[size_t(nn) * 3 + 2];
        // Negating z and the normal's z turns the handedness, and v becomes 1 - v, so 0.25 becomes
        // 0.75.
        if (flip) {
            v.z = -v.z;
            v.v = 1.0f - v.v;
            v.nz = -v.nz;
        }
    }
}

// folder_ already ends with "/", so names are joined directly. A name containing folders stays
// relative to the OBJ file.
std::wstring ModelLoaderObj::resolvePath(const std::string& name) const { return folder_ + fileNameToWide(name); }

void ModelLoaderObj::parseMaterial(const std::string& keyword, const std::string& rest) {
    if (keyword != "mtllib")
        return;
    // rest is the whole remainder of the line, so several names on one mtllib line are read as a
    // single file name.
    std::wstring path = resolvePath(rest);
    System::FileName::expandVariable(path);
    // Each library starts with no current material, so K, T, d and map_Kd lines before its first
    // newmtl throw "invalid material".
    currentMaterial_ = nullptr;
    bool read = readLines(path, [&](const std::string& key, const std::string& text) {
        if (key == "newmtl") {
            parseMaterialNew(splitArguments(text));
        } else if (key[0] == 'K') {
            parseMaterialK(key, splitArguments(text));
        } else if (key[0] == 'T') {
            // The value is parsed before the keyword is checked, so any T keyword, such as Tf,
            // must start with a number or the load fails. Tr 0.25 gives alpha 0.75.
            float value = toFloat(text);
            if (key == "Tr")
                getCurrentMaterial().alpha = 1.0f - value;
        } else if (key[0] == 'd') {
            // The same holds for d keywords: the number is read first, and only "d" itself sets
            // alpha.
            float value = toFloat(text);
            if (key == "d")
                getCurrentMaterial().alpha = value;
        } else if (key == "map_Kd") {
            // Example: "-s 2 2 wood.png" skips the option and its two numbers and leaves
            // "wood.png". Everything after the options, spaces included, becomes the file name.
            size_t position = 0;
            for (;;) {
                while (position < text.size() && isBlank(text[position]))
                    ++position;
                if (position >= text.size() || text[position] != '-')
                    break;
                position = parseMaterialMapOption(text, position);
            }
            getCurrentMaterial().mapFile = text.substr(std::min(position, text.size()));
        }
    });
    if (!read)
        throw System::makeException("Media::ModelLoaderObj::parseMaterial", "mtllib file read failed");
}

// Selects a material by its first argument, creating it with the default colour and alpha. A name
// already seen, in this or an earlier library, selects the existing entry with its earlier values.
void ModelLoaderObj::parseMaterialNew(const std::vector<std::string>& arguments) {
    if (arguments.empty())
        throw System::makeException("Media::ModelLoaderObj::parseMaterialNew", "invalid newmtl params");
    // unordered_map keeps element addresses when it grows.
    currentMaterial_ = &materials_[arguments[0]];
}

void ModelLoaderObj::parseMaterialK(const std::string& keyword, const std::vector<std::string>& arguments) {
    if (keyword != "Kd")
        return;
    // Kd needs three numbers; any extra arguments are ignored.
    if (arguments.size() < 3)
        throw System::makeException("Media::ModelLoaderObj::parseMaterialK", "invalid Kd params");
    Material& material = getCurrentMaterial();
    for (int i = 0; i < 3; ++i)
        material.kd[i] = toFloat(arguments[size_t(i)]);
}

ModelLoaderObj::Material& ModelLoaderObj::getCurrentMaterial() {
    if (!currentMaterial_)
        throw System::makeException("Media::ModelLoaderObj::getCurrentMaterial", "invalid material");
    return *currentMaterial_;
}

size_t ModelLoaderObj::parseMaterialMapOption(const std::string& text, size_t position) {
    size_t i = position;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // The '-' is optional, and the option name may follow after blanks.
    if (i < text.size() && text[i] == '-')
        ++i;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    size_t begin = i;
    while (i < text.size() && isKeywordChar(text[i]))
        ++i;
    std::string name = text.substr(begin, i - begin);
    if (name != "o" && name != "s" && name != "t")
        throw System::makeException("Media::ModelLoaderObj::parseMaterialMapOption", "invalid map option");
    // Up to three numbers follow. The first token that is not wholly a number stops the loop and
    // stays in the text, so "-o 1 wood.png" consumes only "1".
    for (int n = 0; n < 3; ++n) {
        size_t token = i;
        while (token < text.size() && isBlank(text[token]))
            ++token;
        size_t end = token;
        while (end < text.size() && isKeywordChar(text[end]))
            ++end;
        if (end == token)
            break;
        float value = 0.0f;
        const char* first = text.data() + token;
        // from_chars rejects a leading '+', so one is skipped.
        if (*first == '+')
            ++first;
        auto [stop, error] = std::from_chars(first, text.data() + end, value);
        if (error != std::errc() || stop != text.data() + end)
            break; // not a number: it stays in the text
        i = end;
    }
    return i;
}

} // namespace Media
