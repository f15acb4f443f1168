// What the fuzz tree leaves out, answered neutrally: the message boxes of the window layer (a reader
// that fails to register would show one), the effect layer's file probes (only their slots are set
// by the service), the trusted module list (no plug-in is trusted here, and none is loaded), the
// fault report of plug-in calls, and the media layer's colour tables (empty: no Direct3D service in
// the fuzz tree).
#include "effect/effect_service.h"
#include "media/yuv_format.h"
#include "platform/system/crash_recovery.h"
#include "plugin/module_service.h"
#include "window/dialog/message_box.h"

#include <cstdio>

namespace Dialog {

void showErrorText(const std::wstring& text) { std::fprintf(stderr, "error box: %ls\n", text.c_str()); }

void showErrorA(const char* format, ...) { std::fprintf(stderr, "error box: %s\n", format); }

bool showConfirm(const wchar_t*, bool) { return false; }

bool postErrorUnchecked(const wchar_t* format, ...) {
    std::fprintf(stderr, "error box: %ls\n", format);
    return true;
}

} // namespace Dialog

namespace Effect {

FileProbeHooks& fileProbeHooks() {
    static FileProbeHooks hooks;
    return hooks;
}

} // namespace Effect

namespace Media::YUVformat {

Table& yuv2rgb() {
    static Table table;
    return table;
}

} // namespace Media::YUVformat

namespace Plugin {

ModuleFile::~ModuleFile() = default;

bool ModuleService::isTrustedModule(const std::wstring&, ModuleFile*) { return false; }

} // namespace Plugin

namespace Platform {

const char* setForeignCallNote(const char*) { return nullptr; }

void setFatalFaultReport(FatalFaultReport) {}

} // namespace Platform
