// A request file through the tick, the fake PRSK05 terminal and the real document hand-over to
// the fake print manager: the whole road of a card payment, on the system clock (the print
// manager writes its status files in real time).
#include "exchange/ExchangeFixture.h"

#include "fakes/FakePrintManager.h"
#include "printing/DocumentHandOver.h"

namespace exchangetest {
namespace {

TEST_F(ExchangeTest, ApprovedPaymentOfAReceiptEndToEnd) {
    FakePrintManager printer;
    printer.writeStatusFiles({dir / "RB_INFO", {{"info.txt", "OK 12.34\r\n"}}});
    hub->config().pmActive = true;
    hub->config().info = 3000;
    hub->retargetPrintManagerLink("127.0.0.1", printer.port());
    DocumentHandOver documents(*hub, systemClock(), files);
    RealHandOver adapter(documents);
    RequestPoller real(*hub, systemClock(), files, adapter, timer);
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(printDocument);

    real.timerFileTimer();

    ASSERT_TRUE(printer.waitForDocuments(1));
    const std::string delivered = printer.documents().at(0);
    const std::string receipt = printDocument.substr(0, printDocument.size() - END.size());
    EXPECT_EQ(delivered.substr(0, receipt.size()), receipt);
    EXPECT_GT(delivered.size(), printDocument.size()) << "the card slip went in";
    EXPECT_EQ(delivered.substr(delivered.size() - END.size()), END);
    EXPECT_EQ(printer.identityQueries(), 1);
    EXPECT_EQ(read(answerPath()), "OK 12.34\r\n") << "the print manager's answer moved in";
    EXPECT_NE(read(resultPath()).find(R"({"accepted":1,"amount":"12.34")"), std::string::npos);
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(tray.images.back(), TRAY_IDLE);
}

} // namespace
} // namespace exchangetest
