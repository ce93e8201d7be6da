// Subtotal and closure requests to a GP terminal whose answer is lost after it took the request:
// totals move no money, so nobody is asked anything and nothing is recovered; the register gets
// the error, in a result file of its own request.
#include "exchange/ExchangeFixture.h"

#include "fakes/FakeEcr2Terminal.h"
#include "shared/Define.h"

namespace exchangetest {
namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Ecr2TotalsRequest : public ExchangeTest {
protected:
    Ecr2TotalsRequest() {
        PayConfig& c = hub->config();
        c.type = TerminalType::GP;
        c.terminalId = "T1234567";
        c.protocol = "v116r02";
        hub->configureTerminalLink("127.0.0.1", ecr2.port(), 2000, 500, 500);
        c.cardTimeout = 500;
    }

    using Step = FakeEcr2Terminal::Step;
    FakeEcr2Terminal ecr2{"T1234567"};
};

TEST_F(Ecr2TotalsRequest, ALostAnswerIsTheRequestsOwnErrorAndAsksNothing) {
    const struct {
        const char* name;
        const char* transType;
        std::vector<std::string> boxes; // what the operator is asked
    } requests[] = {
        {"subtotal", "ST", {}},
        {"closure", "CL", {"Platobný terminál"}}, // whether to run it at all
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.name);
        // An approved purchase first: its result must not stand for the totals.
        ecr2.script({{}, {}});
        writeRequest(purchaseRequest);
        poller->timerFileTimer();
        ASSERT_TRUE(ecr2.waitUntilDone());
        ASSERT_TRUE(holds(read(resultPath()), R"("acceptSts":1,)")) << read(resultPath());
        std::filesystem::remove(answerPath());
        const std::size_t shownBefore = boxes.shown().size();

        const int queriesBefore = ecr2.queries();
        ecr2.script({{}, {.stallAfterAnnouncement = true}});
        if (!r.boxes.empty()) {
            boxes.queue(IDYES); // run the closure
        }
        writeRequest(ecrRequest(r.transType, R"("print":0)"));
        poller->timerFileTimer();

        ASSERT_TRUE(ecr2.waitUntilDone());
        EXPECT_EQ(ecr2.queries(), queriesBefore) << "nothing to recover";
        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004,)")) << read(resultPath());
        EXPECT_FALSE(holds(read(resultPath()), R"("acceptSts":1,)")) << read(resultPath());
        std::vector<std::string> captions;
        for (std::size_t i = shownBefore; i < boxes.shown().size(); ++i) {
            captions.push_back(boxes.shown()[i].caption.toStdString());
        }
        EXPECT_EQ(captions, r.boxes);
        EXPECT_FALSE(exists(requestPath()));
    }
}

} // namespace
} // namespace exchangetest

namespace exchangetest {
namespace {

// A closure the operator chose not to run leaves no earlier payment standing as its result.
TEST_F(Ecr2TotalsRequest, AClosureNotRunIsNoEarlierPayment) {
    ecr2.script({{}, {}});
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    ASSERT_TRUE(ecr2.waitUntilDone());
    ASSERT_TRUE(holds(read(resultPath()), R"("acceptSts":1,)")) << read(resultPath());

    ecr2.script({{}});
    writeRequest(ecrRequest("CL", R"("print":0)")); // the closure's question is answered No
    poller->timerFileTimer();

    ASSERT_TRUE(ecr2.waitUntilDone());
    EXPECT_EQ(ecr2.frames().size(), 1u) << "only the purchase went out";
    EXPECT_EQ(read(answerPath()), answerFor("-2030"));
    EXPECT_FALSE(holds(read(resultPath()), R"("acceptSts":1,)")) << read(resultPath());
    EXPECT_TRUE(holds(read(resultPath()), R"("transType":9,)")) << read(resultPath());
}

} // namespace
} // namespace exchangetest
