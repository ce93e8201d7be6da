#pragma once
// Whether a window manager runs on an X display: one that follows the common window-manager
// conventions (openbox does) names its check window on the root window.
#include <string>

// True once a window manager has announced itself on `display` (":N").
bool windowManagerRunning(const std::string& display);
