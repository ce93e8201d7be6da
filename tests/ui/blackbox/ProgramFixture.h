#pragma once
// The built program run as the operator runs it: in a folder of its own with its ini files,
// on an X server (Xvfb on a free display) with a tray host (trayer), against fake peers on the
// loopback interface. Everything the fixture starts is stopped by its process id.
#include "Processes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Where the tray host stands: at the top right of the screen over the windows, or as a panel as
// desktops have one, at the screen's top or bottom edge, that keeps its strip free of windows (a
// strut, which the window manager takes off the work area).
enum class TrayHost { inCorner, topPanel, bottomPanel };

class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture();
    ~ProgramFixture() override;

    // An X server on a free display (Xvfb picks it and tells us), its screen `width` × `height`.
    void startX(int width = 1024, int height = 768);
    // The tray host, as `host` says.
    void startTray(TrayHost host = TrayHost::inCorner);
    // A window manager (openbox, as it comes), for what only shows under one: focus given to new
    // windows, frames with a title bar placed within the work area. Without one, windows are
    // bare, where the program puts them. Started before the program.
    void startWindowManager();
    // The program's folder: the program, installation.ini, config_pay.ini.
    void prepareProgram(const std::string& configPay);
    void startProgram(ChildProcess& copy, const std::string& logName = "lumira.out");

    // The environment of every child: the display, a private runtime folder (the single-instance
    // socket lives there), leak checks off (the X and font libraries keep their caches).
    std::map<std::string, std::string> environment() const;

    // The debug log as it stands (Windows-1250).
    std::string debugLog() const;
    bool logHas(const std::string& utf8) const;
    // Windows that xdotool finds by `searchArg` (--classname, --name) and `pattern`, with their
    // geometry; only mapped ones unless `all`.
    struct Window {
        std::string id;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Window> visibleWindows(const std::string& searchArg, const std::string& pattern,
                                       bool all = false) const;
    // The tray icon: a small visible window of the program.
    std::optional<Window> trayIconWindow() const;
    // The tray icon once it is shown, waiting up to `patience` (a loaded machine docks it late);
    // nothing when it did not appear. The window found is the one handed back: a second look
    // could find none.
    std::optional<Window> awaitTrayIcon(std::chrono::milliseconds patience) const;
    // A right click on the tray icon, once it is shown; false when there is no icon to click.
    bool rightClickTrayIcon(std::chrono::milliseconds patience) const;
    // The tray menu opened by a right click on the tray icon, within `patience`.
    bool openTrayMenu(std::chrono::milliseconds patience) const;
    // The tray menu is open: a window of the program taller than the tray icon that is not
    // `besides` (an open dialog).
    bool menuOpen(const std::string& besides = "") const;
    // The first visible window whose name matches `pattern`, focused, once one is shown within
    // `patience`; nothing when none was.
    std::optional<Window> awaitWindow(const std::string& pattern,
                                      std::chrono::milliseconds patience) const;
    // A box whose name matches `pattern` is shown within `patience` and answered with Return;
    // false when none was.
    bool answerBox(const std::string& pattern, std::chrono::milliseconds patience) const;
    // "Konfigurácia programu", the last item of the tray menu: its password window, focused;
    // an empty Window (and a failed expectation) when it did not open.
    Window openSettings(std::chrono::milliseconds patience) const;
    // Runs xdotool with the arguments on our display.
    std::string xdotool(const std::vector<std::string>& args) const;

    // Starts a helper of the display (the tray host, the window manager) and waits until it is
    // `ready`, up to three times; "" once it runs, else what went wrong with its logs.
    std::string startHelper(ChildProcess& child, const std::vector<std::string>& argv,
                            const std::string& name, const std::function<bool()>& ready);

    TempDir programDir;
    TempDir runtimeDir;
    int display = -1;
    ChildProcess xvfb;
    ChildProcess windowManager;
    ChildProcess trayer;
    ChildProcess lumira;
};

// What the tests write to the program and its terminals.
// A PRSK05 field list written with '|' for the field separator (FS, 0x1C).
std::string withFs(std::string text);
// A request file in the cash register's format: ESC, the JSON of `transType` with
// `transaction`'s members, ESC 'e'.
std::string ecrRequest(const std::string& transType, const std::string& transaction);

// The cash register's purchase of 12.34 in the request format, and what a PRSK05 terminal answers
// the detection's query of its last transaction and that purchase (approved).
inline const std::string purchaseOf1234 =
    ecrRequest("PA", R"("print":0,"amount":"12.34","varSymbol":"777")");
inline const std::string prskDetect = withFs("0|DT9876543|t2024-12-14T09:05:10|I17");
inline const std::string prskApproved =
    withFs("0|I1234|A654321|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|DT9876543|t2024-12-14T09:05:30");
