// The real program started from another working directory, with the exchange's paths written
// relative in config_pay.ini: they mean the program's folder, never the working directory.
#include "ProgramFixture.h"

#include "fakes/FakePrintManager.h"
#include "fakes/FakePrsk05Terminal.h"

#include <gtest/gtest.h>

namespace {

constexpr auto patience = std::chrono::seconds(60);

// A purchase in the cash register's request format.
std::string purchaseRequest(const std::string& amount) {
    return ecrRequest("PA", R"("print":0,"amount":")" + amount + R"(","varSymbol":"777")");
}

class RelativePaths : public ProgramFixture {
protected:
    FakePrsk05Terminal terminal;
    TempDir workDir; // where the program is started from
};

TEST_F(RelativePaths, TheRequestIsTakenFromTheProgramsFolder) {
    const std::string detect = withFs("0|DT9876543|t2024-12-14T09:05:10|I17");
    const std::string approved = withFs("0|I1234|A654321|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|"
                                        "DT9876543|t2024-12-14T09:05:30");
    terminal.script({{.answer = detect}, {.answer = detect}, {.answer = approved}});
    for (const auto* folder : {&programDir, &workDir}) {
        std::filesystem::create_directories(*folder / "kasa");
    }
    // A request in the working directory's namesake folder must be left alone.
    const std::string decoy = purchaseRequest("99.99");
    writeFileBytes(workDir / "kasa" / "blocek.txt", decoy);

    startX();
    startTray();
    FakePrintManager printManager; // answers the start-up's identity query
    prepareProgram("[program]\r\ndebug=1\r\nprnEnable=1\r\nstartTimeout=100\r\n"
                   "input_file=kasa/blocek.txt\r\noutput_path=kasa/out.json\r\n"
                   "infopath=kasa/info.txt\r\n[timeouts]\r\nscan=200\r\n"
                   "[terminal]\r\ntype=2\r\nhost=127.0.0.1\r\nport=" +
                   std::to_string(terminal.port()) +
                   "\r\ncontrol_flag=1\r\n[RB4700]\r\nactive=1\r\nhost=127.0.0.1\r\nport=" +
                   std::to_string(printManager.port()) + "\r\n");
    lumira.start({(programDir / "lumira").string()}, environment(), workDir.path(),
                 programDir / "lumira.out");
    ASSERT_TRUE(eventually([this] { return terminal.frames().size() == 1; }, patience))
        << "the terminal was not detected";

    const auto request = programDir / "kasa" / "blocek.txt";
    const auto result = programDir / "kasa" / "out.json";
    writeFileBytes(request, purchaseRequest("12.34"));
    ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(request); }, patience))
        << "the request in the program's folder was not taken";
    ASSERT_TRUE(eventually(
        [&] {
            return std::filesystem::exists(result) &&
                   readFileBytes(result).find(R"("accepted":1,"amount":"12.34")") !=
                       std::string::npos;
        },
        patience))
        << "no approved result in the program's folder";

    const auto frames = terminal.frames();
    ASSERT_EQ(frames.size(), 3u) << "detection at start, then detection and purchase";
    EXPECT_NE(frames[2].find(withFs("S1234|")), std::string::npos);
    EXPECT_EQ(readFileBytes(workDir / "kasa" / "blocek.txt"), decoy);
    EXPECT_FALSE(std::filesystem::exists(workDir / "kasa" / "out.json"));
    // The lock beside the answer file goes at the tick's end.
    EXPECT_TRUE(eventually(
        [&] { return !std::filesystem::exists(programDir / "kasa" / "Corvane.lck"); }, patience));
    EXPECT_TRUE(lumira.running());
}

} // namespace
