#pragma once
// Values of style.conf as the drawing layer reads them: the [Color], [Font] and [Layout] keys, from the
// settings service's style file (before it exists, the same files read once here). Any thread may read.

#include <functional>
#include <optional>
#include <string>

namespace Media::StyleConfig {

// The raw text of a key; nothing when no file has it.
std::optional<std::wstring> read(const std::string& section, const std::string& key);
// The text of a key, empty when missing.
std::wstring readText(const std::string& section, const std::string& key);
// [Font] DefaultFamily; a family every installation has when the style names none.
std::wstring defaultFamily();

// Replaces where values come from (the settings service, tests); null restores the files.
using Source = std::function<std::optional<std::wstring>(const std::string& section, const std::string& key)>;
void setSource(Source source);

} // namespace Media::StyleConfig
