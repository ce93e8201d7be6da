// The line-format error answer and the error document of the result file.
#include "exchange/ErrorAnswer.h"

#include "exchange/ExchangeFixture.h"
#include "support/CommaLocale.h"

namespace exchangetest {
namespace {

TEST(ErrorAnswerText, TheWorkedExampleByteForByte) {
    // Sixteen lines, each ended by CR LF, then a single \x03 with no line end: five lines of code
    // and placeholders, nine amounts, the date and the time.
    const std::string expected = "-2030\r\nNONE\r\nNONE\r\n00000000000\r\n00000\r\n"
                                 "0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n0.00\r\n"
                                 "0.00\r\n14.12.2024\r\n09:05\r\n\x03";
    EXPECT_EQ(errorAnswerText(-2030, tickTime), expected);
    // 7 + 6 + 6 + 13 + 7 for the first five lines, 9 x 6 for the amounts, 12 + 7 for date and
    // time, and 1 for the last byte.
    EXPECT_EQ(expected.size(), 113u);
    EXPECT_EQ(errorAnswerText(1, tickTime).substr(0, 3), "1\r\n") << "no sign";
}

TEST(FormatFixed, FixedNotationInTheCLocale) {
    CommaLocale comma;
    EXPECT_EQ(formatFixed(0.0, 2), "0.00");
    EXPECT_EQ(formatFixed(-1.5, 2), "-1.50");
    EXPECT_EQ(formatFixed(2.0, 0), "2");
    // 0.125 is exact in binary, so this is a true tie and goes to the even digit.
    EXPECT_EQ(formatFixed(0.125, 2), "0.12") << "rounded as printf rounds";
}

class ErrorAnswerFile : public ExchangeTest {};

TEST_F(ErrorAnswerFile, AppendsAndNeverTruncates) {
    EXPECT_TRUE(writeErrorAnswer(files, answerPath(), -2030, tickTime));
    EXPECT_TRUE(writeErrorAnswer(files, answerPath(), -2004, tickTime));
    EXPECT_EQ(read(answerPath()), answerFor("-2030") + answerFor("-2004"));
}

TEST_F(ErrorAnswerFile, AnAnswerThatCannotBeWrittenIsReportedNotWritten) {
    EXPECT_FALSE(writeErrorAnswer(files, "", -2010, tickTime));
    EXPECT_FALSE(writeErrorAnswer(files, dir / "missing" / "info.txt", -2010, tickTime));
    // A link planted where the answer goes is not followed.
    std::filesystem::create_symlink(dir / "elsewhere", answerPath());
    // The link's target does not exist, so an open that followed it could create the file; the
    // next check shows that none appeared.
    EXPECT_FALSE(writeErrorAnswer(files, answerPath(), -2010, tickTime));
    EXPECT_FALSE(exists(dir / "elsewhere"));
}

TEST_F(ErrorAnswerFile, ReportEcrErrorResetsTheResultAndWritesIt) {
    // Values of an approved payment, so that the zeros expected in the document can come only from
    // the reset.
    hub->result.acceptSts = 1;
    hub->result.amount = 12.34;
    // The message is cleaned in place: CR, LF and tab become one space each, so CR LF leaves two,
    // and \xe1 stays.
    std::string message = "line one\r\nline\ttwo \xe1";
    reportEcrError(*hub, message, -2004);
    EXPECT_EQ(message, "line one  line two \xe1");
    EXPECT_EQ(hub->result.transType, ttNone);
    EXPECT_EQ(hub->result.errorCode, -2004);
    EXPECT_EQ(hub->result.respMsg, message);
    const std::string document = read(resultPath());
    EXPECT_NE(document.find(R"({"accepted":0,"amount":"0.00",)"), std::string::npos);
    EXPECT_NE(document.find(R"("respMsg":"line one  line two )"), std::string::npos);
}

} // namespace
} // namespace exchangetest
