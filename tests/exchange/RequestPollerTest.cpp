// The request poller's tick end to end: request files in a temporary folder, the fake PRSK05
// terminal, a print manager answering its identity, and recording doubles of the hand-over,
// the timer and the tray.
#include "exchange/ExchangeFixture.h"

#include "common/Digest.h"
#include "exchange/RunningRequestFile.h"
#include "hub/OperationGuard.h"
#include "shared/Define.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace exchangetest {
namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Counts overlapping matches too, because the search goes on one byte after the start of the last
// hit: "aa" is found twice in "aaa". The tests use it on the debug log to tell "logged once" from
// "logged on each tick".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Adds two helpers to the ExchangeTest fixture: one looks at the lock file from inside a running
// tick, the other puts the traces of an interrupted run on disk. The tests drive the poller by
// calling timerFileTimer() themselves and move time by hand through clock, so a tick is one plain,
// synchronous call.
class Poller : public ExchangeTest {
protected:
    // Checks, when the tick shows the terminal's answer on the tray, that the lock file is there
    // with exactly the tick's line.
    void watchLockFile() {
        // Must be set before the tick. The lock file is gone once a tick has ended, so its content
        // can be caught only from a callback during the tick. Hints other than the approved and
        // the declined text leave the captured value alone.
        tray.onHint = [this](const std::string& hint) {
            if (hint == ansi("Schválené") || hint == ansi("Zamietnuté")) {
                lockDuringProcessing = exists(lockPath()) ? read(lockPath()) : "(missing)";
            }
        };
    }
    // Empty means that neither of the two hints was shown, "(missing)" that one was shown while no
    // lock file existed; otherwise the bytes of the lock file at that moment.
    std::string lockDuringProcessing;

    // The running record that a run killed while purchaseRequest was on the terminal leaves.
    void recordCutOffPurchase(Files& seenThrough) {
        // The request file must exist and be reachable through seenThrough when this is called, as
        // its creation time is read here. Together with the digest of purchaseRequest it forms the
        // identity by which a poller started later recognises the file, so the file must hold
        // exactly those bytes.
        RunningRequestFile(dir.path())
            .store({std::filesystem::absolute(requestPath()),
                    {seenThrough.stat(requestPath()).createdMs, sha256Hex(purchaseRequest)},
                    lockPath(),
                    "2024.12.14 09:04:00",
                    ttPurchase,
                    12.34});
    }
};

TEST_F(Poller, NoRequestFileDoesNothing) {
    poller->timerFileTimer();
    // Polling goes off at the start of a tick and on again at its end, also when there was nothing
    // to do.
    EXPECT_EQ(timer.history, (std::vector<bool>{false, true}));
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_FALSE(exists(resultPath()));
    EXPECT_TRUE(tray.images.empty());
    EXPECT_EQ(terminal.connections(), 0);
}

TEST_F(Poller, PurchaseOf1234InEachRequestForm) {
    const struct {
        const char* name;
        std::string request;
        bool documentHandedOver;
        std::string symbol;
    } cases[] = {
        {"print-language document", printDocument, true, "123"},
        {"JSON receipt block", receiptBlock, true, "VSRB20241214090500"},
        {"request format", purchaseRequest, false, "777"},
    };
    // One poller and one terminal serve all three forms, so whatever the fixture records adds up
    // from case to case. The recorders are cleared or, for the frames, counted from their number
    // before the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handOver.calls.clear();
        lockDuringProcessing.clear();
        // Each case starts at the same time, which makes the expected lock line the same for all
        // of them: 2024.12.14 09:05:00.
        clock.set(tickTime);
        const std::size_t before = terminal.frames().size();
        // A payment takes two exchanges, detection first and then the purchase, so a script holds
        // two answers for each request that is to be paid.
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        // A request the register wrote in the request format needs no print manager.
        ClosedPort nobody;
        if (c.documentHandedOver) {
            printManagerAnswers("xxPK6100");
        } else {
            // Nothing listens on this port. If the tick asked for the print manager after all, the
            // request would end with -2020, as in PrintManagerMissingGivesThePrinterIconAndBox,
            // and not be approved.
            hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
        }
        watchLockFile();
        writeRequest(c.request);

        poller->timerFileTimer();

        ASSERT_TRUE(terminal.waitUntilDone());
        ASSERT_EQ(terminal.frames().size(), before + 2) << "detection and purchase";
        // The purchase is the second frame of the case. The amount travels in hundredths without a
        // decimal point, so 12.34 becomes S1234; the result file below gives it back as 12.34.
        EXPECT_TRUE(holds(terminal.frames()[before + 1], fs("S1234|")));
        EXPECT_TRUE(holds(terminal.frames()[before + 1], fs("|s" + c.symbol + "|")));
        EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
        EXPECT_FALSE(exists(answerPath())) << "no line answer for an approved payment";
        // The value was captured while the answer was on the tray; the next line checks that the
        // lock is gone after the tick. Both are needed to show that the lock covers the processing
        // and no more.
        EXPECT_EQ(lockDuringProcessing, "2024.12.14 09:05:00\r\n");
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(requestPath()));
        if (c.documentHandedOver) {
            // An approved payment hands over the document itself with both flags true. A declined
            // one gives the empty frame with false and true, and a document without a card payment
            // gives its own text with true and false.
            EXPECT_EQ(handOver.calls, (std::vector<HandOverCall>{{c.request, true, true}}));
            // The literal is split because a hex escape takes in every hex digit after it: written
            // in one piece, the last escape would swallow the e and become \x1be. The i after the
            // first escape is no hex digit and can stay.
            EXPECT_EQ(printManager->received(), "\x1bi\x1b"
                                                "e");
        } else {
            EXPECT_TRUE(handOver.calls.empty()) << "the request block is never printed";
        }
        EXPECT_EQ(tray.images.back(), TRAY_IDLE) << tray.hints.back();
        ASSERT_FALSE(tray.balloons.empty());
        EXPECT_TRUE(holds(tray.balloons.back(), ansi("Platobná transakcie") + "|Terminal ID: "));
        EXPECT_TRUE(timer.pollEnabled());
        EXPECT_TRUE(boxes.shown().empty());
    }
}

TEST_F(Poller, DeclinedPurchaseAnswers2030AndHandsOverTheDeclinedSlipOnly) {
    terminal.script({{.answer = detectAnswer}, {.answer = declinedAnswer}});
    printManagerAnswers("PK6100ab");
    watchLockFile();
    writeRequest(printDocument);

    poller->timerFileTimer();

    const std::string answer = read(answerPath());
    // The register reads the line answer by its layout, so the whole text is compared and its
    // length is pinned at 113 bytes as well.
    EXPECT_EQ(answer, answerFor("-2030"));
    EXPECT_EQ(answer.size(), 113u);
    // Exactly one call, and it carries the empty frame instead of printDocument: the unpaid
    // receipt must not reach the printer.
    EXPECT_EQ(handOver.calls,
              (std::vector<HandOverCall>{{HeaderConstants::emptyFrameN, false, true}}));
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":0,)"));
    EXPECT_EQ(lockDuringProcessing, "2024.12.14 09:05:00\r\n");
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_EQ(tray.images.back(), TRAY_IDLE);
    EXPECT_EQ(tray.balloons.size(), 1u);
}

// A terminal that takes the connection and hangs up never saw the payment: the register gets
// the link error, and the result file says so instead of reading as a plain decline. The close
// may be found before the first byte or by the exchange, so several requests meet both ways.
TEST_F(Poller, ATerminalThatHangsUpOnConnectAnswers2004) {
    terminal.closeOnAccept(true);
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        // Both files are removed before each run, so what is read after the tick was written by
        // that tick and is not left from the run before.
        std::filesystem::remove(answerPath());
        std::filesystem::remove(resultPath());
        // The symbol runs from 770 to 774, which gives each request other bytes and so another
        // digest. Without that, two files created within the same millisecond would have the same
        // identity and the second would count as done.
        writeRequest(ecrRequest("PA", R"("print":0,"amount":"12.34","varSymbol":"77)" +
                                          std::to_string(run) + "\""));

        poller->timerFileTimer();

        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        const std::string result = read(resultPath());
        EXPECT_TRUE(holds(result, R"("errorCode":-2004,)")) << result;
        EXPECT_TRUE(holds(result, R"({"accepted":0,)")) << result;
        EXPECT_EQ(tray.images.back(), TRAY_ERROR);
        EXPECT_FALSE(exists(requestPath()));
    }
    // In all five runs no frame arrived at the terminal, which is why the answer is the link error
    // -2004 and not the decline -2030.
    EXPECT_TRUE(terminal.frames().empty());
}

TEST_F(Poller, BadRequestsAnswer2010) {
    // Each case breaks one thing: the version, the receipt format, or the transaction type. They
    // share the code -2010, so only the message tells the register which check failed.
    const struct {
        std::string request;
        std::string message;
    } cases[] = {
        {ecrRequest("PA", R"("amount":"1.00")", "1.0.1"), "JSON - wrong Version value"},
        {ecrRequest("PA", R"("amount":"1.00")", "1.0.0", "kelti_json"),
         "JSON - wrong ReceiptFormat value"},
        {ecrRequest("GD", R"("amount":"1.00")"), "JSON - wrong transType"},
        {ecrRequest("XX", ""), "JSON - wrong transType"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove(answerPath());
        terminal.script({{.answer = detectAnswer}});
        writeRequest(c.request);

        poller->timerFileTimer();

        EXPECT_EQ(read(answerPath()), answerFor("-2010"));
        const std::string result = read(resultPath());
        EXPECT_TRUE(holds(result, R"("errorCode":-2010,)"));
        EXPECT_TRUE(holds(result, R"("respMsg":")" + c.message + R"(",)"));
        // The type is reported as 99 even where the request named a known one, as the first two
        // cases do with PA: a refused request reports no transaction type of its own.
        EXPECT_TRUE(holds(result, R"("transType":99,)"));
        EXPECT_EQ(tray.images.back(), TRAY_ERROR);
        EXPECT_EQ(tray.hints.back(), c.message);
        EXPECT_TRUE(handOver.calls.empty());
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_TRUE(holds(debugLog(), "[ERROR] ")) << "logged";
    }
}

TEST_F(Poller, PrintManagerMissingGivesThePrinterIconAndBox) {
    ClosedPort nobody;
    // The link must be pointed at the dead port before the tick, as the print manager is looked
    // for during it.
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    writeRequest(printDocument);

    poller->timerFileTimer();

    EXPECT_EQ(read(answerPath()), answerFor("-2020"));
    EXPECT_TRUE(holds(read(resultPath()),
                      R"("respMsg":"Application RB4700 undetected - Connecting timeout.",)"));
    EXPECT_EQ(tray.images.back(), TRAY_PRINTER_ERROR);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption,
              QString::fromUtf8("Chyba detekcie tlačiarne alebo tlačového manažéra"));
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("- skotroľujte stav tlačiarne\r\n- "
                                                       "skontroľujte stav tlačového manažéra"));
    EXPECT_EQ(boxes.shown()[0].flags, MB_TOPMOST | MB_ICONINFORMATION);
    // The print manager is looked for before the terminal is contacted. The order matters: a
    // customer must not be charged for a receipt that cannot be printed.
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_FALSE(exists(lockPath()));
}

TEST_F(Poller, RequestHeldOpenByItsWriterIsTakenOnlyAfterItIsClosed) {
    writeRequest(purchaseRequest);
    // The file is already complete, and this second descriptor writes nothing. That it is open for
    // writing is enough to hold the request back, whatever the content looks like.
    const int writer = ::open(requestPath().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(writer, 0);
    poller->timerFileTimer();
    poller->timerFileTimer();
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_TRUE(exists(requestPath()));
    EXPECT_FALSE(exists(lockPath()));

    ::close(writer);
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    // Taken on the first tick after the close. The clock was not moved, so the 2 s of waiting
    // unchanged do not apply where the writer's state can be told.
    poller->timerFileTimer();
    EXPECT_TRUE(terminal.waitUntilDone());
    EXPECT_FALSE(exists(requestPath()));
}

// The nine rows are all pairs of the three watch and the three lease states. StillOpen gives
// NotYet in every row; then Writing gives NotYet and Finished gives Complete; with an Unknown
// watch, an Idle lease gives Complete. Only when both are Unknown does the answer become
// IfSettled, the wait for an unchanged file.
TEST(RequestCompleteness, AHolderAlwaysWinsThenTheWatchThenTheLease) {
    const struct {
        WriteState watch;
        WriterState lease;
        Completeness expected;
    } cases[] = {
        {WriteState::Finished, WriterState::StillOpen, Completeness::NotYet},
        {WriteState::Unknown, WriterState::StillOpen, Completeness::NotYet},
        {WriteState::Writing, WriterState::StillOpen, Completeness::NotYet},
        {WriteState::Writing, WriterState::Idle, Completeness::NotYet},
        {WriteState::Writing, WriterState::Unknown, Completeness::NotYet},
        {WriteState::Finished, WriterState::Unknown, Completeness::Complete},
        {WriteState::Finished, WriterState::Idle, Completeness::Complete},
        {WriteState::Unknown, WriterState::Idle, Completeness::Complete},
        {WriteState::Unknown, WriterState::Unknown, Completeness::IfSettled},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "watch " << static_cast<int>(c.watch) << ", lease "
                                        << static_cast<int>(c.lease));
        EXPECT_EQ(requestCompleteness(c.watch, c.lease), c.expected);
    }
}

// The lease probe refused, as on a file of another user: the kernel's watch decides.
TEST_F(Poller, AnotherUsersRequestIsTakenOnlyOnceItsWriterClosedIt) {
    // Without the lease probe only the fixture's watch can tell that the writer is at work. The
    // first tick has to come before the file is opened, so that the watch sees the writing from
    // its start.
    files.setLeaseProbeEnabled(false);
    poller->timerFileTimer(); // running before the register writes
    // The register writes the document up to its amount line, pauses, then writes the rest.
    const std::size_t cut = printDocument.find("^I123");
    // The descriptor stays open over the next ticks. The part up to the cut lacks the line with
    // the symbol 123, so a poller that read too early would be found out by the frame check below.
    const int writer = ::open(requestPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, printDocument.data(), cut), static_cast<ssize_t>(cut));
    // The ticks come at 0, 1.5, 3 and 4.5 s. By the third one the file has been unchanged for
    // longer than the 2 s that are enough where neither watch nor lease can tell, and still none
    // of the ticks may take it.
    for (int tick = 0; tick < 4; ++tick) {
        poller->timerFileTimer();
        clock.advance(1500);
    }
    EXPECT_EQ(terminal.connections(), 0) << "unchanged for 6 s, but still being written";
    EXPECT_TRUE(exists(requestPath()));

    const std::string rest = printDocument.substr(cut);
    ASSERT_EQ(::write(writer, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(writer);
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    printManagerAnswers("PK6100PK");
    poller->timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_EQ(terminal.frames().size(), 2u);
    // The symbol stands in the part written last, so its presence proves that the whole document
    // was read.
    EXPECT_TRUE(holds(terminal.frames()[1], fs("|s123|")));
    EXPECT_EQ(handOver.calls, (std::vector<HandOverCall>{{printDocument, true, true}}));

    // A request renamed into place is taken on the first tick that sees it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // another creation time
    // The bytes are written under another name in the same folder, and the request path appears
    // only with the rename. No write and no close is ever seen under the request's own name, so
    // the rename itself has to count as a finished write.
    writeFileBytes(dir / "blocek.tmp", purchaseRequest);
    std::filesystem::rename(dir / "blocek.tmp", requestPath());
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    poller->timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    // Two frames for the document and two for the renamed request.
    EXPECT_EQ(terminal.frames().size(), 4u);
    EXPECT_FALSE(exists(requestPath()));
}

// A watch that answers as the test says.
class ScriptedWatch final : public WriteWatch {
public:
    WriteState state(const std::filesystem::path&) override { return answer; }
    std::string unavailableReason() const override { return reason; }
    // Unknown leaves the decision to the lease; with the lease probe switched off as well, the
    // poller has to wait for the file to settle.
    WriteState answer = WriteState::Unknown;
    // The poller puts this text into its log line about the folder, where the test looks for it.
    std::string reason = "the folder is on a network file system";
};

// A watch that records the files it is asked about.
class RecordingWatch final : public WriteWatch {
public:
    // Notes the path and claims to know nothing, so that recording does not influence when a
    // request is taken.
    WriteState state(const std::filesystem::path& file) override {
        asked.push_back(file);
        return WriteState::Unknown;
    }
    std::string unavailableReason() const override { return ""; }
    std::vector<std::filesystem::path> asked;
};

TEST_F(Poller, TheFirstWatchIsOnTheRequestFileUnderTheProgramFolder) {
    // A relative request path means the program's folder, from the very first watch on.
    hub->config().inputFile = "kasa/blocek.txt";
    RecordingWatch watch;
    // The input path has to be in the configuration before this line, because the constructor
    // already asks the watch about it. No tick is run in this test.
    RequestPoller own(*hub, clock, files, handOver, timer, &watch);
    ASSERT_FALSE(watch.asked.empty()) << "watched from the start";
    EXPECT_EQ(watch.asked.front(), dir.path() / "kasa" / "blocek.txt");
}

TEST_F(Poller, WhereNeitherWatchNorLeaseCanTellARequestMustStayUnchangedFor2Seconds) {
    // Lease probe off and a watch that answers Unknown: the one pair in the completeness table
    // that ends in IfSettled.
    files.setLeaseProbeEnabled(false);
    ScriptedWatch watch;
    RequestPoller own(*hub, clock, files, handOver, timer, &watch);
    const std::size_t cut = printDocument.find("^I123");
    writeRequest(printDocument.substr(0, cut));
    // The wait is counted from the tick that first sees the file in its present state, so this
    // tick only starts it.
    own.timerFileTimer();
    clock.advance(1500); // the writer pauses 1.5 s
    own.timerFileTimer();
    EXPECT_EQ(terminal.connections(), 0) << "unchanged for 1.5 s only";

    writeRequest(printDocument); // the writer went on
    // Sees the changed file and starts the count again. The next tick comes 1999 ms later, one
    // short of the limit; after one more millisecond the full 2000 ms have passed and the request
    // is taken, so the limit itself already counts as settled.
    own.timerFileTimer();
    clock.advance(1999);
    own.timerFileTimer();
    EXPECT_EQ(terminal.connections(), 0) << "changed: the 2 s start again";

    clock.advance(1);
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    printManagerAnswers("PK6100PK");
    own.timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_TRUE(holds(terminal.frames()[1], fs("|s123|")));
    // Five ticks and one line: the reason is logged for the folder and not for each tick that
    // waits.
    EXPECT_EQ(occurrences(debugLog(), "the folder is on a network file system; a request there "
                                      "is taken once it stayed unchanged for 2 s."),
              1u)
        << "logged once for the folder";
}

TEST_F(Poller, TinyFilesAreNeitherTakenNorDeleted) {
    // The terminal has no script and no print manager is set up, as the tick must stop before it
    // needs either. A file too short to be a request stays where it is without answer, lock or
    // box, so a register that has only just created it loses nothing.
    for (const std::string& bytes : {std::string(), std::string("x")}) {
        writeRequest(bytes);
        poller->timerFileTimer();
        EXPECT_TRUE(exists(requestPath()));
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(resultPath()));
        EXPECT_TRUE(boxes.shown().empty());
    }
    EXPECT_EQ(terminal.connections(), 0);
}

TEST_F(Poller, ARequestThatCannotBeDeletedIsNeitherRunAgainNorRetriedOnEveryTick) {
    StubbornFiles stubborn;
    RequestPoller own(*hub, clock, stubborn, handOver, timer);
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    // Set only after the request was written. From here StubbornFiles refuses to remove this path
    // and counts each attempt.
    stubborn.refused = requestPath();
    own.timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_TRUE(exists(requestPath())) << "the deletion was refused";
    // All 20 attempts fall into the one tick that ran the request. After them the poller gives up
    // this deletion and keeps the request in mind as done.
    EXPECT_EQ(stubborn.refusals, 20) << "the bound on the deletion attempts";
    EXPECT_FALSE(exists(lockPath()));

    // The file is still there with the same identity, so these ticks must neither send it to the
    // terminal nor try to delete it.
    for (int tick = 0; tick < 3; ++tick) {
        own.timerFileTimer();
    }
    EXPECT_EQ(stubborn.refusals, 20) << "later ticks leave it alone";
    EXPECT_EQ(terminal.frames().size(), 2u) << "not run again";
    EXPECT_EQ(occurrences(debugLog(), "File cannot be deleted"), 1u) << "logged once";

    // The register writes its next request there: taken as usual.
    stubborn.refused.clear();
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    // Other bytes give another digest, so the file at the same path is a new request, and its
    // deletion is tried afresh.
    writeRequest(ecrRequest("PA", R"("amount":"5.00","varSymbol":"778")"));
    own.timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 4u);
    EXPECT_FALSE(exists(requestPath()));
}

// A request the program cannot delete after running it, in the two set-ups a shop may have: the
// request path is a link the shop set up (never removed, as a link is never followed), or the
// removal is refused (a sticky request folder of another user). A start afterwards, as after a
// clean end of the program, must not charge it again; the register's next request runs.
TEST_F(Poller, ARequestThatCannotBeDeletedIsNotRunAgainAfterARestart) {
    TempDir shop;
    const std::filesystem::path target = shop / "blocek.txt";
    const struct {
        const char* name;
        bool link;
    } setups[] = {{"a link at the request path", true}, {"the removal refused", false}};
    for (const auto& setup : setups) {
        SCOPED_TRACE(setup.name);
        StubbornFiles stubborn;
        const std::filesystem::path written = setup.link ? target : requestPath();
        // The link is made before its target exists, which create_symlink allows. The register's
        // writes then go to the target, while the poller sees the link at the request path.
        if (setup.link) {
            std::filesystem::create_symlink(target, requestPath());
        } else {
            stubborn.refused = requestPath();
        }
        writeFileBytes(written, purchaseRequest);
        const std::size_t before = terminal.frames().size();
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        const auto ticks = [&](int count) {
            // A start: the poller of a new run.
            RequestPoller run(*hub, clock, stubborn, handOver, timer);
            // The poller lives for one call of the lambda, so each call is a start and a clean
            // end, and only what was stored on disk passes from one to the next. Four ticks a
            // second apart span 3 s, long enough for a request that first has to stay unchanged
            // for 2 s.
            for (int tick = 0; tick < count; ++tick) {
                run.timerFileTimer();
                clock.advance(1000);
            }
        };

        ticks(4);
        ASSERT_TRUE(terminal.waitUntilDone());
        ASSERT_EQ(terminal.frames().size(), before + 2) << "the request did not run once";
        ASSERT_TRUE(exists(requestPath())) << "the request was deleted after all";

        // The terminal would approve a second charge.
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        // Two starts, because the memory has to outlast the first of them: a start that recalled
        // the request but dropped the record would charge it at the next one.
        for (int start = 0; start < 2; ++start) {
            ticks(4);
        }
        EXPECT_EQ(terminal.frames().size(), before + 2) << "charged again after a restart";
        EXPECT_FALSE(exists(lockPath()));

        // The register writes its next request there: it runs, once.
        writeFileBytes(written, ecrRequest("PA", R"("amount":"5.00","varSymbol":"778")"));
        ticks(4);
        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(terminal.frames().size(), before + 4);
        // The second request cannot be deleted either, so it has to take its place in the memory
        // as the first one did.
        ticks(4);
        EXPECT_EQ(terminal.frames().size(), before + 4) << "the new request charged again";

        // Removed directly and not through StubbornFiles, which would refuse. For a link this
        // takes away the link alone, so the target needs its own removal; in the other set-up
        // there is no target, and remove then just returns false.
        std::filesystem::remove(requestPath());
        std::filesystem::remove(target);
    }
}

// The request that could not be deleted is forgotten only once it is gone: a request folder
// out of reach for a while (its status unreadable) does not make a later start charge it again.
// Gone and written anew, the same bytes are a new request.
TEST_F(Poller, AnUndeletableRequestOutOfReachForAWhileIsNotRunAgainAfterARestart) {
    StubbornFiles stubborn;
    stubborn.refused = requestPath();
    // As each call builds a new poller, what it knows about the request comes from the file on
    // disk and not from an earlier call.
    const auto ticks = [&](int count) {
        RequestPoller run(*hub, clock, stubborn, handOver, timer); // a start
        for (int tick = 0; tick < count; ++tick) {
            run.timerFileTimer();
            clock.advance(1000);
        }
    };
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    ticks(4);
    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_EQ(terminal.frames().size(), 2u);

    // Answers for a charge that must not happen. Without them a wrong second run would fail for
    // want of an answer; with them it shows as additional frames.
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    stubborn.unreachable = requestPath();
    // A whole start and end with the file out of reach. If the poller took an unreadable status
    // for a deleted file, it would drop the record here and charge the request at the next start.
    ticks(3);
    stubborn.unreachable.clear();
    ticks(3);
    EXPECT_EQ(terminal.frames().size(), 2u) << "charged again after the folder came back";

    const std::filesystem::path memory = dir / "done_request.ini";
    ASSERT_TRUE(exists(memory));
    std::filesystem::remove(requestPath());
    // One tick is enough: now the path can be looked at and nothing is there, which is the proof
    // of absence that the outage did not give.
    ticks(1);
    EXPECT_FALSE(exists(memory)) << "a request that is gone is not remembered";
    std::this_thread::sleep_for(std::chrono::milliseconds(5)); // a later creation time
    writeRequest(purchaseRequest);
    // The two answers scripted before the outage are still unused and serve this request, which
    // brings the frames from 2 to 4.
    ticks(4);
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 4u) << "the same bytes written anew did not run";
    ticks(3);
    EXPECT_EQ(terminal.frames().size(), 4u);
}

// A request that a killed run had sent to the terminal and that the start cannot look at (its
// folder out of reach for a while) is not gone: each start says so, and once it is back, at a
// later tick or after further starts, it is answered as a request there at the start is (-2004
// on PRSK05), never run again, and then deleted, or remembered as done when it cannot be.
TEST_F(Poller, ACutOffRequestOutOfReachAtTheStartIsAnsweredOnceItIsBack) {
    // Both texts say that the earlier processing was interrupted and ask to check the last
    // transaction on the terminal before repeating it. This one adds that the request cannot be
    // reached and that the register will get its answer once it can.
    const QString unreachableText = QStringLiteral(
        "Predchádzajúce spracovanie tejto požiadavky bolo prerušené.\r\n"
        "Požiadavka je nedostupná, pokladnica zatiaľ nedostala odpoveď; dostane ju, keď bude "
        "požiadavka opäť dostupná.\r\n"
        "Pred jej opakovaním skontrolujte poslednú transakciu na termináli.");
    const QString answeredText =
        QStringLiteral("Predchádzajúce spracovanie tejto požiadavky bolo prerušené.\r\n"
                       "Pred jej opakovaním skontrolujte poslednú transakciu na termináli.");
    // The cases differ in how many starts pass while the file is out of reach, and in whether it
    // can be deleted after it was answered.
    const struct {
        const char* name;
        int startsWhileOutOfReach;
        bool undeletable;
    } cases[] = {
        {"back at a later tick", 1, false},
        {"back after a further start", 2, false},
        {"back after further starts, and it cannot be deleted", 3, true},
    };
    const std::filesystem::path memory = dir / "done_request.ini";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubbornFiles stubborn;
        writeRequest(purchaseRequest);
        // Has to come before the path is made unreachable below, since the record needs the file's
        // creation time. The lock written next bears the same time as the record, as the
        // interrupted run would have left it.
        recordCutOffPurchase(stubborn);
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        if (c.undeletable) {
            stubborn.refused = requestPath();
        }
        // The terminal would approve a second charge.
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        const std::size_t framesBefore = terminal.frames().size();
        const std::size_t boxesBefore = boxes.shown().size();
        stubborn.unreachable = requestPath();
        // Declared outside the loop so that the poller of the last start lives on when the file
        // comes back; the ticks after the outage then belong to that start, not to a new one.
        std::unique_ptr<RequestPoller> run;
        for (int start = 0; start < c.startsWhileOutOfReach; ++start) {
            run = std::make_unique<RequestPoller>(*hub, clock, stubborn, handOver, timer);
            for (int tick = 0; tick < 3; ++tick) {
                run->timerFileTimer();
                clock.advance(1000);
            }
        }
        // Three ticks ran in each start, so the number of boxes shows that the report is tied to
        // the start: three starts give three boxes and not nine.
        ASSERT_EQ(boxes.shown().size(), boxesBefore + c.startsWhileOutOfReach)
            << "one box at each start";
        EXPECT_EQ(boxes.shown().back().text, unreachableText);
        EXPECT_FALSE(exists(answerPath())) << "answered what the start could not look at";
        EXPECT_FALSE(exists(lockPath())) << "the stale lock goes in any case";

        stubborn.unreachable.clear();
        for (int tick = 0; tick < 4; ++tick) {
            // The same poller goes on, without a restart. It has to remember by itself that an
            // answer is still owed and give it once the file can be looked at.
            run->timerFileTimer();
            clock.advance(1000);
        }
        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
        // One box for each start out of reach and one more for the answer: with three such starts,
        // four in all.
        const std::size_t boxesAnswered = boxesBefore + c.startsWhileOutOfReach + 1;
        ASSERT_EQ(boxes.shown().size(), boxesAnswered);
        EXPECT_EQ(boxes.shown().back().text, answeredText);
        // A request that could be deleted needs no record, while one that stays needs it so that
        // the next start does not take it for a new one.
        EXPECT_EQ(exists(requestPath()), c.undeletable);
        EXPECT_EQ(exists(memory), c.undeletable) << "remembered as done only while it stays";
        EXPECT_EQ(terminal.frames().size(), framesBefore) << "the cut-off request charged again";

        // Answered once: a further start neither answers nor runs it again.
        std::filesystem::remove(answerPath());
        // Removing the answer first makes a second one visible, as the file would appear again.
        run = std::make_unique<RequestPoller>(*hub, clock, stubborn, handOver, timer);
        for (int tick = 0; tick < 4; ++tick) {
            run->timerFileTimer();
            clock.advance(1000);
        }
        EXPECT_FALSE(exists(answerPath())) << "answered a second time";
        EXPECT_EQ(boxes.shown().size(), boxesAnswered);
        EXPECT_EQ(terminal.frames().size(), framesBefore) << "the cut-off request charged again";

        // The poller ends before the files are cleared. The next case checks the same paths and
        // writes the same request, so nothing may be left that it could take for its own.
        run.reset();
        std::filesystem::remove(requestPath());
        std::filesystem::remove(memory);
        std::filesystem::remove(resultPath());
        terminal.script({});
    }
}

// A request file whose reads fail (a failing disk or share; a link to /proc/self/mem here) is
// reported in one box and one log line, not once a tick; the request written there afterwards
// runs.
TEST_F(Poller, ARequestFileThatCannotBeReadIsReportedOnce) {
    // The link can be opened, but reading from the start of the process's memory fails, as nothing
    // is mapped at address 0. That gives a real read error even when the tests run as root, where
    // taking away permissions would not.
    std::filesystem::create_symlink("/proc/self/mem", requestPath());
    for (int tick = 0; tick < 5; ++tick) {
        poller->timerFileTimer();
        // Advances by the full settling time, so that each tick finds the file settled and has
        // every reason to try it again. Only the poller's memory of the failure keeps the reports
        // down to one.
        clock.advance(RequestPoller::settleMs);
    }
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text.toStdString(),
              "Cannot read file \"" + requestPath().string() + "\".");
    EXPECT_EQ(occurrences(debugLog(), "Cannot read file"), 1u) << "logged once";
    EXPECT_TRUE(timer.pollEnabled());

    // Removes the link itself, not what it points to, so that the next write creates an ordinary
    // file.
    std::filesystem::remove(requestPath());
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    // Which tick takes the request is left open: the loop stops as soon as both frames have
    // arrived and gives up after ten ticks.
    for (int tick = 0; tick < 10 && terminal.frames().size() < 2; ++tick) {
        poller->timerFileTimer();
        clock.advance(RequestPoller::settleMs);
    }
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 2u);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(Poller, TheSameContentInANewFileIsANewRequest) {
    terminal.script({{.answer = detectAnswer},
                     {.answer = approvedAnswer},
                     {.answer = detectAnswer},
                     {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    // The first file must be gone, or the next write would only refill it and leave its creation
    // time as it was.
    ASSERT_FALSE(exists(requestPath()));
    // A new file: another creation time (kept to the millisecond).
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    EXPECT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 4u);
}

TEST_F(Poller, ARequestThatVanishesDuringProcessingStillEndsCleanly) {
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    printManagerAnswers("PK6100PK");
    // The hand-over comes after the approval, so the file disappears between the payment and the
    // poller's own deletion. A file that is already gone then counts as deleted and not as an
    // error.
    handOver.during = [this] {
        std::filesystem::remove(requestPath());
    };
    writeRequest(printDocument);

    poller->timerFileTimer();

    EXPECT_EQ(handOver.calls.size(), 1u);
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_TRUE(boxes.shown().empty()) << "no error report";
    EXPECT_EQ(tray.images.back(), TRAY_IDLE);
    EXPECT_TRUE(timer.pollEnabled());
}

TEST_F(Poller, SignatureNotConfirmedRefundsAndAnswersNotApproved) {
    // Three exchanges: detection, an approval that asks for a signature, and the approval of the
    // refund that follows when the signature is refused.
    terminal.script(
        {{.answer = detectAnswer}, {.answer = signedAnswer}, {.answer = approvedAnswer}});
    printManagerAnswers("PK6100PK");
    // The reply must be queued before the tick, because the box is shown and answered inside it.
    boxes.queue(IDNO);
    writeRequest(printDocument);

    poller->timerFileTimer();

    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_EQ(terminal.frames().size(), 3u);
    EXPECT_TRUE(holds(terminal.frames()[2], fs("R1234|"))) << "a refund follows";
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QString::fromUtf8("Overenie podpisu."));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40024u);
    // After the refund the payment counts as not approved, so the outcome is that of a declined
    // one: the empty frame is handed over and the register gets -2030.
    EXPECT_EQ(handOver.calls,
              (std::vector<HandOverCall>{{HeaderConstants::emptyFrameN, false, true}}))
        << "the document is not printed as paid";
    EXPECT_EQ(read(answerPath()), answerFor("-2030"));
}

TEST_F(Poller, ANoneTypeRequestAfterAnApprovedOneReportsNothingApproved) {
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    // The approved result stays in the hub after the tick. This is the state the second request
    // could report by mistake, so the test makes sure of it first.
    ASSERT_EQ(hub->result.acceptSts, 1);

    hub->config().type = TerminalType::NONE;
    writeRequest(ecrRequest("PA", R"("amount":"5.00","varSymbol":"778")"));
    poller->timerFileTimer();

    EXPECT_EQ(hub->result.transType, ttNone);
    EXPECT_EQ(read(answerPath()), answerFor("-2030"));
    // The result file holds the version alone, with no accepted field and no amount, so nothing of
    // the first payment shows through. The frame count stays at 2, as no terminal is asked for
    // this type.
    EXPECT_EQ(read(resultPath()), R"({"version": "1.0.0"})");
    EXPECT_EQ(terminal.frames().size(), 2u);
}

TEST_F(Poller, ABusyGuardMakesTheTickTakeNothing) {
    writeRequest(purchaseRequest);
    {
        // Holds the hub's operation lock over the tick and lets it go at the end of the block. The
        // tick gives way without waiting and leaves the request for a later one; polling is still
        // switched on again, or that later tick would not come.
        OperationGuard other(hub->operations());
        poller->timerFileTimer();
    }
    EXPECT_TRUE(exists(requestPath()));
    EXPECT_EQ(timer.history, (std::vector<bool>{false, true}));
    EXPECT_EQ(terminal.connections(), 0);
}

// A message-box service whose box lets the timer fire once more while it is open.
class TickingBox final : public MessageBoxService {
public:
    // Puts itself in as the message-box service and keeps the one it replaced, which the
    // destructor puts back. Copying is off because a copy would put it back a second time. The
    // texts and the callback are declared before the members set here, so they are ready when the
    // service takes effect.
    explicit TickingBox(RequestPoller& poller)
        : poller_(poller), previous_(setMessageBoxService(this)) {}
    ~TickingBox() override { setMessageBoxService(previous_); }
    TickingBox(const TickingBox&) = delete;
    TickingBox& operator=(const TickingBox&) = delete;

    // The text is noted before the callback runs. A box opened from within the callback therefore
    // finds two texts and does not call it again, which keeps the nesting to one level.
    int show(void*, const QString&, const QString& text, unsigned) override {
        texts.push_back(text);
        if (texts.size() == 1) {
            inner();
        }
        return IDOK;
    }
    std::vector<QString> texts;
    std::function<void()> inner;

private:
    RequestPoller& poller_;
    MessageBoxService* previous_;
};

TEST_F(Poller, AnErrorThatEscapesIsReportedOnceAndThePollerRunsOn) {
    // The answer folder is gone: no lock file is created, and deleting it fails.
    hub->config().infoPath = (dir / "missing" / "info.txt").string();
    terminal.script({{.answer = detectAnswer},
                     {.answer = approvedAnswer},
                     {.answer = detectAnswer},
                     {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    // Replaces the fixture's box service for the rest of the test, so reports arrive in box.texts
    // and not in boxes.
    TickingBox box(*poller);
    bool pollingDuringTheBox = false;
    // Runs while the first report is open, as a timer would fire under a modal box. The request
    // written here has other bytes and another creation time, so the inner tick takes it as new
    // and meets the same missing folder.
    box.inner = [&] {
        pollingDuringTheBox = timer.pollEnabled();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // another creation time
        writeRequest(ecrRequest("PA", R"("amount":"1.00","varSymbol":"2")"));
        poller->timerFileTimer(); // fails the same way while the first report is open
    };

    poller->timerFileTimer();

    EXPECT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 4u) << "the tick inside the box ran its request";
    EXPECT_FALSE(exists(requestPath())) << "the request was answered and deleted first";
    EXPECT_TRUE(pollingDuringTheBox) << "the poller is on again before the report";
    EXPECT_TRUE(timer.pollEnabled());
    ASSERT_EQ(box.texts.size(), 1u) << "no stack of boxes";
    EXPECT_TRUE(box.texts[0].contains(QStringLiteral("Corvane.lck")));
    // The log has both failures although only one box was shown: holding back a second box must
    // not hide the second error.
    EXPECT_EQ(occurrences(debugLog(), "Cannot open file"), 2u) << "both are logged";
}

TEST_F(Poller, AnotherErrorAfterAnApprovedPaymentIsUnknownWithoutLineAnswer) {
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    printManagerAnswers("PK6100PK");
    // Thrown from the hand-over, that is after the terminal approved the payment but before the
    // document is out.
    handOver.during = [] {
        throw std::runtime_error("printer on fire");
    };
    writeRequest(printDocument);

    poller->timerFileTimer();

    const std::string result = read(resultPath());
    EXPECT_TRUE(holds(result, R"("errorCode":-2100,)"));
    EXPECT_TRUE(holds(result, R"("respMsg":")" + ansi("Neznáma chyba...") + R"(",)"));
    // The money was taken, so the register must not get a line answer that reads as a failed
    // payment; the error stands in the result file and in the log.
    EXPECT_FALSE(exists(answerPath()));
    EXPECT_EQ(tray.images.back(), TRAY_ERROR);
    EXPECT_EQ(tray.balloons.size(), 1u) << "the payment went through: its balloon is shown";
    EXPECT_TRUE(holds(debugLog(), "printer on fire"));
    EXPECT_FALSE(exists(lockPath()));
}

TEST_F(Poller, ADocumentWithoutCardPaymentIsOnlyHandedOver) {
    // The text has no payment in it, so the tick goes straight to the hand-over: no terminal
    // connection, no balloon and no line answer, yet the request is deleted as usual.
    writeRequest(ESC + "nREPORT\r\n" + END);
    poller->timerFileTimer();
    EXPECT_EQ(handOver.calls,
              (std::vector<HandOverCall>{{ESC + "nREPORT\r\n" + END, true, false}}));
    EXPECT_EQ(terminal.connections(), 0);
    EXPECT_TRUE(tray.balloons.empty());
    EXPECT_EQ(tray.images.back(), TRAY_IDLE);
    EXPECT_FALSE(exists(answerPath()));
    EXPECT_FALSE(exists(requestPath()));
}

TEST_F(Poller, WithReleaseFileTheRequestIsGoneBeforeTheTerminalIsAsked) {
    hub->config().pmReleaseFile = true;
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    // Starts as true, so that the test fails if no hint is shown at all and the callback never
    // runs.
    bool requestThereDuringProcessing = true;
    tray.onHint = [&](const std::string&) {
        requestThereDuringProcessing = exists(requestPath());
    };
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    EXPECT_TRUE(terminal.waitUntilDone());
    EXPECT_FALSE(requestThereDuringProcessing);
    // Shows that the payment works from what was read before the file was deleted.
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,)"));
}

TEST_F(Poller, ThePreviousAnswerIsDeletedWhenARequestIsTaken) {
    writeFileBytes(answerPath(), "an old answer");
    // A document without payment writes no line answer of its own, so a missing file afterwards
    // means that the old answer was deleted and not just overwritten.
    writeRequest(ESC + "n" + END);
    poller->timerFileTimer();
    EXPECT_FALSE(exists(answerPath()));
}

} // namespace
} // namespace exchangetest
