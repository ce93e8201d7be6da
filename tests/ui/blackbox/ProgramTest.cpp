// The real program, started as the operator starts it.
#include "ProgramFixture.h"

#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"
#include "shared/CodePage.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr auto patience = std::chrono::seconds(60);

class ProgramTest : public ProgramFixture {
protected:
    // A PRSK05 terminal that answers its detection; printing through the print manager off.
    std::string terminalConfig() {
        terminal.script({{.answer = FakePrsk05Terminal::answerText(
                              '0', {"DT555", "t2025-01-15T09:59:00", "I17"})}});
        return "[program]\r\ndebug=1\r\nprnEnable=0\r\nstartTimeout=100\r\n[terminal]\r\n"
               "type=2\r\nhost=127.0.0.1\r\nport=" +
               std::to_string(terminal.port()) + "\r\n";
    }
    bool detected() const { return logHas("Terminál zdetekovaný na IP adrese 127.0.0.1: "); }

    FakePrsk05Terminal terminal;
};

TEST_F(ProgramTest, TrayIconAppearsAndTheTerminalIsDetected) {
    startX();
    startTray();
    prepareProgram(terminalConfig());
    startProgram(lumira);

    const std::optional<Window> found = awaitTrayIcon(patience);
    ASSERT_TRUE(found.has_value()) << "no tray icon";
    const Window icon = *found;
    // Docked in the tray host's strip at the top right.
    EXPECT_LT(icon.y, 24);
    EXPECT_GT(icon.x, 1024 / 2);

    ASSERT_TRUE(eventually([this] { return terminal.frames().size() == 1; }, patience))
        << "the terminal was not asked";
    ASSERT_TRUE(eventually([this] { return detected(); }, patience));
    // The detection's answer went to the result file (written after it was truncated: wait for
    // the text, not only the file).
    const auto result = programDir / "outCorvane.json";
    EXPECT_TRUE(eventually(
        [&] {
            return std::filesystem::exists(result) &&
                   readFileBytes(result).find(R"("terminalID":"T555")") != std::string::npos;
        },
        patience));
    EXPECT_TRUE(lumira.running());
}

TEST_F(ProgramTest, SigtermEndsCleanly) {
    startX();
    startTray();
    prepareProgram(terminalConfig());
    startProgram(lumira);
    ASSERT_TRUE(eventually([this] { return detected(); }, patience));
    ASSERT_TRUE(terminal.waitUntilClosed(30'000));

    ::kill(lumira.pid(), SIGTERM);
    const auto exitCode = lumira.wait(patience);
    ASSERT_TRUE(exitCode.has_value()) << "did not end; signal " << lumira.terminatingSignal();
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(logHas("Ukončenie aplikácie"));
    EXPECT_TRUE(logHas("TERM Disconnected"));
    EXPECT_TRUE(logHas("LZ/RB Disconnected"));
    // Nothing the cash register owns was removed.
    EXPECT_TRUE(std::filesystem::exists(programDir / "outCorvane.json"));
}

TEST_F(ProgramTest, SecondStartIsRefusedWithItsBox) {
    startX();
    startTray();
    prepareProgram(terminalConfig());
    startProgram(lumira);
    ASSERT_TRUE(eventually([this] { return detected(); }, patience));

    ChildProcess second;
    startProgram(second, "second.out");
    // The box is titled with the program's file name.
    std::vector<Window> boxes;
    ASSERT_TRUE(eventually(
        [&] {
            boxes = visibleWindows("--name", "^lumira$");
            return !boxes.empty();
        },
        patience))
        << "no box from the second copy";
    xdotool({"windowfocus", "--sync", boxes[0].id});
    xdotool({"key", "--window", boxes[0].id, "Return"});
    const auto exitCode = second.wait(patience);
    ASSERT_TRUE(exitCode.has_value()) << "the second copy did not end";
    EXPECT_EQ(*exitCode, 0);
    EXPECT_TRUE(lumira.running());
    // The second copy never reached its start-up sequence.
    EXPECT_EQ(terminal.frames().size(), 1u);
}

TEST_F(ProgramTest, RunsWithoutATrayHostAndDocksWhenOneAppears) {
    startX();
    prepareProgram(terminalConfig());
    startProgram(lumira);
    ASSERT_TRUE(eventually([this] { return detected(); }, patience));
    EXPECT_TRUE(logHas("No system tray is available"));
    EXPECT_FALSE(trayIconWindow().has_value());

    startTray();
    ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience))
        << "the icon did not appear once the tray host was there";
    EXPECT_TRUE(lumira.running());
}

TEST_F(ProgramTest, RequestFilesAreProcessedEndToEnd) {
    const std::string detect = withFs("0|DT9876543|t2024-12-14T09:05:10|I17");
    const std::string approved = withFs("0|I1234|A654321|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|"
                                        "DT9876543|t2024-12-14T09:05:30");
    // The start-up detection, then each request detects the terminal before its operation.
    terminal.script(
        {{.answer = detect}, {.answer = detect}, {.answer = approved}, {.answer = detect}});
    FakePrintManager printManager; // answers the start-up's identity query
    const auto request = programDir / "request.txt";
    const auto result = programDir / "result.json";
    const auto answer = programDir / "answer.txt";
    startX();
    startTray();
    prepareProgram("[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\n"
                   "input_file=" +
                   request.string() + "\r\noutput_path=" + result.string() +
                   "\r\ninfopath=" + answer.string() +
                   "\r\n[timeouts]\r\nscan=200\r\n[terminal]\r\ntype=2\r\nhost=127.0.0.1\r\n"
                   "port=" +
                   std::to_string(terminal.port()) +
                   "\r\ncontrol_flag=1\r\n[RB4700]\r\nactive=1\r\nhost=127.0.0.1\r\nport=" +
                   std::to_string(printManager.port()) + "\r\n");
    startProgram(lumira);
    ASSERT_TRUE(eventually([this] { return detected(); }, patience));

    // An approved purchase: the result file, no error answer, the request taken away.
    writeFileBytes(request, ecrRequest("PA", R"("print":0,"amount":"12.34","varSymbol":"777")"));
    ASSERT_TRUE(eventually(
        [&] {
            return std::filesystem::exists(result) &&
                   readFileBytes(result).find(R"("accepted":1,"amount":"12.34")") !=
                       std::string::npos;
        },
        patience))
        << "no approved result";
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(request); }, patience));
    EXPECT_FALSE(std::filesystem::exists(answer));
    EXPECT_EQ(terminal.frames().size(), 3u);

    // A request the register got wrong: the error answer and the error in the result file.
    writeFileBytes(request, ecrRequest("XX", ""));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(answer); }, patience))
        << "no error answer";
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(request); }, patience));
    EXPECT_EQ(readFileBytes(answer).rfind("-2010\r\nNONE\r\nNONE\r\n", 0), 0u);
    EXPECT_NE(readFileBytes(result).find(R"("errorCode":-2010,)"), std::string::npos);
    EXPECT_TRUE(lumira.running());
}

} // namespace
