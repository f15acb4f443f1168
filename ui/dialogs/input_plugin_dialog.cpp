/*
 * Lists the input service's readers as rows in their current order, each with an editable
 * extensions column. The context menu moves a row to the top or end, resets its extensions to the
 * reader's own file filter, or opens the reader's settings, enabled only when its FlagSetting bit
 * is set. On OK, apply collects each reader with its extensions in the list's final order, clears
 * the caches and hands the order to the input service. When an edit service exists, this happens
 * inside an edit update section.
 */
#include "ui/dialogs/input_plugin_dialog.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/update_section.h"
#include "media/input_plugin.h"
#include "platform/window/input.h"
#include "platform/window/list_view.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/message_box.h"

#include <memory>
#include <utility>
#include <vector>

namespace Dialog {

namespace {

// Joins with commas and no trailing comma; an empty vector gives an empty string.
std::wstring joined(const std::vector<std::wstring>& parts) {
    std::wstring text;
    for (const std::wstring& part : parts) {
        if (!text.empty())
            text += L',';
        text += part;
    }
    return text;
}

// Only A to Z are lowered; every other character is kept as it is.
std::wstring lowerAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

} // namespace

// Example: L"MP4, .avi" becomes L"MP4,avi", since spaces and dots are dropped.
std::wstring InputPluginDialog::filterExtensions(const std::wstring& text) {
    std::wstring kept;
    for (wchar_t c : text)
        if ((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L',' ||
            c == L'_' || c == L'-')
            kept += c;
    return kept;
}

InputPluginDialog::InputPluginItem::InputPluginItem(Plugin::InputPlugin* reader)
    : name(Translate::menuText(reader->name)), extensions(filterExtensions(joined(reader->getExtensionList()))),
      plugin(reader) {}

std::wstring InputPluginDialog::InputPluginItem::getText(int column) {
    if (column == 0)
        return name;
    if (column == 1)
        return extensions;
    return {};
}

void InputPluginDialog::InputPluginItem::beginEdit(int column, DialogItem& editor) {
    if (column == 1)
        static_cast<DialogItemText&>(editor).value = extensions;
}

void InputPluginDialog::InputPluginItem::endEdit(int column, DialogItem& editor) {
    if (column != 1)
        return;
    // Example: L" .MKV,Webm" becomes L"mkv,webm"; if nothing is left, the reader's defaults come
    // back, so a row never keeps an empty list.
    extensions = lowerAscii(filterExtensions(static_cast<DialogItemText&>(editor).value));
    if (extensions.empty())
        resetExtensions();
}

void InputPluginDialog::InputPluginItem::resetExtensions() {
    extensions =
        filterExtensions(lowerAscii(joined(System::FileName::getFilterExtensionList(plugin->fileFilter.c_str()))));
}

bool InputPluginDialog::show() {
    auto* input = System::Singleton<Plugin::InputService>::instance();
    if (!input)
        return false;
    if (!title)
        title = L"入力プラグインの設定";
    // No waveform is read through a reader while the rows are made and changed.
    if (auto* caches = Cache::CacheService::current())
        caches->waveformCache.flush();

    auto field = std::make_unique<DialogItemListView<InputPluginItem>>(400, true);
    field->addColumn(L"プラグイン(優先順位)", 300);
    auto editor = std::make_unique<DialogItemText>(L"", L"", false);
    DialogItemListViewBase* view = field.get();
    // The view is captured as a raw pointer; moving the unique_ptr into the dialog does not move
    // the view itself, so the pointer stays valid. Enter on key-up ends the edit.
    editor->messageFilter = [view](Platform::WindowHandle, uint32_t message, Platform::WPARAM wparam, Platform::LPARAM) {
        if (message == Platform::WM_KEYUP && wparam == Platform::VK_RETURN)
            view->endEditItem();
        return false;
    };
    field->addColumn(L"拡張子", 400, std::move(editor));
    for (const auto& reader : input->plugins)
        field->rows.push_back(std::make_unique<InputPluginItem>(reader.get()));
    list = addItem(std::move(field));
    note = L"プラグイン項目の右クリックメニューから設定が出来ます";

    // contextItem is the row the menu was opened on; when it is null, every menu action does
    // nothing.
    auto current = [this] { return static_cast<InputPluginItem*>(list->contextItem); };
    list->menu.insertItem(L"先頭に移動", [this, current] {
        if (auto* row = current())
            list->moveItem(list->getItemLine(row), 0);
    });
    list->menu.insertItem(L"最後に移動", [this, current] {
        if (auto* row = current())
            list->moveItem(list->getItemLine(row), Platform::listViewItemCount(list->control) - 1);
    });
    list->menu.insertSeparator();
    list->menu.insertItem(L"拡張子を標準に戻す", [this, current] {
        if (auto* row = current()) {
            row->resetExtensions();
            list->update();
        }
    });
    list->menu.insertSeparator();
    settingItem = list->menu.insertItem(L"プラグインの設定", [this, current] {
        if (auto* row = current())
            showPluginSetting(*row);
    });
    list->beforeMenu = [this, current] {
        // The settings entry is enabled or greyed according to the clicked row's FlagSetting bit.
        if (auto* row = current())
            settingItem.enable((row->plugin->flags & Plugin::InputPlugin::FlagSetting) != 0);
    };

    // Nothing reaches the input service unless OK was pressed.
    if (!create(700))
        return false;
    apply(*input);
    return true;
}

void InputPluginDialog::showPluginSetting(InputPluginItem& row) {
    // The flag is checked again here, so a reader without settings is never called.
    if (!(row.plugin->flags & Plugin::InputPlugin::FlagSetting))
        return;
    // Plug-in code, outside any edit section; the program survives its failure, which names the module.
    try {
        // The list control's handle is passed to the reader's settings window.
        row.plugin->showSetting(static_cast<uintptr_t>(list->control));
    } catch (const std::exception& e) {
        showExceptionTextA(e.what());
    }
}

void InputPluginDialog::apply(Plugin::InputService& input) {
    std::vector<std::pair<Plugin::InputPlugin*, std::wstring>> order;
    // list->order holds the final row order; any item that is not an InputPluginItem throws before
    // anything is applied.
    for (DialogItemListViewBase::Item* item : list->order) {
        auto* row = dynamic_cast<InputPluginItem*>(item);
        if (!row)
            throw System::makeException("Dialog::InputPluginDialog::show", "invalid item class.");
        order.emplace_back(row->plugin, row->extensions);
    }
    auto rebuild = [&] {
        // Nothing read through the old tables stays: the pre-load caches are drained and emptied and
        // the open files closed before the tables change under the lock the lookups take.
        if (auto* caches = Cache::CacheService::current())
            caches->clearAll(false);
        else
            input.clearFileCache();
        input.applyReaderOrder(order);
    };
    auto* edit = System::Singleton<Edit::EditService>::instance();
    // Without an edit service, the rebuild runs directly; otherwise it runs while the update
    // section below is open with its flags set.
    if (!edit) {
        rebuild();
        return;
    }
    Edit::UpdateSection section(*edit);
    section.settingRebuild = true;
    section.timeWindow = true;
    section.colorWindow = true;
    section.textWindow = true;
    section.objectEvent = true;
    rebuild();
}

} // namespace Dialog
