/*
 * Checks how receipt texts from a terminal become lines ending in CR LF, with rules that depend on
 * the configured terminal type. The seller and customer texts are taken from the hub's current
 * result and go through the same conversion.
 */
#include "hub/ReceiptTexts.h"
#include "hub/HubFixture.h"

#include <gtest/gtest.h>

namespace {

using ReceiptTexts = HubFixture;

TEST_F(ReceiptTexts, NormalizedByTheTerminalType) {
    struct Case {
        int type;
        std::string text;
        std::string lines;
    };
    // The doubled backslashes make \\n two characters, a backslash and an n, as the terminal sends
    // them. GP splits at runs of ';', CSOB at runs of \n, and each leaves the other's separator
    // alone.
    const Case cases[] = {
        {TerminalType::GP, "CSOB;;;Karta;;PAN ****1234;", "CSOB\r\nKarta\r\nPAN ****1234\r\n"},
        {TerminalType::GP, "no separator \\n \xA6", "no separator \\n \xA6"},
        // 0xA6 draws the terminal's '=' lines; runs of \n collapse into one line end.
        {TerminalType::CSOB, "\xA6\xA6\\nSUMA\\n\\n\\nOK;;\\n", "==\r\nSUMA\r\nOK;;\r\n"},
        {TerminalType::CSOB, "a\\\\nb", "a\\\r\nb"},
        {TerminalType::NONE, "a;b", ""},
        {7, "a;b", ""},
    };
    TDM& dm = makeHub();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        dm.config().type = c.type;
        EXPECT_EQ(dm.normalizeReceiptText(c.text), c.lines);
    }
}

TEST_F(ReceiptTexts, SellerAndCustomerTextsOfTheCurrentResult) {
    TDM& dm = makeHub("[terminal]\ntype=2\n");
    dm.result.receiptSeller = "OBCHODNIK\\nPodpis";
    dm.result.receiptCustomer = "ZAKAZNIK\\n";
    EXPECT_EQ(sellerReceiptText(dm), "OBCHODNIK\r\nPodpis");
    EXPECT_EQ(customerReceiptText(dm), "ZAKAZNIK\r\n");
    EXPECT_EQ(dm.result.receiptSeller, "OBCHODNIK\\nPodpis") << "the record is not changed";

    dm.result.receiptCustomer.clear();
    EXPECT_EQ(customerReceiptText(dm), "");
    // Without a terminal type even a filled text gives nothing.
    dm.config().type = TerminalType::NONE;
    EXPECT_EQ(sellerReceiptText(dm), "");
}

} // namespace
