// A request cut off by a kill must never be charged twice: the poller records it beside the
// program before the terminal hears of it and removes the record however the request ends; the
// first tick after a start answers a recorded request that is still there instead of running it.
#include "exchange/ExchangeFixture.h"
#include "exchange/RunningRequestFile.h"

#include "shared/Define.h"

#include <openssl/evp.h>

#include <thread>

namespace exchangetest {
namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// SHA-256 as lowercase hex, computed here with OpenSSL's one-shot digest.
std::string sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

class InterruptedRequest : public ExchangeTest {
protected:
    InterruptedRequest() { hub->retargetPrintManagerLink("127.0.0.1", nobody.port()); }

    std::filesystem::path statePath() const { return dir / "running_request.ini"; }

    // Runs one tick while the terminal holds its answer to the operation's frame (the second
    // frame, after the detection); `atFrame` runs at that moment, then the answer goes out.
    void tickHoldingTheAnswer(const std::function<void()>& atFrame) {
        const std::size_t before = terminal.frames().size();
        std::thread watcher([&] {
            for (int i = 0; i < 400 && terminal.frames().size() < before + 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            atFrame();
            terminal.release();
        });
        poller->timerFileTimer();
        watcher.join();
    }

    // Ticks until the terminal has received `total` frames (a request that was there before the
    // start may take the poller more than one tick to count as complete).
    void tickUntilFrames(std::size_t total) {
        for (int i = 0; i < 60 && terminal.frames().size() < total; ++i) {
            poller->timerFileTimer();
            clock.advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // The record a run killed while this request was on the terminal leaves behind.
    RunningRequest recordOf(const std::string& request) {
        return {requestPath(), {files.stat(requestPath()).createdMs, sha256(request)},
                lockPath(),    "2024.12.14 09:04:00",
                ttPurchase,    12.34};
    }

    ClosedPort nobody;
    RunningRequestFile state{dir.path()};
};

TEST_F(InterruptedRequest, RecordedBeforeTheOperationFrameAndRemovedAfterIt) {
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer, .hold = true}});
    writeRequest(purchaseRequest);
    const RunningRequest expected = recordOf(purchaseRequest);

    std::optional<RunningRequest> whileOnTheTerminal;
    tickHoldingTheAnswer([&] { whileOnTheTerminal = state.load(); });

    ASSERT_EQ(terminal.frames().size(), 2u);
    ASSERT_TRUE(whileOnTheTerminal.has_value()) << "no record while the terminal had the frame";
    RunningRequest withTickTime = expected;
    withTickTime.lockTime = "2024.12.14 09:05:00";
    // The moment the operation went out: the tick's time plus the pauses the tick made before.
    ASSERT_TRUE(whileOnTheTerminal->sent.has_value());
    const double sentAfterTickMs =
        (whileOnTheTerminal->sent->value() - tickTime.value()) * 86400000;
    EXPECT_GE(sentAfterTickMs, 0);
    EXPECT_LT(sentAfterTickMs, 1000);
    withTickTime.sent = whileOnTheTerminal->sent;
    EXPECT_EQ(*whileOnTheTerminal, withTickTime);
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
    EXPECT_FALSE(exists(statePath()));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_FALSE(exists(lockPath()));
}

TEST_F(InterruptedRequest, TheRecordGoesHoweverTheRequestEnds) {
    const struct {
        const char* name;
        std::string request;
        FakePrsk05Terminal::Step operation;
        bool handOverThrows;
        std::string resultPart;
    } endings[] = {
        {"declined",
         purchaseRequest,
         {.answer = declinedAnswer, .hold = true},
         false,
         R"({"accepted":0,)"},
        {"the terminal hangs up",
         purchaseRequest,
         {.hold = true, .hangUpOnRelease = true},
         false,
         R"("errorCode":-2004)"},
        {"an unexpected error after the payment",
         printDocument,
         {.answer = approvedAnswer, .hold = true},
         true,
         R"("errorCode":-2100)"},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        clock.set(tickTime);
        std::filesystem::remove(resultPath());
        terminal.script({{.answer = detectAnswer}, e.operation});
        if (e.handOverThrows) {
            printManagerAnswers("xxPK6100");
            handOver.during = [] {
                throw std::runtime_error("hand-over broke");
            };
        } else {
            handOver.during = nullptr;
            hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
        }
        writeRequest(e.request);

        bool recorded = false;
        tickHoldingTheAnswer([&] { recorded = exists(statePath()); });

        EXPECT_TRUE(recorded);
        EXPECT_TRUE(holds(read(resultPath()), e.resultPart)) << read(resultPath());
        EXPECT_FALSE(exists(statePath()));
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(lockPath()));
    }
}

TEST_F(InterruptedRequest, ARequestCutOffBeforeTheKillIsAnswered2004AndNeverRunAgain) {
    writeRequest(purchaseRequest);
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    writeFileBytes(answerPath(), "an answer of an earlier request");
    state.store(recordOf(purchaseRequest));

    poller->timerFileTimer();

    EXPECT_EQ(terminal.connections(), 0) << "nothing may reach the terminal";
    EXPECT_EQ(read(answerPath()), answerFor("-2004"));
    const std::string result = read(resultPath());
    EXPECT_TRUE(holds(result, R"("errorCode":-2004)")) << result;
    EXPECT_TRUE(holds(result, "bolo preru")) << result;
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_FALSE(exists(statePath()));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Prerušená platobná transakcia"));
    EXPECT_EQ(boxes.shown()[0].text,
              QStringLiteral("Predchádzajúce spracovanie tejto požiadavky bolo prerušené.\r\n"
                             "Pred jej opakovaním skontrolujte poslednú transakciu na termináli."));
    EXPECT_EQ(boxes.shown()[0].flags, unsigned(MB_OK | MB_ICONWARNING | MB_TOPMOST));
    EXPECT_EQ(tray.images.back(), TRAY_ERROR);
    EXPECT_TRUE(holds(debugLog(), "Interrupted request found at start, not run again"));
    EXPECT_TRUE(timer.pollEnabled());

    // The next request runs as usual.
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    tickUntilFrames(2);
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 2u);
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
}

TEST_F(InterruptedRequest, ARecordOfAnotherRequestIsIgnored) {
    const struct {
        const char* name;
        bool requestThere;
        bool sameContent;
        std::int64_t createdShift;
    } cases[] = {
        {"a new request at the path", true, false, 0},
        {"the same bytes in a new file", true, true, 1},
        {"the request is gone", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        writeRequest(purchaseRequest);
        RunningRequest record = recordOf(c.sameContent ? purchaseRequest : printDocument);
        record.identity.createdMs += c.createdShift;
        state.store(record);
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        if (!c.requestThere) {
            std::filesystem::remove(requestPath());
        }
        const std::size_t framesBefore = terminal.frames().size();
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});

        poller->timerFileTimer();
        EXPECT_FALSE(exists(statePath()));
        EXPECT_FALSE(exists(lockPath())) << "the stale lock goes in any case";
        if (c.requestThere) {
            tickUntilFrames(framesBefore + 2);
        }
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_TRUE(boxes.shown().empty());
        if (c.requestThere) {
            ASSERT_TRUE(terminal.waitUntilDone());
            EXPECT_EQ(terminal.frames().size(), framesBefore + 2) << "run as usual";
            EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
        } else {
            EXPECT_EQ(terminal.frames().size(), framesBefore);
            terminal.script({});
        }
        EXPECT_FALSE(exists(answerPath()));
    }
}

} // namespace
} // namespace exchangetest
