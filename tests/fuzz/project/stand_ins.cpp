// What the fuzz tree leaves out, answered neutrally: the error and confirm boxes of the window layer
// (the reader never asks them; a registry failure would).
#include "window/dialog/message_box.h"

#include <cstdio>

namespace Dialog {

void showErrorText(const std::wstring& text) { std::fprintf(stderr, "error box: %ls\n", text.c_str()); }

void showErrorA(const char* format, ...) { std::fprintf(stderr, "error box: %s\n", format); }

bool showConfirm(const wchar_t*, bool) { return false; }

} // namespace Dialog
