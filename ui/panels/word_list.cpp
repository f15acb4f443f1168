/*
 * Splits the word-list bytes into lines and turns each entry line into a WordItem. parseWordList
 * drops a leading byte order mark, cuts the bytes at each LF and hands lines to addLine until
 * limit entries exist. After that it uses isEntry only to learn whether one more entry follows.
 * Both apply the same tests, so more is set only by a line addLine would have kept.
 */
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
    // There is no escape for the backslash itself, so "\\n" in the file gives a backslash followed
    // by a line break.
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

std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

// Whether a line gives an entry: not empty, no comment, two fields at least.
bool isEntry(std::string_view line) {
    line = trimmed(line);
    return !line.empty() && line.front() != ';' && line.find('|') != std::string_view::npos;
}

void addLine(std::string_view line, std::vector<WordItem>& items) {
    line = trimmed(line);
    if (line.empty() || line.front() == ';')
        return;
    std::string_view fields[3];
    size_t count = 0;
    size_t from = 0;
    // Every separator counts, so an empty field keeps its place.
    while (count < 3) {
        const size_t bar = line.find('|', from);
        // The third field also ends at a fourth bar, so "a|b|c|d" gives a, b and c, while "a||c"
        // gives an empty text.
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

std::vector<WordItem> parseWordList(std::string_view bytes, size_t limit, bool* more) {
    if (bytes.substr(0, WordListFile::ByteOrderMark.size()) == WordListFile::ByteOrderMark)
        bytes.remove_prefix(WordListFile::ByteOrderMark.size());
    std::vector<WordItem> items;
    if (more)
        *more = false;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        // The line keeps its LF; trimmed in addLine and isEntry removes it and any CR before it.
        const size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string_view line = bytes.substr(0, length);
        bytes.remove_prefix(length);
        // With limit 0 nothing is kept, and the loop only looks for a first entry to set more.
        if (items.size() < limit) {
            WordListFile::addLine(line, items);
        } else if (WordListFile::isEntry(line)) {
            if (more)
                *more = true;
            break;
        }
    }
    return items;
}

} // namespace Component
