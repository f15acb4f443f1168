#pragma once
// A writer a file output can use: built in (AVI, PNG, JPEG, numbered images) or from an output
// plug-in. It has a name (File menu entry, save dialog title, settings section "Output." + name),
// a file filter, flags saying what it writes, the key "order" and optional settings of its own, and
// it makes the export job once the user has chosen a file. It is also the extension area of its save
// dialog: the summary of what will be written followed by its setting text, and a "Setting" button.
//
// Ownership: the output service's list shares the writers until shutdown; destroying one saves its
// section. Threads: everything here runs on the UI thread.

#include "core/config.h"
#include "window/dialog/file_dialog.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

class OutputFile;
struct OutputScene;

class OutputPlugin : public Dialog::FileDialogTemplate {
public:
    static constexpr int32_t FlagVideo = 1;
    static constexpr int32_t FlagAudio = 2;
    static constexpr int32_t FlagSetting = 4; // the extension area is shown and showSetting works
    static constexpr int32_t FlagImage = 8;   // one still image

    OutputPlugin();
    // Saves "order" (and, through their own bindings, a built-in writer's keys).
    ~OutputPlugin() override;

    // The save dialog's extension area: summary and button text, then their layout.
    void initDialog() override;
    void resize() override;
    void command(int id) override;

    // Shows the save dialog and returns the new job, or nothing when the user cancelled.
    virtual std::shared_ptr<OutputFile> createOutputFile() = 0;
    // The writer's settings dialog or menu; the base throws "not implement.".
    virtual void showSetting();
    // One line about the settings; the base gives name.
    virtual std::wstring getSettingText();
    // What will be written for the current scene (see infoText).
    virtual std::wstring getInfoText();
    // Binds the writer's own settings to its section; the base binds nothing.
    virtual void bindConfig(const char* section);

    // Registration: section "Output." + name, "order" defaulting to index, loaded from the settings
    // ini when there is one; then bindConfig.
    void bindOrder(int32_t index);

    // The summary for a scene: empty without video and audio; "%dx%d / " alone for a still image;
    // else frame rate, audio rate and duration of the output range, each followed by " / ".
    static std::wstring infoText(const OutputScene& scene, int32_t flags);

    std::wstring name;
    std::wstring fileFilter; // label and patterns, each NUL-terminated, ended by an empty one
    std::wstring information;
    int32_t flags = 0;
    std::string section;
    System::Config::ParameterList parameters{nullptr};
    int order = 0;

protected:
    // The save dialog as every writer shows it: empty path, the filter, name as title, this writer's
    // area when it has settings. True with the chosen path.
    bool chooseFile(std::wstring& path, bool defaultExtension, bool overwritePrompt);

private:
    System::Config::Int orderParameter_{parameters, "order", order, 0};
    std::unique_ptr<System::Config::Binding> orderBinding_;
};

} // namespace Plugin
