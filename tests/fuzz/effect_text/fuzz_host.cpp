// The one host service the number item links against, without the settings and translation services.

#include "effect/effect_host.h"

namespace Effect {

std::wstring translateEffect(const std::wstring& text) { return text; }

} // namespace Effect
