#include "edit/file_text.h"

#include <cstdio>

namespace Edit {

std::string formatFloat(double value) {
    char text[400];
    std::snprintf(text, sizeof(text), "%f", value);
    std::string result = text;
    // A decimal-comma locale writes a comma; files always hold a point.
    for (char& c : result)
        if (c == ',')
            c = '.';
    return result;
}

} // namespace Edit
