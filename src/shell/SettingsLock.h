#pragma once
// The password that unlocks the settings window.
#include <QString>

struct PayConfig;

// Whether the typed text opens the settings: exactly [program] psw, letter case and blanks
// included. Without a password nothing opens them.
bool settingsPasswordMatches(const PayConfig& config, const QString& typed);
