#pragma once
// The program's manual on the web, opened from the settings window's password panel.
#include "hub/InstallationSettings.h"

#include <QString>
#include <QUrl>

#include <optional>

// The manual's address when installation.ini sets none ([program] manual_url).
inline constexpr const char* defaultManualUrl = "https://www.lumira.example/manual/Lumira.pdf";

// The manual's address: installation.ini's, else the default. Shown as the button's hint.
QString manualUrl(const InstallationSettings& installation);

// BitBtnWebManualClick's check: the address parsed once, when it is an http or https address
// with a host whose server answers a HEAD request with a length (urlExists). Empty otherwise,
// and then nothing is opened and nothing shown. Blocks for the length of the request.
std::optional<QUrl> manualToOpen(const QString& address);
