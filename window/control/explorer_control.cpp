/*
 * Keeps a platform explorer view on this control's rectangle and its folder layout in a settings
 * section. The constructor ties the layout fields to the ini file when a section is given,
 * otherwise it resets each parameter. The view is only made once the control is shown with a size,
 * possibly a loop turn later. After that the view drives the rest: a pending navigation calls
 * saveSetting for the folder being left, and a completed one records the path, notifies onNavigate
 * and applies loadSetting. The column keys and widths are stored as two comma-separated lists next
 * to a count, and loadSetting checks them against each other before use.
 */
#include "window/control/explorer_control.h"

#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"
#include "media/render_target_window.h"
#include "media/style_set.h"
#include "window/window_client.h"

#include <QCoreApplication>
#include <QTimer>

namespace Control {

ExplorerControl::ExplorerControl(Window::ControlContainer& container, int x, int y, int w, int h, const char* section)
    : WindowControl(container, x, y, w, h), sectionName(section ? section : ""),
      setting(sectionName.empty() ? nullptr : sectionName.c_str()) {
    if (auto* ini = System::Singleton<System::IniFile>::instance(); ini && setting.section)
        binding_ = std::make_unique<System::Config::Binding>(setting, *ini);
    else
        for (auto* parameter : setting.parameters)
            parameter->reset();
}

ExplorerControl::~ExplorerControl() {
    // Only a view that was made has a layout worth saving.
    if (initialized)
        saveSetting();
    // The navigation callbacks capture this, so they are cleared before the view is released.
    if (browser) {
        browser->onNavigationPending = nullptr;
        browser->onNavigationComplete = nullptr;
    }
    browser.reset();
    initialized = false;
    onNavigate = nullptr;
}

namespace {

// The view in the colours of the window's style: its list as the program's drawn lists.
void applyStyleColors(Platform::ExplorerView& view, Media::RenderTargetWindow* window) {
    if (!window)
        return;
    using Brushes = Resource::StyleBrushList;
    Platform::ColorF colors[6];
    // Background, text, selection, text again, header and border, in the order setColors takes
    // them.
    const size_t keys[6] = {Brushes::Background, Brushes::Text,        Brushes::TextSelect,
                            Brushes::Text,       Brushes::TitleHeader, Brushes::Border};
    for (int i = 0; i < 6; ++i) {
        const Platform::Brush* brush = window->brushes.get(keys[i]);
        // One missing brush leaves the view in its own colours: nothing is set.
        if (!brush)
            return;
        colors[i] = brush->color();
    }
    view.setColors({colors[0], colors[1], colors[2], colors[3], colors[4], colors[5]});
}

} // namespace

void ExplorerControl::initialize() {
    if (initialized)
        return;
    browser.reset(Platform::ExplorerView::create(window));
    // A view that could not be made leaves initialized false, so a later procMove tries again.
    if (!browser)
        return;
    initialized = true;
    applyStyleColors(*browser, container ? container->renderWindow() : nullptr);
    browser->onNavigationPending = [this] { saveSetting(); };
    browser->onNavigationComplete = [this] {
        viewReady_ = true;
        folderPath = browser->currentPath();
        if (onNavigate)
            onNavigate(*this);
        loadSetting();
    };
    browseTo(folderPath);
}

void ExplorerControl::initializeLater() {
    if (initializeQueued_)
        return;
    initializeQueued_ = true;
    // Once the control is destroyed alive_ goes with it, so the queued turn finds the weak pointer
    // expired and touches nothing.
    std::weak_ptr<int> alive = alive_;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (alive.expired())
            return;
        // Cleared before procMove so that, if paints are still held, procMove can queue one more
        // turn.
        initializeQueued_ = false;
        procMove();
    });
}

void ExplorerControl::procMove() {
    // A visible control with a zero width or height counts as hidden.
    bool shown = visible && visibleRect.w > 0 && visibleRect.h > 0;
    if (shown) {
        // The start's last layout holds the paints of the docked windows for the loop's first turn:
        // the view (the folder model, its listing thread, the views' first layout) is made there too.
        if (!initialized && container && container->owner && container->owner->paintWaits()) {
            initializeLater();
            return;
        }
        initialize();
        if (browser)
            browser->setRect({visibleRect.x, visibleRect.y, visibleRect.x + visibleRect.w, visibleRect.y + visibleRect.h});
    } else if (initialized && browser) {
        browser->setRect({});
    }
}

bool ExplorerControl::browseTo(const std::wstring& path) {
    if (!browser)
        return false;
    // With an empty path or a failed navigation the result is that of the Desktop navigation.
    if (!path.empty() && browser->browseTo(path))
        return true;
    return browser->browseToDesktop();
}

bool ExplorerControl::browseRelative(unsigned flags) { return initialized && browser && browser->browseRelative(flags); }

bool ExplorerControl::getViews() { return initialized && browser != nullptr && viewReady_; }

void ExplorerControl::saveSetting() {
    if (!getViews())
        return;
    folderViewMode = browser->viewMode();
    folderIconSize = browser->iconSize();
    sortColumn = browser->sortColumn();
    // With no sort column the direction is stored as 1.
    sortDirection = sortColumn.empty() ? 1 : browser->sortDirection();
    std::vector<Platform::ExplorerView::Column> columns = browser->columns();
    columnNum = static_cast<int>(columns.size());
    columnList.clear();
    columnWidth.clear();
    // For example two columns with keys a and b, widths 200 and 80, give columnList "a,b",
    // columnWidth "200,80" and columnNum 2.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) {
            columnList += L",";
            columnWidth += L",";
        }
        columnList += columns[i].key;
        columnWidth += std::to_wstring(columns[i].width);
    }
}

void ExplorerControl::loadSetting() {
    if (!getViews())
        return;
    browser->setViewMode(folderViewMode, folderIconSize);
    browser->setSort(sortColumn, sortDirection);
    std::vector<std::wstring> keys;
    std::vector<int> widths;
    // An unparsable width or an unknown key sets columnNum to 0, which falls back to the defaults
    // below.
    if (columnNum != 0) {
        keys = System::split(columnList, L',');
        for (const std::wstring& part : System::split(columnWidth, L',')) {
            std::optional<int> width = System::parseInt(System::toUtf8(part));
            if (!width) {
                columnNum = 0;
                break;
            }
            widths.push_back(*width);
        }
        for (const std::wstring& key : keys)
            if (!Platform::ExplorerView::knownKey(key))
                columnNum = 0;
    }
    // The count must match both lists: a stored count of 3 with widths "200,80" gives 2 widths and
    // so the default columns, each with width 0.
    if (columnNum == 0 || columnNum != static_cast<int>(keys.size()) || columnNum != static_cast<int>(widths.size())) {
        keys = defaultColumns;
        widths.assign(keys.size(), 0);
        columnNum = static_cast<int>(keys.size());
    }
    std::vector<Platform::ExplorerView::Column> columns;
    for (size_t i = 0; i < keys.size(); ++i)
        columns.push_back({keys[i], widths[i] > 0 ? widths[i] : 0});
    browser->setColumns(columns);
}

} // namespace Control
