// The settings window of the real program, driven from the tray menu with the keyboard as an
// operator drives it.
#include "ProgramFixture.h"
#include "support/SettingsRoundTrip.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr auto patience = std::chrono::seconds(60);
// Long enough for a button's shortcut (it clicks after a short animation) and a box to appear.
constexpr auto settle = std::chrono::milliseconds(1500);

class SettingsWindowBlackbox : public ProgramFixture {
protected:
    // No terminal search and no print manager: the start-up sequence is held back.
    static std::string config() {
        return "[program]\r\ndebug=1\r\nprnEnable=0\r\nstartTimeout=3600000\r\npsw=tajne12\r\n"
               "[timeouts]\r\nscan=500\r\n";
    }

    void start(const std::string& payIni = config(),
               const std::string& qrIni = "[QR_CODE]\r\nQR_ENABLE=0\r\n") {
        startX();
        if (underWindowManager) {
            startWindowManager();
        }
        startTray();
        prepareProgram(payIni);
        writeFileBytes(programDir / "miravo.ini", qrIni);
        startProgram(lumira);
        ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience))
            << "no tray icon";
    }

    bool saveBoxShown() const { return !visibleWindows("--name", "^Uloženie parametrov").empty(); }
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"key", "--delay", "50"};
        args.insert(args.end(), names.begin(), names.end());
        xdotool(args);
    }
    static std::vector<std::string> tabs(int count) {
        return std::vector<std::string>(static_cast<std::size_t>(count), "Tab");
    }

    bool underWindowManager = false;
};

TEST_F(SettingsWindowBlackbox, TheLockKeepsTheFrameOutOfReachAndASavedScanTimeReachesTheFile) {
    start();
    const std::string before = readFileBytes(programDir / "config_pay.ini");
    const Window window = openSettings(patience);
    ASSERT_FALSE(window.id.empty());

    // Locked: neither the save shortcut nor Tab reaches the frame.
    keys({"alt+s", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "alt+s"});
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(saveBoxShown()) << "saved while locked";
    EXPECT_EQ(readFileBytes(programDir / "config_pay.ini"), before);

    // Back to the password field; the shortcut's letters may stand in it.
    keys({"shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "ctrl+a"});
    xdotool({"type", "--delay", "50", "tajne12"});
    keys({"Return"});
    std::this_thread::sleep_for(settle);

    // Unlocked, the first panel's header has the focus: four headers down is "Pay Terminal".
    // Open it and walk its page "Config" to the scan time: after the page tabs (their scroll
    // buttons take no focus), the terminal type, ID, host, port, protocol, connect and read
    // timeouts.
    keys({"Tab", "Tab", "Tab", "Tab", "space"});
    keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"});
    xdotool({"type", "--delay", "50", "750"});
    keys({"alt+s"});
    ASSERT_TRUE(eventually([this] { return saveBoxShown(); }, patience))
        << "no save box; config_pay.ini:\n"
        << readFileBytes(programDir / "config_pay.ini");
    const std::string saved = readFileBytes(programDir / "config_pay.ini");
    EXPECT_NE(saved.find("scan=750\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("scan=500"), std::string::npos) << saved;

    const auto box = visibleWindows("--name", "^Uloženie parametrov");
    ASSERT_FALSE(box.empty());
    xdotool({"windowfocus", "--sync", box[0].id});
    keys({"Return"});
    ASSERT_TRUE(eventually([this] { return !saveBoxShown(); }, patience));
    xdotool({"windowfocus", "--sync", window.id});
    keys({"Escape"});
    EXPECT_TRUE(eventually(
        [this] { return visibleWindows("--name", "^Konfigurácia programu$").empty(); }, patience))
        << "the settings window stayed open";
    EXPECT_TRUE(lumira.running());
}

// The hand-written files hold the same password, no terminal search before an hour and no print
// manager, so the program only waits.
TEST_F(SettingsWindowBlackbox, ASaveWithoutEditsGivesBackBothFilesByteForByte) {
    start(settingsFixture("config_pay.ini"), settingsFixture("miravo.ini"));
    const Window window = openSettings(patience);
    ASSERT_FALSE(window.id.empty());
    xdotool({"type", "--delay", "50", "tajne12"});
    keys({"Return"});
    std::this_thread::sleep_for(settle);
    keys({"alt+s"});
    ASSERT_TRUE(eventually([this] { return saveBoxShown(); }, patience)) << "no save box";
    const auto box = visibleWindows("--name", "^Uloženie parametrov");
    ASSERT_FALSE(box.empty());
    xdotool({"windowfocus", "--sync", box[0].id});
    keys({"Return"});
    ASSERT_TRUE(eventually([this] { return !saveBoxShown(); }, patience));

    EXPECT_EQ(readFileBytes(programDir / "config_pay.ini"),
              settingsFixtureAfterSave("config_pay.ini"));
    EXPECT_EQ(readFileBytes(programDir / "miravo.ini"), settingsFixtureAfterSave("miravo.ini"));
    EXPECT_TRUE(lumira.running());
}

// The cashier types a new card timeout, tabs on to the page's "Test" and presses Enter: the
// detection runs (no terminal type: it needs no terminal) and its box comes; Enter closes the
// box, under a window manager that gives the settings window the keyboard back. The next Enter
// presses "Test" again, never "Save Configuration": the file stays as it was.
TEST_F(SettingsWindowBlackbox, TheEnterAfterATerminalTestDoesNotSave) {
    underWindowManager = true;
    start();
    const std::string before = readFileBytes(programDir / "config_pay.ini");
    const Window window = openSettings(patience);
    ASSERT_FALSE(window.id.empty());
    xdotool({"type", "--delay", "50", "tajne12"});
    keys({"Return"});
    std::this_thread::sleep_for(settle);

    // "Pay Terminal", four headers down, opened; on its page "Config" the card timeout comes
    // after the page tabs, the terminal type, ID, host, port, protocol and the four timeouts
    // before it.
    keys({"Tab", "Tab", "Tab", "Tab", "space"});
    keys(tabs(11));
    keys({"ctrl+a"});
    xdotool({"type", "--delay", "50", "45000"});
    // "Test" after the control flag, seven check boxes, the seven payment check boxes, the VS
    // mask, start and length and "Numbers only".
    keys(tabs(20));
    keys({"Return"});
    const auto detectionShown = [this] {
        return !visibleWindows("--name", "^Detekcia terminálu$").empty();
    };
    ASSERT_TRUE(eventually(detectionShown, patience)) << "no detection box";
    keys({"Return"});
    ASSERT_TRUE(eventually([&] { return !detectionShown(); }, patience)) << "the box stayed";
    std::this_thread::sleep_for(settle);

    keys({"Return"});
    std::this_thread::sleep_for(settle);
    EXPECT_FALSE(saveBoxShown()) << "saved by the Enter after the test";
    EXPECT_EQ(readFileBytes(programDir / "config_pay.ini"), before);
    EXPECT_TRUE(lumira.running());
}

} // namespace
