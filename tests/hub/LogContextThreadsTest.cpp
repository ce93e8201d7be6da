// The debug log written from a worker thread while the main thread changes the hub: the worker
// never reads the hub's members, only the log's copy of them, which the main thread refreshes.
// The ThreadSanitizer build (scripts/tsan.sh) runs these as well.
#include "HubFixture.h"

#include "platform/EventPump.h"
#include "shared/Define.h"

#include <atomic>
#include <thread>

namespace {

using HeaderConstants::LOG_ERROR;
using HeaderConstants::LOG_INFO;

class LogContextThreads : public HubFixture {};

// Runs `write` on a worker thread to its end.
void onWorker(std::function<void()> write) {
    std::thread worker(std::move(write));
    worker.join();
}

TEST_F(LogContextThreads, AWorkerLogsTheValuesOfTheLastRefresh) {
    TDM& dm = makeHub("[terminal]\ntype=1\nterminal_ID=T-ONE\n[program]\ndebug=1\n");
    onWorker([] { writeLog("first", LOG_INFO); });
    dm.config().terminalId = "T-TWO"; // the main thread changes the hub without the log's lock
    onWorker([] { writeLog("second", LOG_INFO); });
    eventPump().processPendingEvents(); // the main thread's pump refreshes the copy
    onWorker([] { writeLog("third", LOG_INFO); });
    dm.config().debug = false;
    dm.beginTransaction(1); // so does a new operation
    onWorker([] { writeLog("fourth", LOG_INFO); });
    const std::string text = log();
    EXPECT_NE(text.find("TID: T-ONE PrgVer: 2.3.2.0\r\nfirst"), std::string::npos);
    EXPECT_NE(text.find("TID: T-ONE PrgVer: 2.3.2.0\r\nsecond"), std::string::npos);
    EXPECT_NE(text.find("TID: T-TWO PrgVer: 2.3.2.0\r\nthird"), std::string::npos);
    EXPECT_EQ(text.find("fourth"), std::string::npos) << "the debug switch went off";
}

TEST_F(LogContextThreads, AWorkerLogsWhileTheMainThreadReplacesTheResult) {
    TDM& dm = makeHub("[terminal]\ntype=2\n[program]\ndebug=1\n");
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread worker([&] {
        while (!stop) {
            writeLog("worker record", LOG_ERROR);
            ++written;
        }
    });
    for (int i = 0; i < 300 || written < 50; ++i) {
        dm.beginTransaction(1);
        dm.result.terminalId = "T" + std::to_string(i);
        dm.config().terminalId = "J" + std::to_string(i);
        dm.config().debug = (i % 2) == 0;
        writeLog("main record", LOG_INFO);
        eventPump().processPendingEvents();
    }
    stop = true;
    worker.join();
    EXPECT_NE(log().find("worker record"), std::string::npos);
}

} // namespace
