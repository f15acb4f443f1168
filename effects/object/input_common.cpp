/*
 * Helpers shared by the input effects: a render-time colour lookup, file-dialog filter texts kept
 * for the whole run, path and error helpers, and UI-side glue. That glue goes through the
 * installed SettingControlAccess hooks and the edit and undo services, so with no hooks installed
 * it does nothing.
 */
#include "effects/object/input_common.h"

#include "core/singleton.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "plugin/input_service.h"
#include "render/rendering_object.h"
#include "window/dialog/message_box.h"

#include <mutex>
#include <set>

namespace Effect {

EffectItemColor::ColorF inputColor(const EffectItemColor& item, const Render::RenderingObject& context) {
    if (context.hasOverrideColor) {
        const auto& c = context.overrideColor;
        // The override's four components are passed as they are, alpha included.
        return {c[0], c[1], c[2], c[3]};
    }
    return item.getColorF(&context);
}

const wchar_t* inputFileFilter(InputFilter kind) {
    // File items keep the pointer for the whole run, so every filter text seen is kept.
    static std::mutex mutex;
    static std::set<std::wstring> texts;
    // With no input service the text stays empty, and the list is only its terminator.
    std::wstring text;
    if (const auto* input = System::Singleton<Plugin::InputService>::instance()) {
        switch (kind) {
        case InputFilter::Video: text = input->videoFileFilter; break;
        case InputFilter::Audio: text = input->audioFileFilter; break;
        case InputFilter::Image: text = input->imageFileFilter; break;
        }
    }
    // Filter lists end with an empty entry.
    text.push_back(L'\0');
    std::lock_guard lock(mutex);
    // std::set nodes never move, so each returned c_str stays valid as later texts are inserted;
    // an identical text returns the existing node's pointer, so repeated calls do not grow the
    // set.
    return texts.insert(std::move(text)).first->c_str();
}

std::wstring mediaFileFilter() {
    std::wstring text;
    if (const auto* input = System::Singleton<Plugin::InputService>::instance())
        for (const std::wstring* entry : {&input->imageFileFilter, &input->videoFileFilter})
            // An entry without patterns is a bare label: nothing to list.
            if (!entry->empty() && entry->back() == L'\0')
                text += *entry;
    if (!text.empty())
        text.push_back(L'\0');
    return text;
}

std::wstring fileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void postUnsupportedFile() { Dialog::postError(L"%ls", L"このファイルには対応していません"); }

SettingControlAccess& settingControlAccess() {
    static SettingControlAccess access;
    return access;
}

void notifyOnHover(Component::EffectSettingPanel& panel, EffectItem& item) {
    const auto& access = settingControlAccess();
    // Both hooks are needed; while the setting window has not installed them they are empty, and
    // the call does nothing.
    if (!access.findItemControl || !access.setNotifyEffect)
        return;
    if (ItemControl control = access.findItemControl(panel, item))
        access.setNotifyEffect(control);
}

bool editFocusedEffect(const EffectBase& effect, bool values, const std::function<void()>& change) {
    const SettingControlAccess& access = settingControlAccess();
    auto* edit = System::Singleton<Edit::EditService>::instance();
    if (!edit || !access.focusedObject)
        return false;
    const std::shared_ptr<Edit::Object> focused = access.focusedObject();
    if (!focused)
        return false;
    std::shared_ptr<EffectBase> self;
    // Matched by address, so the undo service gets the object's own shared pointer to the effect.
    for (const auto& member : focused->effects)
        if (member.get() == &effect)
            self = member;
    if (!self)
        return false;
    Edit::UpdateSection section(*edit);
    // ORed so that a refresh already requested on the section is never cleared.
    section.settingValues = section.settingValues || values;
    section.colorWindow = section.colorWindow || values;
    section.timeWindow = section.objectEvent = true;
    section.targetObject = focused;
    // A step is opened only when none is open, so the push lands in the current step; the effect's
    // state is pushed before change runs, so undo restores the values it had before.
    if (!section.undoOpen)
        section.openUndoStep();
    if (auto* undo = System::Singleton<Undo::UndoService>::instance())
        undo->pushEffectUpdate(self);
    change();
    return true;
}

void showToolTip(const std::wstring& text) {
    if (const auto& show = Edit::editHooks().showToolTip)
        show(text);
}

} // namespace Effect
