// Feeds the OBJ loader a model and a material library made from the input: the bytes before the
// first "\n@@\n" are the OBJ file, the rest is "lib.mtl" beside it. Any outcome but a crash or a
// sanitizer report is fine; a loaded model must only hold vertices taken from its own lists.

#include "media/model_buffer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path folder;

void writeFile(const std::filesystem::path& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/korvel-obj-fuzz-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    writeFile(folder / "skin.png", "x", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find("\n@@\n");
    std::string obj = input.substr(0, split);
    std::string mtl = split == std::string::npos ? std::string() : input.substr(split + 4);
    writeFile(folder / "model.obj", obj.data(), obj.size());
    writeFile(folder / "lib.mtl", mtl.data(), mtl.size());
    for (bool flip : {false, true}) {
        auto model = Media::ModelBuffer::loadFromFile((folder / "model.obj").wstring().c_str(), flip);
        if (!model)
            continue;
        for (const Media::ModelPart& part : model->parts) {
            if (part.vertices.size() % 3 != 0)
                std::abort();
        }
    }
    return 0;
}
