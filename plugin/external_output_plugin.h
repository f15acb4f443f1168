#pragma once
// The host side of an output plug-in: a writer whose save dialog, settings and export call the
// functions of the plug-in's OUTPUT_PLUGIN_TABLE, from a module of its own (a kvo2 file) or from a
// table a generic plug-in registered. The plug-in writes its own file at the chosen path; it pulls
// frames and audio through the host functions of OUTPUT_INFO, which serve the running export only
// (outside func_output they fail: no data, "aborted").
//
// A frame or audio range the render engine cannot deliver reaches the plug-in as zeros, as its
// interface expects, and marks the export failed; so does func_output returning false.
// Threads: the writer on the UI thread; save and the host functions on "OutputFileWorker" (each host
// function locks its shared buffer for the whole call). Every call into the plug-in is guarded.

#include "plugin/output_file.h"
#include "plugin/output_plugin.h"
#include "plugin/plugin_module.h"
#include "plugin/sdk/output_plugin.h"

#include <memory>
#include <string>

namespace Plugin {

class ExternalOutputPlugin : public OutputPlugin {
public:
    // Loads the module (fd: the descriptor its trust check hashed, or -1) and takes its table.
    ExternalOutputPlugin(const std::wstring& path, int fd);
    // A table registered without a module of its own.
    explicit ExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* table);
    ~ExternalOutputPlugin() override;

    std::shared_ptr<OutputFile> createOutputFile() override;
    void showSetting() override;
    std::wstring getSettingText() override;

    OUTPUT_PLUGIN_TABLE table{};

private:
    void initializeExternalOutputPlugin(const OUTPUT_PLUGIN_TABLE* source);
    std::unique_ptr<PluginModule> module_;
};

class ExternalOutputFile : public OutputFile {
public:
    ExternalOutputFile(std::wstring path, const ExternalOutputPlugin& plugin);
    ExternalOutputFile(std::wstring path, const ExternalOutputPlugin& plugin, const OutputScene& scene,
                       VideoOutputCache& videoCache, AudioOutputCache& audioCache,
                       std::shared_ptr<OutputRenderer> renderer);

    bool save() override;

    // The host functions of OUTPUT_INFO.
    static void* getVideo(int frame, DWORD format);
    static void* getAudio(int start, int length, int* read, DWORD format);
    static bool isAborted();
    static bool setProgress(int done, int total);
    static void setBufferSize(int videoSize, int audioSize);

private:
    const OUTPUT_PLUGIN_TABLE* table_;
    std::wstring information_;
    std::atomic<bool> dataFailed_{false};
};

} // namespace Plugin
