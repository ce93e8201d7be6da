/*
 * Pins the shared constants and their small lookup functions to exact texts, lengths and bytes, so
 * an accidental edit to one of them fails a test. Texts held in Windows-1250 are compared either
 * byte by byte or through utf8(), which decodes them so that the expected value can be a readable
 * literal. The tests share no state and can run in any order.
 */
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <gtest/gtest.h>

using namespace HeaderConstants;

namespace {

std::string utf8(const std::string& ansi) {
    return codepage::cp1250ToUtf8(ansi);
}

TEST(HeaderConstants, ResultTextsAreWindows1250AndBoundedByStatus) {
    // \xE1 is á in Windows-1250. Typed as a letter in this UTF-8 source it would be the two bytes
    // C3 A1 and the comparison would fail.
    EXPECT_EQ(acceptMsgTexts[0], "Transakcia zamietnut\xE1");
    EXPECT_EQ(utf8(acceptMsgTexts[2]), "Časť platby potvrdená");
    // Status 4 already reads like the out-of-range numbers in the loop below: an empty text here
    // and "None" for the PIN.
    EXPECT_EQ(acceptMsgText(4), "");
    EXPECT_EQ(pinMsgText(2), "Without CVM");
    EXPECT_EQ(pinMsgText(4), "None");
    // A status a terminal invents reads as "no answer", never past the table.
    for (int status : {-1, 5, 255, -32768}) {
        EXPECT_EQ(acceptMsgText(status), "") << status;
        EXPECT_EQ(pinMsgText(status), "None") << status;
    }
}

TEST(HeaderConstants, UpdateNoticeIsThe152BytesOfTheNotice) {
    ASSERT_EQ(updateNotice.size(), 152u);
    // The line ends are uneven: a lone \n follows some of the \r\n pairs, also at the very end.
    // Evening them out would change the 152 bytes.
    EXPECT_EQ(
        utf8(updateNotice),
        "Záleží nám na bezchybnej funkčnosti našich programov.\r\n\nPRETO ODPORÚČAME\r\n"
        "PRAVIDELNÚ AKTUALIZÁCIU NÁŠHO SOFTVÉRU.\r\n\n*** Vaša servisná organizácia ***\r\n\n");
}

TEST(HeaderConstants, SlipSeparatorsDiffer) {
    // The sizes count the line-end characters too. The dash line has a blank before its \r\n, the
    // double line ends in '=' directly.
    EXPECT_EQ(slipSeparatorDash.size(), 44);
    EXPECT_TRUE(slipSeparatorDash.startsWith(u'\r'));
    EXPECT_TRUE(slipSeparatorDash.endsWith(QStringLiteral("- \r\n")));
    EXPECT_EQ(slipSeparatorDouble.size(), 43);
    EXPECT_TRUE(slipSeparatorDouble.endsWith(QStringLiteral("=\r\n")));
}

TEST(HeaderConstants, LogPrefixes) {
    // Indexed by the LOG_ constants, so the order must follow them. The closing blank counts:
    // "[TCP-IP] " is 9.
    const size_t lengths[] = {7, 8, 7, 8, 11, 11, 13, 9};
    for (int kind = LOG_RECV; kind <= LOG_TCP_IP; ++kind) {
        EXPECT_EQ(logKindPrefixes[kind].size(), lengths[kind]) << kind;
        EXPECT_EQ(logKindPrefixes[kind].back(), ' ');
    }
    EXPECT_EQ(logKindPrefixes[LOG_FROM_LZDEV], "[FROM_LZDEV] ");
    EXPECT_EQ(logKindPrefixes[LOG_TCP_IP], "[TCP-IP] ");
}

TEST(HeaderConstants, TransactionCodesBothWays) {
    const std::pair<const char*, int> table[] = {{"CA", 8}, {"CL", 9}, {"GC", 31}, {"GD", 32},
                                                 {"PA", 1}, {"RE", 2}, {"RL", 3},  {"ST", 0}};
    // The loop checks just the rows listed here, so the equal sizes are what catches a code added
    // to the map without a row.
    ASSERT_EQ(transTypeCodes.size(), std::size(table));
    for (const auto& [code, number] : table) {
        EXPECT_EQ(transTypeCodes.at(code), number) << code;
        EXPECT_EQ(transTypeCodeOf(number), code) << number;
    }
    EXPECT_EQ(transTypeCodeOf(33), "");
    EXPECT_EQ(transTypeCodes.count("pa"), 0u); // codes are case-sensitive
}

TEST(HeaderConstants, PrintLanguageSetsAndFrames) {
    EXPECT_EQ(cmdLetterSetA, std::string("bBVv{iILG") + '\x11' + '\x12');
    EXPECT_EQ(cmdLetterSetB, "noF");
    EXPECT_EQ(cmdLetterSetC, "CqUcQxdmXgS!+");
    EXPECT_EQ(cmdLetterSetD, "CcxdmXS+");
    for (char letter : cmdLetterSetD) {
        // Set D is a subset of set C, while the next loop shows that a letter of set A is in
        // neither B nor C.
        EXPECT_NE(cmdLetterSetC.find(letter), std::string::npos) << letter;
    }
    for (char letter : cmdLetterSetA) {
        EXPECT_EQ(cmdLetterSetB.find(letter), std::string::npos) << letter;
        EXPECT_EQ(cmdLetterSetC.find(letter), std::string::npos) << letter;
    }
    EXPECT_EQ(escDc1, "\x1B\x11");
    // The literals below are split because a hex escape takes in all hex digits that follow:
    // "\x1Be" would be the single value 0x1BE. The letters b and B need the same split.
    EXPECT_EQ(emptyFrameI, "\x1Bi\x1B"
                           "e");
    EXPECT_EQ(emptyFrameIUpper, "\x1BI\x1B"
                                "e");
    EXPECT_EQ(emptyFrameG, "\x1Bg\x1B"
                           "e");
    EXPECT_EQ(emptyFrameN, "\x1Bn\x1B"
                           "e");
    EXPECT_EQ(receiptStartCommands[0], "\x1B"
                                       "b");
    EXPECT_EQ(receiptStartCommands[1], "\x1B"
                                       "B");
    EXPECT_EQ(ecr2RequestHeader, "TRANS");
    EXPECT_EQ(currencyCodeEur, "978");
}

TEST(HeaderConstants, PoleDisplayCommandsKeepTheirZeroByte) {
    EXPECT_EQ(poleCmdRestart, "\x02\x1D\xAA\x55");
    EXPECT_EQ(poleCmdClear, "\x0C");
    EXPECT_EQ(poleCmdCodePage, "\x02\x43\x31");
    // The last byte is zero. Built from a plain literal the string would stop there and have 4
    // bytes, hence the explicit length in the next line.
    ASSERT_EQ(poleCmdQrPrefix.size(), 5u);
    EXPECT_EQ(poleCmdQrPrefix, std::string("\x02\x07\x1D\x03\x00", 5));
    EXPECT_EQ(poleCmdUsX, "\x1F\x58");
}

TEST(HeaderConstants, DisplayDefaultsKeepTheirBlanks) {
    EXPECT_EQ(qrDefaultHead.size(), 19u);
    EXPECT_EQ(qrDefaultHead.substr(0, 2), "  ");
    EXPECT_NE(qrDefaultHead[2], ' ');
    // Bytes in Windows-1250, one a character; the same text in UTF-8 would take 35.
    EXPECT_EQ(qrDefaultFoot.size(), 32u);
    EXPECT_EQ(utf8(qrDefaultFoot), " ZOSNÍMAJTE KÓD POMOCOU TELEFÓNU");
    EXPECT_EQ(qrDefaultLine1, "   Platba mobilom");
    EXPECT_EQ(qrDefaultLine2.size(), 18u);
    EXPECT_EQ(utf8(qrDefaultLine2), "   pomocou QR kódu");
    EXPECT_EQ(qrDefaultTotal, "Celkom");
}

TEST(HeaderConstants, QrServiceForms) {
    for (const auto& [base, path] :
         {std::pair{paymeBaseV1, "/?V=1"}, std::pair{paymeBaseV2M, "/2/m/PME?"},
          std::pair{paymeBaseV2E, "/2/e/PME?"}}) {
        // rfind with position 0 can match only at the start, so this is a "starts with" test. The
        // host between scheme and path is left open.
        EXPECT_EQ(base.rfind("https://", 0), 0u) << base;
        EXPECT_TRUE(base.ends_with(path)) << base;
    }
    for (const QString& api : {apiBaseProd, apiBaseTest}) {
        EXPECT_TRUE(api.startsWith(QStringLiteral("https://")));
        EXPECT_TRUE(api.endsWith(QStringLiteral("/api/v1/")));
    }
    EXPECT_EQ(restSslVersions, 0x20);
    EXPECT_TRUE(emptyBody.isEmpty());
    EXPECT_EQ(caBundleProdName, QStringLiteral("dastrel-prod-ca-bundle.pem"));
    EXPECT_EQ(caBundleTestName, QStringLiteral("dastrel-ca-bundle.pem"));
}

} // namespace
