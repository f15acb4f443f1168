#pragma once
// The host side of an input plug-in: a reader whose operations call the functions of the plug-in's
// INPUT_PLUGIN_TABLE, from a module of its own (a kvi2 file) or from a table a generic plug-in
// registered. Every call into the plug-in is guarded; unless the table allows concurrent calls, one
// mutex serialises them across all files and threads of the plug-in.
//
// Lock order: the file cache mutex before callMutex (open), the shared read buffer's mutex before
// callMutex (reads). The reader outlives its files.

#include "media/input_plugin.h"
#include "plugin/plugin_module.h"
#include "plugin/sdk/input_plugin.h"

#include <memory>
#include <mutex>

namespace Plugin {

class ExternalInputPlugin : public InputPlugin {
public:
    // Loads the module (fd: the descriptor the trust check hashed, or -1) and takes its table.
    ExternalInputPlugin(const std::wstring& path, int fd);
    // A table registered without a module of its own.
    explicit ExternalInputPlugin(const INPUT_PLUGIN_TABLE* source);
    ~ExternalInputPlugin() override;

    std::shared_ptr<InputFile> openFile(const std::wstring& path, int32_t track) override;
    void showSetting(uintptr_t parentWindow) override;

    class ExternalInputFile : public InputFile {
    public:
        explicit ExternalInputFile(ExternalInputPlugin& owner) : owner(owner), table(&owner.table) {}
        ~ExternalInputFile() override;
        bool open(const std::wstring& path, int32_t track);
        std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;
        int32_t timeToFrame(double time) override;

        ExternalInputPlugin& owner;
        const INPUT_PLUGIN_TABLE* table;
        INPUT_HANDLE handle = nullptr;
    };

    INPUT_PLUGIN_TABLE table{};
    std::mutex callMutex;

private:
    void initializeExternalInputPlugin(const INPUT_PLUGIN_TABLE* source);
    // Holds callMutex unless the plug-in runs concurrent calls itself.
    std::unique_lock<std::mutex> callLock();
    std::unique_ptr<PluginModule> module_;
};

} // namespace Plugin
