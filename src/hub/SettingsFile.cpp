#include "hub/SettingsFile.h"

#include "common/DebugLog.h"
#include "shared/Define.h"

IniFile readSettingsFile(const std::filesystem::path& path, bool& readable) {
    try {
        IniFile ini(path);
        readable = true;
        return ini;
    } catch (const IniFileError& error) {
        // The error's text names the file and the reason.
        writeLog(std::string("Settings file cannot be read, built-in defaults used: ") +
                     error.what(),
                 HeaderConstants::LOG_ERROR);
        readable = false;
        // No path: nothing to read, every key answers its default.
        return IniFile(std::filesystem::path());
    }
}
