// What the fuzz tree leaves out, answered neutrally: the error and confirm boxes of the window layer
// (the readers never ask them; a registry failure would) and the media layer's colour tables (empty:
// no Direct3D service in the fuzz tree).
#include "media/yuv_format.h"
#include "window/dialog/message_box.h"

#include <cstdio>
#include <string>

namespace Dialog {

void showErrorText(const std::wstring& text) { std::fprintf(stderr, "error box: %ls\n", text.c_str()); }

void showErrorA(const char* format, ...) { std::fprintf(stderr, "error box: %s\n", format); }

bool showConfirm(const wchar_t*, bool) { return false; }

} // namespace Dialog

namespace Media::YUVformat {

Table& yuv2rgb() {
    static Table table;
    return table;
}

} // namespace Media::YUVformat

// The fuzz tree registers its own stand-ins of the built-in classes.
#include "effect/builtin_registration.h"

namespace Effect {

BuiltinClassRegistration builtinClass(const wchar_t*) { return nullptr; }

} // namespace Effect

// The fuzz tree has no Qt: the interface language the translation asks for is none.
namespace Platform {
std::string userInterfaceLanguage() { return {}; }
} // namespace Platform
