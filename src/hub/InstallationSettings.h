#pragma once
// Settings of one installation that the program must not carry as literals: the default settings
// password, the default password of the client-certificate file and the key of the scrambler
// that keeps the certificate password out of miravo.ini in the clear. They live in
// "installation.ini" beside the program, which the program reads at start and never writes
// (scripts/make-installation-ini.sh creates one with fresh random values):
//
//   [security]
//   settings_password=<the settings password used when config_pay.ini has no [program] psw>
//   cert_password=<the certificate password used when miravo.ini has no [AUTHSRV] PSW>
//   scramble_key=<16 hexadecimal digits>
//   [program]
//   manual_url=<web address of the program's manual; optional, the program has a default>
//   [pd500]
//   library=<file name or path of the PD500 display maker's library; default libTPD500DLL.so>
//
// A missing file, a missing key or an empty value leaves the setting unset: then no password
// opens the settings unless config_pay.ini has one, the certificate password is empty unless
// miravo.ini has one, and the certificate password cannot be stored.
#include "common/Scrambler.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view installationFileName = "installation.ini";

struct InstallationSettings {
    std::optional<std::string> settingsPassword;
    std::optional<std::string> certPassword;
    std::optional<ScrambleKey> scrambleKey;
    std::optional<std::string> manualUrl;
    std::string pd500Library = "libTPD500DLL.so";
    // Problems found in the file (unreadable, a malformed key), for the start-up to report.
    std::vector<std::string> problems;
};

// Reads `exeDir` / "installation.ini". Never throws for a bad or missing file. The program reads
// it once at start and hands it to the modules that load the two ini files.
InstallationSettings readInstallationSettings(const std::filesystem::path& exeDir);
