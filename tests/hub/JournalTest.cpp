#include "hub/Journal.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "hub/HubFixture.h"
#include "hub/RecordingDrivers.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class JournalLastReceipt : public HubFixture {
protected:
    // A CSOB hub (journal on) with a recording driver and an approved purchase as its result.
    TDM& csobHub() {
        TDM& dm = makeHub("[terminal]\ntype=2\nterminal_ID=12345678\n[program]\njournal=1\n");
        auto driver = std::make_unique<RecordingCsob>(dm);
        csob = driver.get();
        dm.csobTerminal = std::move(driver);
        purchase(dm);
        return dm;
    }

    static void purchase(TDM& dm) {
        dm.result.transType = ttPurchase;
        dm.result.terminalId = "12345678";
        dm.result.acceptSts = 1;
        dm.result.amount = 3.2;
        dm.result.authCode = "AUTH77";
    }

    // This month's journal; empty when nothing was journalled.
    std::string journal() const {
        const DateTimeParts today = clock.now().parts();
        const auto file = journalPath(dir.path(), "12345678", today.year, today.month);
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }

    std::string record(const std::string& text) const {
        return "\r\n>>> [ " + dateTimeToText(DT_NOW, clock.now()) + " ] <<<\r\n\r\n" + text;
    }

    RecordingCsob* csob = nullptr;
};

TEST_F(JournalLastReceipt, TheTerminalsTextsDecideBetweenTheMerchantTextAndTheBuiltSlip) {
    struct Case {
        const char* name;
        std::string seller;   // as the terminal sent it
        std::string customer; // as the terminal sent it
        bool journalsSlip;    // the built merchant slip
        std::string journalled;
    };
    const Case cases[] = {
        // 4 + 5 = 9: the built slip (whose merchant text of 4 characters is too short for it).
        {"4+5", "MERC", "CUSTO", true, ""},
        // 5 + 5 = 10: the merchant's 5 characters alone, too short to journal; no slip.
        {"5+5", "MERCH", "CUSTO", false, ""},
        {"10+0", "MERCHANT10", "", false, "MERCHANT10"},
        {"9+1: 9 are not journalled", "MERCHANT9", "C", false, ""},
        {"lines", "MERCH\\nANT", "", false, "MERCH\r\nANT"},
        {"customer text never journalled", "", "CUSTOMER TEXT", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDM& dm = csobHub();
        dm.result.receiptSeller = c.seller;
        dm.result.receiptCustomer = c.customer;
        const std::string slip = dm.cardReceiptText(SLIP_MERCHANT);
        journalLastReceipt(dm);
        const std::string expected = c.journalsSlip ? slip : c.journalled;
        EXPECT_EQ(journal(), expected.empty() ? "" : record(expected));
        EXPECT_TRUE(csob->calls.empty()) << "the result's own texts need no query";
        std::filesystem::remove_all(dir / "Journal");
    }
}

TEST_F(JournalLastReceipt, WithNothingToJournalTheTerminalIsAskedOnceAndTheSlipBuiltAgain) {
    TDM& dm = csobHub();
    dm.result = TransactionResult(); // no operation in this session: no slip
    csob->effect = [&dm] {
        purchase(dm);
    };

    journalLastReceipt(dm);
    EXPECT_EQ(csob->calls, std::vector<std::string>{"getTransactionData(0)"});
    const std::string slip = dm.cardReceiptText(SLIP_MERCHANT); // of the answer
    ASSERT_FALSE(slip.empty());
    EXPECT_EQ(journal(), record(slip));
}

TEST_F(JournalLastReceipt, GpIsAskedWithTheInferredTypeHint) {
    TDM& dm = makeHub("[terminal]\ntype=1\nterminal_ID=12345678\n[program]\njournal=1\n");
    auto driver = std::make_unique<RecordingGp>();
    RecordingGp& gp = *driver;
    dm.gpTerminal = std::move(driver);
    gp.effect = [&dm] { // the answer keeps the hint as its type
        dm.result.transType = ttInferred;
        dm.result.receiptSeller = "GP;merchant;receipt";
    };

    journalLastReceipt(dm);
    EXPECT_EQ(gp.calls, std::vector<std::string>{"getLastInfo(100)"});
    // The merchant slip of the answer: the terminal's merchant text and a line end.
    EXPECT_EQ(journal(), record("GP\r\nmerchant\r\nreceipt\r\n"));
}

TEST_F(JournalLastReceipt, AnAnswerWithoutATransactionJournalsNothing) {
    TDM& dm = csobHub();
    dm.result = TransactionResult();
    journalLastReceipt(dm); // the driver answers, but the result still holds no transaction
    EXPECT_EQ(csob->calls.size(), 1u);
    EXPECT_EQ(journal(), "");
}

TEST_F(JournalLastReceipt, AFailedQueryReachesTheCallerAndJournalsNothing) {
    TDM& dm = csobHub();
    dm.result = TransactionResult();
    csob->fail = [] {
        throw payException("tcpRead() - not connected", PAY_ERR_TCP_READ);
    };
    expectPayError([&dm] { journalLastReceipt(dm); }, PAY_ERR_TCP_READ,
                   "tcpRead() - not connected");
    EXPECT_EQ(journal(), "");
}

TEST_F(JournalLastReceipt, TheJournalSwitchIsHonoured) {
    TDM& dm = csobHub();
    dm.config().journal = false;
    dm.result.receiptSeller = "MERCHANT TEXT";
    journalLastReceipt(dm);
    EXPECT_FALSE(std::filesystem::exists(dir / "Journal"));
}

} // namespace
