#pragma once
// The folder browser of the media explorer window as a control: the platform's explorer view kept
// on the control's rectangle (made when the control is first shown with a size, in the message
// loop's next turn when that show comes while the docked windows' paints are held; hidden, it
// shrinks to nothing), navigation to a path with the Desktop as fallback, every completed navigation
// reported to the owner, and the view's layout (mode, icon size, sort column, visible columns and
// their widths) kept in the owner's section of korvel2.ini: saved before each navigation and at
// destruction, applied after each navigation. UI thread only.

#include "core/config.h"
#include "platform/window/explorer_view.h"
#include "window/window_control.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Control {

class ExplorerControl : public Window::WindowControl {
public:
    // section: the owning window's section of korvel2.ini (its settings block is kept there).
    ExplorerControl(Window::ControlContainer& container, int x, int y, int w, int h, const char* section);
    ~ExplorerControl() override;

    void initialize();
    void procMove() override;
    void procPaint() override {}
    // False for an empty or unusable path, after which the Desktop is shown.
    bool browseTo(const std::wstring& path);
    // Back, forward or parent (Platform::ExplorerView::Navigate*); false before the view exists or
    // when there is nowhere to go.
    bool browseRelative(unsigned flags);
    // Whether a folder view exists to read or write its layout (after the first navigation).
    bool getViews();
    void loadSetting();
    void saveSetting();

    bool initialized = false;
    std::unique_ptr<Platform::ExplorerView> browser;
    std::function<void(ExplorerControl&)> onNavigate;
    // The columns when none are stored: name, size, date modified.
    std::vector<std::wstring> defaultColumns{Platform::ExplorerView::NameKey, Platform::ExplorerView::SizeKey,
                                             Platform::ExplorerView::DateKey};

    std::string sectionName;
    System::Config::ParameterList setting;
    std::wstring folderPath;
    int folderViewMode = 4;
    int folderIconSize = 48;
    std::wstring sortColumn;
    int sortDirection = 1;
    int columnNum = 0;
    std::wstring columnList;
    std::wstring columnWidth;

private:
    System::Config::String folderPathParameter_{setting, "FolderPath", folderPath, L""};
    System::Config::Int viewModeParameter_{setting, "FolderViewMode", folderViewMode, 4};
    System::Config::Int iconSizeParameter_{setting, "FolderIconSize", folderIconSize, 48};
    System::Config::String sortColumnParameter_{setting, "SortColumn", sortColumn, L""};
    System::Config::Int sortDirectionParameter_{setting, "SortDirection", sortDirection, 1};
    System::Config::Int columnNumParameter_{setting, "ColumnNum", columnNum, 0};
    System::Config::String columnListParameter_{setting, "ColumnList", columnList, L""};
    System::Config::String columnWidthParameter_{setting, "ColumnWidth", columnWidth, L""};
    // Queues procMove for the message loop's next turn (once), for a first show whose paint is held.
    void initializeLater();

    std::unique_ptr<System::Config::Binding> binding_;
    bool viewReady_ = false;
    bool initializeQueued_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0); // the queued turn's guard
};

} // namespace Control
