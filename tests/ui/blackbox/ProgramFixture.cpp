/*
 * Builds a private desktop for a test and drives the program on it through xdotool. startX() comes
 * first, as it sets the display number that environment() hands to the helpers, the program and
 * the tools; prepareProgram() must fill programDir before startProgram() runs the copy there. The
 * tests then watch from outside, by the windows found and the text of the debug log. A failed
 * ASSERT leaves only the method it stands in, so the calling test goes on unless it checks for
 * that itself.
 */
#include "ProgramFixture.h"
#include "WindowManagerProbe.h"

#include "shared/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Generous: the suite runs in parallel with sanitizers on a busy machine.
constexpr auto startWait = std::chrono::seconds(90);

// An unset variable gives an empty path, which does not exist, so prepareProgram() stops at its
// first assertion.
std::filesystem::path programUnderTest() {
    const char* path = std::getenv("LUMIRA_PROGRAM");
    return path != nullptr ? path : "";
}

} // namespace

// The directory serves as XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
ProgramFixture::ProgramFixture() {
    ::chmod(runtimeDir.path().c_str(), 0700);
}

// Stopped by hand so that the order does not hang on how the members are declared. stop() returns
// at once for a child that was never started or has already been reaped.
ProgramFixture::~ProgramFixture() {
    // The program first, then its tray host and window manager, then the display.
    lumira.stop();
    trayer.stop();
    windowManager.stop();
    xvfb.stop();
}

void ProgramFixture::startX(int width, int height) {
    int fds[2];
    // Both ends close on exec, so children started later do not inherit them; start() lifts this
    // for the write end in Xvfb alone, through keepFd.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const std::string xvfbPath = findProgram("Xvfb");
    ASSERT_FALSE(xvfbPath.empty()) << "Xvfb is not installed";
    xvfb.start({xvfbPath, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                std::to_string(width) + "x" + std::to_string(height) + "x24"},
               {}, runtimeDir.path(), runtimeDir / "xvfb.log", fds[1]);
    ::close(fds[1]);
    std::string number;
    pollfd waitFor{fds[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + startWait;
    // Xvfb picks a free display itself and writes its number with a newline. The newline marks the
    // number as complete, since a read may bring only part of it. Polling in steps of 200 ms keeps
    // the deadline in force while nothing arrives.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        if (::poll(&waitFor, 1, 200) > 0) {
            char buffer[16];
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            // 0 is the end of the pipe: Xvfb ended without telling a display. It is seen only
            // because the parent closed its own write end above; otherwise the loop would run to
            // the deadline.
            if (got <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fds[0]);
    ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not tell its display";
    // stoi stops at the newline: "7\n" gives 7, and DISPLAY becomes ":7".
    display = std::stoi(number);
}

// Returns an empty text on success, else the logs of all three attempts, which the callers show in
// their assertion.
std::string ProgramFixture::startHelper(ChildProcess& child, const std::vector<std::string>& argv,
                                        const std::string& name,
                                        const std::function<bool()>& ready) {
    // Under a heavily loaded machine the tray host was seen to end before it had created its
    // window, and the window manager right after its start; a helper that ended is started
    // again (its log says why it ended).
    std::string logs;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto log = runtimeDir / (name + std::to_string(attempt) + ".log");
        child.start(argv, environment(), runtimeDir.path(), log);
        // The wait also ends when the helper dies, so a dead one does not cost the full 90 s. The
        // second running() then tells a ready helper from an ended one, and also rejects one that
        // was ready and ended right after.
        if (eventually([&] { return ready() || !child.running(); }, startWait) && child.running()) {
            return {};
        }
        // Needed before the next attempt also when the helper runs but never got ready: start()
        // would overwrite its process id and leave it running.
        child.stop();
        logs += readFileBytes(log);
    }
    return name + " did not start:\n" + logs;
}

// The strut reserves the strip's space at the screen edge for a window manager that honours it.
// With inCorner nothing is reserved, so other windows may be placed over the strip.
void ProgramFixture::startTray(TrayHost host) {
    const std::string trayerPath = findProgram("trayer");
    ASSERT_FALSE(trayerPath.empty()) << "trayer is not installed";
    // The tray host's windows exist once it runs (its strip is unmapped while it holds no icon).
    const std::string failure = startHelper(
        trayer,
        {trayerPath, "--edge", host == TrayHost::bottomPanel ? "bottom" : "top", "--align", "right",
         "--widthtype", "request", "--height", "24", "--SetPartialStrut",
         host == TrayHost::inCorner ? "false" : "true"},
        "trayer", [this] { return !visibleWindows("--classname", "trayer", true).empty(); });
    ASSERT_TRUE(failure.empty()) << failure;
}

void ProgramFixture::startWindowManager() {
    const std::string openbox = findProgram("openbox");
    ASSERT_FALSE(openbox.empty()) << "openbox is not installed";
    // Readiness is asked of the display itself, as a running process does not yet mean that it
    // manages windows.
    const std::string failure =
        startHelper(windowManager, {openbox, "--sm-disable"}, "openbox",
                    [this] { return windowManagerRunning(":" + std::to_string(display)); });
    ASSERT_TRUE(failure.empty()) << failure;
}

// To be called once for each programDir: with `lumira` already there, the link fails and copy_file
// then throws.
void ProgramFixture::prepareProgram(const std::string& configPay) {
    const std::filesystem::path source = programUnderTest();
    ASSERT_TRUE(std::filesystem::exists(source)) << "LUMIRA_PROGRAM is not set";
    const std::filesystem::path target = programDir / "lumira";
    std::error_code ec;
    // A link spares copying the binary for each test. It cannot cross file systems, and then the
    // file is copied.
    std::filesystem::create_hard_link(source, target, ec);
    if (ec) {
        std::filesystem::copy_file(source, target);
    }
    writeFileBytes(programDir / "installation.ini",
                   "[security]\r\nsettings_password=abcdefg\r\nscramble_key=0123456789abcdef\r\n");
    writeFileBytes(programDir / "config_pay.ini", configPay);
}

// The child is passed in so that a test can start a second copy in the same directory. start()
// appends to the log, so copies given the same logName share one file.
void ProgramFixture::startProgram(ChildProcess& copy, const std::string& logName) {
    copy.start({(programDir / "lumira").string()}, environment(), programDir.path(),
               programDir / logName);
}

// The program is held to this X display and kept off the session bus of the desktop the tests run
// on. Leak detection is off because a leak report would change the exit code that tests compare.
std::map<std::string, std::string> ProgramFixture::environment() const {
    return {{"DISPLAY", ":" + std::to_string(display)},
            {"XDG_RUNTIME_DIR", runtimeDir.path().string()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
            {"ASAN_OPTIONS", "detect_leaks=0"}};
}

std::string ProgramFixture::debugLog() const {
    const auto file = programDir / "lumira.dbg";
    return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
}

// The log is in code page 1250, so the text is converted before the search: "á" is the two bytes
// C3 A1 in UTF-8 but the single byte E1 in the log. Plain UTF-8 would match only ASCII texts.
bool ProgramFixture::logHas(const std::string& utf8) const {
    return debugLog().find(codepage::utf8To1250(utf8)) != std::string::npos;
}

std::string ProgramFixture::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{findProgram("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    return commandOutput(argv, environment());
}

std::vector<ProgramFixture::Window> ProgramFixture::visibleWindows(const std::string& searchArg,
                                                                   const std::string& pattern,
                                                                   bool all) const {
    std::vector<Window> windows;
    // The search prints one id a line. With `all` it also finds windows that exist but are not
    // mapped.
    std::istringstream ids(all ? xdotool({"search", searchArg, pattern})
                               : xdotool({"search", "--onlyvisible", searchArg, pattern}));
    std::string id;
    while (ids >> id) {
        // A window that closes between the search and this query stays in the list with the
        // default geometry, as no lines come back for it.
        Window window{id};
        std::istringstream shell(xdotool({"getwindowgeometry", "--shell", id}));
        std::string line;
        while (std::getline(shell, line)) {
            const auto equals = line.find('=');
            if (equals == std::string::npos) {
                continue;
            }
            const std::string key = line.substr(0, equals);
            // Only the four keys below are used; a line such as WIDTH=24 gives the key "WIDTH" and
            // the value 24.
            const int value = std::atoi(line.c_str() + equals + 1);
            if (key == "X") {
                window.x = value;
            } else if (key == "Y") {
                window.y = value;
            } else if (key == "WIDTH") {
                window.width = value;
            } else if (key == "HEIGHT") {
                window.height = value;
            }
        }
        windows.push_back(window);
    }
    return windows;
}

std::optional<ProgramFixture::Window> ProgramFixture::trayIconWindow() const {
    for (const Window& window : visibleWindows("--classname", "lumira")) {
        // Icon and menu share the class name, so size tells them apart: 24 by 24 passes, a menu
        // 150 high does not. menuOpen() uses the same 48 from the other side, so the two limits
        // must change together.
        if (window.width > 0 && window.width <= 48 && window.height <= 48) {
            return window;
        }
    }
    return std::nullopt;
}

std::optional<ProgramFixture::Window>
ProgramFixture::awaitTrayIcon(std::chrono::milliseconds patience) const {
    std::optional<Window> icon;
    eventually(
        [&] {
            icon = trayIconWindow();
            return icon.has_value();
        },
        patience);
    return icon;
}

bool ProgramFixture::rightClickTrayIcon(std::chrono::milliseconds patience) const {
    const std::optional<Window> icon = awaitTrayIcon(patience);
    if (!icon) {
        return false;
    }
    // The middle of the icon: at x 1000 with a width of 24 the pointer goes to 1012. Button 3 is
    // the right one.
    xdotool({"mousemove", std::to_string(icon->x + icon->width / 2),
             std::to_string(icon->y + icon->height / 2), "click", "3"});
    return true;
}

bool ProgramFixture::openTrayMenu(std::chrono::milliseconds patience) const {
    // A click that reaches the icon while the window manager still finishes with a window that
    // just closed can be lost: clicked again while the menu does not show.
    const auto until = std::chrono::steady_clock::now() + patience;
    // At least one click is made, whatever the patience. The deadline is checked only between
    // tries, each of which may wait for the icon and then 3 s for the menu, so the call can last
    // longer than `patience`.
    do {
        if (!rightClickTrayIcon(patience)) {
            return false;
        }
        if (eventually([this] { return menuOpen(); }, std::chrono::seconds(3))) {
            return true;
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Any visible window of the program higher than 48 counts, a dialog too. A test with another
// window open passes its id in `besides`, or that window would be taken for the menu.
bool ProgramFixture::menuOpen(const std::string& besides) const {
    for (const Window& w : visibleWindows("--classname", "lumira")) {
        if (w.height > 48 && w.id != besides) {
            return true;
        }
    }
    return false;
}

// EXPECT instead of ASSERT, which cannot be used in a function that returns a value. After a
// failure the caller gets a default Window and has to cope with it.
ProgramFixture::Window ProgramFixture::openSettings(std::chrono::milliseconds patience) const {
    EXPECT_TRUE(openTrayMenu(patience)) << "no tray menu";
    xdotool({"key", "Up", "Return"});
    const std::optional<Window> window = awaitWindow("^Konfigurácia programu$", patience);
    EXPECT_TRUE(window.has_value()) << "no settings window";
    return window.value_or(Window{});
}

std::optional<ProgramFixture::Window>
ProgramFixture::awaitWindow(const std::string& pattern, std::chrono::milliseconds patience) const {
    std::vector<Window> windows;
    if (!eventually(
            [&] {
                windows = visibleWindows("--name", pattern);
                return !windows.empty();
            },
            patience)) {
        return std::nullopt;
    }
    // Keys sent without a window id go to the focused window, so callers can type right after this
    // returns. If several windows match, the first one found is taken.
    xdotool({"windowfocus", "--sync", windows[0].id});
    return windows[0];
}

bool ProgramFixture::answerBox(const std::string& pattern,
                               std::chrono::milliseconds patience) const {
    const std::optional<Window> box = awaitWindow(pattern, patience);
    if (box) {
        // True means that the box was found and the key sent, not that the box has closed; callers
        // wait for the effect themselves.
        xdotool({"key", "--window", box->id, "Return"});
    }
    return box.has_value();
}

// Lets tests write the separator byte 0x1C as a readable bar: "S1234|" becomes S1234 followed by
// that byte. A real bar cannot be expressed.
std::string withFs(std::string text) {
    std::replace(text.begin(), text.end(), '|', '\x1c');
    return text;
}

std::string ecrRequest(const std::string& transType, const std::string& transaction) {
    // Both arguments go in unescaped, so `transaction` must be the ready JSON members without
    // their braces; an empty one gives "transaction":{}. The final "e" is a literal of its own
    // because it is a hex digit and would otherwise be read as part of the \x1b escape.
    return "\x1b"
           R"({"ReceiptFormat": "KELTI_JSON","Version": "1.0.0","ReceiptType": "PT",)"
           R"("transType":")" +
           transType + R"(","transaction":{)" + transaction + "}}\x1b" + "e";
}
