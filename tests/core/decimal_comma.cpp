/*
 * Tries the German locale as installed. Failing that, it compiles the locale with localedef into
 * the temporary folder, points LOCPATH there and tries again. It reports active only if the
 * decimal point really became a comma.
 */
#include "tests/core/decimal_comma.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Test {

DecimalCommaLocale::DecimalCommaLocale() {
    // The name is copied at once, since a later setlocale call may overwrite the text it returned.
    saved_ = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_.path() / "de_DE.UTF-8").string() +
                              "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return;
        locPath_.emplace("LOCPATH", folder_.path().c_str());
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            return;
    }
    active_ = std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

DecimalCommaLocale::~DecimalCommaLocale() {
    std::setlocale(LC_ALL, saved_.c_str());
}

} // namespace Test
