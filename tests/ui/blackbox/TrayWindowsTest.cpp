// The tray menu's terminal windows in the real program: the operator opens the menu on the tray
// icon and works it with the keyboard, as the program is used; what the windows show is read
// through the clipboard, what they do from the fake terminal.
#include "Clipboard.h"
#include "ProgramFixture.h"
#include "WindowProperties.h"

#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

constexpr auto patience = std::chrono::seconds(60);

class TrayWindowsTest : public ProgramFixture {
protected:
    // The program with a PRSK05 terminal and the print manager (its slips stay on the terminal:
    // control_flag 0); the storno item on, the refund item as `refund` says, the last storno
    // off. Started and detected. With `framed`, on a 1280 × 800 screen under openbox (title bars,
    // a work area); with `trayPanel` as well, the tray host is a panel that keeps the windows off
    // the tray icon.
    void start(std::vector<FakePrsk05Terminal::Step> afterDetection, bool framed = false,
               bool trayPanel = false, bool refund = false) {
        std::vector<FakePrsk05Terminal::Step> steps{
            {.answer = withFs("0|DT9876543|t2024-12-14T09:05:10|I17")}};
        steps.insert(steps.end(), afterDetection.begin(), afterDetection.end());
        terminal.script(steps);
        if (framed) {
            startX(screenWidth, screenHeight);
            startWindowManager();
        } else {
            startX();
        }
        startTray(trayPanel ? TrayHost::topPanel : TrayHost::inCorner);
        prepareProgram("[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\ncancel=1\r\n"
                       "refund=" +
                       std::string(refund ? "1" : "0") +
                       "\r\nrefundLast=0\r\ninput_file=" + (programDir / "request.txt").string() +
                       "\r\n[terminal]\r\ntype=2\r\nterminal_ID=T555\r\nhost=127.0.0.1\r\nport=" +
                       std::to_string(terminal.port()) +
                       "\r\ncontrol_flag=0\r\n[RB4700]\r\nactive=1\r\nhost=127.0.0.1\r\nport=" +
                       std::to_string(printManager.port()) + "\r\n");
        writeFileBytes(programDir / "miravo.ini", "[QR_CODE]\r\nQR_ENABLE=0\r\n");
        startProgram(lumira);
        ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience));
        ASSERT_TRUE(eventually(
            [this] { return logHas("Terminál zdetekovaný na IP adrese 127.0.0.1: "); }, patience));
        ASSERT_TRUE(terminal.waitUntilClosed(30'000));
    }

    // Opens the tray menu and its terminal submenu (its first enabled item selected), then
    // presses `keys` there.
    void terminalMenu(const std::vector<std::string>& keys) {
        // Servisná podpora, Info nastavenia programu, Platobný terminál: its submenu.
        std::vector<std::string> all{"Down", "Down", "Down", "Right"};
        all.insert(all.end(), keys.begin(), keys.end());
        trayMenu(all);
    }

    // Opens the tray menu (nothing selected) and presses `keys` there.
    void trayMenu(const std::vector<std::string>& keys) {
        const std::optional<Window> found = awaitTrayIcon(patience);
        ASSERT_TRUE(found.has_value()) << "no tray icon";
        const Window icon = *found;
        xdotool({"mousemove", std::to_string(icon.x + icon.width / 2),
                 std::to_string(icon.y + icon.height / 2), "click", "3"});
        ASSERT_TRUE(eventually(
            [this] { return visibleWindows("--classname", "lumira").size() >= 2; }, patience))
            << "no menu";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::vector<std::string> args{"key", "--delay", "150"};
        args.insert(args.end(), keys.begin(), keys.end());
        xdotool(args);
    }

    // The visible window titled by `pattern`, focused for the keys that follow.
    ProgramFixture::Window focusedWindow(const std::string& pattern) {
        std::vector<Window> found;
        EXPECT_TRUE(eventually(
            [&] {
                found = visibleWindows("--name", pattern);
                return !found.empty();
            },
            patience))
            << "no window " << pattern;
        if (found.empty()) {
            return {};
        }
        xdotool({"windowactivate", "--sync", found[0].id});
        xdotool({"windowfocus", "--sync", found[0].id});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return found[0];
    }

    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"key", "--delay", "100"};
        args.insert(args.end(), names.begin(), names.end());
        xdotool(args);
    }
    void type(const std::string& text) { xdotool({"type", "--delay", "80", text}); }

    // scripts/screenshots.sh runs these tests with LUMIRA_SCREENSHOTS naming a folder: the
    // windows go there as the operator sees them.
    void screenshot(const Window& window, const std::string& fileName) const {
        const char* folder = std::getenv("LUMIRA_SCREENSHOTS");
        if (folder == nullptr || *folder == '\0' || window.id.empty()) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        commandOutput({findProgram("import"), "-window", window.id,
                       (std::filesystem::path(folder) / fileName).string()},
                      environment());
    }

    // The window with its frame lies in the work area the window manager publishes: its title
    // bar and every button at its bottom are on the screen. Gives the window's inside.
    ScreenRect expectFramedInsideWorkArea(const Window& window, const std::string& what) {
        const std::string screen = ":" + std::to_string(display);
        const std::optional<ScreenRect> area = workArea(screen);
        const std::optional<ScreenRect> inside = windowOnScreen(screen, window.id);
        // The frame extents come with the window's frame.
        const std::optional<ScreenRect> framed =
            framedWindowOnScreen(screen, window.id, std::chrono::seconds(10));
        if (!area || !inside || !framed) {
            ADD_FAILURE() << what << ": no work area, window or frame";
            return {};
        }
        EXPECT_GE(framed->x, area->x) << what;
        EXPECT_LE(framed->x + framed->width, area->x + area->width) << what;
        EXPECT_GE(framed->y, area->y) << what;
        EXPECT_LE(framed->y + framed->height, area->y + area->height) << what;
        EXPECT_GT(inside->y, framed->y) << what << ": a title bar";
        // As high as the work area, frame included, as the two windows are placed.
        EXPECT_EQ(framed->height, area->height) << what;
        return *inside;
    }

    static constexpr int screenWidth = 1280;
    static constexpr int screenHeight = 800;

    FakePrsk05Terminal terminal;
    FakePrintManager printManager;
};

// Under a window manager the information window and the report window, both as high as the
// screen, fit it with their frames: no title bar pushes their buttons off the bottom. The report's
// OK button is clicked where it is drawn.
TEST_F(TrayWindowsTest, TheScreenHighWindowsFitTheScreenWithTheirFrames) {
    const auto totals = withFs("0|vOBRAT TERMINALU\\n SUMA 0.00 EUR\\n");
    start({{.answer = totals}, {.answer = totals}}, true);

    trayMenu({"Down", "Down", "Return"}); // Info nastavenia programu
    const Window info = focusedWindow("^Info lumira$");
    ASSERT_FALSE(info.id.empty());
    expectFramedInsideWorkArea(info, "information window");
    keys({"Escape"});
    ASSERT_TRUE(eventually([this] { return visibleWindows("--name", "^Info lumira$").empty(); },
                           std::chrono::seconds(20)));

    terminalMenu({"Down", "Down", "Return"}); // Zobraz obraty Terminálu
    const Window report = focusedWindow("^Obraty terminálu$");
    ASSERT_FALSE(report.id.empty());
    const ScreenRect inside = expectFramedInsideWorkArea(report, "report window");
    // OK sits centred in the bottom strip of the window (66 pixels high).
    xdotool({"mousemove", std::to_string(inside.x + inside.width / 2),
             std::to_string(inside.y + inside.height - 33), "click", "1"});
    EXPECT_TRUE(eventually([this] { return visibleWindows("--name", "^Obraty").empty(); },
                           std::chrono::seconds(20)))
        << "OK was not where the window shows it";
    EXPECT_TRUE(lumira.running());
}

// "Zobraz obraty Terminálu": the report window comes up titled with the turnover and shows what
// the terminal answered to its subtotal.
TEST_F(TrayWindowsTest, TurnoverWindowShowsTheTerminalsTotals) {
    start({{.answer = withFs("0|vOBRAT TERMINALU\\n SUMA 123.45 EUR\\n")}});
    // Storno ľubovoľnej transakcie, Zobraz poslednú transakciu, Zobraz obraty Terminálu.
    terminalMenu({"Down", "Down", "Return"});
    const Window report = focusedWindow("^Obraty terminálu$");
    ASSERT_FALSE(report.id.empty());
    screenshot(report, "report-window.png");
    ASSERT_EQ(terminal.frames().size(), 2u) << "the detection, then the subtotal";
    EXPECT_EQ(terminal.frames()[1][1], 't') << "a subtotal";

    // Into the report's text, all of it to the clipboard.
    xdotool({"mousemove", std::to_string(report.x + report.width / 2),
             std::to_string(report.y + report.height / 2), "click", "1"});
    keys({"ctrl+a", "ctrl+c"});
    const auto text = clipboardText(":" + std::to_string(display), std::chrono::seconds(10));
    ASSERT_TRUE(text.has_value()) << "nothing on the clipboard";
    EXPECT_NE(text->find("OBRAT TERMINALU\n SUMA 123.45 EUR"), std::string::npos) << *text;

    // OK closes it; the program goes on.
    keys({"Tab", "space"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(eventually([this] { return visibleWindows("--name", "^Obraty").empty(); },
                           std::chrono::seconds(20)));
    EXPECT_TRUE(lumira.running());
}

// "Storno ľubovoľnej transakcie": the amount, the authorisation code and the transaction ID typed
// into the window, confirmed, reach the terminal as its cancellation frame.
TEST_F(TrayWindowsTest, StornoThroughTheWindowReachesTheTerminal) {
    start({{.answer = withFs("0|I42|AAUTH1|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|DT9876543|"
                             "t2024-12-14T09:05:30")}});
    terminalMenu({"Return"});
    const Window storno = focusedWindow("^Storno transakcie$");
    ASSERT_FALSE(storno.id.empty());
    // The amount has the focus; Enter moves on: the authorisation code, the transaction ID, the
    // button.
    keys({"ctrl+a"});
    type("3.5");
    keys({"Return"});
    type("AUTH1");
    keys({"Return", "ctrl+a"});
    type("42");
    screenshot(storno, "storno-window.png");
    keys({"Return", "space"});

    // The question, No by default: the operator goes to Yes.
    ASSERT_FALSE(focusedWindow("^Spracovanie transakcie$").id.empty());
    keys({"shift+Tab", "space"});

    ASSERT_TRUE(eventually([this] { return terminal.frames().size() >= 2; }, patience))
        << "nothing reached the terminal";
    const std::string frame = terminal.frames().back();
    EXPECT_EQ(frame.substr(1, 4), "C350") << "a cancellation of 3.50";
    EXPECT_NE(frame.find(withFs("|AAUTH1|")), std::string::npos) << frame;
    EXPECT_NE(frame.find(withFs("|I42|")), std::string::npos) << frame;
    EXPECT_TRUE(eventually(
        [this] { return visibleWindows("--name", "^Storno transakcie$").empty(); }, patience))
        << "the window closes after the storno";
    EXPECT_TRUE(lumira.running());
}

// The windows a tray command waits in, as the operator opens them from the tray menu (the
// refund item on): the keys in the terminal submenu, or else in the menu itself, and the title.
struct WaitingWindow {
    const char* name;
    std::vector<std::string> submenuKeys;
    std::vector<std::string> menuKeys;
    const char* title;
};

class TrayMenuBesideWindow : public TrayWindowsTest,
                             public ::testing::WithParamInterface<WaitingWindow> {};

// While the window is open, a right click on the tray icon opens the tray menu beside it; the
// menu closes with Escape and leaves the window as it was.
TEST_P(TrayMenuBesideWindow, ARightClickOnTheTrayIconOpensTheMenu) {
    const WaitingWindow& w = GetParam();
    start({{.answer = withFs("0|vOBRAT TERMINALU\\n SUMA 0.00 EUR\\n")}}, true, true, true);
    if (!w.submenuKeys.empty()) {
        terminalMenu(w.submenuKeys);
    } else if (!w.menuKeys.empty()) {
        trayMenu(w.menuKeys);
    } else {
        ASSERT_FALSE(openSettings(patience).id.empty());
    }
    const Window window = focusedWindow(w.title);
    ASSERT_FALSE(window.id.empty());

    ASSERT_TRUE(rightClickTrayIcon(patience)) << "no tray icon";
    EXPECT_TRUE(eventually([&] { return menuOpen(window.id); }, std::chrono::seconds(20)))
        << "no tray menu beside the window";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(eventually([&] { return !menuOpen(window.id); }, patience));
    EXPECT_EQ(visibleWindows("--name", w.title).size(), 1u);
    EXPECT_TRUE(lumira.running());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrayMenuBesideWindow,
    ::testing::Values(
        // Storno ľubovoľnej transakcie, the first enabled item of the submenu.
        WaitingWindow{"Storno", {"Return"}, {}, "^Storno transakcie$"},
        WaitingWindow{"Refund", {"Down", "Return"}, {}, "^Vrátenie platby na účet karty$"},
        // Past the refund and the last transaction: Zobraz obraty Terminálu.
        WaitingWindow{
            "TerminalReport", {"Down", "Down", "Down", "Return"}, {}, "^Obraty terminálu$"},
        // Servisná podpora, Info nastavenia programu.
        WaitingWindow{"Information", {}, {"Down", "Down", "Return"}, "^Info lumira$"},
        WaitingWindow{"Settings", {}, {}, "^Konfigurácia programu$"}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
