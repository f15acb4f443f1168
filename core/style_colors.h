#pragma once
// Which style.conf [Color] keys are read as exactly one colour. The drawing layer's style set knows
// (media/style_set.cpp) and names them through this hook, so the settings service refuses a list of
// colours under such a key at its start, naming where it stands, instead of the first paint meeting
// it.

#include <functional>
#include <string_view>

namespace Setting {

// Unset: every key may hold a list.
std::function<bool(std::string_view key)>& styleColorReadAsOne();

} // namespace Setting
