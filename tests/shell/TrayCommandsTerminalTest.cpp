// The tray commands that ask the card terminal, end to end against the fake PRSK05 terminal
// through the hub's facade and its own driver.
#include "hub/Qrconfig.h"
#include "shell/TrayCommands.h"

#include "shell/TrayDoubles.h"
#include "terminals/prsk05/Prsk05Fixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace prsk05test {
namespace {

using namespace traytest;

// The hub, its driver and the wire are the real path here; only the boxes, the printer, the
// windows and the tray are recorded. commands comes last because it is constructed from the
// members above it.
class TrayCommandsOnTerminal : public Prsk05 {
protected:
    RecordingBoxes boxes{IDOK};
    RecordingPrinter printer;
    RecordingWindows windows;
    RecordingTray tray;
    QrConfig qrSettings;
    TrayCommands commands{hub, qrSettings, printer, windows, dir / "lumira"};
};

TEST_F(TrayCommandsOnTerminal, TurnoverReportShowsTheTerminalsTotals) {
    // Each card gives a count and an amount for debit, then for credit, with amounts in
    // hundredths: 2,1250,1,300 is shown as 2 and 12.50, then 1 and 3.00. A card with zeros keeps
    // its line.
    script({{.answer = fs("0|nVISA:2,1250,1,300;MC:0,0,0,0;")}});
    commands.TrayMnuSalesClick();
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{wire('t', "|V1.00|zKELTI|x0|w1")});
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.windows[0].caption, ansi("Obraty terminálu"));
    EXPECT_EQ(windows.windows[0].text, "VISA  debet: 2   12.50 ,   kredit: 1   3.00\r\n"
                                       "MC  debet: 0   0.00 ,   kredit: 0   0.00\r\n");
    EXPECT_EQ(tray.images, std::vector<int>{TRAY_IDLE});
}

TEST_F(TrayCommandsOnTerminal, LastTransactionRightAfterStartIsAskedOfTheTerminal) {
    script({{.answer = fs("0|I1234|A654321|c1250|C476173******0010=2512|BVISA|DT9876543|"
                          "t2025-01-15T10:01:02|TSchv\xc3\xa1len\xc3\xa9")}});
    // The hub holds no transaction yet, so the command has to send the query itself. The 1250 of
    // the answer appears in the window as 12.50.
    commands.LastTransactionClick();
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{wire('D', "|V1.00|zKELTI|M0")});
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.windows[0].caption, ansi("Posledná transakcia"));
    EXPECT_NE(windows.windows[0].text.find("476173******0010"), std::string::npos);
    EXPECT_NE(windows.windows[0].text.find("12.50"), std::string::npos);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TrayCommandsOnTerminal, TotalsPrintedByTheTerminal) {
    script({{.answer = "0"}});
    commands.VytlaobratyterminaluPosClick();
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{wire('t', "|V1.00|zKELTI|x1|w1")});

    // The closure: first the turnover without printing, then the closure the terminal prints.
    script({{.answer = "0"}, {.answer = "0"}});
    commands.VytlauzvierkuterminluPosClick();
    // frames() still holds the first command's frame, so the closure's own are the last two: t
    // with x0, the turnover without printing, then T with x1, the closure that the terminal
    // prints.
    EXPECT_EQ(terminal.frames(), (std::vector<std::string>{wire('t', "|V1.00|zKELTI|x1|w1"),
                                                           wire('t', "|V1.00|zKELTI|x0|w1"),
                                                           wire('T', "|V1.00|zKELTI|x1|w1")}));
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TrayCommandsOnTerminal, StornoOfTheLastTransactionIsSentPrintedAndJournalled) {
    hub.config().journal = true;
    boxes.queue(IDYES);
    // The first answer feeds the reversal: its amount 1250, A654321 and I1234 come back in the C
    // frame. The second is the answer to the reversal and carries the slip text.
    script({{.answer = fs("0|I1234|c1250|A654321|DT9876543")},
            {.answer = fs("0|TStorno OK|DT9876543|vSTORNO\\n12.50 EUR\\n")}});
    commands.LastStornoClick();
    EXPECT_EQ(terminal.frames(),
              (std::vector<std::string>{wire('D', "|V1.00|zKELTI|M0"),
                                        wire('C', "1250|V1.00|zKELTI|i978|A654321|I1234|x1|w1")}));
    EXPECT_EQ(printer.calls,
              (std::vector<std::string>{"checkPrinter(0,1)", "printCardReceipts(1,1)"}));
    const DateTimeParts today = clock.now().parts();
    // The terminal's ID is what follows the field letter, so DT9876543 gives T9876543. The year
    // and month come from the fixture's clock.
    const auto journal = journalPath(dir.path(), "T9876543", today.year, today.month);
    ASSERT_TRUE(std::filesystem::exists(journal));
    // The two characters \n in the terminal's slip have become a real line end, CR LF, in the
    // journal.
    EXPECT_NE(readFileBytes(journal).find("STORNO\r\n12.50 EUR\r\n"), std::string::npos);
    EXPECT_EQ(boxes.shown().size(), 1u) << "only the question";
}

TEST_F(TrayCommandsOnTerminal, SearchFindsTheTerminalAndArmsThePoller) {
    // The search uses the last-transaction query as its probe, so a good answer to it counts as a
    // found terminal.
    script({{.answer = fs("0|I1234|c1250")}});
    commands.PripojTerminalClick();
    EXPECT_EQ(terminal.frames(), std::vector<std::string>{wire('D', "|V1.00|zKELTI|M0")});
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Platobný terminál"));
    EXPECT_EQ(
        boxes.shown()[0].text,
        QString::fromUtf8("Terminál na IP adrese 127.0.0.1: %1 zdetekovaný.").arg(terminal.port()));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40040u);
    EXPECT_EQ(windows.pollerArmed, 1);
    EXPECT_EQ(tray.images, std::vector<int>{TRAY_IDLE});
    // The search must not leave its link open behind it.
    EXPECT_FALSE(hub.isConnected(hub.IdTCPClientTerm));
}

TEST_F(TrayCommandsOnTerminal, SearchThatCannotConnectLeavesThePollerAlone) {
    // A bound socket that does not listen: connecting to its port is refused at once.
    const int reserved = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 here, so bind picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(reserved, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(reserved, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    // The hub is pointed at the reserved port, and the socket stays open until the command is
    // done, so no other program can start listening there meanwhile.
    hub.configureTerminalLink("127.0.0.1", port, 2000, 500, 500);

    commands.PripojTerminalClick();
    ::close(reserved);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text,
              QString::fromUtf8("Terminál na IP adrese 127.0.0.1: %1 nezdetekovaný.").arg(port));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);
    EXPECT_EQ(windows.pollerArmed, 0);
    EXPECT_EQ(tray.images, std::vector<int>{TRAY_ERROR});
    // The fake terminal is still running on its own port, and nothing may have reached it.
    EXPECT_TRUE(terminal.frames().empty());
}

} // namespace
} // namespace prsk05test
