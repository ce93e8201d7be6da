#include "support/SettingsRoundTrip.h"

#include "support/TempDir.h"

#include <utility>
#include <vector>

namespace {

// The lines a Save writes whatever was read: the integrator identifier is fixed, payment kind 1
// (cash) is never paid by card, the bank window flag is never taken from the file, TIME_WIN
// repeats BANK_TIM for other readers, and the slide-show pictures are rebuilt from the ten-item
// list (0x405 holds picture 11, which the list does not have).
const std::vector<std::pair<std::string, std::string>> rewrittenLines = {
    {"integrator=ACME\x81", "integrator=KELTI"},
    {"currency_1=1", "currency_1=0"},
    {"WINDOW=1", "WINDOW=0"},
    {"TIME_WIN=77", "TIME_WIN=90000"},
    {"PICTS=0x405", "PICTS=5"},
};

} // namespace

std::string settingsFixture(const std::string& name) {
    return readFileBytes(std::filesystem::path(LUMIRA_FIXTURE_DIR) / "settings" / name);
}

std::string settingsFixtureAfterSave(const std::string& name) {
    std::string text = settingsFixture(name);
    for (const auto& [before, after] : rewrittenLines) {
        // The whole line, whichever line end it has; the line end itself stays as it was.
        for (auto at = text.find("\n" + before); at != std::string::npos;
             at = text.find("\n" + before, at + 1)) {
            const std::size_t end = at + 1 + before.size();
            if (end == text.size() || text[end] == '\r' || text[end] == '\n') {
                text.replace(at + 1, before.size(), after);
                break;
            }
        }
    }
    return text;
}
