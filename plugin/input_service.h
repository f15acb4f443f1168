#pragma once
// The one registry of media readers. Every media file the editor shows or plays is opened here: the
// service holds the readers (the built-in ones and the input plug-ins), keeps per kind of media a
// table from lower-case extension to the readers that handle it in priority order, opens a file with
// the first of them that takes it, and keeps recently opened files in a small LRU cache so that the
// render caches, the media effects, the scripts and the edit model can ask for a file again and again.
// It also builds the file-dialog filters "VideoFile", "AudioFile" and "ImageFile".
//
// Lifetime: made once during start-up after the window service (System::Singleton), released after
// the windows. Releasing it closes the cached files no one else holds and saves the settings.
// Threads: construction, registration, updateExtTypeList and the reader settings run on the UI thread;
// getInputFile, getMediaInputFile, openFile, the extension tests, clearFileCache and setFileHandleLimit
// may be called from any thread. The extension tables and the readers' priorities and extension
// lists change only under the table lock held exclusively (updateExtTypeList, applyReaderOrder); the
// readers' lookups hold it shared, never while a reader opens a file. A slow open holds the cache
// mutex and delays other lookups.

#include "core/config.h"
#include "media/input_plugin.h"
#include "plugin/input_file_cache.h"
#include "plugin/sdk/input_plugin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Plugin {

class InputService : public InputFileSource {
public:
    using PluginPtr = std::shared_ptr<InputPlugin>;
    using ExtTable = std::unordered_map<std::wstring, std::vector<PluginPtr>>;

    // Loads section "Input", registers the built-in readers and the trusted input plug-ins of
    // "%Plugin%", and builds the tables.
    InputService();
    ~InputService();
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    // Registers a reader that exists already (a built-in one or one made by a plug-in host).
    void registerPlugin(PluginPtr plugin);
    // Loads the input plug-in at path (fd: the descriptor its trust check hashed, or -1).
    void registerPlugin(const std::wstring& path, int fd = -1);
    // A table a generic plug-in hands over; it opens files after the next updateExtTypeList.
    void registerPlugin(const INPUT_PLUGIN_TABLE* table);
    // Sorts the readers by priority and rebuilds the three tables and filters.
    void updateExtTypeList();
    // The readers in the given order of trial, each with its extension list (comma-separated, see
    // InputPlugin::setExtensionList): priorities renumbered from 0 and the tables rebuilt in one step
    // that no lookup sees half done. Caches holding files opened through the old tables are the
    // caller's to drop first.
    void applyReaderOrder(const std::vector<std::pair<InputPlugin*, std::wstring>>& order);

    // Opens a file without the cache (kind 1 video, otherwise audio); throws on every failure.
    std::shared_ptr<InputFile> openFile(const std::wstring& name, int32_t kind);
    // The cached file, opened on a miss; never throws: empty for an empty name, a file that cannot be
    // opened, or one without the asked stream. Still images (one frame, no audio) are never cached.
    std::shared_ptr<InputFile> getInputFile(const std::wstring& name, int32_t kind) override;
    // getInputFile(name, 1), else getInputFile(name, 2).
    std::shared_ptr<InputFile> getMediaInputFile(const std::wstring& name);
    bool isStillImageFile(const std::wstring& name) const override;
    void clearFileCache() override;
    void setFileHandleLimit(int32_t n);

    // Whether a lower-case extension without dot names a file of the table.
    bool isVideoExtension(const std::wstring& extension) const;
    bool isAudioExtension(const std::wstring& extension) const;
    bool isImageExtension(const std::wstring& extension) const;

    int32_t fileHandleMax = 20; // "FileHandleMax" of section "Input"
    int32_t registeredCount = 0;
    std::vector<PluginPtr> plugins; // registration order until the first rebuild, priority order after
    ExtTable videoExtTable;
    ExtTable audioExtTable;
    ExtTable imageExtTable;
    std::wstring videoFileFilter;
    std::wstring audioFileFilter;
    std::wstring imageFileFilter;
    InputFileCache fileCache;

private:
    // Makes and registers a reader; a failure shows the error box naming its type and goes on.
    void registerMade(const std::function<PluginPtr()>& make, const std::type_info& type);
    template <typename T>
    void registerBuiltin() {
        registerMade([] { return std::make_shared<T>(); }, typeid(T));
    }
    void installHooks();
    void rebuildTables();

    mutable std::shared_mutex tableMutex_;

    System::Config::ParameterList settings_{"Input"};
    System::Config::Int fileHandleMaxParameter_{settings_, "FileHandleMax", fileHandleMax, 20};
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Plugin
