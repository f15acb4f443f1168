#pragma once
// The settings service: the first service the entry function creates. It reads the configuration files
// that ship with the program and that the user may override (system.conf, style.conf, effect.conf:
// "%AppData%" first, completed from "%AppInstall%", never written), holds the process-wide settings ini
// "%AppData%/korvel2.ini" in which every component keeps its settings, keeps the project defaults of
// section "Edit", measures the desktop values the interface needs, scales the style's sizes for high
// DPI and finally runs the settings listeners (core/ui_metrics.h).
//
// Threads: built and destroyed on the UI thread; once built its values are only read, from any thread.
// Reach it through System::Singleton<Setting::SettingService>::instance().

#include "core/config.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "platform/system/system_info.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Setting {

// Where the desktop values come from; tests replace it to inject a screen (DPI) without a display.
// Read once by each construction of the service, on the UI thread.
using SystemValueSource = std::function<Platform::SystemValues()>;
SystemValueSource& systemValueSource();

// HighDpiMode of section "Direct3D" as the last run left it in the settings ini (1 when absent or
// unreadable); read before the services exist, to start the interface with or without scaling.
int storedHighDpiMode();

// The same, read once for the whole start: the settings ini is read and parsed here, its log lines
// held, and the document kept for the next settings service, which takes it instead of reading the
// file again when it is the same file, unchanged (path, inode, size and modification time), and
// logs the held lines then, as its own read would have. A document not taken is dropped by that
// service, which then reads the file. UI thread only; when a settings ini already exists nothing is
// kept and the file is read as storedHighDpiMode() reads it.
int holdStoredSettings();

class SettingService {
public:
    // The configuration of the program and the machine: system.conf, the settings ini, the start time
    // and the desktop values. Constructed first, released last.
    struct System {
        System();

        ::System::IniFile systemFile;
        ::System::IniFile::SectionRef config;        // "Config"
        ::System::IniFile::SectionRef frameRate;     // "FrameRate"
        ::System::IniFile::SectionRef keyCode;       // "KeyCode"
        ::System::IniFile::SectionRef presetExclude; // "PresetExclude"

        // Holds the process-wide settings ini (created here when absent); its last holder saves it.
        ::System::Singleton<::System::IniFile> settingsIniHolder;

        // The zero and unit of the script clock: a steady counter in ticks and ticks per second.
        int64_t startCounter = 0;
        int64_t counterFrequency = 1;

        int keyRepeatDelay = 500;    // ms
        int keyRepeatInterval = 100; // ms
        int caretBlinkTime = 500;    // ms
        int dragWidth = 6;           // pixels
        int dragHeight = 6;
        int doubleClickTime = 500; // ms
        int screenWidth = 1920;
        int screenHeight = 1080;
        int physicalMemory = 0;     // MB; upper limit of the memory cache sizes
        int maxVideoMemory = 65536; // MB; upper limit of the video memory cache size
        float displayScale = 1.0f;  // system DPI / 96 while high-DPI mode is on
        double systemDpi = 96.0;    // as measured (96 when unknown)
    };

    // Throws what loading and measuring throws; the entry function then ends start-up. style.conf is
    // checked as it is read: a [Color] value that is not a list of colours or a [Font] size that is not
    // a number above 0 throws naming file, line, section and key; a [Format] text is cut to 1024
    // characters with a warning.
    SettingService();
    // Writes the project defaults back into section "Edit"; the settings ini itself is saved when its
    // last holder goes, normally this one.
    ~SettingService();
    SettingService(const SettingService&) = delete;
    SettingService& operator=(const SettingService&) = delete;

    // The one settings document; lives as long as any holder of it.
    ::System::IniFile& settingsIni() const { return ::System::Singleton<::System::IniFile>::get(); }
    // Seconds since the service was built (the script clock).
    double elapsedSeconds() const;

    System system;

    ::System::IniFile styleFile;
    ::System::IniFile::SectionRef styleColor;  // "Color"
    ::System::IniFile::SectionRef styleLayout; // "Layout"
    ::System::IniFile::SectionRef styleFont;   // "Font"
    ::System::IniFile::SectionRef styleFormat; // "Format"

    ::System::IniFile effectFile;

    // Project defaults (section "Edit" of the settings ini): the defaults of a new scene and one dialog
    // setting. The edit service binds further keys of the same section with a list of its own.
    ::System::Config::ParameterList projectList{"Edit"};
    int projectWidth = 0;
    ::System::Config::Int projectWidthParameter{projectList, "ProjectWidth", projectWidth, 1920};
    int projectHeight = 0;
    ::System::Config::Int projectHeightParameter{projectList, "ProjectHeight", projectHeight, 1080};
    int projectVideoRate = 0;
    ::System::Config::Int projectVideoRateParameter{projectList, "ProjectVideoRate", projectVideoRate, 30};
    int projectVideoScale = 0;
    ::System::Config::Int projectVideoScaleParameter{projectList, "ProjectVideoScale", projectVideoScale, 1};
    int projectAudioRate = 0;
    ::System::Config::Int projectAudioRateParameter{projectList, "ProjectAudioRate", projectAudioRate, 44100};
    float tempoBeatPerMinute = 0;
    ::System::Config::Float tempoBeatPerMinuteParameter{projectList, "TempoBeatPerMinute", tempoBeatPerMinute,
                                                        120.0f};
    int tempoBeatTime = 0;
    ::System::Config::Int tempoBeatTimeParameter{projectList, "TempoBeatTime", tempoBeatTime, 4};
    float tempoOffsetTime = 0;
    ::System::Config::Float tempoOffsetTimeParameter{projectList, "TempoOffsetTime", tempoOffsetTime, 0.0f};
    int gridWidth = 0;
    ::System::Config::Int gridWidthParameter{projectList, "GridWidth", gridWidth, 200};
    int gridHeight = 0;
    ::System::Config::Int gridHeightParameter{projectList, "GridHeight", gridHeight, 200};
    std::wstring gridX;
    ::System::Config::String gridXParameter{projectList, "GridX", gridX, L"16,-16"};
    std::wstring gridY;
    ::System::Config::String gridYParameter{projectList, "GridY", gridY, L"16,-16"};
    float gridStep = 0;
    ::System::Config::Float gridStepParameter{projectList, "GridStep", gridStep, 200.0f};
    float gridRange = 0;
    ::System::Config::Float gridRangeParameter{projectList, "GridRange", gridRange, 10000.0f};
    int enableEnterSubmit = 0;
    ::System::Config::Int enableEnterSubmitParameter{projectList, "EnableEnterSubmit", enableEnterSubmit, 0};

private:
    // Made in the constructor body, after the style and effect files: it loads "Edit" at once and
    // writes it back first thing at destruction.
    std::unique_ptr<::System::Config::Binding> projectBinding_;

    void applyHighDpiMode();
};

} // namespace Setting
