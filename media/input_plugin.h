#pragma once
// The readers' interface, below the render engine that reads through it (the readers themselves and
// the input service are plug-in layer code). What a media reader is: Plugin::InputPlugin (one reader: its name, file filter, flags, priority and
// extensions; it opens files) and Plugin::InputFile (one opened file: what it holds; it reads frames
// and one-second audio blocks). The input service owns the readers and caches the opened files.
//
// Ownership: readers are shared by the service's reader list and its extension tables; an opened file
// is shared by the file cache and every caller that holds it, and keeps a plain pointer to its reader,
// which lives as long as the service.
// Threads: readers are made, registered and have their settings changed on the UI thread. An opened
// file may be read from several threads at once; each reader serialises its own reads.

#include "core/config.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class ImageBuffer;
class AudioBlockBuffer;
} // namespace Media

namespace Plugin {

class InputFile;

class InputPlugin {
public:
    // flags
    static constexpr uint32_t FlagVideo = 1;
    static constexpr uint32_t FlagAudio = 2;
    static constexpr uint32_t FlagSetting = 4; // showSetting may be called
    static constexpr uint32_t FlagImage = 8;   // its extensions also name still images

    InputPlugin() = default;
    // Writes the settings section back when it was loaded.
    virtual ~InputPlugin();
    InputPlugin(const InputPlugin&) = delete;
    InputPlugin& operator=(const InputPlugin&) = delete;

    // Opens path (track: the index of a multi-track name, 0 when none). Empty when this reader does
    // not take the file; may throw.
    virtual std::shared_ptr<InputFile> openFile(const std::wstring& path, int32_t track) = 0;
    // The reader's own settings dialog; the base throws "not implement.".
    virtual void showSetting(uintptr_t parentWindow);

    // extensionList split at ',' as written when set; else the extensions of fileFilter.
    std::vector<std::wstring> getExtensionList() const;
    // Stores list, or "" when it is empty or equals the filter's own extensions joined by ','.
    void setExtensionList(const std::wstring& list);
    // Gives the reader its default priority, then loads section "Input." + name of the settings ini
    // (when one exists), whose keys replace the defaults. Called once, at registration.
    void loadSettings(int32_t defaultPriority);

    std::wstring name;
    std::wstring fileFilter; // label and patterns pairs, each NUL-terminated, ended by an empty one
    std::wstring information;
    uint32_t flags = 0;
    int32_t priority = 0;
    std::wstring extensionList;

protected:
    // A new File opened from path (File::open returns false to refuse); a refusal or an error (logged
    // by its exception's maker) gives an empty pointer, so the service tries the next reader.
    template <typename File>
    static std::shared_ptr<InputFile> openRefusingErrors(const std::wstring& path) {
        auto file = std::make_shared<File>();
        try {
            if (file->open(path))
                return file;
        } catch (const std::exception&) {
        }
        return nullptr;
    }

private:
    std::string section_;
    System::Config::ParameterList settings_{nullptr};
    System::Config::Int priorityParameter_{settings_, "priority", priority, 0};
    System::Config::String extensionParameter_{settings_, "ext", extensionList, L""};
    std::unique_ptr<System::Config::Binding> binding_;
};

class InputFile {
public:
    // flags
    static constexpr uint32_t FlagVideo = 1;
    static constexpr uint32_t FlagAudio = 2;
    static constexpr uint32_t FlagMultiTrack = 4;
    static constexpr uint32_t FlagTimeToFrame = 8; // the file converts times to frames itself

    virtual ~InputFile() = default;

    // The frame as width x height pixels in format. The base throws "not implement.".
    virtual std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame);
    // Block n: samples n x sampleRate to (n + 1) x sampleRate - 1, silent where the file has none.
    // The base throws "not implement.".
    virtual std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block);
    // The nearest frame of rate x time / scale (halves away from zero), clamped to the frames; -1
    // for a file without frames.
    virtual int32_t timeToFrame(double time);

    bool hasVideo() const { return (flags & FlagVideo) != 0; }
    bool hasAudio() const { return (flags & FlagAudio) != 0; }

    InputPlugin* plugin = nullptr; // set by the service when it opened the file
    uint32_t flags = 0;
    int32_t frameCount = 0;
    uint32_t format = 0; // program pixel format of readVideo: 87, 88, 107, 11, 10, 13 or 28
    int32_t width = 0;
    int32_t height = 0;
    int32_t rate = 0;
    int32_t scale = 1;
    int32_t videoTrackCount = 0;
    int64_t sampleCount = 0;
    int32_t audioFormat = 0; // 1 integer PCM, 3 IEEE float
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t audioTrackCount = 0;
};

// Where the render caches open media files: the input service (plugin/input_service.h) is the one
// implementation; the caches sit below it and know only this. Any thread.
class InputFileSource {
public:
    static constexpr int32_t KindVideo = 1;
    static constexpr int32_t KindAudio = 2;
    static constexpr uint32_t MaxTrack = 50;

    // The name under which a track of a multi-track file is asked for; index is always 0 (the render
    // caches use the record as part of their keys).
    struct MultiTrackFileName {
        std::wstring name;
        int32_t index = 0;
    };
    // Track 0 gives path; 1..50 put ':' and the character '0' + track in front; above 50 throws
    // "invalid track index".
    static MultiTrackFileName MakeMultiTrackFileName(const std::wstring& path, uint32_t track);

    // The cached file, opened on a miss; never throws: empty for an empty name, a file that cannot be
    // opened, or one without the asked stream (kind 1 video, otherwise audio).
    virtual std::shared_ptr<InputFile> getInputFile(const std::wstring& name, int32_t kind) = 0;
    // Whether name is a still picture by its extension alone: the reader tried first for it as video
    // reads still images (one frame, no sound). Such a file is never cached by getInputFile, so the
    // render caches keep its picture under frame 0 and do not open it to ask its length. False for a
    // track name.
    virtual bool isStillImageFile(const std::wstring& name) const = 0;
    // Closes the cached files no one else holds.
    virtual void clearFileCache() = 0;

protected:
    virtual ~InputFileSource() = default;
};

} // namespace Plugin
