#include "shell/SettingsLock.h"

#include "hub/PayConfig.h"
#include "shared/CodePage.h"

bool settingsPasswordMatches(const PayConfig& config, const QString& typed) {
    // The password is Windows-1250 text. A typed character that the code page lacks would turn
    // into '?' on the way there and could match a '?' of the password: such text never matches.
    const std::string ansi = codepage::qStringToAnsi(typed);
    if (codepage::ansiToQString(ansi) != typed) {
        return false;
    }
    return settingsPasswordAccepts(config, ansi);
}
