#pragma once
// High-DPI scaling of the style's sizes: the settings service rewrites the values of style sections
// "Layout" and "Font" with these before any reader sees them.

#include <optional>
#include <string>

namespace Setting {

// Keys of "Layout" that hold counts, not sizes, and so keep their value at any scale.
bool isUnscaledLayoutKey(const std::string& key);

// A "Layout" value scaled: its leading decimal integer (blanks and a sign allowed before it, anything
// after it ignored) times scale, rounded half away from zero, at least 1 and at most the largest int.
// Unset when the text holds no integer (or none an int holds), so the caller leaves it as it is.
std::optional<std::string> scaleLayoutValue(const std::string& text, double scale);

// A "Font" value "size[,family[,...]]" scaled: the size as above, followed by "," and the family when
// there is one; further fields are dropped. Unset when the size does not parse.
std::optional<std::string> scaleFontValue(const std::string& text, double scale);

} // namespace Setting
