/*
 * Keeps the registered input readers sorted by priority and derives from them three extension
 * tables (video, audio, image) and their dialog filter strings. The tables are rebuilt under an
 * exclusive lock and read under a shared one. The constructor binds settings, sets the file-cache
 * limit, registers the four built-in readers and the trusted external modules, then builds the
 * tables and installs the effect-side probe hooks, which the destructor clears. openFile tries
 * each reader of an extension in table order; getInputFile adds the file cache and turns failures
 * into null.
 */
#include "plugin/input_service.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/text.h"
#include "effect/effect_service.h"
#include "plugin/avi_file_reader.h"
#include "plugin/external_input_plugin.h"
#include "plugin/image_file_reader.h"
#include "plugin/plugin_registration.h"
#include "plugin/wave_file_reader.h"
#include "plugin/windows_image_reader.h"

#include <algorithm>

namespace Plugin {

namespace {

constexpr Registration::Texts registrationTexts{"input", L"input", "Plugin::InputService::registerPlugin"};

// "label (*.a;*.b)\0*.a;*.b\0"; an empty table gives "label ()".
std::wstring buildFilter(const wchar_t* label, const InputService::ExtTable& table) {
    std::vector<std::wstring> extensions;
    extensions.reserve(table.size());
    for (const auto& entry : table)
        extensions.push_back(entry.first);
    // Sorted, so the dialogs list the same patterns on every start.
    std::sort(extensions.begin(), extensions.end());
    std::wstring patterns;
    for (const auto& extension : extensions) {
        if (!patterns.empty())
            patterns += L';';
        patterns += L"*." + extension;
    }
    std::wstring filter = std::wstring(label) + L" (" + patterns + L")";
    if (extensions.empty())
        return filter;
    filter += L'\0';
    filter += patterns;
    filter += L'\0';
    return filter;
}

void addToTable(InputService::ExtTable& table, const std::wstring& extension, const InputService::PluginPtr& plugin,
                const wchar_t* kind) {
    // operator[] creates the extension's list on first use. Readers are appended in the order
    // rebuildTables visits them, so each list keeps priority order.
    table[extension].push_back(plugin);
    System::Log::info("Plugin::InputService::updateExtTypeList", L"[%ls] %ls -> [%ls]", kind, extension.c_str(),
                      plugin->name.c_str());
}

} // namespace

InputService::InputService() {
    if (auto* ini = System::Singleton<System::IniFile>::instance())
        binding_ = std::make_unique<System::Config::Binding>(settings_, *ini);
    // The cache limit is set before any file can be opened.
    fileCache.setLimit(fileHandleMax);

    registerBuiltin<ImageFileReader>();
    registerBuiltin<WindowsImageReader>();
    registerBuiltin<AviFileReader>();
    registerBuiltin<WaveFileReader>();

    // Input plug-ins load only when the user trusted exactly their content.
    Registration::registerTrustedModules(L"%Plugin%/*.kvi2",
                                         [this](const std::wstring& path, int fd) { registerPlugin(path, fd); });

    // The tables are built once, after all built-in and external readers are registered, and the
    // hooks are installed last so they see the built tables.
    updateExtTypeList();
    installHooks();
}

InputService::~InputService() {
    // Both hooks capture this, so they are set to null before the service is destroyed.
    auto& hooks = Effect::fileProbeHooks();
    hooks.isInputExtension = nullptr;
    hooks.getMediaInputFile = nullptr;
    fileCache.clear();
}

void InputService::installHooks() {
    auto& hooks = Effect::fileProbeHooks();
    hooks.isInputExtension = [this](const std::wstring& extension) {
        return isVideoExtension(extension) || isAudioExtension(extension);
    };
    hooks.getMediaInputFile = [this](const wchar_t* path, Effect::FileProbeHooks::MediaInfo& info) {
        // A null path is probed as an empty name; getInputFile returns null for it, so the hook
        // returns false.
        auto file = getMediaInputFile(path ? path : L"");
        if (!file)
            return false;
        info.hasVideo = file->hasVideo();
        info.frameCount = file->frameCount;
        info.hasAudio = file->hasAudio();
        return true;
    };
}

void InputService::registerMade(const std::function<PluginPtr()>& make, const std::type_info& type) {
    Registration::registerMade(registrationTexts, make, type, [this](PluginPtr plugin) { registerPlugin(plugin); });
}

void InputService::registerPlugin(PluginPtr plugin) {
    Registration::append(registrationTexts, plugins, registeredCount, plugin,
                         [](InputPlugin& added, int32_t order) { added.loadSettings(order); });
}

void InputService::registerPlugin(const std::wstring& path, int fd) {
    registerMade([&] { return std::make_shared<ExternalInputPlugin>(path, fd); }, typeid(ExternalInputPlugin));
}

void InputService::registerPlugin(const INPUT_PLUGIN_TABLE* table) {
    registerMade([&] { return std::make_shared<ExternalInputPlugin>(table); }, typeid(ExternalInputPlugin));
}

void InputService::updateExtTypeList() {
    std::unique_lock lock(tableMutex_);
    rebuildTables();
}

// Each reader's priority becomes its index in order, so the first listed reader is tried first for
// every extension it claims. Its extension list is replaced with the given text, and the tables
// are rebuilt under the same exclusive lock.
void InputService::applyReaderOrder(const std::vector<std::pair<InputPlugin*, std::wstring>>& order) {
    std::unique_lock lock(tableMutex_);
    for (size_t i = 0; i < order.size(); ++i) {
        order[i].first->priority = static_cast<int32_t>(i);
        order[i].first->setExtensionList(order[i].second);
    }
    rebuildTables();
}

bool InputService::isVideoExtension(const std::wstring& extension) const {
    std::shared_lock lock(tableMutex_);
    return videoExtTable.count(extension) != 0;
}

bool InputService::isAudioExtension(const std::wstring& extension) const {
    std::shared_lock lock(tableMutex_);
    return audioExtTable.count(extension) != 0;
}

bool InputService::isImageExtension(const std::wstring& extension) const {
    std::shared_lock lock(tableMutex_);
    return imageExtTable.count(extension) != 0;
}

// A name starting with ':' is a track reference and is never a still image. Only the first reader
// for the extension in the video table decides: with reader A (image) ahead of reader B (not
// image), the answer follows A.
bool InputService::isStillImageFile(const std::wstring& name) const {
    if (name.empty() || name[0] == L':')
        return false;
    std::shared_lock lock(tableMutex_);
    auto entry = videoExtTable.find(System::FileName::getExtension(name.c_str()));
    return entry != videoExtTable.end() && !entry->second.empty() &&
           (entry->second.front()->flags & InputPlugin::FlagImage) != 0;
}

// Callers must hold tableMutex_ exclusively. std::sort is not stable, so readers of equal priority
// may end up in any order.
void InputService::rebuildTables() {
    videoExtTable.clear();
    audioExtTable.clear();
    imageExtTable.clear();
    std::sort(plugins.begin(), plugins.end(),
              [](const PluginPtr& a, const PluginPtr& b) { return a->priority < b->priority; });
    for (const auto& plugin : plugins) {
        for (const auto& extension : plugin->getExtensionList()) {
            if (plugin->flags & InputPlugin::FlagVideo)
                addToTable(videoExtTable, extension, plugin, L"Video");
            if (plugin->flags & InputPlugin::FlagAudio)
                addToTable(audioExtTable, extension, plugin, L"Audio");
            if (plugin->flags & InputPlugin::FlagImage)
                addToTable(imageExtTable, extension, plugin, L"Image");
        }
    }
    videoFileFilter = buildFilter(L"VideoFile", videoExtTable);
    audioFileFilter = buildFilter(L"AudioFile", audioExtTable);
    imageFileFilter = buildFilter(L"ImageFile", imageExtTable);
}

std::shared_ptr<InputFile> InputService::openFile(const std::wstring& name, int32_t kind) {
    constexpr const char* place = "Plugin::InputService::openFile";
    std::wstring path = name;
    int32_t track = 0;
    // ":2D:/a.avi" opens D:/a.avi as track 2. Only one digit is read, and any character whose
    // value is below '0' wraps to a large unsigned value and is rejected.
    if (!name.empty() && name[0] == L':') {
        // name[1] is the terminating NUL for ":" alone, which reads as a huge track.
        uint32_t value = uint32_t(name.c_str()[1]) - uint32_t(L'0');
        if (value > MaxTrack)
            throw System::makeException(place, "invalid track index.", System::toUtf8(name).c_str());
        track = int32_t(value);
        path = name.substr(2);
    }
    System::Log::info(place, L"open media file [%ls]:%d", path.c_str(), track);
    auto fail = [&](const char* message) { return System::makeException(place, message, System::toUtf8(path).c_str()); };

    // The readers are copied out under the table lock: a slow open must not hold up a rebuild.
    std::vector<PluginPtr> readers;
    {
        std::shared_lock lock(tableMutex_);
        // Any kind other than KindVideo is looked up in the audio table.
        const ExtTable& table = kind == KindVideo ? videoExtTable : audioExtTable;
        auto entry = table.find(System::FileName::getExtension(path.c_str()));
        if (entry == table.end())
            throw fail("not supported file.");
        readers = entry->second;
    }
    std::shared_ptr<InputFile> file;
    // Readers are tried in priority order, and a reader returning null passes the file to the next
    // one. An exception from a reader ends the search and propagates. The reader that succeeds is
    // recorded in file->plugin.
    for (const auto& plugin : readers) {
        file = plugin->openFile(path, track);
        if (file) {
            file->plugin = plugin.get();
            break;
        }
    }
    if (!file)
        throw fail("can not open file.");
    // The kind is checked after the open, so a reader that accepts the file but reports no video
    // still fails a KindVideo request.
    if (kind == KindVideo && !file->hasVideo())
        throw fail("file is no video.");
    if (kind != KindVideo && !file->hasAudio())
        throw fail("file is no audio.");
    return file;
}

std::shared_ptr<InputFile> InputService::getInputFile(const std::wstring& name, int32_t kind) {
    if (name.empty())
        return nullptr;
    try {
        auto file = fileCache.getOrOpen(name, [&](InputFileCache& cache) {
            auto opened = openFile(name, kind);
            // Only files with audio or more than one frame are cached, so a single-frame
            // video-only file is opened again on every call.
            if (opened->hasAudio() || opened->frameCount > 1)
                cache.insertLocked(name, opened);
            return opened;
        });
        // A cache hit may be a file opened earlier for the other kind, so the kind is checked
        // again here; any other kind gives null.
        if (kind == KindVideo)
            return file->hasVideo() ? file : nullptr;
        if (kind == KindAudio)
            return file->hasAudio() ? file : nullptr;
        return nullptr;
    } catch (const std::exception&) {
        // The exception's maker has logged it.
        return nullptr;
    }
}

std::shared_ptr<InputFile> InputService::getMediaInputFile(const std::wstring& name) {
    // Video is tried first, so a file with both video and audio is returned by the video lookup.
    // The audio lookup runs only when that gives null, and it hits the cache if the first call
    // cached the file.
    if (auto file = getInputFile(name, KindVideo))
        return file;
    return getInputFile(name, KindAudio);
}

void InputService::clearFileCache() { fileCache.clear(); }

void InputService::setFileHandleLimit(int32_t n) { fileCache.setLimit(n); }

} // namespace Plugin
