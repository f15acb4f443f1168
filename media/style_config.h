#pragma once
// Values of style.conf as the drawing layer reads them: the [Color], [Font] and [Layout] keys. The
// file in "%AppData%" is read first, then the installed one beside the executable completes missing
// keys; both are read once and cached. Any thread may read.

#include <functional>
#include <optional>
#include <string>

namespace Media::StyleConfig {

// The raw text of a key; nothing when no file has it.
std::optional<std::wstring> read(const std::string& section, const std::string& key);
// The text of a key, empty when missing.
std::wstring readText(const std::string& section, const std::string& key);
// [Font] DefaultFamily, "Yu Gothic UI" when missing.
std::wstring defaultFamily();

// Replaces where values come from (the settings service, tests); null restores the files.
using Source = std::function<std::optional<std::wstring>(const std::string& section, const std::string& key)>;
void setSource(Source source);

} // namespace Media::StyleConfig
