#pragma once
// How many effect registries the process has destroyed. A registry never takes a define out of its
// map while it lives, so a define found in it stays where it is until this count moves: a caller may
// keep the define of a name it asks for often, with the registry and this count, instead of looking
// the name up again.

#include <cstdint>

namespace Effect {

uint64_t registriesEnded();

} // namespace Effect
