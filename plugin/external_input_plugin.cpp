/*
 * Wraps an input plug-in's INPUT_PLUGIN_TABLE as an InputPlugin. The table is copied from the
 * module's GetInputPluginTable or from a caller, checked for the texts and functions its flags
 * need, and turned into name, information, filter and flags. openFile makes an ExternalInputFile,
 * which opens the file through func_open, selects tracks, and checks func_info_get's formats
 * before keeping any size or rate. Reads lock a shared read buffer, call the plug-in under
 * callLock, and build a new image or audio block from that buffer. Every call into the plug-in
 * goes through invokePluginFunction with a place and a plug-in text for the report.
 */
#include "plugin/external_input_plugin.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/read_buffer.h"
#include "platform/codec/codec_formats.h"
#include "plugin/table_text.h"

#include <climits>
#include <cstring>

namespace Plugin {

namespace {

using Platform::makeFourCC;
constexpr const char* OpenPlace = "Plugin::ExternalInputPlugin::ExternalInputFile::open";

// A text of the table: as wide text; a null text is refused at registration.
std::wstring tableText(const char16_t* text) { return System::fromUtf16(text); }

// An uncompressed header maps by bit count (24 or 32 only), and four FourCC codes map to the
// host's format numbers. Anything else gives 0, which open refuses.
uint32_t formatOf(const BITMAPINFOHEADER& header) {
    if (header.biCompression == 0)
        return header.biBitCount == 24 ? 88 : header.biBitCount == 32 ? 87 : 0;
    if (header.biCompression == makeFourCC('Y', 'U', 'Y', '2'))
        return 107;
    if (header.biCompression == makeFourCC('P', 'A', '6', '4'))
        return 11;
    if (header.biCompression == makeFourCC('H', 'F', '6', '4'))
        return 10;
    if (header.biCompression == makeFourCC('Y', 'C', '4', '8'))
        return 13;
    return 0;
}

} // namespace

ExternalInputPlugin::ExternalInputPlugin(const std::wstring& path, int fd) {
    constexpr const char* place = "Plugin::ExternalInputPlugin::ExternalInputPlugin";
    module_ = std::make_unique<PluginModule>(path, fd, place);
    try {
        auto proc = reinterpret_cast<GetInputPluginTableProc>(module_->getTableProc("GetInputPluginTable"));
        INPUT_PLUGIN_TABLE* source =
            invokePluginFunction([&] { return proc(); }, "(INPUT_PLUGIN_TABLE*(*)())proc", place, path.c_str());
        initializeExternalInputPlugin(source);
    } catch (...) {
        // A module whose table could not be taken stays loaded, uninitialised, to the end.
        (void)module_.release();
        throw;
    }
}

// A registered table has no module_, so showSetting passes a null module handle and names the
// information text in errors.
ExternalInputPlugin::ExternalInputPlugin(const INPUT_PLUGIN_TABLE* source) { initializeExternalInputPlugin(source); }

ExternalInputPlugin::~ExternalInputPlugin() = default;

void ExternalInputPlugin::initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* source) {
    constexpr const char* place = "Plugin::ExternalInputPlugin::initializeExternalInputPlugin";
    if (!source)
        throw System::makeException(place, "invalid input plugin table");
    // The copy itself is guarded: a bad table pointer becomes an error, not a fault of the host.
    invokePluginFunction([&] {
        // Copies exactly one INPUT_PLUGIN_TABLE from source into this reader's own table, which
        // every file then points at.
        std::memcpy(&table, source, sizeof table);
        return 0;
    }, "memcpy", place, L"");
    // Texts are used for the life of the reader and functions by every file: a table that leaves out
    // one that a flag needs is refused here, never called.
    if (!table.name || !table.filefilter || !table.information)
        throw System::makeException(place, "invalid input plugin table", "null text");
    bool video = (table.flag & INPUT_PLUGIN_FLAG_VIDEO) != 0;
    bool audio = (table.flag & INPUT_PLUGIN_FLAG_AUDIO) != 0;
    // func_open, func_close and func_info_get are required in every case. A read function is
    // required only when its flag is set, and func_set_track only with the multi-track flag.
    // func_time_to_frame is checked per file in open.
    if (!table.func_open || !table.func_close || !table.func_info_get || (video && !table.func_read_video) ||
        (audio && !table.func_read_audio) || ((table.flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) && !table.func_set_track))
        throw System::makeExceptionFormat(place, "invalid input plugin table", L"missing function of [%ls]",
                                          tableText(table.name).c_str());
    name = tableText(table.name);
    information = tableText(table.information);
    fileFilter = filterText(table.filefilter);
    // FlagSetting follows from func_config being present, not from the table's flag.
    flags = (video ? FlagVideo : 0) | (audio ? FlagAudio : 0) | (table.func_config ? FlagSetting : 0);
    System::Log::verbose(place, L"[%ls] INPUT_PLUGIN_TABLE.flag=%d video=%d audio=%d", name.c_str(), table.flag,
                         video ? 1 : 0, audio ? 1 : 0);
}

// An empty lock for concurrent plug-ins lets every caller write the same code. A held lock is
// released when it leaves scope.
std::unique_lock<std::mutex> ExternalInputPlugin::callLock() {
    if (table.flag & INPUT_PLUGIN_FLAG_CONCURRENT)
        return {};
    return std::unique_lock(callMutex);
}

std::shared_ptr<InputFile> ExternalInputPlugin::openFile(const std::wstring& path, int32_t track) {
    // A failed open drops the only reference, and the destructor then closes any handle func_open
    // returned.
    auto file = std::make_shared<ExternalInputFile>(*this);
    if (!file->open(path, track))
        return nullptr;
    return file;
}

void ExternalInputPlugin::showSetting(uintptr_t parentWindow) {
    if (!table.func_config)
        return;
    auto lock = callLock();
    // The error box of a failing settings window names the module the user installed.
    invokePluginFunction([&] { return table.func_config(parentWindow, module_ ? module_->handle() : nullptr); },
                         "table.func_config", "Plugin::ExternalInputPlugin::showSetting",
                         module_ ? module_->path().c_str() : information.c_str());
}

// A file whose open got no handle has nothing to close.
ExternalInputPlugin::ExternalInputFile::~ExternalInputFile() {
    if (!handle)
        return;
    try {
        auto lock = owner.callLock();
        invokePluginFunction([&] { return table->func_close(handle); }, "table.func_close",
                             "Plugin::ExternalInputPlugin::ExternalInputFile::~ExternalInputFile",
                             owner.information.c_str());
    } catch (const std::exception&) {
        // Logged when it was made; it cannot leave a destructor.
    }
}

bool ExternalInputPlugin::ExternalInputFile::open(const std::wstring& path, int32_t track) {
    const wchar_t* plugin = owner.information.c_str();
    auto lock = owner.callLock();
    std::u16string path16 = System::toUtf16(path);
    // handle is kept before any later check, so every later return false still leads to func_close
    // in the destructor.
    handle = invokePluginFunction([&] { return table->func_open(path16.c_str()); }, "table.func_open", OpenPlace, plugin);
    if (!handle)
        return false;
    if (table->flag & INPUT_PLUGIN_FLAG_MULTI_TRACK) {
        flags |= FlagMultiTrack;
        auto setTrack = [&](int type, int index) {
            return invokePluginFunction([&] { return table->func_set_track(handle, type, index); },
                                        "table.func_set_track", OpenPlace, plugin);
        };
        // Index -1 asks the plug-in for the number of tracks of that type. Type 0 is video and
        // type 1 is audio.
        videoTrackCount = setTrack(0, -1);
        audioTrackCount = setTrack(1, -1);
        for (int type : {0, 1}) {
            int32_t count = type == 0 ? videoTrackCount : audioTrackCount;
            if (count == 0)
                continue;
            // The requested track is clamped to the last one of each type: track 5 with 3 audio
            // tracks selects 2. The plug-in must answer with the index it was given, or open
            // fails.
            int t = int(std::min(uint32_t(count - 1), uint32_t(track)));
            if (setTrack(type, t) != t)
                return false;
        }
    }
    INPUT_INFO info{};
    if (!invokePluginFunction([&] { return table->func_info_get(handle, &info); }, "table.func_info_get", OpenPlace,
                              plugin))
        return false;
    // The plug-in's answers are checked like a file header before anything is sized by them.
    if (info.flag & INPUT_INFO_FLAG_VIDEO) {
        if (!info.video_format || info.rate <= 0 || info.scale <= 0 || info.frame_count < 0)
            return false;
        const BITMAPINFOHEADER& bi = *info.video_format;
        // A negative biHeight is taken as its magnitude. Widening to int64_t first keeps the
        // negation of the smallest int from overflowing.
        int64_t h = bi.biHeight < 0 ? -int64_t(bi.biHeight) : bi.biHeight;
        format = formatOf(bi);
        // Both sides must be 1..16384 and the format known, so 1920 by -1080 is kept as 1920 by
        // 1080.
        if (format == 0 || bi.biWidth < 1 || bi.biWidth > 16384 || h < 1 || h > 16384)
            return false;
        flags |= FlagVideo;
        frameCount = info.frame_count;
        rate = info.rate;
        scale = info.scale;
        width = bi.biWidth;
        height = int32_t(h);
    }
    if (info.flag & INPUT_INFO_FLAG_AUDIO) {
        if (!info.audio_format)
            return false;
        const WAVEFORMATEX& wf = *info.audio_format;
        // Accepts tag 1 with 16 or 24 bits, or tag 3 with 32 bits. The next check also requires 1
        // to 8 channels and a rate of 1 to 768000.
        bool usable = (wf.wFormatTag == 1 && (wf.wBitsPerSample == 16 || wf.wBitsPerSample == 24)) ||
                      (wf.wFormatTag == 3 && wf.wBitsPerSample == 32);
        if (!usable || wf.nChannels < 1 || wf.nChannels > 8 || wf.nSamplesPerSec < 1 || wf.nSamplesPerSec > 768000 ||
            info.audio_sample_count < 0)
            return false;
        flags |= FlagAudio;
        sampleCount = info.audio_sample_count;
        audioFormat = wf.wFormatTag;
        sampleRate = int32_t(wf.nSamplesPerSec);
        bitsPerSample = wf.wBitsPerSample;
        channels = wf.nChannels;
    }
    // The info flag counts only when the table also has func_time_to_frame, so timeToFrame never
    // calls a null function.
    if ((info.flag & INPUT_INFO_FLAG_TIME_TO_FRAME) && table->func_time_to_frame)
        flags |= FlagTimeToFrame;
    bool multi = (flags & FlagMultiTrack) != 0;
    System::Log::verbose("Plugin::ExternalInputPlugin::ExternalInputFile::open",
                         L"[%ls] INPUT_INFO.flag=%d video=%d audio=%d multitrack=%d time2frame=%d", owner.name.c_str(),
                         info.flag, hasVideo() ? (multi ? videoTrackCount : 1) : 0,
                         hasAudio() ? (multi ? audioTrackCount : 1) : 0, multi ? 1 : 0,
                         (flags & FlagTimeToFrame) ? 1 : 0);
    return true;
}

std::shared_ptr<Media::ImageBuffer> ExternalInputPlugin::ExternalInputFile::readVideo(int32_t frame) {
    if (!hasVideo())
        return nullptr;
    // One process-wide buffer serves every file. Its mutex is taken before callLock, in the order
    // the header sets for reads.
    auto& shared = Media::videoReadBuffer();
    std::lock_guard bufferLock(shared.mutex);
    Media::ImageBuffer::getBitmapInfoHeader(shared.header, int(format), width, height);
    shared.data.allocMemory(shared.header.biSizeImage);
    // Zeroing first means bytes the plug-in does not write hold zeros, not the previous frame's
    // data.
    std::memset(shared.data.data, 0, shared.header.biSizeImage);
    {
        auto lock = owner.callLock();
        invokePluginFunction([&] { return table->func_read_video(handle, frame, shared.data.data); },
                             "table.func_read_video", "Plugin::ExternalInputPlugin::ExternalInputFile::readVideo",
                             owner.information.c_str());
    }
    // The frame is converted from the buffer whether func_read_video wrote it or not.
    auto image = Media::ImageBuffer::create(int(format), width, height);
    image->convertFrom(shared.header, shared.data.data);
    return image;
}

std::shared_ptr<Media::AudioBlockBuffer> ExternalInputPlugin::ExternalInputFile::readAudio(int32_t block) {
    if (!hasAudio())
        return nullptr;
    auto& shared = Media::audioReadBuffer();
    std::lock_guard bufferLock(shared.mutex);
    shared.prepare(audioFormat, sampleRate, bitsPerSample, channels);
    // Block n is second n of the audio: at 48000 Hz, block 3 starts at sample 144000, and
    // sampleRate samples are requested.
    int64_t start = int64_t(block) * sampleRate;
    // The plug-in counts samples in 32 bits: a second it cannot name stays silent.
    if (block >= 0 && start <= INT32_MAX) {
        auto lock = owner.callLock();
        invokePluginFunction(
            [&] { return table->func_read_audio(handle, int(start), sampleRate, shared.block.data.data); },
            "table.func_read_audio", "Plugin::ExternalInputPlugin::ExternalInputFile::readAudio",
            owner.information.c_str());
    }
    return std::make_shared<Media::AudioBlockBuffer>(shared.block);
}

int32_t ExternalInputPlugin::ExternalInputFile::timeToFrame(double time) {
    // Without FlagTimeToFrame, the base class's conversion is used.
    if (!(flags & FlagTimeToFrame))
        return InputFile::timeToFrame(time);
    auto lock = owner.callLock();
    return invokePluginFunction([&] { return table->func_time_to_frame(handle, time); }, "table.func_time_to_frame",
                                "Plugin::ExternalInputPlugin::ExternalInputFile::timeToFrame", owner.information.c_str());
}

} // namespace Plugin
