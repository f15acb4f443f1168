#pragma once
// The built-in still-image writers: the frame at the timeline cursor as one PNG ("PNGファイル出力",
// with or without transparency) or JPEG ("JPEGファイル出力", with a quality), and every frame of the
// output range as numbered PNG or JPEG files ("連番ファイル出力", the format following the extension
// of the chosen name: D:/out/clip.png with 300 frames gives clip000.png to clip299.png).
//
// Every image is encoded into a temporary and renamed over its name (Media::ImageService). A frame
// that cannot be rendered fails the export: a single image writes nothing, a sequence stops there
// (the files written before stay). Settings: "transparent" (0 or 1) and "quality" (1 to 100) in each
// writer's section. Threads: the writers on the UI thread, the jobs' save on "OutputFileWorker".

#include "core/config.h"
#include "plugin/output_file.h"
#include "plugin/output_plugin.h"

#include <memory>
#include <string>

namespace Plugin {

// Encodes an image of format 87 (premultiplied when transparent) or 88 as PNG or JPEG.
void saveImageFile(const std::wstring& path, const Media::ImageBuffer& image, bool jpeg, int quality);

class PngFileSave : public OutputPlugin {
public:
    PngFileSave();
    std::shared_ptr<OutputFile> createOutputFile() override;
    void showSetting() override;
    std::wstring getSettingText() override;
    void bindConfig(const char* section) override;

    int transparent = 1;

private:
    System::Config::ParameterList settings_{nullptr};
    System::Config::Int transparentParameter_{settings_, "transparent", transparent, 1};
    std::unique_ptr<System::Config::Binding> binding_;
};

class JpgFileSave : public OutputPlugin {
public:
    JpgFileSave();
    std::shared_ptr<OutputFile> createOutputFile() override;
    void showSetting() override;
    std::wstring getSettingText() override;
    void bindConfig(const char* section) override;

    int quality = 90;

private:
    System::Config::ParameterList settings_{nullptr};
    System::Config::Int qualityParameter_{settings_, "quality", quality, 90};
    std::unique_ptr<System::Config::Binding> binding_;
};

class SequentialFileSave : public OutputPlugin {
public:
    SequentialFileSave();
    std::shared_ptr<OutputFile> createOutputFile() override;
    void showSetting() override;
    std::wstring getSettingText() override;
    void bindConfig(const char* section) override;

    int transparent = 1;
    int quality = 90;

private:
    System::Config::ParameterList settings_{nullptr};
    System::Config::Int transparentParameter_{settings_, "transparent", transparent, 1};
    System::Config::Int qualityParameter_{settings_, "quality", quality, 90};
    std::unique_ptr<System::Config::Binding> binding_;
};

// One PNG or JPEG of the cursor frame; no notice at the end.
class SingleImageSaveFile : public OutputFile {
public:
    SingleImageSaveFile(std::wstring path, bool jpeg, int transparent, int quality);
    SingleImageSaveFile(std::wstring path, bool jpeg, int transparent, int quality, const OutputScene& scene,
                        VideoOutputCache& videoCache, AudioOutputCache& audioCache,
                        std::shared_ptr<OutputRenderer> renderer);
    bool save() override;

private:
    bool jpeg_;
    int transparent_;
    int quality_;
};

class SequentialFileSaveFile : public OutputFile {
public:
    SequentialFileSaveFile(std::wstring path, const SequentialFileSave& settings);
    SequentialFileSaveFile(std::wstring path, const SequentialFileSave& settings, const OutputScene& scene,
                           VideoOutputCache& videoCache, AudioOutputCache& audioCache,
                           std::shared_ptr<OutputRenderer> renderer);

    // The names of the series from the chosen path: false (with the message box) for an extension
    // other than png and jpg, or when a file of the series exists and the user declines replacing it.
    bool prepareNames();
    // The file name of output frame i.
    std::wstring nameOf(int32_t i) const;
    bool save() override;

    std::wstring currentName;
    std::wstring namePrefix;
    std::wstring nameSuffix;
    int digits = 1;
    int imageType = 1; // 1 PNG, 2 JPEG

private:
    const SequentialFileSave& settings_;
};

} // namespace Plugin
