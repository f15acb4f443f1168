/*
 * Writes the rendered scene to an AVI file. The settings object holds the chosen video and audio
 * types as text, and mapFormats turns them into the pixel format, bit depth, compression code and
 * audio tag that each output file uses. save pulls each frame's image and audio block from the
 * caches in order and hands them to AviFileWriter through a file that is only committed at the
 * end. Video passes a band of rows at a time through one reused buffer.
 */
#include "plugin/avi_file_save.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"
#include "platform/gpu/pass_counter.h"
#include "platform/system/file_system.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

// Each listed video type assigns every field, audio included (tag 1, 16 bits), so the audio choice
// must be applied after it. An unlisted type, such as RGB24bit, keeps the defaults of Formats.
AviFileSave::Formats AviFileSave::mapFormats(const std::wstring& videoType, const std::wstring& audioType) {
    Formats f;
    if (videoType == L"YUY2")
        f = {107, 16, fourCC("YUY2"), 1, 16};
    else if (videoType == L"RGBA64bit(PA64)")
        f = {11, 64, fourCC("PA64"), 1, 16};
    else if (videoType == L"RGBA64bit(HF64)")
        f = {10, 64, fourCC("HF64"), 1, 16};
    else if (videoType == L"RGBA32bit")
        f = {87, 32, 0, 1, 16};
    if (audioType == L"PCM(float)32bit") {
        f.audioTag = 3;
        f.audioBits = 32;
    }
    return f;
}

AviFileSave::AviFileSave() {
    name = L"AVIファイル出力";
    // Concatenated because each embedded L'\0' would end a wide literal at that point; the closing
    // double null ends the filter list.
    fileFilter = std::wstring(L"AVI File (*.avi)") + L'\0' + L"*.avi" + L'\0' + L'\0';
    flags = FlagVideo | FlagAudio | FlagSetting;
}

AviFileSave::~AviFileSave() = default;

void AviFileSave::bindConfig(const char* sectionName) {
    settings_.section = sectionName;
    // The old binding is dropped first. With no ini instance, the settings stay unbound.
    binding_.reset();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<System::Config::Binding>(settings_, *ini);
}

std::shared_ptr<OutputFile> AviFileSave::createOutputFile() {
    std::wstring path;
    // A cancelled file choice yields no output file.
    if (!chooseFile(path, true, true))
        return nullptr;
    return std::make_shared<AviFileSaveFile>(path, *this);
}

void AviFileSave::showSetting() {
    Dialog::DialogTemplate dialog;
    dialog.title = name.c_str();
    auto* video = dialog.addListBox(L"Video", 0);
    for (const wchar_t* choice : {L"RGB24bit", L"RGBA32bit", L"YUY2"})
        video->addItem(choice);
    video->selectItem(videoType);
    auto* audio = dialog.addListBox(L"Audio", 0);
    for (const wchar_t* choice : {L"PCM16bit", L"PCM(float)32bit"})
        audio->addItem(choice);
    audio->selectItem(audioType);
    // A cancelled dialog leaves both types unchanged.
    if (!dialog.create(0, window))
        return;
    videoType = video->choices[size_t(video->selected)];
    audioType = audio->choices[size_t(audio->selected)];
}

std::wstring AviFileSave::getSettingText() { return L"Video: " + videoType + L" / Audio: " + audioType; }

AviFileSaveFile::AviFileSaveFile(std::wstring path, const AviFileSave& settings)
    : OutputFile(std::move(path), true), formats_(AviFileSave::mapFormats(settings.videoType, settings.audioType)),
      pieceLimit_(settings.pieceLimit) {
    progressTotal = frameCount;
}

AviFileSaveFile::AviFileSaveFile(std::wstring path, const AviFileSave& settings, const OutputScene& scene,
                                 VideoOutputCache& videoCache, AudioOutputCache& audioCache,
                                 std::shared_ptr<OutputRenderer> renderer)
    : OutputFile(std::move(path), true, scene, videoCache, audioCache, std::move(renderer)),
      formats_(AviFileSave::mapFormats(settings.videoType, settings.audioType)), pieceLimit_(settings.pieceLimit) {
    progressTotal = frameCount;
}

bool AviFileSaveFile::save() {
    const char* place = "Plugin::AviFileSaveFile::save";
    AviFormat format;
    format.width = scene_.width;
    format.height = scene_.height;
    format.rate = scene_.rate;
    format.scale = scene_.scale;
    format.bitCount = formats_.bitCount;
    format.compression = formats_.compression;
    format.audioRate = scene_.audioRate;
    format.audioTag = uint16_t(formats_.audioTag);
    format.audioBits = formats_.audioBits;
    // A negative frame count is written as 0 frames.
    format.frameCount = std::max(frameCount, 0);

    Platform::AtomicFile file;
    // Written to an AtomicFile: nothing is kept unless commit succeeds.
    if (!file.open(System::toUtf8(path)))
        throw System::makeExceptionFormat("System::File::open", "failed to open file.", L"%ls", path.c_str());
    AtomicFileSink sink(file);
    AviFileWriter writer(sink, format, pieceLimit_);
    writer.begin();

    Media::BitmapInfoHeader header;
    Media::ImageBuffer::getBitmapInfoHeader(header, formats_.videoFormat, scene_.width, scene_.height);
    // A band of rows at a time: converted into a buffer the cache holds and written from there, where a
    // whole frame's 6 MB (1080p) went through memory twice. Zeroed once: row padding is never written.
    const uint32_t stride = header.biHeight > 0 ? header.biSizeImage / static_cast<uint32_t>(header.biHeight) : 0;
    // Example: if biSizeImage is 8294400 over 1080 rows, stride is 7680, and a band holds
    // BandBytes / 7680 rows, at least 1 and at most 1080. A zero height gives a stride of 0 and a
    // one-byte buffer.
    const uint32_t bandRows = stride > 0 ? std::clamp(BandBytes / stride, 1u, static_cast<uint32_t>(header.biHeight)) : 1;
    const uint32_t bandBytes = std::max(bandRows * stride, 1u);
    frameBuffer_.allocMemory(bandBytes);
    std::memset(frameBuffer_.data, 0, bandBytes);

    setVideoBufferSize(2 * LookAhead);
    setAudioBufferSize(2 * LookAhead);
    // However the loop ends, nothing more is rendered for it.
    struct DropLoads {
        OutputFile& job;
        ~DropLoads() { job.dropQueuedLoads(); }
    } dropLoads{*this};

    // The abort flag is checked once per frame, so a frame already started is written in full.
    for (int32_t i = 0; i < frameCount && !abort; ++i) {
        progressFrame = i;
        progressTotal = frameCount;
        const int frame = startFrame + i;
        auto image = getVideoFrame(frame, formats_.videoFormat, true);
        if (!image)
            throw System::makeExceptionFormat(place, "failed to render the frame.", L"frame = %d", frame);
        auto audio = getAudioBlock(frame, formats_.audioTag);
        if (!audio)
            throw System::makeExceptionFormat(place, "failed to render the audio.", L"frame = %d", frame);
        try {
            writer.writeFrame(
                header.biSizeImage, bandBytes,
                [&](uint32_t offset, uint32_t size) {
                    Platform::Gpu::countProcessorPassPixels(uint64_t(size / stride) * uint64_t(image->width));
                    image->convertRowsTo(header, static_cast<int>(offset / stride), static_cast<int>(size / stride),
                                         frameBuffer_.data);
                    return static_cast<const void*>(frameBuffer_.data);
                },
                audio->data.data, audio->data.size, audio->samples);
        } catch (const std::exception&) {
            // Past the last RIFF piece every piece is closed and indexed: that file is kept.
            if (writer.pieces() > AviFileWriter::MaxPieces && file.commit())
                progressFrame = i + 1;
            throw;
        }
    }
    // After an abort, progress stays at the last frame reached; otherwise every frame counts as
    // done.
    progressFrame = abort ? progressFrame.load() : frameCount;
    // The writer is finished before commit, so a committed file is complete.
    writer.finish();
    if (!file.commit())
        throw System::makeLastErrorException("WriteFile", "System::File::write");
    return true;
}

} // namespace Plugin
