/*
 * Builds and runs modal dialogs from a list of DialogItem fields. create runs the platform dialog
 * with dialogProc. On WM_INITDIALOG, layout measures the items, sizes and places the window, and
 * creates each label and field row by row; then it adds the note, the custom buttons and an OK
 * button, and calls initDialog last. Enter or OK runs submit, which asks each item in order and
 * ends the dialog with 1 only when all accept; cancel ends it with 0, which create returns as
 * false. The builders add preset fields and return them, so callers can read their values after
 * create.
 */
#include "window/dialog/dialog_template.h"

#include "core/exception.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "media/resource_service.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/list_view.h"
#include "window/dialog/dialog_item.h"
#include "window/modal_scope.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <algorithm>
#include <cmath>

namespace Dialog {

namespace {

// The same resource font the fields use, or the default QFont when there is no service.
QFont dialogFont() {
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? resources->gdiFonts.normal : QFont();
}

// Enter submits only when the setting exists and is non-zero.
bool enterSubmits() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings && settings->enableEnterSubmit != 0;
}

} // namespace

DialogTemplate::~DialogTemplate() = default;

bool DialogTemplate::procMessage(Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM) { return false; }

void DialogTemplate::initDialog() {}

// Button ids count up from FirstButtonId in the order added, so dialogProc maps an id back to its
// index.
int DialogTemplate::addButton(const wchar_t* label, std::function<void()> callback, int buttonWidth) {
    int id = FirstButtonId + static_cast<int>(buttons.size());
    buttons.push_back({label, std::move(callback), buttonWidth, id});
    return id;
}

bool DialogTemplate::create(int minimumWidth, Platform::WindowHandle owner) {
    // Any tool tip left over is hidden before the modal loop starts.
    Window::ToolTips::hide();
    Window::ModalScope scope;
    // width and height start at the minimum, and layout only grows them.
    width = minimumWidth;
    height = 0;
    // A null owner falls back to the main window.
    owner_ = owner ? owner : Platform::mainWindow();
    std::wstring caption = Translate::dialogText(title ? title : L"");
    if (caption.size() > 63)
        caption.resize(63);
    intptr_t result = Platform::runDialog(owner_, caption,
                                          [this](Platform::WindowHandle w, uint32_t message, Platform::WPARAM wparam,
                                                 Platform::LPARAM lparam) { return dialogProc(w, message, wparam, lparam); });
    window = 0;
    // Only -1 means the dialog could not run; 0 is a cancel and 1 is a successful submit.
    if (result == -1)
        throw System::makeLastErrorException("DialogBoxIndirectParam", "Dialog::DialogTemplate::create");
    return result != 0;
}

// Items are asked in order, and the first refusal stops the loop with the dialog still open. Items
// before it have already stored their values.
bool DialogTemplate::submit() {
    for (auto& item : items)
        if (!item->submit())
            return false;
    Platform::endDialog(window, 1);
    return true;
}

Platform::LRESULT DialogTemplate::dialogProc(Platform::WindowHandle w, uint32_t message, Platform::WPARAM wparam,
                                             Platform::LPARAM lparam) {
    using namespace Platform;
    switch (message) {
    case WM_INITDIALOG:
        // window is stored before layout; the default branch forwards messages to procMessage only
        // once it is set.
        window = w;
        layout(w);
        // Returning 1 lets the platform set the default focus.
        return 1;
    case WM_COMMAND: {
        int id = loWord(wparam);
        // Enter arrives as IDOK_COMMAND and submits unless layout set ignoreEnter. The OK button's
        // own id always submits.
        if (id == IDOK_COMMAND) {
            if (!ignoreEnter)
                submit();
        } else if (id == IDCANCEL_COMMAND) {
            endDialog(w, 0);
        } else if (id == OkId) {
            submit();
        } else if (id >= FirstButtonId) {
            // Ids past the added buttons fall through to procMessage.
            size_t index = static_cast<size_t>(id - FirstButtonId);
            if (index < buttons.size()) {
                // The callback is copied, so it stays alive even if it changes buttons while it
                // runs.
                auto callback = buttons[index].callback;
                if (callback)
                    callback();
                return 0;
            }
        }
        return procMessage(w, message, wparam, lparam) ? 1 : 0;
    }
    case WM_NOTIFY: {
        // A notification goes to the first item whose control sent it; otherwise it goes to
        // procMessage.
        auto* notification = reinterpret_cast<const ListViewNotify*>(lparam);
        if (notification)
            for (auto& item : items)
                if (item->control && item->control == notification->from)
                    return item->procNotify(notification) ? 1 : 0;
        return procMessage(w, message, wparam, lparam) ? 1 : 0;
    }
    default:
        // Before WM_INITDIALOG, window is 0 and procMessage is not called.
        return window ? (procMessage(w, message, wparam, lparam) ? 1 : 0) : 0;
    }
}

// Runs once, on WM_INITDIALOG. It measures the items, sizes and places the window, then creates
// every control from top to bottom.
void DialogTemplate::layout(Platform::WindowHandle w) {
    QFont font = dialogFont();
    Platform::setDialogFont(w, font);
    Platform::Point sample = Platform::textExtent(font, L"!#@/");
    // rowHeight is the sample height plus 4, so 16 gives 20; an empty extent gives 0.
    rowHeight = sample.y ? sample.y + 4 : 0;
    // Two or more items, or any item that measured its own height, show the OK button. A non-zero
    // buttonMode then overrides this: 1 forces it on, and any other value turns it off.
    if (items.size() >= 2)
        showOk = true;

    // widest starts at 300, so fields are at least that wide.
    int widest = 300;
    int labelWidth = 0;
    bool anyLabel = false;
    // running starts at 18 and adds each item's height plus a 6 pixel gap, so two rows of 20 give
    // 70.
    int running = 18;
    for (auto& item : items) {
        item->measure(font);
        widest = std::max(widest, item->width);
        // An item that set no height in measure gets one row.
        if (item->height != 0)
            showOk = true;
        else
            item->height = rowHeight;
        if (item->label && item->label[0] != 0) {
            anyLabel = true;
            labelWidth = std::max(labelWidth, Platform::textExtent(font, Translate::dialogText(item->label)).x);
        }
        running += item->height + 6;
    }
    int noteWidth = 0;
    if (note)
        noteWidth = Platform::textExtent(font, Translate::dialogText(note)).x;
    if (buttonMode != 0)
        showOk = buttonMode == 1;

    int labelColumn = anyLabel ? labelWidth + 8 : 0;
    // 24 is the 12 pixel margin on each side; labels up to 80 wide and widest 300 give 88 + 300 +
    // 24 = 412.
    int contentWidth = widest + 24 + labelColumn;
    width = std::max(width, contentWidth);
    bool buttonRow = showOk || !buttons.empty() || note;
    // The button row adds 12 plus one row, so 70 becomes 102 with rows of 20.
    int contentHeight = running + (buttonRow ? 12 + rowHeight : 0);
    height = std::max(height, contentHeight);
    // Dialogs with OK, or with buttonMode 3, are centred. buttonMode 3 also ignores Enter;
    // otherwise Enter follows the setting.
    if (showOk || buttonMode == 3) {
        centred = true;
        ignoreEnter = buttonMode == 3 || !enterSubmits();
    }

    // Position: centred over the owner, else at the cursor (or where the context menu opened),
    // kept inside the owner's right and bottom edges.
    Platform::Rect owner = Platform::isFrameWindow(owner_) ? Platform::windowRect(owner_) : Platform::primaryScreenRect();
    int x, y;
    if (centred) {
        x = owner.left + (owner.width() - width) / 2;
        y = owner.top + (owner.height() - height) / 2;
    } else {
        // The position of an open popup menu is used in preference to the cursor.
        Platform::Point p = Window::PopupMenu::active ? Window::PopupMenu::position : Platform::cursorPos();
        x = std::min(p.x, owner.right - width);
        y = std::min(p.y, owner.bottom - height);
    }
    Platform::setDialogGeometry(w, x, y, width, height);

    int top = 12;
    for (auto& item : items) {
        bool hasLabel = item->label && item->label[0] != 0;
        // Labels are static controls in the left column, one row high whatever the item's height.
        if (hasLabel)
            DialogItem::createControl(w, L"Static", Platform::SS_CENTERIMAGE, item->label, 0, 12, top, labelColumn,
                                      rowHeight);
        int fieldX = hasLabel ? 12 + labelColumn : 12;
        // The field width subtracts the label column and both margins and is clamped at 0 when the
        // dialog is narrow.
        int fieldWidth = std::max(width - labelColumn - 24, 0);
        item->create(w, fieldX, top, fieldWidth, item->height);
        top += item->height + 6;
    }

    // The button row starts 6 below the gap after the last item.
    int rowY = top + 6;
    int buttonX = 12;
    if (note) {
        DialogItem::createControl(w, L"Static", Platform::SS_CENTERIMAGE, note, 0, 12, rowY, noteWidth, rowHeight);
        // Buttons start 12 to the right of the note, which itself starts at 12.
        buttonX = noteWidth + 24;
    }
    for (const Button& button : buttons) {
        // A button without a label is skipped, though its id stays reserved.
        if (!button.label)
            continue;
        // The default width is four rows, so 80 with rows of 20. x is clamped so that the button
        // ends at least 12 from the right edge.
        int bw = button.width ? button.width : 4 * rowHeight;
        int bx = std::min(buttonX, width - bw - 12);
        DialogItem::createControl(w, L"Button", Platform::WS_TABSTOP | Platform::BS_VCENTER, button.label, button.id, bx,
                                  rowY, bw, rowHeight);
        buttonX += bw + 12;
    }
    if (showOk) {
        // OK sits 12 from the right edge, but never left of x 12.
        int bw = 4 * rowHeight;
        DialogItem::createControl(w, L"Button", Platform::WS_TABSTOP | Platform::BS_VCENTER, L"OK", OkId,
                                  std::max(width - bw - 12, 12), rowY, bw, rowHeight);
    }
    // initDialog runs last, so it can use every control created above.
    initDialog();
}

// ---- builders ----------------------------------------------------------------------------------

DialogItemNameText* DialogTemplate::addNameText(const std::wstring& text, bool required) {
    return addItem(std::make_unique<DialogItemNameText>(L"名前", text, required));
}

DialogItemNameComboBox* DialogTemplate::addNameComboBox(const std::wstring& text) {
    return addItem(std::make_unique<DialogItemNameComboBox>(L"ラベル", text));
}

DialogItemInteger* DialogTemplate::addInteger(const wchar_t* label, int value, int minimum, int maximum) {
    return addItem(std::make_unique<DialogItemInteger>(label, value, minimum, maximum));
}

DialogItemNumber* DialogTemplate::addNumber(const wchar_t* label, double value, double minimum, double maximum) {
    return addItem(std::make_unique<DialogItemNumber>(label, value, minimum, maximum));
}

DialogItemListBox* DialogTemplate::addListBox(const wchar_t* label, int selected) {
    return addItem(std::make_unique<DialogItemListBox>(label, selected));
}

DialogItemStatic* DialogTemplate::addStatic(const std::wstring& text) {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    float scale = settings ? settings->system.displayScale : 1.0f;
    // The icon size is 32 times the display scale, so a scale of 1.5 gives 48.
    return addItem(std::make_unique<DialogItemStatic>(text, static_cast<int>(std::round(32 * scale))));
}

DialogItemMargin* DialogTemplate::addMargin(int margin) { return addItem(std::make_unique<DialogItemMargin>(margin)); }

DialogItemConfirmButton* DialogTemplate::addConfirmButton(const wchar_t* cancelCaption) {
    return addItem(
        std::make_unique<DialogItemConfirmButton>(L"このプラグイン・スクリプトを信頼して使用する", cancelCaption));
}

bool InputNameLabelFolderDialog::show(const wchar_t* nameLabel, std::wstring& name, std::wstring& label,
                                      const std::vector<std::wstring>& folderNames) {
    // The name is required. The label combo box offers the folder names and accepts folder paths.
    auto* nameField = addItem(std::make_unique<DialogItemNameText>(nameLabel, name, true));
    auto* labelField = addItem(std::make_unique<DialogItemNameFolderComboBox>(L"ラベル", label));
    labelField->choices = folderNames;
    // A minimum width of 0 leaves layout's floor of 300 in effect, and owner 0 means the main
    // window.
    if (!create(0, 0))
        return false;
    // Values are copied back only after a successful submit, so a cancel leaves name and label
    // unchanged.
    name = nameField->value;
    label = labelField->value;
    return true;
}

} // namespace Dialog
