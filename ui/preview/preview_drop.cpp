// Files dropped on the preview: a language file is registered, plug-ins and scripts are installed
// (each confirmed by the user, then the program restarts), a project opens (after the question
// whether to save the one open), media and alias files land at the cursor frame from the first
// layer free there, one layer further down per file; a file of no kind taken is refused with the reason.

#include "ui/preview/preview_edit_component.h"

#include "core/file_name.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "plugin/module_service.h"
#include "ui/preview/preview_services.h"
#include "ui/timeline/edit_component.h"
#include "ui/timeline/file_drop.h"
#include "window/tool_tips.h"

#include <algorithm>

namespace Component {

namespace {

std::wstring extension(const std::wstring& path) {
    std::wstring e = System::FileName::getExtension(path.c_str());
    std::transform(e.begin(), e.end(), e.begin(), [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return e;
}

// What a drop of the files does, by the first matching rule; Unsupported files are refused with the
// reason.
enum class DropKind { None, Language, Install, Project, Layer, Unsupported };

DropKind dropKind(const std::vector<std::wstring>& files) {
    if (files.empty())
        return DropKind::None;
    if (files.size() == 1 && extension(files.front()) == L"kvl2")
        return DropKind::Language;
    if (Plugin::ModuleService::isInstallFileList(files))
        return DropKind::Install;
    if (extension(files.front()) == L"kvp2")
        return DropKind::Project;
    return acceptsLayerDrop(files) ? DropKind::Layer : DropKind::Unsupported;
}

} // namespace

int firstFreeLayer(const Edit::Scene& scene, int from, int frame) {
    for (int layer = std::max(from, 0); layer < scene.getLayerCount(); ++layer) {
        const auto& objects = scene.getLayer(layer).objects;
        if (std::none_of(objects.begin(), objects.end(), [&](const auto& o) {
                return o->layer == layer && o->start <= frame && frame <= o->end;
            }))
            return layer;
    }
    return std::max(std::max(from, 0), scene.getLayerCount());
}

bool PreviewEditComponent::procDragOver(int, int, Window::DropTarget::DropData& data) {
    const wchar_t* hint = nullptr;
    switch (dropKind(data.files)) {
    case DropKind::Language:
        hint = L"言語ファイルを設定";
        break;
    case DropKind::Install:
        hint = L"プラグイン・スクリプトのインストール";
        break;
    case DropKind::Project:
        hint = L"プロジェクトを開く";
        break;
    case DropKind::Layer:
        hint = L"レイヤーに追加";
        break;
    case DropKind::Unsupported:
        hintRefusedLayerDrop();
        return true;
    case DropKind::None:
        return false;
    }
    Window::ToolTips::showAtCursor(hint, 0);
    return true;
}

bool PreviewEditComponent::procDrop(int, int, Window::DropTarget::DropData& data) {
    Edit::EditService* edit = editService();
    if (!edit)
        return false;
    switch (dropKind(data.files)) {
    case DropKind::None:
        return false;
    case DropKind::Unsupported:
        return refuseLayerDrop();
    case DropKind::Language:
        if (auto* translate = System::Singleton<Translate::TranslateService>::instance())
            translate->registerLanguageFile(data.files.front());
        return true;
    case DropKind::Install:
        // Nothing is loaded here: each file is asked about and hashed, and after the restart only
        // the bytes the user agreed to are copied and trusted.
        if (auto* modules = System::Singleton<Plugin::ModuleService>::instance())
            modules->installPluginScriptFile(data.files);
        return true;
    case DropKind::Project:
        return edit->loadProject(data.files.front(), true, true, false);
    case DropKind::Layer:
        break;
    }
    adjustSceneByDrop(*edit, data.files);
    const Edit::Scene& scene = edit->currentScene();
    const int frame = scene.cursorFrame;
    const EditComponent* timeline = EditComponent::current();
    return placeDroppedFiles(*edit, data.files, firstFreeLayer(scene, scene.displayLayer, frame), frame,
                             timeline && timeline->separateVideoAudio != 0);
}

} // namespace Component
