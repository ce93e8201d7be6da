#pragma once
// Where a window is on a display, and numbers the window manager publishes there: a window's
// frame (_NET_FRAME_EXTENTS: left, right, top, bottom) and the screen's work area (_NET_WORKAREA
// on the root window: x, y, width, height).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

// A window's inside on the screen. (xdotool's getwindowgeometry counts the frame's offset twice
// for a framed window.)
struct ScreenRect {
    long x = 0, y = 0, width = 0, height = 0;
};
std::optional<ScreenRect> windowOnScreen(const std::string& display, const std::string& windowId);

// The CARDINAL values of `property` on the window `windowId` (decimal, as xdotool prints it; ""
// for the root window) on `display` (":N"); empty when the property is not set.
std::vector<long> cardinalProperty(const std::string& display, const std::string& windowId,
                                   const std::string& property);

// The screen's work area (_NET_WORKAREA of the first desktop); nothing without a window manager.
std::optional<ScreenRect> workArea(const std::string& display);
// The window with the frame the window manager drew around it, once the frame's extents are
// published (waiting up to `patience`); nothing when the window or its frame is not there.
std::optional<ScreenRect> framedWindowOnScreen(const std::string& display,
                                               const std::string& windowId,
                                               std::chrono::milliseconds patience);

// Asks the window `windowId` to close, as its frame's close button does (WM_DELETE_WINDOW);
// false when the display or the window cannot be reached.
bool askWindowToClose(const std::string& display, const std::string& windowId);
