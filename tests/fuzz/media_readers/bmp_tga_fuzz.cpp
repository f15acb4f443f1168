// The BMP and TGA reader over fuzzed files (see media_reader_fuzz.cpp): every input is tried as both.
#include "plugin/image_file_reader.h"

#include <filesystem>
#include <string>

namespace {

// Opens the BMP reading and, through the same file name's twin, the TGA reading of each input.
class BothKinds : public Plugin::ImageFileReader {
public:
    std::shared_ptr<Plugin::InputFile> openFile(const std::wstring& path, int32_t track) override {
        if (auto bmp = ImageFileReader::openFile(path, track))
            return bmp;
        // The same bytes as a TGA: only the extension chooses the kind.
        std::wstring tga = path.substr(0, path.size() - 3) + L"tga";
        std::error_code error;
        std::filesystem::copy_file(std::filesystem::path(path), std::filesystem::path(tga),
                                   std::filesystem::copy_options::overwrite_existing, error);
        return error ? nullptr : ImageFileReader::openFile(tga, track);
    }
};

} // namespace

std::shared_ptr<Plugin::InputPlugin> makeFuzzReader() { return std::make_shared<BothKinds>(); }
extern const char* const fuzzExtension = "bmp";
