#pragma once
// Switches the C locale of the test process to a German one (decimal comma) for one scope and back.
// The machine may have no compiled locales besides C, so the locale is compiled with localedef into a
// temporary folder and found through LOCPATH.

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <optional>
#include <string>

namespace Test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    // False when no such locale could be made; the test should skip then.
    bool active() const { return active_; }

private:
    TempDir folder_{"korvel-locale"};
    std::string saved_;
    std::optional<ScopedEnv> locPath_;
    bool active_ = false;
};

} // namespace Test
