#pragma once
// The built-in AVI writer ("AVIファイル出力"): the scene as uncompressed video in DIB rows and stereo
// PCM or float audio, interleaved frame by frame (layout in avi_file_writer.h). The file is written
// as a temporary beside the target and renamed over it after the last byte: a failure leaves the
// previous file as it was and removes the temporary; a cancelled export still ends a valid file of
// the frames written. A frame or audio block that cannot be rendered fails the export, naming the
// frame: the file never lacks a chunk and audio never drifts from video.
//
// The stages overlap: while the job's thread converts and writes frame n, the job's look-ahead
// caches have the render engine render the video and, alongside, the audio of the next LookAhead
// frames. Chunks are still written in frame order. Memory stays bounded: each cache keeps at most
// 2 x LookAhead entries, so at most 2 x LookAhead + 2 frames (the one being rendered and the one
// being written) exist at once. A stop (cancel or failure) drops the loads not yet started.
//
// Settings: "VideoType" ("RGB24bit", "RGBA32bit", "YUY2", "RGBA64bit(PA64)", "RGBA64bit(HF64)") and
// "AudioType" ("PCM16bit", "PCM(float)32bit") in section "Output.AVIファイル出力". Threads: the
// writer on the UI thread; its job's save on "OutputFileWorker".

#include "core/config.h"
#include "core/data_buffer.h"
#include "plugin/avi_file_writer.h"
#include "plugin/output_file.h"
#include "plugin/output_plugin.h"

#include <memory>
#include <string>

namespace Plugin {

class AviFileSave : public OutputPlugin {
public:
    // What a setting text maps to; unknown texts fall to RGB24bit and PCM16bit.
    struct Formats {
        int32_t videoFormat = 88; // pixel format rendered
        uint16_t bitCount = 24;
        uint32_t compression = 0;
        int32_t audioTag = 1;
        uint16_t audioBits = 16;
    };
    static Formats mapFormats(const std::wstring& videoType, const std::wstring& audioType);

    AviFileSave();
    ~AviFileSave() override;

    std::shared_ptr<OutputFile> createOutputFile() override;
    void showSetting() override;
    std::wstring getSettingText() override;
    void bindConfig(const char* section) override;

    std::wstring videoType = L"RGB24bit";
    std::wstring audioType = L"PCM16bit";
    // Tests lower the size at which a RIFF piece closes.
    int64_t pieceLimit = AviFileWriter::PieceLimit;

private:
    System::Config::ParameterList settings_{nullptr};
    System::Config::String videoTypeParameter_{settings_, "VideoType", videoType, L"RGB24bit"};
    System::Config::String audioTypeParameter_{settings_, "AudioType", audioType, L"PCM16bit"};
    std::unique_ptr<System::Config::Binding> binding_;
};

class AviFileSaveFile : public OutputFile {
public:
    AviFileSaveFile(std::wstring path, const AviFileSave& settings);
    // Over a given scene, caches and renderer.
    AviFileSaveFile(std::wstring path, const AviFileSave& settings, const OutputScene& scene,
                    VideoOutputCache& videoCache, AudioOutputCache& audioCache, std::shared_ptr<OutputRenderer> renderer);

    bool save() override;

    // Frames rendered ahead of the one being written.
    static constexpr int LookAhead = 2;
    // About the bytes of a band of DIB rows converted and written at a time.
    static constexpr uint32_t BandBytes = 384u << 10;

private:
    AviFileSave::Formats formats_;
    int64_t pieceLimit_;
    System::AlignedBuffer frameBuffer_; // one band of a frame's DIB rows
};

} // namespace Plugin
