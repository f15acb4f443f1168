#pragma once
// Shared pieces of the plug-in host tests: a scripted reader, the settings document, and the input
// service with the message boxes answered.

#include "core/ini_file.h"
#include "core/singleton.h"
#include "media/input_plugin.h"
#include "plugin/input_service.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Test {

// A file whose fields the test sets.
class FakeFile : public Plugin::InputFile {};

// A reader of the given extensions whose answer the test scripts; it counts its opens.
class FakeReader : public Plugin::InputPlugin {
public:
    FakeReader(std::wstring readerName, const std::wstring& extension, uint32_t readerFlags);
    std::shared_ptr<Plugin::InputFile> openFile(const std::wstring& path, int32_t track) override;

    // Default: a movie of 100 frames at 30/1, with audio when the reader reads audio.
    std::function<std::shared_ptr<Plugin::InputFile>(const std::wstring& path, int32_t track)> answer;
    std::atomic<int> opens{0};
    std::wstring lastPath;
    int32_t lastTrack = -1;
};

std::shared_ptr<FakeFile> makeMovie(int32_t frames, bool audio);

// The settings document of the process for the test's life, and the boxes it saw.
class PluginEnvironment {
public:
    PluginEnvironment();
    ~PluginEnvironment();
    System::IniFile& ini() { return ini_.get(); }
    std::vector<std::wstring> boxes;

private:
    System::Singleton<System::IniFile> ini_;
};

} // namespace Test
