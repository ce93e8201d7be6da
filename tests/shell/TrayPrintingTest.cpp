// The tray commands that print, through the program's own print-manager access (the hub's check
// and receipts, the document hand-over) to the fake print manager.
#include "hub/Qrconfig.h"
#include "hub/RecordingDrivers.h"
#include "platform/Files.h"
#include "printing/DocumentHandOver.h"
#include "printing/PrintManagerFixture.h"
#include "shell/PrinterAccess.h"
#include "shell/TrayCommands.h"
#include "shell/TrayDoubles.h"

#include <gtest/gtest.h>

namespace {

// A slip document as the print manager must receive it, written out byte by byte.
std::string slip(const std::string& text) {
    return std::string("\x1b\x6e\x1b\x74\x12\x0d") + text +
           "\x0d\x0a\x0a\x0a\x0a\x0a\x0a\x0a\x1b\x69\x1b\x65";
}

class TrayPrinting : public PrintManagerFixture {
protected:
    TDM& hubWithCommands() {
        TDM& dm = printingHub("[program]\nprnEnable=1\n");
        drivers = installRecordingDrivers(dm);
        handOver = std::make_unique<DocumentHandOver>(dm, clock, files);
        access = std::make_unique<HubPrinterAccess>(dm, *handOver);
        commands = std::make_unique<TrayCommands>(dm, qrSettings, *access, windows, dir / "lumira");
        return dm;
    }

    QrConfig qrSettings;
    PosixFiles files;
    traytest::RecordingWindows windows;
    RecordingDrivers drivers{};
    std::unique_ptr<DocumentHandOver> handOver;
    std::unique_ptr<HubPrinterAccess> access;
    std::unique_ptr<TrayCommands> commands;
};

TEST_F(TrayPrinting, MerchantCopyReachesThePrintManagerAfterItsIdentityCheck) {
    TDM& dm = hubWithCommands();
    dm.result.receiptSeller = std::string("Obchodn\xedk\\nVISA \x1b") + "e12.50\\n";
    commands->PrintMerchantClick();
    ASSERT_TRUE(pm.waitForDocuments(1));
    // An ESC from the terminal's text cannot end the frame.
    EXPECT_EQ(pm.documents().at(0), slip("Obchodn\xedk\r\nVISA ?e12.50\r\n"));
    EXPECT_EQ(pm.identityQueries(), 2) << "the command's check, then the copy's own";
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_TRUE(drivers.csob->calls.empty());
}

TEST_F(TrayPrinting, StornoOfTheLastTransactionPrintsBothReceipts) {
    TDM& dm = hubWithCommands();
    drivers.csob->effect = [&dm] {
        dm.result.transType = ttCancellation;
        dm.result.receiptSeller = "STORNO obchodnik\\n";
        dm.result.receiptCustomer = "STORNO zakaznik\\n";
    };
    boxes.queue(IDYES);
    commands->LastStornoClick();
    EXPECT_EQ(drivers.csob->calls, std::vector<std::string>{"reverseLast(5)"});
    ASSERT_TRUE(pm.waitForDocuments(1));
    EXPECT_EQ(pm.documents().back(), slip("STORNO obchodnik\r\n") + slip("STORNO zakaznik\r\n"));
    ASSERT_EQ(boxes.shown().size(), 1u) << "only the question";
}

} // namespace
