/*
 * Wraps an output plug-in's OUTPUT_PLUGIN_TABLE as an OutputPlugin and runs exports through its
 * func_output. save fills an OUTPUT_INFO with the scene's sizes, rates and counts and the static
 * host callbacks, and names the file in currentOutputFile for the length of the call. Each
 * callback finds its export through that pointer. Frames and audio are rendered into process-wide
 * buffers that stay valid until the next call of the same callback. A rendering failure is
 * recorded once in dataFailed_ and failure, while the callback still returns a zero-filled buffer.
 */
#include "plugin/external_output_plugin.h"

#include "plugin/avi_file_writer.h"
#include "plugin/table_text.h"

#include "core/data_buffer.h"
#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>

namespace Plugin {

namespace {

// The export whose host functions are served; null outside func_output.
std::atomic<ExternalOutputFile*> currentOutputFile{nullptr};

// The data a host function returns lives here until the next call of the same function.
struct FrameBuffer {
    // Serialises calls of the video callback from any thread, since they share one buffer.
    std::mutex mutex;
    System::AlignedBuffer data;
    // Describes the layout of data for the frame most recently served.
    Media::BitmapInfoHeader header{};
};
struct AudioBuffer {
    std::mutex mutex;
    Media::RawAudioBuffer buffer;
};
FrameBuffer& frameBuffer() {
    static FrameBuffer buffer;
    return buffer;
}
AudioBuffer& audioBuffer() {
    static AudioBuffer buffer;
    return buffer;
}

// A null text becomes an empty string rather than an error.
std::wstring outputTableText(const char16_t* text) { return text ? System::fromUtf16(text) : std::wstring(); }

// The dialog filter with its terminating empty part.
std::wstring outputFilterText(const char16_t* filter) {
    // A null filter gives two NULs, an empty filter list with its terminator.
    return filter ? filterText(filter) + L'\0' : std::wstring(2, L'\0');
}

// The pixel format rendered for a code of func_get_video; 0 for an unknown code.
int32_t renderedFormat(DWORD code) {
    // Case 0 is an uncompressed frame. Each FourCC code yields the same format number formatOf
    // gives it on input.
    switch (code) {
    case 0: return 88;
    case fourCC("YUY2"): return 107;
    case fourCC("PA64"): return 11;
    case fourCC("HF64"): return 10;
    case fourCC("YC48"): return 13;
    default: return 0;
    }
}

} // namespace

ExternalOutputPlugin::ExternalOutputPlugin(const std::wstring& path, int fd) {
    constexpr const char* place = "Plugin::ExternalOutputPlugin::ExternalOutputPlugin";
    module_ = std::make_unique<PluginModule>(path, fd, place);
    try {
        auto proc = reinterpret_cast<GetOutputPluginTableProc>(module_->getTableProc("GetOutputPluginTable"));
        OUTPUT_PLUGIN_TABLE* source =
            invokePluginFunction([&] { return proc(); }, "(OUTPUT_PLUGIN_TABLE * (*)())proc", place, path.c_str());
        initializeExternalOutputPlugin(source);
    } catch (...) {
        // A module whose table could not be taken stays loaded, unused, to the end.
        (void)module_.release();
        throw;
    }
}

// A registered table has no module_, so showSetting passes a null module handle.
ExternalOutputPlugin::ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* source) { initializeExternalOutputPlugin(source); }

ExternalOutputPlugin::~ExternalOutputPlugin() = default;

void ExternalOutputPlugin::initializeExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* source) {
    constexpr const char* place = "Plugin::ExternalOutputPlugin::initializeExternalOutputPlugin";
    if (!source)
        throw System::makeException(place, "invalid output plugin table");
    invokePluginFunction([&] {
        std::memcpy(&table, source, sizeof table);
        return 0;
    }, "memcpy", place, L"");
    // A table without the writing function or its texts is refused here, never called.
    if (!table.name || !table.file_filter || !table.information || !table.func_output)
        throw System::makeException(place, "invalid output plugin table",
                                    "null name, filter, information or func_output");
    name = outputTableText(table.name);
    information = outputTableText(table.information);
    fileFilter = outputFilterText(table.file_filter);
    // Video and audio come from the table's flag. FlagSetting comes from having func_config.
    flags = (table.flag & OUTPUT_PLUGIN_FLAG_VIDEO ? FlagVideo : 0) | (table.flag & OUTPUT_PLUGIN_FLAG_AUDIO ? FlagAudio : 0) |
            (table.func_config ? FlagSetting : 0);
}

std::shared_ptr<OutputFile> ExternalOutputPlugin::createOutputFile() {
    std::wstring path;
    // No export file is made when chooseFile returns false.
    if (!chooseFile(path, true, true))
        return nullptr;
    return std::make_shared<ExternalOutputFile>(path, *this);
}

void ExternalOutputPlugin::showSetting() {
    if (!table.func_config)
        return;
    invokePluginFunction([&] { return table.func_config(window, module_ ? module_->handle() : nullptr); },
                         "table.func_config", "Plugin::ExternalOutputPlugin::showSetting", information.c_str());
}

std::wstring ExternalOutputPlugin::getSettingText() {
    if (!table.func_get_config_text)
        return {};
    // The plug-in's text is copied into a wstring at once. A null pointer gives an empty string.
    const char16_t* text = invokePluginFunction([&] { return table.func_get_config_text(); },
                                                "table.func_get_config_text",
                                                "Plugin::ExternalOutputPlugin::getSettingText", information.c_str());
    return outputTableText(text);
}

ExternalOutputFile::ExternalOutputFile(std::wstring path, const ExternalOutputPlugin& plugin)
    : OutputFile(std::move(path), true), table_(&plugin.table), information_(plugin.information) {
    // The export's own frame count is the progress total until setProgress reports the plug-in's
    // counts.
    progressTotal = frameCount; // until the plug-in reports its own counts
}

ExternalOutputFile::ExternalOutputFile(std::wstring path, const ExternalOutputPlugin& plugin, const OutputScene& scene,
                                       VideoOutputCache& videoCache, AudioOutputCache& audioCache,
                                       std::shared_ptr<OutputRenderer> renderer)
    : OutputFile(std::move(path), true, scene, videoCache, audioCache, std::move(renderer)), table_(&plugin.table),
      information_(plugin.information) {
    progressTotal = frameCount;
}

bool ExternalOutputFile::save() {
    // Both buffer sizes start at 4 and can be changed by the plug-in through setBufferSize.
    setVideoBufferSize(4);
    setAudioBufferSize(4);
    const std::u16string file = System::toUtf16(path);
    OUTPUT_INFO info{};
    info.flag = 3;
    info.width = scene_.width;
    info.height = scene_.height;
    info.rate = scene_.rate;
    info.scale = scene_.scale;
    info.frame_count = frameCount;
    info.audio_rate = scene_.audioRate;
    info.audio_channels = 2;
    // audioLength is narrowed to the 32-bit count OUTPUT_INFO carries.
    info.audio_samples = int32_t(audioLength);
    info.save_file = file.c_str();
    info.func_get_video = &ExternalOutputFile::getVideo;
    info.func_get_audio = &ExternalOutputFile::getAudio;
    info.func_is_aborted = &ExternalOutputFile::isAborted;
    info.func_set_progress = &ExternalOutputFile::setProgress;
    info.func_set_buffer_size = &ExternalOutputFile::setBufferSize;

    // Callbacks serve whichever file this global names. The Clear guard resets it on every exit,
    // including an exception from invokePluginFunction.
    currentOutputFile = this;
    struct Clear {
        ~Clear() { currentOutputFile = nullptr; }
    } clear;
    const bool result = invokePluginFunction([&] { return table_->func_output(&info); }, "table.func_output",
                                             "Plugin::ExternalOutputFile::save", information_.c_str());
    // A rendering failure outweighs the plug-in's result. save fails with the callback's message
    // even if func_output returned true.
    if (dataFailed_)
        return false; // failure names what could not be rendered
    if (!result)
        failure = "the output plugin reported a failure.";
    return result;
}

void* ExternalOutputFile::getVideo(int frame, DWORD format) {
    constexpr const char* place = "Plugin::ExternalOutputFile::getVideo";
    FrameBuffer& shared = frameBuffer();
    std::lock_guard lock(shared.mutex);
    // The job is read under the buffer lock. A null job is handled by the catch, which serves
    // zeros.
    ExternalOutputFile* job = currentOutputFile;
    const int32_t rendered = renderedFormat(format);
    try {
        if (rendered == 0)
            throw System::makeException(place, "invalid video format.");
        if (!job)
            throw System::makeException(place, "no export is running.");
        // Sizes the buffer for the scene's width and height in the requested format before
        // rendering into it.
        Media::ImageBuffer::getBitmapInfoHeader(shared.header, rendered, job->scene_.width, job->scene_.height);
        shared.data.allocMemory(shared.header.biSizeImage);
        // frame counts from the export's start: frame 10 of an export starting at 100 renders
        // frame 110.
        auto image = job->getVideoFrame(job->startFrame + frame, rendered, true);
        if (!image) {
            System::Exception e = System::makeExceptionFormat(place, "getVideo() failed.", L"frame = %d",
                                                               job->startFrame + frame);
            // exchange lets only the first failing callback set failure.
            if (!job->dataFailed_.exchange(true))
                job->failure = e.what();
            throw e;
        }
        image->convertTo(shared.header, shared.data.data);
    } catch (const std::exception&) {
        // If nothing was ever allocated, 64 bytes are, so the zero fill has memory to write and
        // the pointer returned is not null.
        if (!shared.data.data)
            shared.data.allocMemory(64); // a pointer to zeros, never null
        std::memset(shared.data.data, 0, shared.data.size);
    }
    return shared.data.data;
}

void* ExternalOutputFile::getAudio(int start, int length, int* read, DWORD format) {
    constexpr const char* place = "Plugin::ExternalOutputFile::getAudio";
    AudioBuffer& shared = audioBuffer();
    std::lock_guard lock(shared.mutex);
    ExternalOutputFile* job = currentOutputFile;
    Media::RawAudioBuffer& out = shared.buffer;
    // Only formats 1 and 3 are served. Any other code gets an empty format-1 buffer.
    if (format != 1 && format != 3) {
        (void)System::makeException(place, "invalid video format.");
        setRawAudioFormat(out, 1, 0);
    } else if (!job || length < 0 || uint64_t(length) * (format == 1 ? 4u : 8u) > UINT32_MAX) {
        // Nothing to serve, or a range whose size does not fit the buffer.
        setRawAudioFormat(out, int32_t(format), 0);
    } else {
        try {
            // start is offset by audioStart, as video frames are offset by startFrame.
            job->readAudio(out, job->audioStart + start, uint32_t(length), int32_t(format));
        } catch (const std::exception& e) {
            if (!job->dataFailed_.exchange(true))
                job->failure = e.what();
            // After a failure the plug-in still receives length samples, all zero.
            setRawAudioFormat(out, int32_t(format), length);
            std::memset(out.data.data, 0, out.data.size);
        }
    }
    // read may be null, in which case the count is not reported.
    if (read)
        *read = out.samples;
    return out.data.data;
}

bool ExternalOutputFile::isAborted() {
    ExternalOutputFile* job = currentOutputFile;
    // With no export running, the plug-in is told to abort.
    return !job || job->abort;
}

// Returns false when no export is running. Otherwise the plug-in's counts replace the default
// total.
bool ExternalOutputFile::setProgress(int done, int total) {
    ExternalOutputFile* job = currentOutputFile;
    if (!job)
        return false;
    job->progressFrame = done;
    job->progressTotal = total;
    return true;
}

void ExternalOutputFile::setBufferSize(int videoSize, int audioSize) {
    // Outside func_output, the sizes are ignored.
    if (ExternalOutputFile* job = currentOutputFile) {
        job->setVideoBufferSize(videoSize);
        job->setAudioBufferSize(audioSize);
    }
}

} // namespace Plugin
