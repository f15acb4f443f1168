// What the plug-in table target links without reaching it: the processing calls and the GL state
// (no table is ever called), the trusted module scan (no module is loaded), the crash path's notes
// and the font list (no drawing layer: the font items have no fonts).

#include "core/ui_metrics.h"
#include "media/direct2d_service.h"
#include "platform/system/crash_recovery.h"
#include "plugin/filter_plugin_call.h"
#include "plugin/plugin_registration.h"

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void notReached(const char* what) {
    std::fprintf(stderr, "plugin table fuzz: %s is not reached here\n", what);
    std::abort();
}

} // namespace

namespace Plugin {

FilterVideoCall::FilterVideoCall(Render::RenderingObject& context, Effect::EffectBase::Image, int64_t)
    : context_(context), previous_(nullptr) {
    notReached("a video call");
}
FilterVideoCall::~FilterVideoCall() = default;
Effect::EffectBase::Image FilterVideoCall::takeImage() { notReached("a video call"); }

FilterAudioCall::FilterAudioCall(Render::RenderingObject&, Effect::EffectBase::Audio, int64_t) : previous_(nullptr) {
    notReached("an audio call");
}
FilterAudioCall::~FilterAudioCall() = default;

void Registration::registerTrustedModules(const wchar_t*, const std::function<void(const std::wstring&, int)>&) {}

} // namespace Plugin

namespace Platform {

const char* setForeignCallNote(const char* note) {
    static thread_local const char* current = nullptr;
    const char* previous = current;
    current = note;
    return previous;
}

void setFatalFaultReport(FatalFaultReport) {}

} // namespace Platform

namespace Media {

bool Direct2DService::exists() { return false; }

Direct2DService& Direct2DService::Get() { notReached("the font list"); }

FontDefine::~FontDefine() = default;

std::vector<FontDefine*> FontManager::getFontListByName() const { notReached("the font list"); }

} // namespace Media

namespace Setting {

std::wstring DefaultFamily;

} // namespace Setting
