#pragma once
// Number texts of project and scene files: the same bytes under every process locale.

#include <string>

namespace Edit {

// "%f" (six decimals) with a point.
std::string formatFloat(double value);

} // namespace Edit
