#pragma once
// The selection colours of the toolkit's own edit fields (the fields of dialogs, file dialogs and
// message boxes): the program's style, not the desktop's, so that selected text reads the same as in
// the program's drawn fields. UI thread only; without a widget application nothing changes.

#include "platform/draw/draw_types.h"

namespace Platform {

void setEditSelectionColors(const ColorF& selection, const ColorF& selectedText);

} // namespace Platform
