/*
 * Loads the installation's settings from one ini file into a struct that starts out unset or at
 * its defaults. The values pass through one filter that treats empty text as absent, and problems
 * met on the way are collected as text in the result instead of stopping the caller.
 */
#include "hub/InstallationSettings.h"

#include "platform/IniFile.h"

namespace {

constexpr const char* secSecurity = "security";
constexpr const char* secProgram = "program";

std::optional<std::string> nonEmpty(const IniFile& ini, const char* key,
                                    const char* section = secSecurity) {
    auto text = ini.value(section, key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

InstallationSettings readInstallationSettings(const std::filesystem::path& exeDir) {
    InstallationSettings settings;
    const auto path = exeDir / std::string(installationFileName);
    std::error_code ec;
    // This overload does not throw; a path that cannot be examined also gives false and is
    // reported as missing.
    if (!std::filesystem::exists(path, ec)) {
        settings.problems.push_back(path.string() + ": missing");
        return settings;
    }
    try {
        const IniFile ini(path);
        settings.settingsPassword = nonEmpty(ini, "settings_password");
        settings.certPassword = nonEmpty(ini, "cert_password");
        settings.manualUrl = nonEmpty(ini, "manual_url", secProgram);
        if (const auto hex = nonEmpty(ini, "scramble_key")) {
            settings.scrambleKey = parseScrambleKey(*hex);
            // A malformed key leaves scrambleKey unset; the message states the rule and leaves out
            // the rejected value.
            if (!settings.scrambleKey) {
                settings.problems.push_back(path.string() +
                                            ": scramble_key is not 16 hexadecimal digits");
            }
        }
        if (const auto library = nonEmpty(ini, "library", "pd500")) {
            settings.pd500Library = *library;
        }
    } catch (const IniFileError& error) {
        settings.problems.push_back(error.what());
    }
    return settings;
}
