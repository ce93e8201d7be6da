// The poll interval as the program takes it from a hand-edited config_pay.ini.
#include "ProgramFixture.h"

#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace {

constexpr auto patience = std::chrono::seconds(60);

// CPU time (user and system) the process has used so far, in seconds.
double cpuSeconds(int pid) {
    const std::string stat = readFileBytes("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14) {
            utime = std::stoll(field);
        } else if (number == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

class PollIntervalTest : public ProgramFixture {};

TEST_F(PollIntervalTest, AScanOfZeroDoesNotKeepACoreBusy) {
    FakePrsk05Terminal terminal;
    terminal.script({{.answer = FakePrsk05Terminal::answerText(
                          '0', {"DT555", "t2025-01-15T09:59:00", "I17"})}});
    FakePrintManager printManager; // answers the start-up's identity query
    startX();
    startTray();
    prepareProgram("[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\ninput_file=" +
                   (programDir / "blocek.txt").string() +
                   "\r\n[timeouts]\r\nscan=0\r\n"
                   "[terminal]\r\ntype=2\r\nhost=127.0.0.1\r\nport=" +
                   std::to_string(terminal.port()) +
                   "\r\n[RB4700]\r\nactive=1\r\nhost=127.0.0.1\r\n"
                   "port=" +
                   std::to_string(printManager.port()) + "\r\n");
    startProgram(lumira);
    const std::string replaced = "[timeouts] scan=0 is not a poll interval; 500 ms is used.";
    ASSERT_TRUE(eventually([&] { return logHas(replaced); }, patience)) << "the poller never armed";
    ASSERT_TRUE(eventually([this] { return trayIconWindow().has_value(); }, patience));
    std::this_thread::sleep_for(std::chrono::seconds(2)); // the start settles

    const double before = cpuSeconds(lumira.pid());
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = cpuSeconds(lumira.pid()) - before;
    // A poll timer of 0 ms took 90 % of a core; idle with 500 ms it is far below 1 %. The
    // bound leaves room for the sanitizers and a busy machine.
    EXPECT_LT(used / 10.0, 0.05) << used << " s of CPU in 10 s";
    EXPECT_TRUE(lumira.running());
    const std::string log = debugLog();
    EXPECT_EQ(log.find(replaced), log.rfind(replaced)) << "logged once";
}

} // namespace
