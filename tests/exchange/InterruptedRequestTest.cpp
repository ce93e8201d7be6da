// A request cut off by a kill must never be charged twice: the poller records it beside the
// program before the terminal hears of it and removes the record however the request ends; the
// first tick after a start answers a recorded request that is still there instead of running it.
#include "exchange/ExchangeFixture.h"
#include "exchange/RunningRequestFile.h"

#include "fakes/FakeEcr2Terminal.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <QStringList>

#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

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

// A folder as the kernel names it: its device (major and minor) and inode.
FolderIdentity folderIdentityOf(const std::filesystem::path& folder) {
    struct stat status {};
    EXPECT_EQ(::stat(folder.c_str(), &status), 0) << folder;
    return {(static_cast<std::uint64_t>(major(status.st_dev)) << 32) | minor(status.st_dev),
            status.st_ino};
}

// The box's lines (UTF-8).
const QString cutOff =
    QStringLiteral("Predchádzajúce spracovanie tejto požiadavky bolo prerušené.");
const QString checkTerminal =
    QStringLiteral("Pred jej opakovaním skontrolujte poslednú transakciu na termináli.");
const QString requestGone =
    QStringLiteral("Požiadavka už neexistuje, pokladnica nedostala odpoveď.");
const QString requestUnreachable =
    QStringLiteral("Požiadavka je nedostupná, pokladnica zatiaľ nedostala odpoveď; dostane ju, "
                   "keď bude požiadavka opäť dostupná.");
const QString goneText = cutOff + "\r\n" + requestGone + "\r\n" + checkTerminal;
const QString unreachableText = cutOff + "\r\n" + requestUnreachable + "\r\n" + checkTerminal;
const QString answeredText = cutOff + "\r\n" + checkTerminal;
const QString unwritableLine = QStringLiteral(
    "Odpoveď pre pokladnicu sa teraz nedá zapísať; pokladnica ju dostane, keď to bude možné.");

QString lines(std::initializer_list<QString> parts) {
    return QStringList(parts).join(QStringLiteral("\r\n"));
}

// How the request folder is not there at a start.
enum class FolderAway {
    Missing,
    LinkToMissing, // the request path runs through a link to a folder not there yet
    EmptyFolder,   // another folder in its place: the mount point of a share not mounted yet
};

class InterruptedRequest : public ExchangeTest {
protected:
    InterruptedRequest() { hub->retargetPrintManagerLink("127.0.0.1", nobody.port()); }

    std::filesystem::path statePath() const { return dir / "running_request.ini"; }

    // Runs one tick while the terminal holds its answer to the operation's frame (the second
    // frame, after the detection; `frame` counts from 1); `atFrame` runs at that moment, then
    // the answer goes out.
    void tickHoldingTheAnswer(const std::function<void()>& atFrame, std::size_t frame = 2) {
        const std::size_t before = terminal.frames().size();
        std::thread watcher([&] {
            for (int i = 0; i < 400 && terminal.frames().size() < before + frame; ++i) {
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
        RunningRequest record{requestPath(), {files.stat(requestPath()).createdMs, sha256(request)},
                              lockPath(),    "2024.12.14 09:04:00",
                              ttPurchase,    12.34};
        record.folder = folderIdentityOf(requestPath().parent_path());
        return record;
    }

    // The request path in the folder "share" of the program folder: its setting edited, a start.
    void requestInShare() {
        const std::filesystem::path inShare = dir / "share" / "blocek.txt";
        std::filesystem::create_directories(inShare.parent_path());
        restartWith("input_file=" + requestPath().string() + "\n",
                    "input_file=" + inShare.string() + "\n");
        requestFile = inShare;
    }
    // The share goes `away`, and comes back as it was.
    void shareAway(FolderAway away) {
        std::filesystem::rename(dir / "share", dir / "share.away");
        if (away == FolderAway::LinkToMissing) {
            std::filesystem::create_directory_symlink(dir / "not-mounted", dir / "share");
        } else if (away == FolderAway::EmptyFolder) {
            std::filesystem::create_directory(dir / "share");
        }
    }
    void shareBack() {
        std::filesystem::remove(dir / "share");
        std::filesystem::rename(dir / "share.away", dir / "share");
    }
    // A start after a kill cut purchaseRequest off, its request out of reach through `share`:
    // the first tick owes its answer.
    void startOutOfReach(Files& share) {
        writeRequest(purchaseRequest);
        state.store(recordOf(purchaseRequest));
        poller = std::make_unique<RequestPoller>(*hub, clock, share, handOver, timer);
        poller->timerFileTimer();
        ASSERT_EQ(boxes.shown().size(), 1u);
        ASSERT_EQ(boxes.shown().back().text, unreachableText);
    }
    // `count` ticks, a second apart.
    void ticks(int count) {
        for (int tick = 0; tick < count; ++tick) {
            poller->timerFileTimer();
            clock.advance(1000);
        }
    }

    // Edits config_pay.ini (`from` occurs once in it) and starts afresh: a new hub and poller.
    void restartWith(const std::string& from, const std::string& to) {
        std::string text = read(dir / "config_pay.ini");
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        writeFileBytes(dir / "config_pay.ini", text);
        restart();
    }

    // A start: a new hub and poller.
    void restart() {
        poller.reset();
        hub.reset();
        hub = std::make_unique<TDM>(dir.path(), clock, InstallationSettings{});
        hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer);
    }

    // What a kill leaves of a signed purchase of `printDocument` whose result file cannot be
    // written (the terminal is the caller's to script): the record at the signature question,
    // and the record during the document's hand-over once the operator confirmed the signature.
    struct KilledRecords {
        std::optional<RunningRequest> atSignature;
        std::optional<RunningRequest> atHandOver;
    };
    KilledRecords signedPaymentWithoutItsResult() {
        RefusingFiles full(resultPath(), RefusingFiles::Step::Write);
        hub->setFiles(full);
        KilledRecords killed;
        boxes.whileShown = [&](const ShownBox& box) {
            if (box.caption == QStringLiteral("Overenie podpisu.")) {
                killed.atSignature = state.load();
            }
        };
        handOver.during = [&] {
            killed.atHandOver = state.load();
        };
        boxes.queue(IDOK);  // the result file was not written
        boxes.queue(IDYES); // the signature matches
        writeRequest(printDocument);
        poller->timerFileTimer();
        boxes.whileShown = nullptr;
        handOver.during = nullptr;
        hub->setFiles(systemFiles());
        return killed;
    }

    // The start after a kill that left `killed` of `request`: the request, its lock and the
    // record as the kill left them, then a new hub and poller and their first tick.
    void startAfterKill(RunningRequest killed, const std::string& request) {
        writeRequest(request);
        killed.identity = recordOf(request).identity;
        state.store(killed);
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        std::filesystem::remove(resultPath());
        handOver.calls.clear();
        restart();
        poller->timerFileTimer();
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

// A record whose request is gone (nothing at its path, or another request there once that one
// is complete) is shown but not answered; that other request then runs as usual. A new file of
// the same bytes is the cut-off request itself: answered, never run.
TEST_F(InterruptedRequest, ARecordWhoseRequestIsGoneIsShownButNotAnswered) {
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

        const std::size_t boxesBefore = boxes.shown().size();

        poller->timerFileTimer();
        EXPECT_FALSE(exists(statePath()));
        EXPECT_FALSE(exists(lockPath())) << "the stale lock goes in any case";
        const bool runs = c.requestThere && !c.sameContent;
        if (runs) {
            tickUntilFrames(framesBefore + 2);
        } else {
            ticks(3);
        }
        // The recorded request may have been charged: the operator is told; the register is
        // answered only while its request is there.
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Prerušená platobná transakcia"));
        EXPECT_EQ(boxes.shown().back().text, c.requestThere && c.sameContent ? answeredText : goneText);
        EXPECT_FALSE(exists(requestPath()));
        if (runs) {
            ASSERT_TRUE(terminal.waitUntilDone());
            EXPECT_EQ(terminal.frames().size(), framesBefore + 2) << "run as usual";
            EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
            EXPECT_FALSE(exists(answerPath()));
        } else {
            EXPECT_EQ(terminal.frames().size(), framesBefore);
            EXPECT_EQ(exists(answerPath()), c.requestThere);
            std::filesystem::remove(answerPath());
            terminal.script({});
        }
    }
}

TEST_F(InterruptedRequest, TheRestartAnswerGoesToTheProgramsFolderNotTheWorkingDirectory) {
    restartWith("infopath=" + answerPath().string(), "infopath=answer/info.txt");
    TempDir workDir;
    std::filesystem::create_directories(workDir / "answer");
    struct BackToStart {
        std::filesystem::path folder = std::filesystem::current_path();
        ~BackToStart() { std::filesystem::current_path(folder); }
    } backToStart;
    std::filesystem::current_path(workDir.path());

    writeRequest(purchaseRequest);
    writeFileBytes(answerPath(), "an answer of an earlier request");
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    state.store(recordOf(purchaseRequest));

    poller->timerFileTimer();

    EXPECT_EQ(read(answerPath()), answerFor("-2004"));
    EXPECT_TRUE(std::filesystem::is_empty(workDir / "answer"))
        << "written to the working directory";
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_EQ(boxes.shown().size(), 1u);
}

// The record's copy of the lock path is never trusted with a deletion: a record naming another
// file leaves that file alone, and our own lock goes.
TEST_F(InterruptedRequest, OnlyTheConfiguredLockIsRemoved) {
    TempDir elsewhere;
    const std::filesystem::path precious = elsewhere / "precious.txt";
    for (const bool requestThere : {true, false}) {
        SCOPED_TRACE(requestThere ? "request there" : "request gone");
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        writeFileBytes(precious, "keep me");
        writeRequest(purchaseRequest);
        RunningRequest record = recordOf(purchaseRequest);
        record.lockPath = precious;
        state.store(record);
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        if (!requestThere) {
            std::filesystem::remove(requestPath());
        }

        poller->timerFileTimer();

        ASSERT_TRUE(exists(precious)) << "a file the record named was removed";
        EXPECT_EQ(read(precious), "keep me");
        EXPECT_FALSE(exists(lockPath())) << "the stale lock of the configured answer folder stays";
        EXPECT_FALSE(exists(statePath()));
    }
}

// The record's copy of the request path is never trusted with a read or a deletion either: a
// record that names a file elsewhere counts as one whose request is out of reach, and that file
// stays.
TEST_F(InterruptedRequest, OnlyTheConfiguredRequestFileIsReadOrRemoved) {
    TempDir elsewhere;
    const std::filesystem::path named = elsewhere / "request.txt";
    writeFileBytes(named, purchaseRequest);
    RunningRequest record = recordOf(purchaseRequest);
    record.requestPath = named;
    record.identity.createdMs = files.stat(named).createdMs;
    state.store(record);

    poller->timerFileTimer();

    ASSERT_TRUE(exists(named)) << "the file the record named was removed";
    EXPECT_EQ(read(named), purchaseRequest);
    EXPECT_FALSE(exists(answerPath())) << "answered as if the named file were the request";
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, unreachableText);
    EXPECT_FALSE(exists(statePath()));
}

// The hand-over of a paid document may print it: the record says so before it begins, so a kill
// from then on never prints it twice. Before that, once the terminal's answer was read, the
// record says the register has it.
TEST_F(InterruptedRequest, TheRecordNotesTheDocumentAndTheHandOverBeforeItBegins) {
    printManagerAnswers("xxPK6100");
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer, .hold = true}});
    writeRequest(printDocument);
    std::optional<RunningRequest> atTerminal;
    std::optional<RunningRequest> atHandOver;
    handOver.during = [&] {
        atHandOver = state.load();
    };

    tickHoldingTheAnswer([&] { atTerminal = state.load(); });

    ASSERT_EQ(handOver.calls.size(), 1u);
    EXPECT_EQ(handOver.calls[0], (HandOverCall{printDocument, true, true}));
    ASSERT_TRUE(atTerminal.has_value());
    ASSERT_TRUE(atHandOver.has_value()) << "no record while the document was handed over";
    EXPECT_TRUE(atTerminal->document);
    EXPECT_FALSE(atTerminal->answered);
    EXPECT_FALSE(atTerminal->handOverBegun);
    EXPECT_TRUE(atHandOver->answered);
    EXPECT_TRUE(atHandOver->handOverBegun);
    RunningRequest unmarked = *atHandOver;
    unmarked.answered = false;
    unmarked.handOverBegun = false;
    EXPECT_EQ(unmarked, *atTerminal) << "the rest of the record is unchanged";
    EXPECT_FALSE(exists(statePath()));
}

const QString refundCutOff =
    QStringLiteral("Platba kartou 12.34 EUR bola schválená a jej vrátenie po odmietnutí podpisu "
                   "bolo prerušené.\r\nNie je známe, či zákazníkovi boli peniaze vrátené. "
                   "Skontrolujte poslednú transakciu na termináli.");

// The operator refused the signature and the refund went to the terminal: a kill before its
// answer leaves the refund's outcome unknown. The record says the refund began, and the restart
// says so, as the live program does when the refund's answer is lost; the register, still
// waiting, is answered as for any cut-off request.
TEST_F(InterruptedRequest, AKillDuringTheRefundAfterARefusedSignatureLeavesItsOutcomeUnknown) {
    terminal.script({{.answer = detectAnswer},
                     {.answer = signedAnswer},
                     {.answer = approvedAnswer, .hold = true}});
    writeRequest(purchaseRequest);
    std::optional<RunningRequest> atRefund;
    tickHoldingTheAnswer([&] { atRefund = state.load(); }, 3);
    ASSERT_EQ(terminal.frames().size(), 3u);
    ASSERT_TRUE(atRefund.has_value()) << "no record while the terminal had the refund";
    EXPECT_TRUE(atRefund->answered);
    EXPECT_TRUE(atRefund->refundBegun);

    // The restart finds that record: the kill came while the refund was on the terminal.
    poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer);
    writeRequest(purchaseRequest);
    writeFileBytes(resultPath(), R"({"accepted":1,"amount":"12.34"})");
    RunningRequest record = recordOf(purchaseRequest);
    record.answered = true;
    record.refundBegun = true;
    state.store(record);
    const std::size_t boxesBefore = boxes.shown().size();

    poller->timerFileTimer();

    EXPECT_EQ(terminal.frames().size(), 3u) << "nothing more reaches the terminal";
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Prerušená platobná transakcia"));
    EXPECT_EQ(boxes.shown().back().text.toStdString(),
              (cutOff + "\r\n" + refundCutOff).toStdString());
    EXPECT_EQ(read(answerPath()), answerFor("-2004"));
    EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_FALSE(exists(statePath()));
}

// A cut-off request whose folder is not there at the start (a share mounted later, reached
// through a link or at a mount point) is out of reach, not gone: the operator is told at each
// start, and once the folder is back the register gets -2004 for it and it is deleted, never
// charged a second time.
TEST_F(InterruptedRequest, ACutOffRequestWhoseFolderIsNotThereIsAnsweredOnceItIsBack) {
    const struct {
        const char* name;
        FolderAway away;
        int starts; // while the folder is away
    } cases[] = {
        {"a link to a missing folder, back during the run", FolderAway::LinkToMissing, 1},
        {"an empty folder in its place, back after a further start", FolderAway::EmptyFolder, 2},
        {"no folder, back after a further start", FolderAway::Missing, 2},
    };
    requestInShare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRequest(purchaseRequest);
        state.store(recordOf(purchaseRequest));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        shareAway(c.away);
        // The terminal would approve a second charge.
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        const std::size_t boxesBefore = boxes.shown().size();
        for (int start = 0; start < c.starts; ++start) {
            restart();
            ticks(3);
            ASSERT_EQ(boxes.shown().size(), boxesBefore + start + 1) << "a box at each start";
            EXPECT_EQ(boxes.shown().back().text, unreachableText);
        }
        EXPECT_FALSE(exists(answerPath())) << "answered what the start could not look at";
        EXPECT_FALSE(exists(statePath()));

        shareBack();
        ticks(3);
        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
        ASSERT_EQ(boxes.shown().size(), boxesBefore + c.starts + 1);
        EXPECT_EQ(boxes.shown().back().text, answeredText);
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(dir / RunningRequestFile::doneFileName));

        // Answered once: a further start neither answers nor runs it.
        std::filesystem::remove(answerPath());
        restart();
        ticks(3);
        EXPECT_FALSE(exists(answerPath())) << "answered a second time";
        EXPECT_EQ(boxes.shown().size(), boxesBefore + c.starts + 1);
        EXPECT_EQ(terminal.connections(), 0) << "the cut-off request charged again";
        terminal.script({});
    }
}

// A request that was run and stays at its path (its deletion refused) is remembered as done
// while its folder is not there: back, it is not charged again.
TEST_F(InterruptedRequest, ARequestRunThatStaysIsRememberedWhileItsFolderIsNotThere) {
    requestInShare();
    StubbornFiles stubborn;
    stubborn.refused = requestPath();
    poller = std::make_unique<RequestPoller>(*hub, clock, stubborn, handOver, timer);
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(purchaseRequest);
    tickUntilFrames(2);
    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_TRUE(exists(requestPath())) << "the deletion was refused";
    // The terminal would approve a second charge.
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});

    for (const FolderAway away :
         {FolderAway::LinkToMissing, FolderAway::EmptyFolder, FolderAway::Missing}) {
        SCOPED_TRACE(static_cast<int>(away));
        shareAway(away);
        restart();
        ticks(3);
        shareBack();
        restart();
        ticks(4);
        EXPECT_EQ(terminal.frames().size(), 2u) << "charged again once its folder was back";
    }
}

// The request's share answers again in the middle of a tick: out of reach for the first look
// at its status, reachable for everything after it.
class ShareBackMidTick final : public PosixFiles {
public:
    FileInfo stat(const std::filesystem::path& path) override {
        if (path == request && failingStats != 0) {
            failingStats -= failingStats > 0 ? 1 : 0;
            return FileInfo{};
        }
        return PosixFiles::stat(path);
    }
    FileInfo lstat(const std::filesystem::path& path) override {
        return path == request && failingStats != 0 ? FileInfo{} : PosixFiles::lstat(path);
    }
    HeldFile openHeld(const std::filesystem::path& path, std::string& error) override {
        if (path == request && failingStats != 0) {
            error = "Host is down";
            return HeldFile();
        }
        return PosixFiles::openHeld(path, error);
    }
    std::filesystem::path request;
    int failingStats = -1; // out of reach for good while negative
};

// The owed request becomes readable between the tick's look at it and its request check: it is
// answered as the cut-off request it is, not deleted as one already run.
TEST_F(InterruptedRequest, AnOwedRequestBackBetweenTheTwoChecksOfATickIsAnsweredNotDeleted) {
    ShareBackMidTick share;
    share.request = requestPath();
    startOutOfReach(share);

    share.failingStats = 1;
    ticks(2);

    EXPECT_EQ(read(answerPath()), answerFor("-2004"));
    EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown().back().text, answeredText);
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_EQ(terminal.connections(), 0);
}

// A request of another identity written at the path while an answer is owed ends the owed
// request as gone, shown so, before the new request runs; the new one runs once.
TEST_F(InterruptedRequest, AnotherRequestAtThePathEndsTheOwedOneAsGoneBeforeItRuns) {
    StubbornFiles share;
    share.unreachable = requestPath();
    startOutOfReach(share);

    std::filesystem::remove(requestPath());
    writeRequest(ecrRequest("PA", R"("amount":"5.00","varSymbol":"778")"));
    share.unreachable.clear();
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    poller->timerFileTimer();
    EXPECT_EQ(terminal.frames().size(), 0u) << "run before the owed request was shown gone";
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown().back().text, goneText);
    EXPECT_FALSE(exists(answerPath()));

    tickUntilFrames(2);
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 2u);
    EXPECT_FALSE(exists(dir / RunningRequestFile::doneFileName));
}

// The register writes its pending request again, byte for byte, as a new file: before the
// restart, or once the folder is back after two starts away. It is the cut-off request, answered
// -2004 once and never run; the same bytes after that answer are a new request and run.
TEST_F(InterruptedRequest, TheSameBytesAgainAreTheOwedRequest) {
    const struct {
        const char* name;
        bool away; // two starts with an empty folder in place of the share, then copied back
    } cases[] = {
        {"written again before the restart", false},
        {"copied back after two starts away", true},
    };
    requestInShare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRequest(purchaseRequest);
        RunningRequest record = recordOf(purchaseRequest);
        record.identity.createdMs -= 60000; // the file the killed run took, a minute older
        state.store(record);
        const std::size_t framesBefore = terminal.frames().size();
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        const std::size_t boxesBefore = boxes.shown().size();
        std::size_t reminders = 0;
        if (c.away) {
            std::filesystem::remove(requestPath());
            shareAway(FolderAway::EmptyFolder);
            for (; reminders < 2; ++reminders) {
                restart();
                ticks(2);
            }
            shareBack();
            writeRequest(purchaseRequest);
        } else {
            restart();
        }
        ticks(3);
        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
        ASSERT_EQ(boxes.shown().size(), boxesBefore + reminders + 1);
        EXPECT_EQ(boxes.shown().back().text, answeredText);
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_EQ(terminal.frames().size(), framesBefore) << "the cut-off request charged again";

        // Answered: the same bytes again are the register asking again, and run.
        std::filesystem::remove(answerPath());
        writeRequest(purchaseRequest);
        tickUntilFrames(framesBefore + 2);
        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(terminal.frames().size(), framesBefore + 2);
        EXPECT_EQ(boxes.shown().size(), boxesBefore + reminders + 1);
        terminal.script({});
    }
}

// A request of other bytes in a folder standing in for the owed request's own (an empty mount
// point) runs, and the owed request stays owed: once its share is back it is answered, not run.
// After a request has run, starts no longer remind of it.
TEST_F(InterruptedRequest, ARequestInAStandInFolderRunsAndTheOwedOneStaysOwed) {
    requestInShare();
    writeRequest(purchaseRequest);
    state.store(recordOf(purchaseRequest));
    shareAway(FolderAway::EmptyFolder);
    restart();
    ticks(2);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().back().text, unreachableText);

    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
    writeRequest(ecrRequest("PA", R"("print":0,"amount":"5.00","varSymbol":"778")"));
    tickUntilFrames(2);
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(terminal.frames().size(), 2u) << "the request in the stand-in folder ran";
    EXPECT_EQ(boxes.shown().size(), 1u) << "the owed request was shown gone";
    terminal.script({});

    restart();
    ticks(2);
    EXPECT_EQ(boxes.shown().size(), 1u) << "reminded after a request has run";

    std::filesystem::remove_all(dir / "share");
    std::filesystem::rename(dir / "share.away", dir / "share");
    std::filesystem::remove(answerPath());
    ticks(3);
    EXPECT_EQ(read(answerPath()), answerFor("-2004"));
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown().back().text, answeredText);
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_EQ(terminal.frames().size(), 2u) << "the cut-off request charged again";
    EXPECT_FALSE(exists(dir / RunningRequestFile::doneFileName));
}

// The box of a record that cannot be read whole: the file it names and where it was kept.
QString damagedText(const std::filesystem::path& record, const std::filesystem::path& keptAs) {
    return QStringList({QStringLiteral("Záznam o spracovaní požiadavky je poškodený: ") +
                            QString::fromStdString(record.string()),
                        QStringLiteral("Platba mohla byť prerušená. Nasledujúca požiadavka "
                                       "dostane odpoveď -2004 a nevykoná sa."),
                        checkTerminal,
                        QStringLiteral("Poškodený záznam je uložený ako ") +
                            QString::fromStdString(keptAs.string())})
        .join(QStringLiteral("\r\n"));
}

// The one file beside `record` whose name says it is a damaged copy of it.
std::optional<std::filesystem::path> keptAside(const std::filesystem::path& record) {
    std::optional<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(record.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(record.filename().string() + ".damaged-", 0) == 0) {
            EXPECT_FALSE(found.has_value()) << "two copies";
            found = entry.path();
        }
    }
    return found;
}

// A record beside the program that cannot be read whole may have named a payment that was cut
// off: the operator is told, the file is kept aside for support, and the first request seen,
// at the start or later (a kill in between included), is answered -2004 and not run.
TEST_F(InterruptedRequest, ADamagedRecordOwesTheFirstRequestItsAnswer) {
    const struct {
        const char* name;
        const char* record;
        bool owedMemory; // done_request.ini of an owed request; else the running record
        bool requestLater;
    } cases[] = {
        {"a running record cut short", "running_request.ini", false, false},
        {"a running record edited by hand", "running_request.ini", false, true},
        {"an owed memory cut short", "done_request.ini", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path record = dir / c.record;
        writeRequest(purchaseRequest);
        RunningRequest owed = recordOf(purchaseRequest);
        owed.answerOwed = c.owedMemory;
        std::string text = runningRequestText("request", owed);
        if (c.requestLater) {
            text.replace(text.find("amount=12.34"), 12, "amount=12,34");
            std::filesystem::remove(requestPath());
        } else {
            text.resize(text.find("lockTime="));
        }
        writeFileBytes(record, text);
        const std::size_t framesBefore = terminal.frames().size();
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        const std::size_t boxesBefore = boxes.shown().size();
        restart();
        ticks(1);
        const std::optional<std::filesystem::path> aside = keptAside(record);
        ASSERT_TRUE(aside.has_value());
        EXPECT_EQ(read(*aside), text);
        EXPECT_TRUE(!exists(record) || read(record) != text) << "the damaged file left in place";
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text, damagedText(record, *aside));
        if (c.requestLater) {
            restart(); // a kill before the first request keeps it owed
            ticks(2);
            writeRequest(purchaseRequest);
        }
        ticks(4);
        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_EQ(terminal.frames().size(), framesBefore) << "run after a damaged record";

        // Only the first: the next one runs.
        std::filesystem::remove(answerPath());
        writeRequest(purchaseRequest);
        tickUntilFrames(framesBefore + 2);
        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(terminal.frames().size(), framesBefore + 2);
        EXPECT_EQ(boxes.shown().size(), boxesBefore + 1);
        std::filesystem::remove(*aside);
        terminal.script({});
    }
}

// The register's answer files, read-only for a while (a share back read-only): nothing is
// written there, and nothing removed. `honest`: the folder says so when asked; else only the
// writes fail.
class ReadOnlyAnswers final : public PosixFiles {
public:
    bool writeFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string& error) override {
        return refused(path, error) ? false : PosixFiles::writeFile(path, bytes, error);
    }
    bool appendFile(const std::filesystem::path& path, const std::string& bytes,
                    std::string& error) override {
        return refused(path, error) ? false : PosixFiles::appendFile(path, bytes, error);
    }
    bool removeRegular(const std::filesystem::path& path, std::string& error) override {
        return refused(path, error) ? false : PosixFiles::removeRegular(path, error);
    }
    bool writable(const std::filesystem::path& path) override {
        std::string error;
        return !(honest && refused(path, error)) && PosixFiles::writable(path);
    }
    bool refused(const std::filesystem::path& path, std::string& error) const {
        if (readOnly && (path == result || path.parent_path() == answers)) {
            error = "Read-only file system";
            return true;
        }
        return false;
    }
    std::filesystem::path result;
    std::filesystem::path answers;
    bool readOnly = true;
    bool honest = true;
};

// The cut-off request is there while its answer cannot be written: it stays owed, neither
// deleted nor run, shown once, and is answered once the answer can be written; the lock the
// killed run left goes then.
TEST_F(InterruptedRequest, ACutOffRequestStaysOwedUntilItsAnswerIsWritten) {
    for (const bool honest : {true, false}) {
        SCOPED_TRACE(honest ? "the folder says it is read-only" : "only the writes fail");
        ReadOnlyAnswers share;
        share.result = resultPath();
        share.answers = answerPath().parent_path();
        share.honest = honest;
        std::filesystem::remove(answerPath());
        std::filesystem::remove(resultPath());
        writeRequest(purchaseRequest);
        state.store(recordOf(purchaseRequest));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        const std::size_t boxesBefore = boxes.shown().size();
        restart();
        hub->setFiles(share);
        poller = std::make_unique<RequestPoller>(*hub, clock, share, handOver, timer);
        ticks(5);
        EXPECT_FALSE(exists(answerPath()));
        EXPECT_FALSE(exists(resultPath()));
        EXPECT_TRUE(exists(requestPath())) << "deleted without its answer";
        EXPECT_TRUE(exists(lockPath()));
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1) << "shown once";
        EXPECT_EQ(boxes.shown().back().text, lines({cutOff, unwritableLine, checkTerminal}));

        share.readOnly = false;
        ticks(35);
        EXPECT_EQ(read(answerPath()).rfind("-2004\r\n", 0), 0u) << read(answerPath());
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(dir / RunningRequestFile::doneFileName));
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 2);
        EXPECT_EQ(boxes.shown().back().text, answeredText);
        EXPECT_EQ(terminal.connections(), 0);
        hub->setFiles(systemFiles());
    }
}

// The same restart against an ECR2 terminal, which can tell from its last transaction what
// became of a cut-off payment.
class InterruptedEcr2Request : public InterruptedRequest {
protected:
    InterruptedEcr2Request() {
        restartWith("type=2\nhost=127.0.0.1\nport=" + std::to_string(terminal.port()),
                    "type=1\nterminal_ID=T1234567\nhost=127.0.0.1\nport=" +
                        std::to_string(ecr2.port()));
    }

    // The record of `request`, sent to the terminal at the tick time.
    RunningRequest ecrRecordOf(const std::string& request, bool document,
                               bool handOverBegun = false, bool answered = false) {
        RunningRequest record = recordOf(request);
        record.sent = tickTime;
        record.document = document;
        record.answered = answered || handOverBegun;
        record.handOverBegun = handOverBegun;
        return record;
    }

    // The terminal's last transaction: a new purchase of `amount` some ten seconds after the
    // record's was sent (each call another transaction, a second later than the one before, so
    // none is taken for one already seen or older).
    void terminalsLast(const char* amount, bool approved = true) {
        ++sequence;
        ecr2.setLastTransaction({1, amount, "000" + std::to_string(sequence),
                                 "202412140905" + std::to_string(sequence - 700 + 10), approved});
    }

    // The restart's tick ended as it should for a request still there: the result file holds
    // `resultPart`, the line answer is `answer` (or none), one more box says `text`, and the
    // request, the lock and the record are gone. The answer is removed for the next case.
    void expectRestartAnswered(const std::string& resultPart,
                               const std::optional<std::string>& answer, std::size_t boxesBefore,
                               const QString& text) {
        EXPECT_TRUE(holds(read(resultPath()), resultPart)) << read(resultPath());
        if (answer) {
            EXPECT_EQ(read(answerPath()), *answer);
        } else {
            EXPECT_FALSE(exists(answerPath()));
        }
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text, text);
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(statePath()));
        std::filesystem::remove(answerPath());
    }

    // A start after a kill cut `request` off while the terminal approved it (12.34), the request
    // out of reach through `reach` (the caller's to arrange): its first tick defers the answer.
    // The poller keeps `reach`; the clock moves on a few seconds.
    void deferredAtTheStart(Files& reach, const std::string& request, bool document) {
        poller = std::make_unique<RequestPoller>(*hub, clock, reach, handOver, timer); // a start
        std::filesystem::remove(resultPath());
        writeRequest(request);
        state.store(ecrRecordOf(request, document));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast("12.34");
        poller->timerFileTimer();
        clock.advance(5000);
    }

    std::filesystem::path donePath() const { return dir / RunningRequestFile::doneFileName; }

    FakeEcr2Terminal ecr2{"T1234567"};
    int sequence = 700;
};

const QString approvedLine =
    QStringLiteral("Terminál hlási platbu 12.34 EUR ako schválenú: platbu neopakujte.");
const QString notApprovedLine = QStringLiteral("Terminál hlási platbu 12.34 EUR ako neschválenú.");
const QString unconfirmedLine = QStringLiteral("Terminál platbu nepotvrdil.");
const QString documentLost =
    QStringLiteral("Doklad k platbe sa nedá vytlačiť: požiadavka už neexistuje.");

// A request deleted before the terminal was asked (the print manager's releaseFile) is gone at
// the restart: nothing is written for it, but the operator learns what the terminal reports.
TEST_F(InterruptedEcr2Request, AVanishedRequestIsShownWithTheTerminalsReportAndNotAnswered) {
    const struct {
        const char* name;
        const char* lastAmount;
        bool document;
        QString text;
    } cases[] = {
        {"the payment booked", "12.34", false, lines({cutOff, requestGone, approvedLine})},
        {"a paid document", "12.34", true,
         lines({cutOff, requestGone, approvedLine, documentLost})},
        {"an earlier payment is the last", "3.00", true,
         lines({cutOff, requestGone, unconfirmedLine, checkTerminal})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        std::filesystem::remove(resultPath());
        writeRequest(c.document ? printDocument : purchaseRequest);
        state.store(ecrRecordOf(c.document ? printDocument : purchaseRequest, c.document));
        std::filesystem::remove(requestPath());
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast(c.lastAmount);
        const int queriesBefore = ecr2.queries();
        const std::size_t boxesBefore = boxes.shown().size();

        poller->timerFileTimer();

        EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().caption, QStringLiteral("Prerušená platobná transakcia"));
        EXPECT_EQ(boxes.shown().back().text, c.text);
        EXPECT_FALSE(exists(resultPath())) << read(resultPath());
        EXPECT_FALSE(exists(answerPath()));
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(statePath()));
        EXPECT_TRUE(handOver.calls.empty());
    }
    EXPECT_EQ(ecr2.frames().size(), 3u) << "queries only, never a purchase";
}

TEST_F(InterruptedEcr2Request, APresentRequestIsAnsweredAndShownWithTheTerminalsReport) {
    const struct {
        const char* name;
        const char* lastAmount;
        bool approved;
        std::string resultPart;
        std::optional<std::string> answer;
        QString text;
    } cases[] = {
        {"approved", "12.34", true, R"({"accepted":1,"amount":"12.34")", std::nullopt,
         lines({cutOff, approvedLine})},
        {"declined", "12.34", false, R"({"accepted":0,)", answerFor("-2030"),
         lines({cutOff, notApprovedLine, checkTerminal})},
        {"an earlier payment is the last", "3.00", true, R"("errorCode":-2004)", answerFor("-2004"),
         lines({cutOff, unconfirmedLine, checkTerminal})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        std::filesystem::remove(resultPath());
        writeRequest(purchaseRequest);
        state.store(ecrRecordOf(purchaseRequest, false));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast(c.lastAmount, c.approved);
        const std::size_t boxesBefore = boxes.shown().size();

        poller->timerFileTimer();

        expectRestartAnswered(c.resultPart, c.answer, boxesBefore, c.text);
    }
    EXPECT_EQ(ecr2.frames().size(), 3u) << "queries only, never a purchase";
}

// A request the start could not look at (its folder out of reach for a while) is answered once
// it is back, as a request there at the start is: with the payment the terminal reports. Gone
// when its folder is back, it is shown with that report as any request gone at the start.
TEST_F(InterruptedEcr2Request,
       ARequestOutOfReachAtTheStartIsAnsweredWithTheTerminalsReportOnceBack) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "back" : "gone meanwhile");
        StubbornFiles stubborn;
        poller = std::make_unique<RequestPoller>(*hub, clock, stubborn, handOver, timer); // a start
        std::filesystem::remove(resultPath());
        writeRequest(purchaseRequest);
        state.store(ecrRecordOf(purchaseRequest, false));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast("12.34");
        stubborn.unreachable = requestPath();
        const std::size_t boxesBefore = boxes.shown().size();
        const int queriesBefore = ecr2.queries();

        poller->timerFileTimer();

        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text, lines({cutOff, requestUnreachable, checkTerminal}));
        EXPECT_FALSE(exists(resultPath())) << read(resultPath());
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(statePath()));

        clock.advance(5000);
        if (!back) {
            std::filesystem::remove(requestPath());
        }
        stubborn.unreachable.clear();
        poller->timerFileTimer();

        EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
        if (back) {
            expectRestartAnswered(R"({"accepted":1,"amount":"12.34")", std::nullopt,
                                  boxesBefore + 1, lines({cutOff, approvedLine}));
        } else {
            ASSERT_EQ(boxes.shown().size(), boxesBefore + 2);
            EXPECT_EQ(boxes.shown().back().text, lines({cutOff, requestGone, approvedLine}));
            EXPECT_FALSE(exists(resultPath())) << read(resultPath());
            EXPECT_FALSE(exists(answerPath()));
        }
        EXPECT_FALSE(exists(dir / "done_request.ini"));
    }
    EXPECT_EQ(ecr2.frames().size(), static_cast<std::size_t>(ecr2.queries()))
        << "queries only, never a purchase";
}

const QString maybeNotPrinted =
    QStringLiteral("Doklad k platbe možno nebol vytlačený: skontrolujte tlačový manažér.");

// A paid document whose hand-over had not begun is handed over by the restart, once.
TEST_F(InterruptedEcr2Request, ARecoveredApprovalHandsItsDocumentOver) {
    const struct {
        const char* name;
        bool handOverFails;
        std::string resultPart;
        std::optional<std::string> answer;
        QString text;
    } cases[] = {
        {"handed over", false, R"({"accepted":1,"amount":"12.34")", std::nullopt,
         lines({cutOff, approvedLine, QStringLiteral("Doklad k platbe bol odovzdaný na tlač.")})},
        {"the print manager is down", true, R"("errorCode":-2000)", answerFor("-2000"),
         lines({cutOff, approvedLine,
                QStringLiteral("Doklad k platbe sa nepodarilo odovzdať na tlač: skontrolujte "
                               "tlačový manažér.")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        handOver.calls.clear();
        std::filesystem::remove(resultPath());
        writeRequest(printDocument);
        state.store(ecrRecordOf(printDocument, true));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast("12.34");
        std::optional<RunningRequest> atHandOver;
        handOver.during = [&] {
            atHandOver = state.load();
            if (c.handOverFails) {
                throw payException("Connecting timeout.", -2000);
            }
        };
        const std::size_t boxesBefore = boxes.shown().size();

        poller->timerFileTimer();

        ASSERT_EQ(handOver.calls.size(), 1u);
        EXPECT_EQ(handOver.calls[0], (HandOverCall{printDocument, true, true}));
        ASSERT_TRUE(atHandOver.has_value());
        EXPECT_TRUE(atHandOver->handOverBegun) << "a kill now would print it again";
        expectRestartAnswered(c.resultPart, c.answer, boxesBefore, c.text);
    }
}

// The restart took the payment back from the terminal and answered the register; killed before
// the record is removed (here: as it removes the stale lock), the next start neither asks the
// terminal nor answers the register again (nor journals the receipt twice): it shows the box of
// a request already answered.
TEST_F(InterruptedEcr2Request, ARestartKilledAfterItAnsweredIsNotAnsweredAgain) {
    // The files as a kill at the lock's removal leaves them.
    struct KillAtLockRemoval : PosixFiles {
        std::function<void()> kill;
        bool removePlanted(const std::filesystem::path& path, std::string& error) override {
            if (kill) {
                kill();
            }
            return PosixFiles::removePlanted(path, error);
        }
    } killing;
    const QString answeredLine = QStringLiteral(
        "Terminál platbu pred prerušením dokončil a pokladnica dostala jej výsledok.");
    const struct {
        const char* name;
        const std::string& request;
        bool document;
        bool approved;
        std::optional<std::string> answer;
        QString text;
    } cases[] = {
        {"approved", purchaseRequest, false, true, std::nullopt, lines({cutOff, answeredLine})},
        {"declined", purchaseRequest, false, false, answerFor("-2030"),
         lines({cutOff, answeredLine})},
        {"approved, its document handed over", printDocument, true, true, std::nullopt,
         lines({cutOff, answeredLine, maybeNotPrinted})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(resultPath());
        writeRequest(c.request);
        state.store(ecrRecordOf(c.request, c.document));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast("12.34", c.approved);
        std::optional<RunningRequest> atKill;
        killing.kill = [&] {
            if (!atKill) {
                atKill = state.load();
            }
        };
        poller = std::make_unique<RequestPoller>(*hub, clock, killing, handOver, timer);
        poller->timerFileTimer();
        killing.kill = nullptr;
        ASSERT_TRUE(atKill.has_value());
        const std::string result = read(resultPath());
        const std::optional<std::string> answer =
            exists(answerPath()) ? std::optional(read(answerPath())) : std::nullopt;
        EXPECT_EQ(answer, c.answer);

        writeRequest(c.request);
        state.store(*atKill);
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        const int queriesBefore = ecr2.queries();
        const std::size_t handOversBefore = handOver.calls.size();
        const std::size_t boxesBefore = boxes.shown().size();
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        poller->timerFileTimer();

        EXPECT_EQ(ecr2.queries(), queriesBefore) << "the terminal was asked again";
        EXPECT_EQ(handOver.calls.size(), handOversBefore);
        EXPECT_EQ(read(resultPath()), result);
        EXPECT_EQ(exists(answerPath()) ? std::optional(read(answerPath())) : std::nullopt,
                  c.answer);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text, c.text);
        EXPECT_FALSE(exists(statePath()));
        std::filesystem::remove(answerPath());
    }
}

// The driver stores the terminal's transaction as soon as it has read the answer; the record is
// marked "answered" a few milliseconds later. Killed in between, the identity file beside the
// program holds the payment itself and the record is unmarked: the restart compares with what
// the record kept from before the payment went out, so it recovers the payment (never "the same
// transaction as before the request") and hands its document over, once.
TEST_F(InterruptedEcr2Request, APaymentKilledBetweenItsStoredIdentityAndTheRecordsMarkIsRecovered) {
    ecr2.stampWith("20241214090"); // the terminal's clock: 09:01:01 for sequence number 101
    printManagerAnswers("xxPK6100", 2);
    poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start

    // An earlier payment, which the driver reads and keeps.
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    ASSERT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
    ASSERT_TRUE(ecr2.waitUntilClosed());
    std::filesystem::remove(resultPath());

    // The payment: the record as it stands while the terminal holds the answer is the one a kill
    // between the driver's store of the answer's identity and the record's mark leaves.
    ecr2.script({{}, {.hold = true}});
    writeRequest(printDocument);
    const std::size_t framesBefore = ecr2.frames().size();
    std::optional<RunningRequest> whileOnTheTerminal;
    std::thread watcher([&] {
        for (int i = 0; i < 400 && ecr2.frames().size() < framesBefore + 1; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        whileOnTheTerminal = state.load();
        ecr2.release();
    });
    poller->timerFileTimer();
    watcher.join();
    ASSERT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
    ASSERT_TRUE(whileOnTheTerminal.has_value());
    ASSERT_FALSE(whileOnTheTerminal->answered);
    // The record keeps what the driver knew when the payment went out: the earlier payment.
    ASSERT_TRUE(whileOnTheTerminal->known.has_value());
    EXPECT_EQ(whileOnTheTerminal->known->newestTime, "20241214090101");
    ASSERT_TRUE(ecr2.waitUntilClosed());
    const std::string own = ecr2.lastTransaction()->seqNumber;

    // What the kill leaves: the request, its lock and the unmarked record; the identity file as
    // the answer left it.
    writeRequest(printDocument);
    RunningRequest killed = *whileOnTheTerminal;
    killed.identity = recordOf(printDocument).identity;
    state.store(killed);
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    std::filesystem::remove(resultPath());
    handOver.calls.clear();
    const int queriesBefore = ecr2.queries();
    poller.reset();
    hub.reset();
    hub = std::make_unique<TDM>(dir.path(), clock, InstallationSettings{});
    hub->retargetPrintManagerLink("127.0.0.1", nobody.port());
    poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer);
    const std::size_t boxesBefore = boxes.shown().size();

    poller->timerFileTimer();

    EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
    EXPECT_EQ(hub->result.seqNumber, own);
    ASSERT_EQ(handOver.calls.size(), 1u);
    EXPECT_EQ(handOver.calls[0], (HandOverCall{printDocument, true, true}));
    expectRestartAnswered(
        R"({"accepted":1,"amount":"12.34")", std::nullopt, boxesBefore,
        lines({cutOff, approvedLine, QStringLiteral("Doklad k platbe bol odovzdaný na tlač.")}));
}

// A fresh installation: the payment is declined, the operator repeats it, and a kill comes while
// the repeat is on the terminal. The terminal then reports an approval of the same amount dated
// before the decline (its last approved transaction): the live recovery refuses it, as older than
// the decline it read, and so does the restart, which compares with what the record kept when
// the repeat went out.
TEST_F(InterruptedEcr2Request, AKillDuringARepeatedPaymentNeverTakesAnApprovalOlderThanItsDecline) {
    ecr2.stampWith("20241214090"); // the decline is dated 09:01:01 (sequence number 101)
    ecr2.setLastTransaction({1, "12.34", "000050", "20241214085601", true});
    poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start

    ecr2.script({{}, {.approve = false, .records = false}, {.records = false, .hold = true}});
    boxes.queue(IDYES); // repeat the declined payment
    writeRequest(purchaseRequest);
    const std::size_t framesBefore = ecr2.frames().size();
    std::optional<RunningRequest> whileOnTheTerminal;
    std::thread watcher([&] {
        for (int i = 0; i < 400 && ecr2.frames().size() < framesBefore + 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        whileOnTheTerminal = state.load();
        ecr2.release();
    });
    poller->timerFileTimer();
    watcher.join();
    ASSERT_TRUE(whileOnTheTerminal.has_value());
    ASSERT_FALSE(whileOnTheTerminal->answered);
    ASSERT_TRUE(ecr2.waitUntilClosed());

    // What the kill during the repeat leaves.
    writeRequest(purchaseRequest);
    RunningRequest killed = *whileOnTheTerminal;
    killed.identity = recordOf(purchaseRequest).identity;
    state.store(killed);
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    std::filesystem::remove(resultPath());
    std::filesystem::remove(answerPath());
    poller.reset();
    hub.reset();
    hub = std::make_unique<TDM>(dir.path(), clock, InstallationSettings{});
    poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer);
    const std::size_t boxesBefore = boxes.shown().size();

    poller->timerFileTimer();

    expectRestartAnswered(R"("errorCode":-2004)", answerFor("-2004"), boxesBefore,
                          lines({cutOff, unconfirmedLine, checkTerminal}));
}

// A record whose document's hand-over had begun: the killed run had the terminal's answer and
// gave it to the register, and the print manager may have printed the document. Nothing is asked,
// answered or handed over again; the operator checks the print manager.
TEST_F(InterruptedEcr2Request, ADocumentWhoseHandOverHadBegunIsNotHandedOverAgain) {
    for (const bool requestThere : {true, false}) {
        SCOPED_TRACE(requestThere ? "request there" : "request released");
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        handOver.calls.clear();
        writeRequest(printDocument);
        state.store(ecrRecordOf(printDocument, true, true, true));
        if (!requestThere) {
            std::filesystem::remove(requestPath());
        }
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        writeFileBytes(resultPath(), "the killed run's result");
        writeFileBytes(answerPath(), "the killed run's answer");
        terminalsLast("12.34");
        const int queriesBefore = ecr2.queries();
        const std::size_t boxesBefore = boxes.shown().size();

        poller->timerFileTimer();

        EXPECT_TRUE(handOver.calls.empty());
        EXPECT_EQ(ecr2.queries(), queriesBefore);
        EXPECT_EQ(read(resultPath()), "the killed run's result");
        EXPECT_EQ(read(answerPath()), "the killed run's answer");
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text,
                  lines({cutOff,
                         QStringLiteral("Terminál platbu pred prerušením dokončil a pokladnica "
                                        "dostala jej výsledok."),
                         maybeNotPrinted}));
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(lockPath()));
        EXPECT_FALSE(exists(statePath()));
        // The request is not run either.
        poller->timerFileTimer();
        EXPECT_EQ(ecr2.frames().size(), 0u);
    }
}

// The same kill during the refund after a refused signature, on an ECR2 terminal: the restart
// does not ask the terminal (its last transaction would not tell the refund from the purchase
// before it) and says the refund's outcome is unknown, also when the purchase's result file was
// not written and the record is not marked answered.
TEST_F(InterruptedEcr2Request, AKillDuringTheRefundAfterARefusedSignatureLeavesItsOutcomeUnknown) {
    ecr2.script({{}, {.signedByCardholder = true}, {.hold = true}});
    writeRequest(purchaseRequest);
    std::optional<RunningRequest> atRefund;
    std::thread watcher([&] {
        for (int i = 0; i < 400 && ecr2.frames().size() < 2; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        atRefund = state.load();
        ecr2.release();
    });
    poller->timerFileTimer();
    watcher.join();
    ASSERT_EQ(ecr2.frames().size(), 2u) << "the purchase and its refund";
    ASSERT_TRUE(atRefund.has_value()) << "no record while the terminal had the refund";
    EXPECT_TRUE(atRefund->answered);
    EXPECT_TRUE(atRefund->refundBegun);

    // The purchase's result file written (the record marked answered) or not.
    const struct {
        const char* name;
        bool requestThere;
        bool answered;
    } cases[] = {
        {"request there", true, true},
        {"request released", false, true},
        {"the purchase's result not written", true, false},
    };
    for (const auto& [name, requestThere, answered] : cases) {
        SCOPED_TRACE(name);
        poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
        writeRequest(purchaseRequest);
        RunningRequest record = ecrRecordOf(purchaseRequest, false, false, answered);
        record.refundBegun = true;
        state.store(record);
        if (!requestThere) {
            std::filesystem::remove(requestPath());
        }
        std::filesystem::remove(answerPath());
        const int queriesBefore = ecr2.queries();
        const std::size_t boxesBefore = boxes.shown().size();

        poller->timerFileTimer();

        EXPECT_EQ(ecr2.queries(), queriesBefore);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text.toStdString(),
                  (cutOff + "\r\n" + refundCutOff).toStdString());
        EXPECT_EQ(exists(answerPath()), requestThere) << "answered only while it waits";
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(statePath()));
    }
    EXPECT_EQ(ecr2.frames().size(), 2u) << "nothing more reaches the terminal";
}

// The killed run had read the terminal's answer (and written the result file) but had not begun
// to hand the document over, say while the operator was asked to check the signature. The
// terminal would not tell that payment apart from the one known before it, so it is not asked:
// the register keeps the answer it has, and the operator is told the document was not printed.
TEST_F(InterruptedEcr2Request, AnAnsweredRequestIsNotAnsweredAgain) {
    poller = std::make_unique<RequestPoller>(*hub, clock, files, handOver, timer); // a start
    writeRequest(printDocument);
    state.store(ecrRecordOf(printDocument, true, false, true));
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    writeFileBytes(resultPath(), "the killed run's result");
    terminalsLast("12.34");
    const int queriesBefore = ecr2.queries();

    poller->timerFileTimer();

    EXPECT_TRUE(handOver.calls.empty());
    EXPECT_EQ(ecr2.queries(), queriesBefore);
    EXPECT_EQ(read(resultPath()), "the killed run's result");
    EXPECT_FALSE(exists(answerPath()));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text,
              lines({cutOff,
                     QStringLiteral("Terminál platbu pred prerušením dokončil a pokladnica dostala "
                                    "jej výsledok."),
                     QStringLiteral("Doklad k platbe nebol odovzdaný na tlač.")}));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_FALSE(exists(lockPath()));
    EXPECT_FALSE(exists(statePath()));
}

// The killed run could not write the approved payment's result file: the record does not say
// the register has its answer, whether the kill came at the signature question or during the
// document's hand-over. The restart answers the request as one of unknown outcome; the hand-over
// it had begun may have printed the document.
TEST_F(InterruptedRequest, APaymentWhoseResultWasNotWrittenIsAnsweredAsUnknownAfterAKill) {
    printManagerAnswers("xxPK6100");
    terminal.script({{.answer = detectAnswer}, {.answer = signedAnswer}});
    const KilledRecords killed = signedPaymentWithoutItsResult();
    ASSERT_TRUE(terminal.waitUntilDone());
    ASSERT_EQ(terminal.frames().size(), 2u);
    ASSERT_TRUE(killed.atSignature.has_value());
    ASSERT_TRUE(killed.atHandOver.has_value());

    const struct {
        const char* name;
        const RunningRequest& record;
        QString text;
    } cases[] = {
        {"at the signature question", *killed.atSignature, lines({cutOff, checkTerminal})},
        {"during the hand-over", *killed.atHandOver,
         lines({cutOff, checkTerminal, maybeNotPrinted})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t boxesBefore = boxes.shown().size();
        startAfterKill(c.record, printDocument);

        EXPECT_EQ(terminal.frames().size(), 2u) << "nothing more reaches the terminal";
        EXPECT_TRUE(handOver.calls.empty());
        EXPECT_EQ(read(answerPath()), answerFor("-2004"));
        EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2004)")) << read(resultPath());
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.shown().back().text, c.text);
        EXPECT_FALSE(exists(requestPath()));
        EXPECT_FALSE(exists(statePath()));
    }
}

// The same on an ECR2 terminal: the restart takes the payment back from the terminal and gives
// the register its result. Its document is handed over when the killed run had not begun to, and
// never a second time.
TEST_F(InterruptedEcr2Request, APaymentWhoseResultWasNotWrittenIsRecoveredAfterAKill) {
    ecr2.stampWith("20241214090"); // the payment is dated 09:01:01, the fixture's morning
    printManagerAnswers("xxPK6100");
    ecr2.script({{}, {.signedByCardholder = true}});
    const KilledRecords killed = signedPaymentWithoutItsResult();
    ASSERT_TRUE(ecr2.waitUntilClosed());
    ASSERT_EQ(ecr2.frames().size(), 1u);
    ASSERT_TRUE(killed.atSignature.has_value());
    ASSERT_TRUE(killed.atHandOver.has_value());

    const struct {
        const char* name;
        const RunningRequest& record;
        std::size_t handOvers;
        QString text;
    } cases[] = {
        {"at the signature question", *killed.atSignature, 1,
         lines({cutOff, approvedLine, QStringLiteral("Doklad k platbe bol odovzdaný na tlač.")})},
        {"during the hand-over", *killed.atHandOver, 0,
         lines({cutOff, approvedLine, maybeNotPrinted})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int queriesBefore = ecr2.queries();
        const std::size_t boxesBefore = boxes.shown().size();
        startAfterKill(c.record, printDocument);

        EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
        EXPECT_EQ(handOver.calls,
                  std::vector<HandOverCall>(c.handOvers, {printDocument, true, true}));
        expectRestartAnswered(R"({"accepted":1,"amount":"12.34")", std::nullopt, boxesBefore,
                              c.text);
    }
    EXPECT_EQ(ecr2.frames().size(), 3u) << "queries only after the payment";
}

// The restart's own answer comes before anything else of it: a result it cannot write leaves the
// payment owed (no hand-over, the request and lock untouched), and a later start that can write
// it answers it and hands the document over once.
TEST_F(InterruptedEcr2Request, ARestartWhoseResultIsNotWrittenOwesItsAnswerUntilItIs) {
    writeRequest(printDocument);
    RunningRequest record = ecrRecordOf(printDocument, true);
    record.known = KnownTransactions{}; // a fresh installation's payment
    state.store(record);
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    terminalsLast("12.34");
    RefusingFiles full(resultPath(), RefusingFiles::Step::Write);
    hub->setFiles(full);
    const int queriesBefore = ecr2.queries();
    poller->timerFileTimer();
    EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
    EXPECT_TRUE(handOver.calls.empty()) << "handed over without the register's answer";
    EXPECT_TRUE(exists(requestPath()));
    EXPECT_TRUE(exists(lockPath()));
    ASSERT_FALSE(boxes.shown().empty());
    EXPECT_EQ(boxes.shown().back().text, lines({cutOff, unwritableLine, approvedLine}));

    // Killed; the next start can write it.
    const std::size_t boxesBefore = boxes.shown().size();
    restart();
    poller->timerFileTimer();
    EXPECT_EQ(ecr2.queries(), queriesBefore + 2);
    EXPECT_EQ(handOver.calls.size(), 1u);
    expectRestartAnswered(
        R"({"accepted":1,"amount":"12.34")", std::nullopt, boxesBefore,
        lines({cutOff, approvedLine, QStringLiteral("Doklad k platbe bol odovzdaný na tlač.")}));
    EXPECT_FALSE(exists(donePath()));
}

const QString answeredBeforeLine =
    QStringLiteral("Terminál platbu pred prerušením dokončil a pokladnica dostala jej výsledok.");

// Once the register has the answer of a request that was out of reach at the start, the memory
// that an answer is owed is gone before the operator's box: killed while it is open, the next
// start neither asks the terminal again nor shows the request as gone.
TEST_F(InterruptedEcr2Request, AKillWhileTheBoxOfARequestAnsweredOnceBackIsOpenOwesNothing) {
    StubbornFiles stubborn;
    stubborn.unreachable = requestPath();
    deferredAtTheStart(stubborn, purchaseRequest, false);
    stubborn.unreachable.clear();
    std::optional<std::string> doneAtTheBox;
    boxes.whileShown = [&](const ShownBox&) {
        doneAtTheBox = exists(donePath()) ? std::optional(read(donePath())) : std::nullopt;
    };
    poller->timerFileTimer(); // back: answered, deleted, and the box
    boxes.whileShown = nullptr;
    ASSERT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
    ASSERT_FALSE(exists(requestPath()));

    if (doneAtTheBox) {
        writeFileBytes(donePath(), *doneAtTheBox); // killed while the box was open
    }
    const int queriesBefore = ecr2.queries();
    const std::size_t boxesBefore = boxes.shown().size();
    restart();
    poller->timerFileTimer();
    poller->timerFileTimer();

    EXPECT_FALSE(doneAtTheBox.has_value()) << *doneAtTheBox;
    EXPECT_EQ(ecr2.queries(), queriesBefore) << "the terminal was asked again";
    EXPECT_EQ(boxes.shown().size(), boxesBefore) << boxes.shown().back().text.toStdString();
}

// The running record written while an owed answer is given is a running record like any: it owes
// nothing. Killed during the document's hand-over, with that record and the owed one both left,
// the next start handles the request once, as one whose register had its answer.
TEST_F(InterruptedEcr2Request, AKillDuringTheHandOverOfARequestAnsweredOnceBackHandlesItOnce) {
    StubbornFiles stubborn;
    stubborn.unreachable = requestPath();
    deferredAtTheStart(stubborn, printDocument, true);
    stubborn.unreachable.clear();
    const RunningRequestFile done(dir.path(), files, RunningRequestFile::doneFileName);
    std::optional<RunningRequest> runningAtHandOver;
    std::optional<RunningRequest> doneAtHandOver;
    handOver.during = [&] {
        runningAtHandOver = state.load();
        doneAtHandOver = done.load();
    };
    poller->timerFileTimer();
    handOver.during = nullptr;
    ASSERT_EQ(handOver.calls.size(), 1u);
    ASSERT_TRUE(runningAtHandOver.has_value());
    EXPECT_FALSE(runningAtHandOver->answerOwed);

    // What the kill left: the request, the running record and, if it was still there, the owed
    // one.
    writeRequest(printDocument);
    const RequestIdentity identity = recordOf(printDocument).identity;
    runningAtHandOver->identity = identity;
    state.store(*runningAtHandOver);
    if (doneAtHandOver) {
        doneAtHandOver->identity = identity;
        done.store(*doneAtHandOver);
    }
    handOver.calls.clear();
    const int queriesBefore = ecr2.queries();
    const std::size_t boxesBefore = boxes.shown().size();
    restart();
    for (int tick = 0; tick < 3; ++tick) {
        poller->timerFileTimer();
        clock.advance(1000);
    }

    EXPECT_EQ(ecr2.queries(), queriesBefore) << "the terminal was asked again";
    EXPECT_TRUE(handOver.calls.empty());
    ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
    EXPECT_EQ(boxes.shown().back().text, lines({cutOff, answeredBeforeLine, maybeNotPrinted}));
    EXPECT_FALSE(exists(requestPath()));
    EXPECT_FALSE(exists(statePath()));
    EXPECT_FALSE(exists(donePath()));
}

// The request's share: readable for one open of the request, then out of reach again (also while
// `unreachable`, from the start).
class ShareDropsAgain final : public PosixFiles {
public:
    HeldFile openHeld(const std::filesystem::path& path, std::string& error) override {
        if (path == request && (unreachable || ++opens > 1)) {
            error = "Host is down";
            return HeldFile();
        }
        return PosixFiles::openHeld(path, error);
    }
    FileInfo stat(const std::filesystem::path& path) override {
        return path == request && unreachable ? FileInfo{} : PosixFiles::stat(path);
    }
    FileInfo lstat(const std::filesystem::path& path) override {
        return path == request && unreachable ? FileInfo{} : PosixFiles::lstat(path);
    }
    std::filesystem::path request;
    bool unreachable = false;
    int opens = 0;
};

// A cut-off request answered at a restart whose deletion fails (its share out of reach again) is
// remembered as done, owing nothing: a later start neither runs nor answers it again, and it is
// forgotten once it is gone.
TEST_F(InterruptedEcr2Request, ACutOffRequestAnsweredButNotDeletedIsNeverRunAgain) {
    for (const bool outOfReachAtTheStart : {true, false}) {
        SCOPED_TRACE(outOfReachAtTheStart ? "answered once back" : "answered at the start");
        ShareDropsAgain flaky;
        flaky.request = requestPath();
        flaky.unreachable = outOfReachAtTheStart;
        if (outOfReachAtTheStart) {
            deferredAtTheStart(flaky, purchaseRequest, false);
            flaky.unreachable = false;
        } else {
            poller = std::make_unique<RequestPoller>(*hub, clock, flaky, handOver, timer);
            std::filesystem::remove(resultPath());
            writeRequest(purchaseRequest);
            state.store(ecrRecordOf(purchaseRequest, false));
            writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
            terminalsLast("12.34");
        }
        poller->timerFileTimer();
        ASSERT_TRUE(holds(read(resultPath()), R"({"accepted":1,"amount":"12.34")"));
        ASSERT_TRUE(exists(requestPath()));
        const std::optional<RunningRequest> done =
            RunningRequestFile(dir.path(), files, RunningRequestFile::doneFileName).load();
        EXPECT_TRUE(done.has_value()) << "forgotten while it stays";
        if (done) {
            EXPECT_EQ(done->identity, recordOf(purchaseRequest).identity);
            EXPECT_FALSE(done->answerOwed);
        }

        const std::size_t framesBefore = ecr2.frames().size();
        const int queriesBefore = ecr2.queries();
        const std::size_t boxesBefore = boxes.shown().size();
        std::filesystem::remove(resultPath());
        restart();
        for (int tick = 0; tick < 4; ++tick) {
            poller->timerFileTimer();
            clock.advance(1000);
        }
        EXPECT_EQ(ecr2.frames().size(), framesBefore) << "the request ran again";
        EXPECT_EQ(ecr2.queries(), queriesBefore);
        EXPECT_EQ(boxes.shown().size(), boxesBefore);
        EXPECT_FALSE(exists(resultPath())) << "answered again";

        std::filesystem::remove(requestPath());
        poller->timerFileTimer();
        EXPECT_FALSE(exists(donePath())) << "remembered after it was gone";
    }
}

// A record of a request path that is no longer set (the setting moved to another folder while a
// share was down) is out of reach, not gone: the operator is reminded at each start, and the
// payment is answered with the terminal's report once a path set leads to it again, or its bytes
// appear at the path set now.
TEST_F(InterruptedEcr2Request, ARecordOfAnotherRequestPathIsOutOfReachUntilAPathLeadsToIt) {
    const std::filesystem::path taken = requestPath();
    const std::filesystem::path inShare = dir / "share" / "blocek.txt";
    std::filesystem::create_directories(inShare.parent_path());
    for (const bool settingBack : {true, false}) {
        SCOPED_TRACE(settingBack ? "the setting changed back" : "its bytes at the new path");
        requestFile.clear();
        writeRequest(purchaseRequest);
        state.store(ecrRecordOf(purchaseRequest, false));
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        std::filesystem::remove(resultPath());
        terminalsLast("12.34");
        const int queriesBefore = ecr2.queries();
        const std::size_t boxesBefore = boxes.shown().size();
        restartWith("input_file=" + taken.string() + "\n", "input_file=" + inShare.string() + "\n");
        requestFile = inShare;
        ticks(3);
        restart();
        ticks(3);
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 2) << "a box at each start";
        EXPECT_EQ(boxes.shown().back().text, unreachableText);
        EXPECT_EQ(ecr2.queries(), queriesBefore) << "asked before the request was in reach";
        EXPECT_TRUE(exists(taken));
        EXPECT_FALSE(exists(resultPath()));

        if (settingBack) {
            restartWith("input_file=" + inShare.string() + "\n",
                        "input_file=" + taken.string() + "\n");
            requestFile.clear();
        } else {
            writeRequest(purchaseRequest); // the register writes it at the path set now
        }
        ticks(3);
        EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
        expectRestartAnswered(R"({"accepted":1,"amount":"12.34")", std::nullopt,
                              boxesBefore + 2, lines({cutOff, approvedLine}));
        EXPECT_FALSE(exists(donePath()));
        if (!settingBack) {
            restartWith("input_file=" + inShare.string() + "\n",
                        "input_file=" + taken.string() + "\n");
        }
    }
    EXPECT_EQ(ecr2.frames().size(), static_cast<std::size_t>(ecr2.queries()))
        << "queries only, never a purchase";
}

// On ECR2 the same bytes written again are the cut-off payment too: answered with the
// terminal's report of it, never charged again.
TEST_F(InterruptedEcr2Request, TheSameBytesAgainAreAnsweredWithTheTerminalsReport) {
    writeRequest(purchaseRequest);
    RunningRequest record = ecrRecordOf(purchaseRequest, false);
    record.identity.createdMs -= 60000; // the file the killed run took, a minute older
    state.store(record);
    writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
    std::filesystem::remove(resultPath());
    terminalsLast("12.34");
    const int queriesBefore = ecr2.queries();
    const std::size_t boxesBefore = boxes.shown().size();
    restart();
    ticks(3);
    EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
    expectRestartAnswered(R"({"accepted":1,"amount":"12.34")", std::nullopt, boxesBefore,
                          lines({cutOff, approvedLine}));
    EXPECT_EQ(ecr2.frames().size(), static_cast<std::size_t>(ecr2.queries()))
        << "queries only, never a purchase";
}

// On ECR2 too, a cut-off request whose folder is not there at the start is owed until it is
// back, and then answered with the payment the terminal reports: the operator is never told to
// take it for gone while it may come back and be charged again. A request not there while its
// own folder is (and an older record, which does not know its folder) is gone at once.
TEST_F(InterruptedEcr2Request, ACutOffRequestIsGoneOnlyFromTheVeryFolderItWasTakenFrom) {
    const struct {
        const char* name;
        std::optional<FolderAway> away; // none: the request is deleted from its folder
        bool recordKnowsItsFolder;
        int starts; // before the folder is back
        bool owed;
    } cases[] = {
        {"a link to a missing folder, back during the run", FolderAway::LinkToMissing, true, 1,
         true},
        {"an empty folder in its place, back after a further start", FolderAway::EmptyFolder,
         true, 2, true},
        {"the request deleted from its folder", std::nullopt, true, 1, false},
        {"an older record, no folder", FolderAway::Missing, false, 1, false},
    };
    requestInShare();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeRequest(purchaseRequest);
        RunningRequest record = ecrRecordOf(purchaseRequest, false);
        if (!c.recordKnowsItsFolder) {
            record.folder.reset();
        }
        state.store(record);
        writeFileBytes(lockPath(), "2024.12.14 09:04:00\r\n");
        terminalsLast("12.34");
        if (c.away) {
            shareAway(*c.away);
        } else {
            std::filesystem::remove(requestPath());
        }
        const std::size_t boxesBefore = boxes.shown().size();
        const int queriesBefore = ecr2.queries();
        for (int start = 0; start < c.starts; ++start) {
            restart();
            ticks(3);
        }
        if (!c.owed) {
            ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
            EXPECT_EQ(boxes.shown().back().text, lines({cutOff, requestGone, approvedLine}));
            EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
            EXPECT_FALSE(exists(dir / RunningRequestFile::doneFileName));
            if (c.away) {
                shareBack();
            }
            std::filesystem::remove(requestPath());
            continue;
        }
        ASSERT_EQ(boxes.shown().size(), boxesBefore + c.starts) << "a box at each start";
        EXPECT_EQ(boxes.shown().back().text, unreachableText);
        EXPECT_EQ(ecr2.queries(), queriesBefore) << "asked before the request was back";

        shareBack();
        ticks(3);
        EXPECT_EQ(ecr2.queries(), queriesBefore + 1);
        expectRestartAnswered(R"({"accepted":1,"amount":"12.34")", std::nullopt,
                              boxesBefore + c.starts, lines({cutOff, approvedLine}));
        EXPECT_FALSE(exists(dir / RunningRequestFile::doneFileName));
    }
    EXPECT_EQ(ecr2.frames().size(), static_cast<std::size_t>(ecr2.queries()))
        << "queries only, never a purchase";
}

} // namespace
} // namespace exchangetest
