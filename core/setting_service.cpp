#include "core/setting_service.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/high_dpi.h"
#include "core/log.h"
#include "core/text.h"
#include "core/ui_metrics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/stat.h>

namespace Setting {

SystemValueSource& systemValueSource() {
    static SystemValueSource source = Platform::querySystemValues;
    return source;
}

namespace {

// Reads a configuration file from "%AppData%" and completes it from "%AppInstall%".
void loadMerged(::System::IniFile& file, const wchar_t* name) {
    file.loadFile((std::wstring(L"%AppData%/") + name).c_str());
    file.loadFile((std::wstring(L"%AppInstall%/") + name).c_str(), true);
}

// Values of style.conf that drawing would otherwise meet first in a paint. Every [Color] value is a
// list of colours and every [Font] value but DefaultFamily is "size[,family]" with a size above 0; a
// bad one fails the construction with the ini value's error naming file, line, section and key, as a
// bad layout size does. A [Format] text past FormatTextLimit characters is cut with a warning.
constexpr size_t FormatTextLimit = 1024;

void checkStyleColors(const ::System::IniFile::SectionRef& colors) {
    if (!colors.exists())
        return;
    std::vector<::System::IniFile::VALUE> pieces;
    for (const auto& [key, value] : *colors.section) {
        value.split(",", pieces);
        for (const auto& piece : pieces)
            piece.toRGBA();
    }
}

void checkStyleFonts(const ::System::IniFile::SectionRef& fonts) {
    if (!fonts.exists())
        return;
    std::vector<::System::IniFile::VALUE> parts;
    for (const auto& [key, value] : *fonts.section) {
        if (key == "DefaultFamily")
            continue;
        value.split(",", parts);
        const float size = parts[0].toFloat();
        if (parts.size() >= 2)
            parts[1].toString();
        if (!(size > 0))
            throw ::System::makeExceptionFormat("Setting::SettingService::SettingService",
                                                "style font size must be greater than 0.", L"%ls",
                                                value.getPlaceText().c_str());
    }
}

void limitStyleFormats(const ::System::IniFile::SectionRef& formats) {
    if (!formats.exists())
        return;
    for (auto& [key, value] : *formats.section) {
        if (value.text.size() <= FormatTextLimit)
            continue; // no more characters than bytes
        std::wstring text = ::System::toWide(value.text);
        if (text.size() <= FormatTextLimit)
            continue;
        text.resize(FormatTextLimit);
        value.text = ::System::toUtf8(text);
        ::System::Log::warn("Setting::SettingService::SettingService",
                            L"style text too long, cut to %d characters. %ls",
                            static_cast<int>(FormatTextLimit), value.getPlaceText().c_str());
    }
}

int64_t steadyTicks() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

namespace {

constexpr const wchar_t* SettingsPath = L"%AppData%/korvel2.ini";

int highDpiModeOf(::System::IniFile& ini) {
    int mode = 1;
    ::System::Config::ParameterList list("Direct3D");
    ::System::Config::Int parameter(list, "HighDpiMode", mode, 1);
    list.load(ini);
    return mode;
}

// What a file was when read: equal stamps mean the same file, unchanged (or absent both times).
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileStamp of(const std::wstring& path) {
        FileStamp stamp;
        struct stat info {};
        if (::stat(::System::toUtf8(path).c_str(), &info) != 0)
            return stamp;
        stamp = {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
        return stamp;
    }
    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

// The settings ini read before the services exist, until the next settings service takes or drops it.
struct HeldSettings {
    std::unique_ptr<::System::Singleton<::System::IniFile>> holder;
    std::wstring path; // expanded
    FileStamp stamp;   // taken before the read
    std::vector<::System::Log::HeldLine> lines;
};

HeldSettings& heldSettings() {
    static HeldSettings held;
    return held;
}

// Takes the held document into the service's settings ini when it is that document and the file is
// still the one read; drops it either way.
bool takeHeldSettings(::System::IniFile& ini) {
    HeldSettings& held = heldSettings();
    if (!held.holder)
        return false;
    const bool same = &ini == ::System::Singleton<::System::IniFile>::instance() && ini.path == held.path &&
                      held.path == ::System::FileName::expanded(SettingsPath) &&
                      FileStamp::of(held.path) == held.stamp;
    if (same)
        ::System::Log::replay(held.lines);
    held.holder.reset(); // the service's own holder keeps the document
    held.lines.clear();
    return same;
}

} // namespace

int storedHighDpiMode() {
    ::System::IniFile ini;
    ini.loadFile(SettingsPath);
    return highDpiModeOf(ini);
}

int holdStoredSettings() {
    HeldSettings& held = heldSettings();
    held.holder.reset(); // a hold no service took is dropped
    held.lines.clear();
    if (::System::Singleton<::System::IniFile>::instance())
        return storedHighDpiMode();
    held.holder = std::make_unique<::System::Singleton<::System::IniFile>>();
    ::System::IniFile& ini = ::System::Singleton<::System::IniFile>::get();
    held.path = ::System::FileName::expanded(SettingsPath);
    held.stamp = FileStamp::of(held.path);
    {
        ::System::Log::HoldLines hold(held.lines);
        ini.loadFile(SettingsPath);
    }
    return highDpiModeOf(ini);
}

SettingService::System::System() {
    loadMerged(systemFile, L"system.conf");
    config = systemFile.getSection("Config");
    frameRate = systemFile.getSection("FrameRate");
    keyCode = systemFile.getSection("KeyCode");
    presetExclude = systemFile.getSection("PresetExclude");

    startCounter = steadyTicks();
    counterFrequency = 1000000000;

    const Platform::SystemValues values =
        systemValueSource() ? systemValueSource()() : Platform::SystemValues{};
    keyRepeatDelay = values.keyRepeatDelay.value_or(keyRepeatDelay);
    keyRepeatInterval = values.keyRepeatInterval.value_or(keyRepeatInterval);
    caretBlinkTime = values.caretBlinkTime.value_or(caretBlinkTime);
    dragWidth = std::max(1, values.dragSize.value_or(dragWidth));
    dragHeight = std::max(1, values.dragSize.value_or(dragHeight));
    doubleClickTime = values.doubleClickTime.value_or(doubleClickTime);
    screenWidth = std::max(1, values.screenWidth.value_or(screenWidth));
    screenHeight = std::max(1, values.screenHeight.value_or(screenHeight));
    if (values.systemDpi && *values.systemDpi > 0)
        systemDpi = *values.systemDpi;

    try {
        auto kilobytes = Platform::physicalMemoryKilobytes();
        if (!kilobytes)
            throw ::System::makeLastErrorException("GetPhysicallyInstalledSystemMemory",
                                                   "Setting::SettingService::System::System");
        physicalMemory = static_cast<int>(std::min<uint64_t>(*kilobytes >> 10, INT32_MAX));
    } catch (const std::exception&) {
        physicalMemory = 16384;
    }
}

SettingService::SettingService() {
    ::System::IniFile& ini = settingsIni();
    if (!takeHeldSettings(ini))
        ini.loadFile(SettingsPath);
    ini.autoSave = true;

    loadMerged(styleFile, L"style.conf");
    styleColor = styleFile.getSection("Color");
    styleLayout = styleFile.getSection("Layout");
    styleFont = styleFile.getSection("Font");
    styleFormat = styleFile.getSection("Format");
    checkStyleColors(styleColor);
    checkStyleFonts(styleFont);
    limitStyleFormats(styleFormat);

    loadMerged(effectFile, L"effect.conf");

    projectBinding_ = std::make_unique<::System::Config::Binding>(projectList, ini);

    applyHighDpiMode();
    runReloadListeners(*this);
}

SettingService::~SettingService() = default;

double SettingService::elapsedSeconds() const {
    return static_cast<double>(steadyTicks() - system.startCounter) /
           static_cast<double>(system.counterFrequency);
}

void SettingService::applyHighDpiMode() {
    // The Direct3D service owns this key (its default is 1); read here without a message for a bad value,
    // and 0 when absent, so the first start is never rescaled.
    int highDpiMode = 0;
    ::System::Config::ParameterList list("Direct3D");
    ::System::Config::Int parameter(list, "HighDpiMode", highDpiMode, 0);
    list.load(settingsIni());
    if (highDpiMode == 0)
        return;

    const long dpi = std::lround(system.systemDpi);
    if (dpi == 96 || dpi <= 0)
        return;
    const double scale = static_cast<double>(dpi) / 96.0;
    system.displayScale = static_cast<float>(scale);

    if (styleLayout.exists()) {
        for (auto& [key, value] : *styleLayout.section) {
            if (isUnscaledLayoutKey(key))
                continue;
            if (auto scaled = scaleLayoutValue(value.text, scale))
                value.text = *scaled;
        }
    }
    if (styleFont.exists()) {
        for (auto& [key, value] : *styleFont.section) {
            if (auto scaled = scaleFontValue(value.text, scale))
                value.text = *scaled;
        }
    }
    ::System::Log::info("Setting::SettingService::applyHighDpiMode", "high dpi mode : dpi=%ld scale=%f", dpi,
                        scale);
}

} // namespace Setting
