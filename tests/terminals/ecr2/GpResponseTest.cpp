// The ECR2 answer parser and its field maps.
#include "terminals/ecr2/Ecr2Fixture.h"

#include "common/Conversions.h"

namespace ecr2test {
namespace {

// An answer text as the link hands it over: the fields joined by backslashes, then ETX.
std::string answerOf(const std::vector<std::string>& fields) {
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        text += (i == 0 ? "" : "\\") + fields[i];
    }
    return text + "\x03";
}

// A purchase answer of 25 fields with the terminal ID at 10.
std::vector<std::string> purchaseFields() {
    return {"RESPV",
            "Obchod",
            "Hlavna 1",
            "Bratislava",
            "81101",
            "476173**10",
            "A0000000031010",
            "VISA",
            "Visa Debit",
            "2812",
            terminalId,
            "1",
            "1",
            "SCHVALENE",
            "A55",
            "000321",
            "\xC4\x8F"
            "akujeme",
            "PIN OK",
            "VISA DEBIT",
            "INV7",
            "20250115093012",
            "T\xE1"
            "29",
            "12.50",
            "C1;C2;;",
            "S1;S2;;"};
}

class Ecr2Parser : public Ecr2 {
protected:
    // The hub's record as a fresh operation of `type` leaves it.
    void fresh(int type) {
        hub.beginTransaction(type);
        hub.lastTransaction = LastTransactionRef();
    }
};

TEST_F(Ecr2Parser, APurchaseAnswerFillsTheRecord) {
    clock.current = *DateTime::fromParts({2025, 3, 1, 12, 0, 0, 0});
    fresh(ttPurchase);
    ASSERT_TRUE(gp.parseResponse(ttPurchase, answerOf(purchaseFields())));
    const TransactionResult& r = hub.result;
    EXPECT_EQ(r.transType, ttPurchase);
    EXPECT_EQ(hub.lastTransaction.lastType, ttPurchase);
    EXPECT_EQ(r.header, "RESPV");
    EXPECT_EQ(r.seller.name, "Obchod");
    EXPECT_EQ(r.seller.psc, "81101");
    EXPECT_EQ(r.card.number, "476173**10");
    EXPECT_EQ(r.card.aid, "A0000000031010");
    EXPECT_EQ(r.card.type, "VISA");
    EXPECT_EQ(r.card.appPrefName, "Visa Debit");
    EXPECT_EQ(r.card.expiration, "2812");
    EXPECT_EQ(r.terminalId, terminalId);
    EXPECT_EQ(r.acceptSts, 1);
    EXPECT_EQ(r.pinSts, 1);
    EXPECT_EQ(r.respMsg, "SCHVALENE");
    EXPECT_EQ(r.authCode, "A55");
    EXPECT_EQ(hub.lastTransaction.authCode, "A55");
    EXPECT_EQ(r.seqNumber, "000321");
    EXPECT_EQ(r.infoMsg, ansi("ďakujeme")) << "UTF-8 to Windows-1250";
    EXPECT_EQ(r.infoLine2, "PIN OK");
    EXPECT_EQ(r.cardLabel, "VISA DEBIT");
    EXPECT_EQ(r.varSymbol, "INV7");
    EXPECT_EQ(r.dateText, "20250115093012");
    EXPECT_EQ(dateTimeToText(DT_NOW, r.date), "15.01.2025 09:30:12");
    EXPECT_EQ(r.answerText29, QStringLiteral("Tá29")) << "read as Windows-1250";
    EXPECT_DOUBLE_EQ(r.amount, 12.5);
    EXPECT_EQ(r.receiptCustomer, "C1;C2;;");
    EXPECT_EQ(r.receiptSeller, "S1;S2");
    EXPECT_TRUE(r.cardInfoValid);
    // No closure block in a purchase: counts and amounts 0, every time the time of parsing.
    EXPECT_EQ(r.close.count1, 0);
    EXPECT_EQ(r.close.billAmount, 0);
    EXPECT_TRUE(r.close.number.empty());
    for (const DateTime* t : {&r.close.periodDate1, &r.close.periodTime1, &r.close.periodDate2,
                              &r.close.periodTime2, &r.close.prevDate, &r.close.closeDate}) {
        EXPECT_EQ(t->value(), clock.current.value());
    }
    EXPECT_EQ(gp.answerFields.size(), 25u);
}

// Each layout as the fake terminal builds it: the row of its type reads the terminal ID, the
// status and the receipts where they stand, and the position of the ID tells the type.
TEST_F(Ecr2Parser, EveryLayoutAndItsInferredType) {
    struct Case {
        int type;
        std::size_t fields;
        std::size_t idAt;
        int inferred;
    };
    const std::vector<Case> cases = {
        {ttSubtotal, 21, 8, ttSubtotal},    {ttPurchase, 25, 10, ttPurchase},
        {ttRefund, 24, 10, ttPurchase},     {ttReversalLast, 20, 5, ttReversalLast},
        {ttWithdrawal, 24, 10, ttPurchase}, {ttCancellation, 21, 5, ttCancellation},
        {ttClosure, 21, 8, ttSubtotal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto& row = gp.fieldMaps.at(static_cast<std::size_t>(c.type));
        EXPECT_EQ(row[c.idAt], fidTerminalId);
        EXPECT_EQ(row[c.fields - 2], fidCustomerReceipt);
        EXPECT_EQ(row[c.fields - 1], fidSellerReceipt);

        FakeEcr2Terminal::Transaction t;
        t.type = c.type;
        t.amount = "7.25";
        t.seqNumber = "000777";
        t.timestamp = "20250115101010";
        const std::string answer = terminal.answerFor(t) + "\x03";
        fresh(c.type);
        ASSERT_TRUE(gp.parseResponse(c.type, answer));
        EXPECT_EQ(gp.answerFields.size(), c.fields);
        EXPECT_EQ(gp.answerFields[c.idAt], terminalId);
        EXPECT_EQ(hub.result.acceptSts, 1);
        EXPECT_EQ(hub.result.receiptCustomer, FakeEcr2Terminal::customerReceipt(t));
        EXPECT_EQ(hub.result.receiptSeller, "OBCHODNIK;SUMA 7.25 EUR");
        const bool totals = c.type == ttSubtotal || c.type == ttClosure;
        EXPECT_EQ(hub.result.dateText, totals ? "" : t.timestamp);
        EXPECT_EQ(hub.result.close.number, totals ? "0042" : "");
        EXPECT_EQ(hub.result.close.billCount, totals ? 5 : 0);
        EXPECT_DOUBLE_EQ(hub.result.close.billAmount, totals ? 123.45 : 0);
        if (c.type == ttPurchase || c.type == ttWithdrawal) {
            EXPECT_DOUBLE_EQ(hub.result.amount, 7.25);
        }
        if (c.type == ttReversalLast || c.type == ttCancellation) {
            EXPECT_DOUBLE_EQ(hub.result.origAmount, 7.25);
            EXPECT_EQ(hub.result.origText1, QStringLiteral("ORIG1"));
        }

        // The same answer read without its type.
        fresh(ttNone);
        ASSERT_TRUE(gp.parseResponse(ttInferred, answer));
        EXPECT_EQ(hub.result.transType, ttInferred);
        EXPECT_EQ(hub.lastTransaction.lastType, ttInferred);
        EXPECT_EQ(hub.result.receiptSeller, "OBCHODNIK;SUMA 7.25 EUR");
        if (c.inferred == c.type) {
            EXPECT_EQ(hub.result.dateText, totals ? "" : t.timestamp);
        }
        EXPECT_EQ(hub.result.close.number, c.inferred == ttSubtotal ? "0042" : "");
        EXPECT_DOUBLE_EQ(hub.result.origAmount2, 0);
    }
}

TEST_F(Ecr2Parser, InferredQueries) {
    // Position 10 beats an earlier position 5.
    std::vector<std::string> fields = purchaseFields();
    fields[5] = terminalId;
    fresh(ttNone);
    ASSERT_TRUE(gp.parseResponse(ttInferred, answerOf(fields)));
    EXPECT_EQ(hub.result.card.aid, "A0000000031010") << "read with the purchase row";

    // The ID at position 7: no layout has it there.
    fields = purchaseFields();
    fields[10] = "other";
    fields[7] = terminalId;
    fresh(ttNone);
    EXPECT_FALSE(gp.parseResponse(ttInferred, answerOf(fields)));
    EXPECT_EQ(hub.result.transType, ttInferred);
    EXPECT_EQ(hub.result.receiptSeller, "S1;S2") << "the receipts are cut first";
    EXPECT_FALSE(hub.result.cardInfoValid);

    // No configured ID: nothing to infer by, and nothing is touched.
    hub.config().terminalId.clear();
    fresh(ttPurchase);
    ASSERT_TRUE(gp.parseResponse(ttInferred, answerOf(purchaseFields())));
    EXPECT_EQ(hub.result.transType, ttPurchase);
    EXPECT_TRUE(hub.result.receiptSeller.empty());
    EXPECT_TRUE(gp.answerFields.empty());
}

// A reprint asks with the type the record holds: 99 right after start, 4 after a resend run.
// Neither has a layout; the answer is read as an inferred query but keeps the type it shows.
TEST_F(Ecr2Parser, ATypeWithoutALayoutIsInferred) {
    for (const int held : {static_cast<int>(ttNone), static_cast<int>(ttResendInfo)}) {
        SCOPED_TRACE(held);
        fresh(held);
        ASSERT_TRUE(gp.parseResponse(ttResendInfo, answerOf(purchaseFields())));
        EXPECT_EQ(hub.result.transType, ttPurchase);
        EXPECT_EQ(hub.lastTransaction.lastType, ttPurchase);
        EXPECT_TRUE(hub.result.isLastInfo);
        EXPECT_DOUBLE_EQ(hub.result.amount, 12.5);
    }
    // With the ID nowhere: no row, no field step.
    std::vector<std::string> fields = purchaseFields();
    fields[10] = "other";
    fresh(ttNone);
    EXPECT_FALSE(gp.parseResponse(ttResendInfo, answerOf(fields)));
    EXPECT_FALSE(hub.result.cardInfoValid);
    // Any other type outside the rows is read the same way.
    fresh(ttNone);
    EXPECT_TRUE(gp.parseResponse(55, answerOf(purchaseFields())));
    EXPECT_EQ(hub.result.transType, ttPurchase);
}

TEST_F(Ecr2Parser, FieldsKeepTheirPositionsAndDefaults) {
    std::vector<std::string> fields = purchaseFields();
    fields[11] = "";                   // status: 0
    fields[12] = "";                   // verification: 4
    fields[13] = "ZAM\r\nIET\xE1NUTE"; // control bytes go, 0xE1 stays
    fields[22] = "";                   // amount: 0
    fresh(ttPurchase);
    hub.result.amount = 99;
    ASSERT_TRUE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_EQ(hub.result.acceptSts, 0);
    EXPECT_EQ(hub.result.pinSts, 4);
    EXPECT_EQ(hub.result.respMsg, "ZAMIET\xE1NUTE");
    EXPECT_EQ(hub.result.amount, 0);
    EXPECT_EQ(hub.result.authCode, "A55") << "the fields after the empty ones are in place";

    // A reversal answer with two fields more: both count as the header, the last one stays.
    FakeEcr2Terminal::Transaction t;
    t.type = ttReversalLast;
    std::string answer = terminal.answerFor(t) + "\\extra1\\extra2\x03";
    fresh(ttReversalLast);
    ASSERT_TRUE(gp.parseResponse(ttReversalLast, answer));
    EXPECT_EQ(hub.result.header, "extra2");

    // Fields from position 41 on change nothing.
    fields = purchaseFields();
    fields.resize(41, "pad");
    fields.push_back("41");
    fresh(ttPurchase);
    ASSERT_TRUE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_EQ(hub.result.header, "pad");
}

TEST_F(Ecr2Parser, ReceiptCutting) {
    struct Case {
        std::string answer;
        std::string customer;
        std::string seller;
    };
    const std::vector<Case> cases = {
        {"RESPV\\C;;\\S;;\x03", "C;;", "S"},
        {"RESPV\\C;;\\S;\x03", "C;;", ""}, // S without its last byte
        {"RESPV\\C;;\\AB;\x03", "C;;", "A"},
        {"RESPV\\a\\b\x03", "a", "b\x03"}, // no ';': everything after the last backslash
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answer));
        fresh(ttPurchase);
        gp.parseResponse(ttPurchase, c.answer);
        EXPECT_EQ(hub.result.receiptCustomer, c.customer);
        EXPECT_EQ(hub.result.receiptSeller, c.seller);
    }
}

TEST_F(Ecr2Parser, UnusableAnswers) {
    hub.config().debug = true;
    struct Case {
        const char* name;
        std::string answer;
    };
    const std::string good = answerOf(purchaseFields());
    std::string noMarker = good;
    noMarker.replace(0, 5, "XXXXX");
    const std::vector<Case> cases = {
        {"empty", ""},
        {"no ETX", good.substr(0, good.size() - 1)},
        {"no marker", noMarker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(ttPurchase);
        EXPECT_FALSE(gp.parseResponse(ttPurchase, c.answer));
        EXPECT_EQ(hub.result.transType, ttPurchase);
        EXPECT_FALSE(hub.result.cardInfoValid);
    }
    EXPECT_EQ(hub.result.receiptSeller, "S1;S2") << "the receipts were cut before the checks";
}

TEST_F(Ecr2Parser, AFieldThatCannotBeReadFailsTheParse) {
    std::vector<std::string> fields = purchaseFields();
    fields[11] = "1x";
    fresh(ttPurchase);
    EXPECT_FALSE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_NE(debugLog().find(ansi("Chybné RESP data z terminálu")), std::string::npos);
    EXPECT_EQ(hub.result.card.type, "") << "the card block is not applied";
    EXPECT_EQ(hub.result.terminalId, terminalId) << "fields before it stay";
    EXPECT_EQ(hub.result.receiptSeller, "S1;S2");
    EXPECT_FALSE(hub.result.cardInfoValid);

    // Without any receipt the record is reset for the type.
    fields[23] = "";
    fields[24] = ";;";
    fresh(ttPurchase);
    hub.result.respMsg = "before";
    EXPECT_FALSE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_EQ(hub.result.transType, ttPurchase);
    EXPECT_TRUE(hub.result.respMsg.empty());
    EXPECT_EQ(hub.result.acceptSts, 4);

    // The one strict reader: a sign is fine, 33 bits are not.
    fields = purchaseFields();
    fields[11] = "+1";
    fresh(ttPurchase);
    ASSERT_TRUE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_EQ(hub.result.acceptSts, 1);
    fields[11] = "4294967297";
    EXPECT_FALSE(gp.parseResponse(ttPurchase, answerOf(fields)));
}

// An answer without the terminal ID must not wipe the configured one.
TEST_F(Ecr2Parser, AnEmptyTerminalIdFieldKeepsTheConfiguredOne) {
    std::vector<std::string> fields = purchaseFields();
    fields[10] = "";
    fresh(ttPurchase);
    EXPECT_FALSE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_NE(debugLog().find(ansi("TID nenačítané")), std::string::npos);
    EXPECT_EQ(hub.config().terminalId, terminalId);
    EXPECT_EQ(hub.result.terminalId, terminalId);
    ASSERT_TRUE(hub.saveConfig(hub.config().exeDir));
    EXPECT_NE(readFileBytes(dir / "config_pay.ini").find("terminal_ID=" + terminalId),
              std::string::npos);

    // Another ID in the answer is taken over in memory (the terminal reports its own).
    fields[10] = "T7654321";
    fresh(ttPurchase);
    ASSERT_TRUE(gp.parseResponse(ttPurchase, answerOf(fields)));
    EXPECT_EQ(hub.result.terminalId, "T7654321");
    EXPECT_EQ(hub.config().terminalId, "T7654321");
}

} // namespace
} // namespace ecr2test
