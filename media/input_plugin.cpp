/*
 * Supplies the reader interface's shared behaviour: the base reader and file throw "not
 * implement." for settings and reads. A reader's extensions come from its stored list or its file
 * filter, and its settings bind to an ini section named after it. A time maps to the nearest
 * frame, and a multi-track file is asked for under a name prefixed by its track.
 */
#include "media/input_plugin.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"

#include <cmath>

namespace Plugin {

InputPlugin::~InputPlugin() = default;

void InputPlugin::showSetting(uintptr_t) {
    throw System::makeException("Plugin::InputPlugin::showSetting", "not implement.");
}

std::vector<std::wstring> InputPlugin::getExtensionList() const {
    if (!extensionList.empty())
        return System::split(extensionList, L',');
    return System::FileName::getFilterExtensionList(fileFilter.c_str());
}

void InputPlugin::setExtensionList(const std::wstring& list) {
    std::wstring own;
    for (const auto& extension : System::FileName::getFilterExtensionList(fileFilter.c_str())) {
        if (!own.empty())
            own += L',';
        own += extension;
    }
    // A list equal to the filter's own extensions is stored as "", so getExtensionList keeps
    // following the filter.
    extensionList = list == own ? std::wstring() : list;
}

void InputPlugin::loadSettings(int32_t defaultPriority) {
    priority = defaultPriority;
    priorityParameter_.defaultValue = defaultPriority;
    section_ = "Input." + System::toUtf8(name);
    // settings_ holds a pointer to section_'s characters, so section_ must stay alive and
    // unchanged while the binding exists.
    settings_.section = section_.c_str();
    // The old binding goes before a new one is made; without an ini the reader keeps its defaults
    // and has no binding.
    binding_.reset();
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<System::Config::Binding>(settings_, *ini);
}

std::shared_ptr<Media::ImageBuffer> InputFile::readVideo(int32_t) {
    throw System::makeException("Plugin::InputFile::readVideo", "not implement.");
}

std::shared_ptr<Media::AudioBlockBuffer> InputFile::readAudio(int32_t) {
    throw System::makeException("Plugin::InputFile::readAudio", "not implement.");
}

int32_t InputFile::timeToFrame(double time) {
    // For example, rate 30, scale 1 and time 2.5 give 75; with 50 frames that passes 49, so 49 is
    // returned. With no frames, last is -1 and the result is -1.
    double f = std::round(double(rate) * time / double(scale));
    double last = double(frameCount) - 1.0;
    if (f > last)
        return frameCount - 1;
    // A non-finite time (or a scale of 0) lands on frame 0.
    return f > 0.0 ? int32_t(f) : 0;
}

InputFileSource::MultiTrackFileName InputFileSource::MakeMultiTrackFileName(const std::wstring& path, uint32_t track) {
    if (track == 0)
        return {path, 0};
    if (track > MaxTrack)
        throw System::makeException("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
    std::wstring name;
    name.reserve(path.size() + 2);
    name += L':';
    name += wchar_t(L'0' + track);
    name += path;
    return {std::move(name), 0};
}

} // namespace Plugin
