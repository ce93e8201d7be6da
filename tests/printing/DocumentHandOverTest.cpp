/*
 * Checks how a finished document gets to the printer and how the answer comes back as status
 * files. With a print manager, a hand-over deletes old status files, puts the card slip into the
 * first frame, sends the document, waits for the new files and moves them to the answer folder.
 * Without one, it reads the device's answer on the link and writes the status file itself. The
 * document flags on the hub choose the wait. The tests share a fake print manager, a files service
 * that counts moves, and a clock that records pauses and runs the other side's work during them.
 */
#include "printing/DocumentHandOver.h"

#include "fakes/LoopbackServer.h"
#include "platform/Files.h"
#include "printing/PrintManagerFixture.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// The ending of a declined slip: five line ends and ESC i. It comes inside the first frame, ahead
// of the ESC e that closes it.
const std::string cut = "\r\n\r\n\r\n\r\n\r\n\x1b"
                        "i";
// The literals are split behind the escape because B and e are hexadecimal digits: written
// together, "\x1be" would be read as one escape and not as ESC followed by e.
const std::string firstFrame = "\x1b"
                               "BDoklad 1\r\nSpolu 12.50\r\n\x1b"
                               "e";
// A second frame shows that the slip goes into the first one and that the rest of the document is
// passed on unchanged.
const std::string secondFrame = "\x1b"
                                "vKoniec\x1b"
                                "e";
// firstFrame with `slip` at the end of its body.
std::string firstFrameWith(const std::string& slip) {
    // The slip stands after the last body line and before ESC e, so it is printed as part of the
    // receipt.
    return "\x1b"
           "BDoklad 1\r\nSpolu 12.50\r\n" +
           slip + "\x1b" + "e";
}

// The real files service, with a hook before each look at a file (outside the deletions) and the
// moves counted by source name.
class ObservedFiles final : public PosixFiles {
public:
    FileInfo lstat(const std::filesystem::path& path) override {
        // Looks made during a deletion are kept from the hook. The deletion of old files comes
        // before the document is sent, so a hook that waits there for the print manager's answer
        // would wait for something that cannot come yet.
        if (beforeLstat && !removing_) {
            beforeLstat(path);
        }
        return PosixFiles::lstat(path);
    }
    bool removeRegular(const std::filesystem::path& path, std::string& error) override {
        // Set around the base call and cleared after it, which marks the looks that removeRegular
        // itself makes through lstat.
        removing_ = true;
        const bool removed = PosixFiles::removeRegular(path, error);
        removing_ = false;
        return removed;
    }
    bool moveRegular(const std::filesystem::path& source, const std::filesystem::path& target,
                     std::string& error) override {
        // Counted before the move is tried, so failed attempts are in the number as well.
        ++moves[source.filename().string()];
        return PosixFiles::moveRegular(source, target, error);
    }

    // Empty unless a test sets it; lstat then goes straight to the real service.
    std::function<void(const std::filesystem::path&)> beforeLstat;
    std::map<std::string, int> moves;

private:
    bool removing_ = false;
};

class HandOver : public PrintManagerFixture {
protected:
    // The hand-over on the given clock (the pauses), on the observed files service.
    DocumentHandOver handOver(Clock& pauseClock) {
        // A new hand-over for each call, on the fixture's hub and files. The counts in files.moves
        // therefore add up over several calls in one test.
        return DocumentHandOver(*hub, pauseClock, files);
    }

    void setKinds(bool a, bool b, bool c, bool d) {
        // All four flags are set at once, so nothing is left over from the case before. A waits
        // for info.txt and C for fm_sts.bin, B is not waited for, and D together with C reduces
        // the answer on the link to its first byte.
        hub->docKindA = a;
        hub->docKindB = b;
        hub->docKindC = c;
        hub->docKindD = d;
    }

    void writeStatusFilesNow(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            // The content names the file, so after a move it can be seen that the right one
            // arrived.
            writeFileBytes(rbInfo() / name, "status " + name);
        }
    }

    ObservedFiles files;
    // Keeps the length of each pause and calls onPause with its number, counted from 1. A test
    // uses that call to let the print manager act at a fixed point of the wait.
    PauseClock pauses;
};

// ---- With a print manager ----

TEST_F(HandOver, DeliversTheDocumentWithTheCustomerSlipAndMovesTheStatusFilesWhenComplete) {
    TDM& dm = printingHub();
    // One of the conditions for the slip; the others are insertSlip and a control flag that is not
    // 0.
    dm.docHasCardPayment = true;
    setKinds(true, false, false, false); // 'B': an info.txt answer is awaited
    // info.txt last, slowly, in pieces: the hand-over sees it exist while it is being written.
    const std::string infoTxt = "0\r\nDoklad vytlaceny\r\n";
    // The length is given because the second byte is zero and would otherwise end the text after
    // one byte.
    const std::string fmSts("\x01\x00\x02\x03", 4);
    pm.writeStatusFiles(
        {.folder = rbInfo(),
         .files = {{"fm_sts.bin", fmSts}, {"info.json", "{\"status\":0}"}, {"info.txt", infoTxt}},
         .delayMs = 50,
         .pieces = 3,
         .pieceDelayMs = 100});

    // Runs on the real clock, since the fake writes its pieces in real time; recorded pauses would
    // not be in step with it.
    EXPECT_TRUE(handOver(systemClock()).handOverDocument(firstFrame + secondFrame, true, true));

    ASSERT_TRUE(pm.waitForDocuments(1));
    EXPECT_EQ(pm.documents().at(0), firstFrameWith(approvedSlip()) + secondFrame);
    EXPECT_EQ(pm.frames().size(), 2u);
    // A file taken between two pieces would be shorter than this, so the comparison also proves
    // that the move waited for the last piece.
    EXPECT_EQ(readFileBytes(answers() / "info.txt"), infoTxt);
    EXPECT_EQ(readFileBytes(answers() / "fm_sts.bin"), fmSts);
    EXPECT_EQ(readFileBytes(answers() / "info.json"), "{\"status\":0}");
    // The files were moved and not copied: nothing is left that the next hand-over could take for
    // its own answer.
    EXPECT_TRUE(std::filesystem::is_empty(rbInfo()));
    // The first hint comes when the document goes out, the second when the hand-over is done.
    EXPECT_EQ(tray.hints, (std::vector<std::string>{ansi("Prenos a tlač dokladu na server MF."),
                                                    ansi("POS terminál - doklad spracovaný.")}));
    EXPECT_TRUE(tray.images.empty());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(dm.pmConnected);
}

TEST_F(HandOver, TheCardSlipGoesInOnlyUnderItsConditions) {
    struct Case {
        const char* name;
        int acceptSts;
        bool cardPayment;
        bool controlFlagZero;
        bool insertSlip;
        std::string document;
        std::string receiptCustomer;
        std::string expected;
    };
    const std::string twoFrames = firstFrame + secondFrame;
    // The first three rows get a slip, and each of the others has one reason for none: no card
    // payment, control flag 0, insertSlip false, or no ESC e to put it in front of. The document
    // then goes out unchanged.
    const std::vector<Case> cases = {
        {"approved", 1, true, false, true, twoFrames, "",
         firstFrameWith(approvedSlip()) + secondFrame},
        {"declined: the terminal's customer text", 0, true, false, true, twoFrames,
         "ZAMIETNUTE\\nKARTA", firstFrameWith("ZAMIETNUTE\r\nKARTA" + cut) + secondFrame},
        // An ESC 'e' from the terminal must not end the frame early.
        {"declined: an ESC in the terminal's text", 0, true, false, true, twoFrames,
         "ZLE\x1b"
         "eKARTA",
         firstFrameWith("ZLE?eKARTA" + cut) + secondFrame},
        {"no card payment", 1, false, false, true, twoFrames, "", twoFrames},
        {"control_flag 0 in the file", 1, true, true, true, twoFrames, "", twoFrames},
        {"not asked for", 1, true, false, false, twoFrames, "", twoFrames},
        {"no ESC e", 1, true, false, true,
         "\x1b"
         "Bbez konca",
         "",
         "\x1b"
         "Bbez konca"},
    };
    TDM& dm = printingHub();
    setKinds(true, false, false, false);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        dm.result.acceptSts = c.acceptSts;
        dm.result.receiptCustomer = c.receiptCustomer;
        dm.docHasCardPayment = c.cardPayment;
        dm.config().controlFlagZero = c.controlFlagZero;
        // The fake collects frames over all the cases, so the number for this case is the
        // difference from here.
        const std::size_t framesBefore = pm.frames().size();

        EXPECT_TRUE(handOver(pauses).handOverDocument(c.document, false, c.insertSlip));
        // Documents add up in the same way: case i is complete when i + 1 have arrived, and it
        // stands at index i.
        ASSERT_TRUE(pm.waitForDocuments(i + 1));
        EXPECT_EQ(pm.documents().at(i), c.expected);
        // Checks that an ESC e in the terminal's text has not made a third frame. The document
        // without an ending is left out, as it has no complete frame to count.
        if (c.document == twoFrames) {
            EXPECT_EQ(pm.frames().size() - framesBefore, 2u);
        }
    }
    EXPECT_TRUE(pauses.pauses.empty()) << "nothing is waited for without waitAnswer";
}

TEST_F(HandOver, AnEmptyDocumentIsNotSentButTheStatusFilesAreDeleted) {
    TDM& dm = printingHub();
    // Covers both folders, where the print manager writes and where the answers go. info.json is
    // missing from the first because the link takes that name.
    const std::vector<std::filesystem::path> statusFiles = {
        rbInfo() / "info.txt", rbInfo() / "fm_sts.bin", answers() / "info.txt",
        answers() / "fm_sts.bin", answers() / "info.json"};
    // A link named like a status file is not ours to delete, nor is what it points at.
    const std::filesystem::path elsewhere = dir / "elsewhere.json";
    writeFileBytes(elsewhere, "keep");
    std::filesystem::create_symlink(elsewhere, rbInfo() / "info.json");
    const auto createAll = [&] {
        for (const auto& path : statusFiles) {
            writeFileBytes(path, "old");
        }
    };

    // Printing off: nothing at all happens.
    createAll();
    dm.config().prnEnable = false;
    // The result is false and the old files stay, so the deletion comes after the check of
    // prnEnable.
    EXPECT_FALSE(handOver(pauses).handOverDocument(firstFrame, true, true));
    for (const auto& path : statusFiles) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }

    dm.config().prnEnable = true;
    dm.result.acceptSts = 0;
    // Two ways to an empty document: no card payment at all, or one whose slip is held back by the
    // control flag. A slip in the frame would make it a document to send.
    for (const bool cardPayment : {false, true}) {
        SCOPED_TRACE(cardPayment ? "control_flag 0 in the file" : "no card payment");
        createAll();
        dm.docHasCardPayment = cardPayment;
        dm.config().controlFlagZero = cardPayment;
        // The text holds a frame, but one without content. It still counts as empty, and the call
        // reports success because the deletion was the whole task.
        EXPECT_TRUE(handOver(pauses).handOverDocument(HeaderConstants::emptyFrameN, false, true));
        for (const auto& path : statusFiles) {
            EXPECT_FALSE(std::filesystem::exists(path)) << path;
        }
    }
    // The link itself must remain, not just its target, since a deletion that follows names would
    // remove one or the other.
    EXPECT_TRUE(std::filesystem::is_symlink(rbInfo() / "info.json"));
    EXPECT_EQ(readFileBytes(elsewhere), "keep");
    EXPECT_TRUE(tray.hints.empty());
    const std::string text = log();
    EXPECT_EQ(text.find("[TO_LZDEV]"), std::string::npos) << "nothing was sent";
    EXPECT_EQ(text.find("LZ-RB Connected"), std::string::npos);
    EXPECT_NE(text.find("not a regular file, left alone: " + (rbInfo() / "info.json").string()),
              std::string::npos);
}

TEST_F(HandOver, KindBIsNotWaitedForAndNeitherANorCMovesAtOnce) {
    TDM& dm = printingHub();
    const std::string document = "\x1b"
                                 "nText\x1b"
                                 "e";
    // Kind B with waitAnswer: sent, the link closed, no status file looked at.
    setKinds(false, true, false, false);
    EXPECT_TRUE(handOver(pauses).handOverDocument(document, true, false));
    ASSERT_TRUE(pm.waitForDocuments(1));
    EXPECT_EQ(pm.documents().at(0), document);
    // waitAnswer was true, so it is the kind that ends the hand-over before the moves.
    EXPECT_TRUE(files.moves.empty());

    // A letter in neither set A nor set C: no poll, but whatever the print manager wrote is
    // moved. The first look at a status file waits until the fake has written them.
    pm.writeStatusFiles({.folder = rbInfo(), .files = {{"info.txt", "hotovo"}}});
    files.beforeLstat = [this](const std::filesystem::path& path) {
        if (path.parent_path() == rbInfo()) {
            // Without this wait the test would be a race: no poll comes before the move, so a file
            // written a moment later would be missed.
            ASSERT_TRUE(pm.waitForStatusWritings(1));
        }
    };
    setKinds(false, false, false, false);
    EXPECT_TRUE(handOver(pauses).handOverDocument(document, true, false));
    EXPECT_EQ(readFileBytes(answers() / "info.txt"), "hotovo");
    // The file was moved on the first look, with no poll before it.
    EXPECT_TRUE(pauses.pauses.empty());
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(dm.pmConnected);
}

TEST_F(HandOver, WaitsInfoDividedBy300PollsOf300Ms) {
    struct Case {
        int info;
        bool kindA;
        bool kindC;
        std::size_t polls;
    };
    // Whole division, with one poll as the least: 15000 / 300 = 50, 5000 / 300 = 16 with the rest
    // dropped, 500 / 300 = 1, and 0 / 300 = 0, which is raised to 1.
    const std::vector<Case> cases = {
        {15000, true, false, 50}, {5000, true, false, 16}, {500, true, false, 1},
        {0, true, false, 1},      {5000, false, true, 16}, // kind C waits for fm_sts.bin
    };
    TDM& dm = printingHub();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "info " << c.info << " kind C " << c.kindC);
        dm.config().info = c.info;
        setKinds(c.kindA, false, c.kindC, false);
        // Cleared for each case, since the whole list is compared below.
        pauses.pauses.clear();
        const std::size_t boxesBefore = boxes.shown().size();
        // Kind C: an info.txt alone does not end the wait.
        pauses.onPause = [&](std::size_t) {
            writeFileBytes(rbInfo() / "info.txt", "x");
        };
        // For kind A this info.txt would be the awaited file and would end the wait at the first
        // poll, so the hook is taken away again.
        if (c.kindA) {
            pauses.onPause = nullptr;
        }

        // A timeout does not make the hand-over fail: the document went out, and the user is told
        // by the box.
        EXPECT_TRUE(handOver(pauses).handOverDocument(firstFrame, true, false));
        EXPECT_EQ(pauses.pauses, std::vector<std::int64_t>(c.polls, 300));
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const ShownBox& box = boxes.shown().back();
        EXPECT_EQ(box.caption, "Pay RB4700 info");
        // The text names info.txt for kind C as well, although fm_sts.bin was awaited there; the
        // log line does the same.
        EXPECT_EQ(box.text, QString::fromUtf8("Súbor nenájdený\r\n") +
                                QString::fromStdString((rbInfo() / "info.txt").string()));
        EXPECT_EQ(box.flags, 0x40040u);
    }
    EXPECT_EQ(occurrences(log(), ansi("Súbor info.txt nevytvorený (timeout)")), cases.size());
}

TEST_F(HandOver, AStatusFileIsMovedOnlyOnceItsWriterHasClosedIt) {
    // The print manager creates info.txt during the first poll pause and writes it in three
    // pieces, one at each pause, holding it open until the last.
    for (const bool leaseProbe : {true, false}) {
        // With the probe on, the kernel is asked whether the file is still open for writing. With
        // it off, two looks in a row must agree on size and time.
        SCOPED_TRACE(leaseProbe ? "the writer is asked" : "size and time must stay the same");
        TDM& dm = printingHub();
        setKinds(true, false, false, false);
        files.setLeaseProbeEnabled(leaseProbe);
        pauses.pauses.clear();
        int writer = -1;
        pauses.onPause = [&](std::size_t pause) {
            const std::string piece = "piece " + std::to_string(pause) + "\r\n";
            // Created at the first pause, because a file made before the call would be deleted as
            // an old status file.
            if (pause == 1) {
                writer = ::open((rbInfo() / "info.txt").c_str(),
                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            }
            if (pause <= 3) {
                ASSERT_EQ(::write(writer, piece.data(), piece.size()),
                          static_cast<ssize_t>(piece.size()));
            }
            // Closed in the same pause as the last write, so the next look is the first that can
            // find the file finished.
            if (pause == 3) {
                ::close(writer);
            }
        };

        EXPECT_TRUE(handOver(pauses).handOverDocument(firstFrame, true, false));
        EXPECT_EQ(readFileBytes(answers() / "info.txt"), "piece 1\r\npiece 2\r\npiece 3\r\n");
        // The lease probe takes it at once when it is closed; the fallback needs one more look.
        const std::vector<std::int64_t> expected =
            leaseProbe ? std::vector<std::int64_t>{300, 200, 200}
                       : std::vector<std::int64_t>{300, 200, 200, 200};
        // The poll of 300 ms ends because the file exists. It is then looked at every 200 ms,
        // during which pieces two and three arrive. The look after the third pause takes it with
        // the probe; the fallback still sees a changed size there and needs a fourth pause to see
        // it unchanged.
        EXPECT_EQ(pauses.pauses, expected);
        EXPECT_TRUE(boxes.shown().empty());
        (void)dm;
    }
}

TEST_F(HandOver, AMoveThatKeepsFailingGivesUpAfter50AttemptsAndGoesOnWithTheNextFile) {
    TDM& dm = printingHub();
    setKinds(true, false, false, false);
    // [program] infopath names a folder that is not empty: info.txt cannot be put there.
    std::filesystem::create_directories(answers() / "info.txt" / "busy");
    // Written during the first poll, after the old files are gone. All three appear together, so
    // the failure of one can be told from the fate of the others.
    pauses.onPause = [&](std::size_t pause) {
        if (pause == 1) {
            writeStatusFilesNow({"info.txt", "fm_sts.bin", "info.json"});
        }
    };

    EXPECT_TRUE(handOver(pauses).handOverDocument(firstFrame, true, false));
    // A folder with something in it cannot be replaced by a file, so each attempt fails in the
    // same way until the limit is reached.
    EXPECT_EQ(files.moves["info.txt"], 50);
    EXPECT_EQ(files.moves["fm_sts.bin"], 1);
    EXPECT_EQ(files.moves["info.json"], 1);
    // One poll until the file appears, then a pause between attempts: 50 attempts have 49 gaps,
    // and none follows the last.
    EXPECT_EQ(pauses.pauses.size(), 1u + 49u);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Vantrel RB4700 info");
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("Problém pri kopírovaní súboru ") +
                                         QString::fromStdString((rbInfo() / "info.txt").string()));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);
    EXPECT_TRUE(std::filesystem::exists(rbInfo() / "info.txt")) << "the next hand-over deletes it";
    // The two files behind the failed one are still moved, so one bad target does not hold back
    // the whole answer.
    EXPECT_EQ(readFileBytes(answers() / "fm_sts.bin"), "status fm_sts.bin");
    EXPECT_EQ(readFileBytes(answers() / "info.json"), "status info.json");
    EXPECT_EQ(tray.hints.back(), ansi("POS terminál - doklad spracovaný."));
    (void)dm;
}

TEST_F(HandOver, ALinkThatCannotConnectReachesTheCaller) {
    TDM& dm = printingHub();
    // A port with nobody listening, so the connection attempt itself fails.
    const ClosedPort closed;
    dm.retargetPrintManagerLink("127.0.0.1", closed.port());
    writeFileBytes(answers() / "info.txt", "old");
    expectPayError([&] { handOver(pauses).handOverDocument(firstFrame, true, true); },
                   PAY_ERR_CONNECT_TIMEOUT, "Connecting timeout.");
    // The old answer is already gone when the connection fails. Whoever reads the folder therefore
    // can't take an earlier document's status for this one.
    EXPECT_FALSE(std::filesystem::exists(answers() / "info.txt"));
    EXPECT_EQ(tray.hints.size(), 1u) << "the document never went out";
}

TEST_F(HandOver, OnlyAReadErrorOfTheLinkEndsTheAnswerQuietly) {
    printingHub();
    DocumentHandOver h = handOver(pauses);
    // A read error means no answer came, which the hand-over accepts, because the document has
    // been sent by then.
    EXPECT_NO_THROW(h.answerReadFailed(payException("tcpRead() - timeout", PAY_ERR_TCP_READ)));
    for (const std::int16_t code :
         {PAY_ERR_TCP_WRITE, PAY_ERR_CONNECT_TIMEOUT, PAY_ERR_NO_TERMINAL}) {
        // Other codes are raised again with the same code and text, so the caller sees the real
        // cause.
        expectPayError([&] { h.answerReadFailed(payException("other", code)); }, code, "other");
    }
}

TEST(StatusFilePaths, TheAnswerFolderIsTheFolderOfInfopath) {
    struct Case {
        const char* infoPath;
        const char* infoTxt;
        const char* fmSts;
        const char* infoJson;
    };
    // The file name in infopath is used for info.txt alone; the other two keep fixed names in the
    // same folder, as the first row shows with answer.txt. In the last row the folder is the root,
    // and the joined paths must have a single slash.
    for (const Case& c : {Case{"/srv/rb/answer.txt", "/srv/rb/answer.txt", "/srv/rb/fm_sts.bin",
                               "/srv/rb/info.json"},
                          // Relative: under the program's folder, whatever the working directory.
                          Case{"info.txt", "/opt/lumira/info.txt", "/opt/lumira/fm_sts.bin",
                               "/opt/lumira/info.json"},
                          Case{"kasa/info.txt", "/opt/lumira/kasa/info.txt",
                               "/opt/lumira/kasa/fm_sts.bin", "/opt/lumira/kasa/info.json"},
                          Case{"/info.txt", "/info.txt", "/fm_sts.bin", "/info.json"}}) {
        SCOPED_TRACE(c.infoPath);
        PayConfig config;
        config.exeDir = "/opt/lumira/";
        config.infoPath = c.infoPath;
        config.pmInfoDir = "/opt/lumira/RB_INFO";
        const StatusFilePaths paths = statusFilePaths(config);
        EXPECT_EQ(paths.answerInfoTxt, c.infoTxt);
        EXPECT_EQ(paths.answerFmSts, c.fmSts);
        EXPECT_EQ(paths.answerInfoJson, c.infoJson);
        // The source files depend on pmInfoDir and have the same names whatever infopath says.
        EXPECT_EQ(paths.infoTxt, "/opt/lumira/RB_INFO/info.txt");
        EXPECT_EQ(paths.fmSts, "/opt/lumira/RB_INFO/fm_sts.bin");
        EXPECT_EQ(paths.infoJson, "/opt/lumira/RB_INFO/info.json");
    }
}

// ---- Without a print manager: the device answers on the link ----

class WithoutPrintManager : public HandOver {
protected:
    // A hub whose link goes to `device` without a print manager.
    TDM& deviceHub(const FakePrintManager& device, const std::string& timeouts, int readTimeout) {
        // The hub is made for the print manager first and then turned to the device: pmActive off,
        // the link's own read timeout set, the link sent to the device's port. The [timeouts]
        // values come in with the configuration, apart from that read timeout.
        TDM& dm = printingHub(timeouts);
        dm.config().pmActive = false;
        dm.config().pmReadTimeout = readTimeout;
        dm.retargetPrintManagerLink("127.0.0.1", device.port());
        return dm;
    }

    const std::string docC = "\x1b"
                             "CRiadok\x1b"
                             "e";
    const std::string docDc1 = "\x1b\x11"
                               "Stav\x1b"
                               "e";
    // Named after the kind flag it is sent with, not after its frame letter, which is B.
    const std::string docA = "\x1b"
                             "BDoklad\x1b"
                             "e";
};

TEST_F(WithoutPrintManager, EachAnswerFormGivesItsStatusFile) {
    const std::string info = (answers() / "info.txt").string();
    const std::string fmSts = (answers() / "fm_sts.bin").string();
    struct Case {
        const char* name;
        std::string document;
        bool kindC;
        bool kindD;
        char letter;        // the frame the device answers
        std::string answer; // "" = no answer
        int answerDelayMs;
        int linkReadTimeout; // [RB4700] readTimeout
        std::string file;    // where the status file must be, "" = none
        std::string content;
        // Shows which reads changed the link. A read that sets its own timeout leaves it there, so
        // the value tells how far the reading got.
        int readTimeoutAfter; // the link's read timeout afterwards
    };
    // The zero in the middle would cut the data short wherever it were treated as a C string.
    const std::string zero("ST\0AT", 5);
    // A counted answer is ACK, high length byte, low length byte, then the data. The first byte
    // waits 3000 and the low byte 4000, so a full answer leaves 4000; with kind D, or another
    // first byte, reading stops after one byte and leaves 3000. ESC g, ESC i, ESC DC1 and the
    // information query leave the link's own value. For ESC DC1 the third byte decides the second
    // line of info.txt: 00 gives 1, 20 gives 0.
    const std::vector<Case> cases = {
        {"ESC g: up to ETX, zero bytes kept", HeaderConstants::emptyFrameG, true, false, 'g',
         zero + "\x03", 0, 5000, fmSts, zero + "\x03", 5000},
        {"ESC g: nothing is no error", HeaderConstants::emptyFrameG, true, false, 'g', "", 0, 200,
         fmSts, "\x03", 200},
        // The first byte waits [timeouts] info (3000), not the link's 100 ms.
        {"kind C: counted answer, late", docC, true, false, 'C',
         FakePrintManager::countedAnswer(std::string("AB\0CD", 5)), 400, 100, fmSts,
         std::string("AB\0CD", 5), 4000},
        {"kind C and D: the ACK alone", docC, true, true, 'C',
         FakePrintManager::countedAnswer("AB"), 0, 5000, fmSts, "\x06", 3000},
        {"kind C: another first byte", docC, true, false, 'C', "\x15", 0, 5000, fmSts, "\x15",
         3000},
        {"ESC i: 8 bytes", HeaderConstants::emptyFrameI, false, false, 'i',
         std::string("LZ\0K6100", 8), 0, 5000, info, std::string("LZ\0K6100", 8), 5000},
        {"ESC DC1: third byte 00", docDc1, false, false, '\x11', FakePrintManager::dc1Answer(0), 0,
         5000, info, "9999\r\n1\r\n", 5000},
        {"ESC DC1: third byte not 00", docDc1, false, false, '\x11',
         FakePrintManager::dc1Answer(0x20), 0, 5000, info, "9999\r\n0\r\n", 5000},
        {"another document: the information query", docA, false, false, 'I',
         std::string("STAV\0OK\x03", 8), 0, 5000, info, std::string("STAV\0OK\x03", 8), 5000},
        {"another document holding the query itself", docA + HeaderConstants::emptyFrameIUpper,
         false, false, 'I', "OK\x03", 0, 5000, info, "OK\x03", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrintManager device;
        // The fake answers the identity query by itself; that is taken away so that a case gets
        // the answer in its row or none.
        device.clearAnswer('i');
        if (!c.answer.empty()) {
            device.answerFrame(c.letter, c.answer, c.answerDelayMs);
        }
        TDM& dm = deviceHub(device, "[timeouts]\ninfo=3000\nread=4000\n", c.linkReadTimeout);
        // Kind A stands in wherever the row is not kind C, so every case is one whose answer is
        // awaited.
        setKinds(!c.kindC, false, c.kindC, c.kindD);

        EXPECT_TRUE(handOver(pauses).handOverDocument(c.document, true, false));
        for (const std::string& path : {info, fmSts}) {
            if (path == c.file) {
                EXPECT_EQ(readFileBytes(path), c.content);
            } else {
                // The other file must be absent. It may have been written by the case before, so
                // this also relies on the deletion at the start of each hand-over.
                EXPECT_FALSE(std::filesystem::exists(path)) << path;
            }
        }
        EXPECT_EQ(dm.printManagerLinkSettings().readTimeout, c.readTimeoutAfter);
        ASSERT_TRUE(device.waitUntilClosed());
        const auto frames = device.frames();
        // The query is sent once for a document that has no answer of its own. If the document
        // already ends with the query, it is not added again, and the count stays at 1.
        EXPECT_EQ(std::count(frames.begin(), frames.end(), HeaderConstants::emptyFrameIUpper),
                  c.letter == 'I' ? 1 : 0);
        EXPECT_TRUE(boxes.shown().empty());
        // No polling happens here: the answer is read on the link and not looked for in a folder.
        EXPECT_TRUE(pauses.pauses.empty());
    }
}

TEST_F(WithoutPrintManager, AnAnswerThatDoesNotComeWritesNoStatusFile) {
    struct Case {
        const char* name;
        std::string document;
        bool kindC;
        char letter;
        std::string answer;
        int readTimeoutAfter; // a single-byte read leaves its timeout on the link
    };
    // Each answer breaks off at a different byte. Without the first or the high length byte the
    // link is left at 300, the info value; without the low one at 400, the read value. The ESC DC1
    // and query rows do not touch the link's 350.
    const std::vector<Case> cases = {
        {"kind C: no first byte within [timeouts] info", docC, true, 'C', "", 300},
        {"kind C: the high length byte missing", docC, true, 'C', "\x06", 300},
        // The low length byte waits [timeouts] read.
        {"kind C: the low length byte missing", docC, true, 'C', std::string("\x06\x00", 2), 400},
        {"ESC DC1: fewer than three bytes", docDc1, false, '\x11', "\x06\x11", 350},
        // The one read that raises -2003: the hand-over still ends normally.
        {"another document: no answer to the information query", firstFrame, false, 'I', "", 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePrintManager device;
        device.clearAnswer('i');
        if (!c.answer.empty()) {
            device.answerFrame(c.letter, c.answer);
        }
        TDM& dm = deviceHub(device, "[timeouts]\ninfo=300\nread=400\n", 350);
        setKinds(!c.kindC, false, c.kindC, false);

        // Still true: the document was sent, and a missing answer shows just in the missing status
        // file.
        EXPECT_TRUE(handOver(pauses).handOverDocument(c.document, true, false));
        EXPECT_FALSE(std::filesystem::exists(answers() / "info.txt"));
        EXPECT_FALSE(std::filesystem::exists(answers() / "fm_sts.bin"));
        // The closing hint is shown in these cases as well, so the hand-over ran to its end and
        // did not stop at the failed read.
        EXPECT_EQ(tray.hints.back(), ansi("POS terminál - doklad spracovaný."));
        EXPECT_FALSE(dm.pmConnected);
        EXPECT_EQ(dm.printManagerLinkSettings().readTimeout, c.readTimeoutAfter);
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(WithoutPrintManager, AStatusFileThatCannotBeCreatedIsReported) {
    FakePrintManager device; // answers the identity query with its 8 bytes
    TDM& dm = deviceHub(device, "", 5000);
    // The folder in this path does not exist, so the answer is read but the file for it cannot be
    // created.
    dm.config().infoPath = (dir / "missing" / "info.txt").string();
    setKinds(true, false, false, false);

    // A status file that cannot be written is reported in a box and does not turn the result into
    // a failure.
    EXPECT_TRUE(handOver(pauses).handOverDocument(HeaderConstants::emptyFrameI, true, false));
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, "Vantrel RB4700 info");
    EXPECT_EQ(boxes.shown()[0].text, QString::fromUtf8("Problém pri tvorbe súboru ") +
                                         QString::fromStdString(dm.config().infoPath));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40030u);
}

} // namespace
