#include "ui/panels/word_list.h"

#include "core/text.h"

namespace Component {

namespace WordListFile {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// "\n" written as two characters becomes a line break; a backslash before anything else stays.
std::wstring withLineBreaks(std::string_view field) {
    std::wstring wide;
    System::toWideIn(wide, field);
    std::wstring out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] == L'\\' && i + 1 < wide.size() && wide[i + 1] == L'n') {
            out.push_back(L'\n');
            ++i;
        } else {
            out.push_back(wide[i]);
        }
    }
    return out;
}

void addLine(std::string_view line, std::vector<WordItem>& items) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.empty() || line.front() == ';')
        return;
    std::string_view fields[3];
    size_t count = 0;
    size_t from = 0;
    // Every separator counts, so an empty field keeps its place.
    while (count < 3) {
        const size_t bar = line.find('|', from);
        fields[count++] = line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from);
        if (bar == std::string_view::npos)
            break;
        from = bar + 1;
    }
    if (count < 2)
        return;
    WordItem item;
    System::toWideIn(item.label, fields[0]);
    item.text = withLineBreaks(fields[1]);
    if (count == 3)
        item.closeText = withLineBreaks(fields[2]);
    items.push_back(std::move(item));
}

} // namespace WordListFile

std::vector<WordItem> parseWordList(std::string_view bytes) {
    if (bytes.substr(0, WordListFile::ByteOrderMark.size()) == WordListFile::ByteOrderMark)
        bytes.remove_prefix(WordListFile::ByteOrderMark.size());
    std::vector<WordItem> items;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        WordListFile::addLine(bytes.substr(0, length), items);
        bytes.remove_prefix(length);
    }
    return items;
}

} // namespace Component
