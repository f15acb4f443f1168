/*
 * Builds the plug-in test doubles. A reader records each open and answers through a scripted
 * callback or a default movie. A helper fills in a file's counts and rates. For its lifetime, an
 * environment answers every message box with OK and keeps the box's text.
 */
#include "tests/plugin/plugin_fixture.h"

#include "platform/window/message_box.h"

namespace Test {

FakeReader::FakeReader(std::wstring readerName, const std::wstring& extension, uint32_t readerFlags) {
    name = std::move(readerName);
    flags = readerFlags;
    // The filter is two NUL-terminated parts, a display text and a pattern. For the extension
    // "tab" it reads "Fake (*.tab)", NUL, "*.tab", NUL.
    fileFilter = L"Fake (*." + extension + L")";
    fileFilter += L'\0';
    fileFilter += L"*." + extension;
    fileFilter += L'\0';
}

std::shared_ptr<Plugin::InputFile> FakeReader::openFile(const std::wstring& path, int32_t track) {
    ++opens;
    lastPath = path;
    lastTrack = track;
    if (answer)
        return answer(path, track);
    // Without a scripted answer, the reader's own audio flag decides whether the default movie
    // carries audio.
    return makeMovie(100, (flags & FlagAudio) != 0);
}

std::shared_ptr<FakeFile> makeMovie(int32_t frames, bool audio) {
    auto file = std::make_shared<FakeFile>();
    // A frame count of zero or less leaves the video flag clear, so makeMovie(0, true) describes
    // an audio-only file.
    file->flags = (frames > 0 ? Plugin::InputFile::FlagVideo : 0) | (audio ? Plugin::InputFile::FlagAudio : 0);
    file->frameCount = frames;
    file->rate = 30;
    file->scale = 1;
    file->sampleRate = audio ? 48000 : 0;
    return file;
}

PluginEnvironment::PluginEnvironment() {
    Platform::setMessageBoxHook([this](const Platform::MessageBoxRequest& request) {
        boxes.push_back(request.text);
        return Platform::IDOK;
    });
}

// The hook's lambda captures this, so it is cleared before the environment's members go away.
PluginEnvironment::~PluginEnvironment() { Platform::setMessageBoxHook(nullptr); }

} // namespace Test
