// A request that ends in an error although money may have moved: the register learns only of
// the error, so the operator is told before the cashier repeats the operation. The outcome is
// unknown when the terminal took the request and its answer was lost (both drivers); the money
// moved when the terminal approved and the document could not be handed over (a payment, or
// money given back); a purchase whose refund after a refused signature gave nothing back stays
// paid. The answers to the register stay those of the error or the decline.
#include "exchange/ExchangeFixture.h"

#include "fakes/FakeEcr2Terminal.h"
#include "fakes/FakePrintManager.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <chrono>
#include <optional>
#include <thread>

namespace exchangetest {
namespace {

bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const QString unknownCaption = QStringLiteral("Neznámy výsledok platby");
const QString unknownText =
    QStringLiteral("Výsledok platby nie je známy: terminál požiadavku prijal, ale jeho odpoveď "
                   "sa nepodarilo prečítať.\r\nZákazník mohol zaplatiť. Pred opakovaním platby "
                   "skontrolujte poslednú transakciu na termináli.");
const QString paidCaption = QStringLiteral("Doklad schválenej platby nebol odovzdaný");
const QString paidText =
    QStringLiteral("Platba kartou 12.34 EUR bola schválená, ale jej doklad sa nepodarilo "
                   "odovzdať na tlač.\r\n\r\nZákazník už zaplatil. Platbu neopakujte.");
const QString printerCaption = QStringLiteral("Chyba detekcie tlačiarne alebo tlačového manažéra");
const QString printerText = QStringLiteral("- skotroľujte stav tlačiarne\r\n- skontroľujte stav "
                                           "tlačového manažéra");
constexpr unsigned warningFlags = MB_OK | MB_ICONWARNING | MB_TOPMOST;

// Every box as the operator saw it, with whether an operation still held the hub's lock while it
// waited. Answers No: the terminal's timeout question then stops the wait.
struct SeenBox {
    QString caption;
    QString text;
    unsigned flags;
    bool lockHeld;
};

class OperatorBoxes final : public MessageBoxService {
public:
    explicit OperatorBoxes(TDM& hub) : hub_(hub), previous_(setMessageBoxService(this)) {}
    ~OperatorBoxes() override { setMessageBoxService(previous_); }
    OperatorBoxes(const OperatorBoxes&) = delete;
    OperatorBoxes& operator=(const OperatorBoxes&) = delete;

    int show(void*, const QString& caption, const QString& text, unsigned flags) override {
        shown.push_back({caption, text, flags, hub_.operations().busy()});
        return IDNO;
    }
    // UTF-8, readable in a failure.
    std::vector<std::string> captions() const {
        std::vector<std::string> all;
        for (const SeenBox& box : shown) {
            all.push_back(box.caption.toStdString());
        }
        return all;
    }

    std::vector<SeenBox> shown;

private:
    TDM& hub_;
    MessageBoxService* previous_;
};

class RequestEnd : public ExchangeTest {
protected:
    // Short terminal waits for the endings whose point is a wait running out.
    void shortTerminalWaits(int port) {
        hub->configureTerminalLink("127.0.0.1", port, 2000, 500, 500);
        hub->config().cardTimeout = 500;
    }

    // The one box of the request, shown after the operation let go of the lock.
    void expectOnlyBox(const QString& caption, const QString& text, unsigned flags) {
        ASSERT_EQ(seen.shown.size(), 1u);
        EXPECT_EQ(seen.shown[0].caption.toStdString(), caption.toStdString());
        EXPECT_EQ(seen.shown[0].text.toStdString(), text.toStdString());
        EXPECT_EQ(seen.shown[0].flags, flags);
        EXPECT_FALSE(seen.shown[0].lockHeld) << "the box must not block the next operation";
    }

    // The print manager answers the identity check and is gone before the document comes: a
    // tick of `document`, approved by the terminal, with the real hand-over.
    void tickWithThePrintManagerGoneAfterTheApproval(const std::string& document) {
        std::optional<FakePrintManager> printer;
        printer.emplace();
        hub->config().pmActive = true;
        hub->config().info = 3000;
        hub->retargetPrintManagerLink("127.0.0.1", printer->port());
        DocumentHandOver documents(*hub, clock, files);
        RealHandOver adapter(documents);
        RequestPoller real(*hub, clock, files, adapter, timer);
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer, .hold = true}});
        writeRequest(document);

        std::thread terminalApproves([&] {
            for (int i = 0; i < 400 && terminal.frames().size() < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            printer.reset();
            terminal.release();
        });
        real.timerFileTimer();
        terminalApproves.join();
    }

    OperatorBoxes seen{*hub};
};

// ---- The terminal took the request and its outcome is unknown ----

TEST_F(RequestEnd, Prsk05EndingsWarnOnlyWhenTheTerminalTookTheRequest) {
    shortTerminalWaits(terminal.port());
    const struct {
        const char* name;
        FakePrsk05Terminal::Step operation;
        const char* code;
        std::vector<std::string> boxes;
    } endings[] = {
        {"hangs up mid-answer",
         {.answer = approvedAnswer, .closeMidAnswer = true},
         "-2004",
         {unknownCaption.toStdString()}},
        {"refuses the frame", {.nakFrame = true}, "-2004", {}},
        {"leaves the handshake unanswered", {.ignoreEnq = true}, "-2004", {}},
        {"never answers and the operator stops waiting",
         {.silent = true},
         "-2031",
         {"Timeout pri komunikácii s terminálom"}},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        seen.shown.clear();
        std::filesystem::remove(answerPath());
        std::filesystem::remove(resultPath());
        terminal.script({{.answer = detectAnswer}, e.operation});
        writeRequest(purchaseRequest);

        poller->timerFileTimer();

        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(read(answerPath()), answerFor(e.code));
        EXPECT_TRUE(holds(read(resultPath()), std::string(R"("errorCode":)") + e.code + ","))
            << read(resultPath());
        EXPECT_EQ(seen.captions(), e.boxes);
        EXPECT_EQ(tray.images.back(), TRAY_ERROR);
        EXPECT_FALSE(exists(requestPath()));
        if (!e.boxes.empty() && e.boxes[0] == unknownCaption.toStdString()) {
            expectOnlyBox(unknownCaption, unknownText, warningFlags);
        }
    }
}

// The terminal approved, but a field of its answer is no number: nothing of the answer reaches
// the register, which learns only of an unknown error, while the customer may have paid.
TEST_F(RequestEnd, AnAnswerThatCannotBeReadIsAnUnknownOutcome) {
    terminal.script({{.answer = detectAnswer},
                     {.answer = fs("0|IX12|A654321|c1234|PY|TSchv\xc3\xa1len\xc3\xa9|DT9876543|"
                                   "t2024-12-14T09:05:30")}});
    writeRequest(purchaseRequest);

    poller->timerFileTimer();

    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2100,)")) << read(resultPath());
    EXPECT_FALSE(exists(answerPath())) << "no line answer for an unknown error";
    expectOnlyBox(unknownCaption, unknownText, warningFlags);
}

const std::string refundNotMadeCaption = "Vrátenie platby sa neuskutočnilo";
const std::string refundNotMade =
    "Platba kartou 12.34 EUR bola schválená, ale jej vrátenie po odmietnutí podpisu sa "
    "neuskutočnilo.\r\n\r\nZákazník zaplatil a peniaze mu neboli vrátené. Platbu neopakujte.";

// The operator refused the signature of an approved purchase, and its refund did not give the
// money back: the customer has paid and the register is told the request failed or was not
// approved. Where the terminal took the refund and its answer was lost, whether the money went
// back is unknown.
TEST_F(RequestEnd, ARefundThatFailsAfterARefusedSignatureLeavesAPaidSale) {
    const std::string refundUnknown =
        "Platba kartou 12.34 EUR bola schválená a terminál prijal jej vrátenie, ale jeho odpoveď "
        "sa nepodarilo prečítať.\r\nNie je známe, či zákazníkovi boli peniaze vrátené. "
        "Skontrolujte poslednú transakciu na termináli.";
    const struct {
        const char* name;
        FakePrsk05Terminal::Step refund;
        std::int16_t handOverFailure; // 0: no hand-over fails
        const char* code;
        std::vector<std::string> boxes;
        std::string text; // of the last box
    } refunds[] = {
        {"the refund's frame is refused",
         {.nakFrame = true},
         0,
         "-2004",
         {"Overenie podpisu.", refundNotMadeCaption},
         refundNotMade},
        {"the refund's answer is lost with the link",
         {.answer = approvedAnswer, .closeMidAnswer = true},
         0,
         "-2004",
         {"Overenie podpisu.", "Neznámy výsledok vrátenia platby"},
         refundUnknown},
        // Declined (not repeated): the register is told the request was not approved.
        {"the refund is declined",
         {.answer = declinedAnswer},
         0,
         "-2030",
         {"Overenie podpisu.", "Platba zamietnutá", refundNotMadeCaption},
         refundNotMade},
        // ... and the declined slip does not go out either.
        {"the refund is declined and its slip not handed over",
         {.answer = declinedAnswer},
         PAY_ERR_CONNECT_TIMEOUT,
         "-2000",
         {"Overenie podpisu.", "Platba zamietnutá", refundNotMadeCaption},
         refundNotMade},
    };
    for (const auto& r : refunds) {
        SCOPED_TRACE(r.name);
        seen.shown.clear();
        std::filesystem::remove(answerPath());
        const std::int16_t failure = r.handOverFailure;
        handOver.during = [failure] {
            if (failure != 0) {
                throw payException("hand-over failed", failure);
            }
        };
        terminal.script({{.answer = detectAnswer}, {.answer = signedAnswer}, r.refund});
        writeRequest(purchaseRequest);

        poller->timerFileTimer(); // the signature question is answered No

        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(read(answerPath()), answerFor(r.code));
        EXPECT_EQ(seen.captions(), r.boxes);
        ASSERT_EQ(seen.shown.size(), r.boxes.size());
        EXPECT_EQ(seen.shown.back().text.toStdString(), r.text);
        EXPECT_FALSE(seen.shown.back().lockHeld);
    }
}

// A subtotal moves no money: its lost answer is the register's error alone.
TEST_F(RequestEnd, ALostSubtotalIsNoPaymentToWarnOf) {
    shortTerminalWaits(terminal.port());
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer, .closeMidAnswer = true}});
    writeRequest(ecrRequest("ST", R"("print":0)"));

    poller->timerFileTimer();

    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(read(answerPath()), answerFor("-2004"));
    EXPECT_TRUE(seen.shown.empty());
}

// Only the request's own operation can leave an answer owed: an earlier request whose answer was
// lost, or a detection that fails on an unreadable answer, never makes a later failure one whose
// outcome is unknown.
TEST_F(RequestEnd, OnlyTheRequestsOwnOperationLeavesItsOutcomeUnknown) {
    shortTerminalWaits(terminal.port());
    terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer, .closeMidAnswer = true}});
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_EQ(seen.captions(), std::vector<std::string>{unknownCaption.toStdString()});

    // A request the register got wrong never reaches the terminal.
    seen.shown.clear();
    writeRequest(ecrRequest("PA", R"("print":0,"amount":"12.34")", "9.9.9"));
    poller->timerFileTimer();
    EXPECT_EQ(read(answerPath()).rfind("-2010\r\n", 0), 0u) << read(answerPath());
    EXPECT_TRUE(seen.shown.empty());

    // The detection's answer cannot be read: the payment never went out.
    std::filesystem::remove(answerPath());
    terminal.script({{.answer = fs("0|IX12|DT9876543|t2024-12-14T09:05:10")}});
    writeRequest(purchaseRequest);
    poller->timerFileTimer();
    ASSERT_TRUE(terminal.waitUntilDone());
    EXPECT_TRUE(holds(read(resultPath()), R"("errorCode":-2100,)")) << read(resultPath());
    EXPECT_EQ(terminal.frames().size(), 3u) << "the detection's query was the last frame";
    EXPECT_TRUE(seen.shown.empty());
}

class Ecr2RequestEnd : public RequestEnd {
protected:
    Ecr2RequestEnd() {
        PayConfig& c = hub->config();
        c.type = TerminalType::GP;
        c.terminalId = "T1234567";
        c.protocol = "v116r02";
        shortTerminalWaits(ecr2.port());
    }

    using Step = FakeEcr2Terminal::Step;
    FakeEcr2Terminal ecr2{"T1234567"};
};

TEST_F(Ecr2RequestEnd, EndingsWarnOnlyWhenTheRecoveryFailedAfterTheTerminalTookTheRequest) {
    const std::string verification = "Chyba overenia poslednej transakcie s platobným terminálom.";
    const struct {
        const char* name;
        std::vector<Step> steps; // the first one serves the detection
        const char* code;
        int queries; // last-transaction queries; -1: as many as the recovery's rounds
        std::vector<std::string> boxes;
    } endings[] = {
        {"hangs up after the acknowledgement and again on the query",
         {{}, {.records = false, .hangUpAfterAck = true}, {.hangUpAfterAck = true}},
         "-2004",
         1,
         {unknownCaption.toStdString()}},
        {"refuses the frame", {{}, {.nakFrame = true}}, "-2004", 0, {}},
        {"leaves the handshake unanswered", {{}, {.ignoreEnq = true}}, "-2004", 0, {}},
        // The query finds no new transaction and the operator stops the verification: nobody
        // chose to give the payment up, so its outcome is unknown.
        {"hangs up after the acknowledgement, the operator ends the recovery",
         {{}, {.records = false, .hangUpAfterAck = true}},
         "-2004",
         -1,
         {verification, unknownCaption.toStdString()}},
        // The operator stopped waiting for the answer, then the verification: he chose.
        {"never announces its answer, the operator stops waiting and the recovery",
         {{}, {.records = false, .noAnnouncement = true}},
         "-2031",
         -1,
         {"Timeout pri komunikácii s terminálom", verification}},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        seen.shown.clear();
        std::filesystem::remove(answerPath());
        std::filesystem::remove(resultPath());
        const int queriesBefore = ecr2.queries();
        ecr2.script(e.steps);
        writeRequest(purchaseRequest);

        poller->timerFileTimer();

        ASSERT_TRUE(ecr2.waitUntilDone());
        if (e.queries >= 0) {
            EXPECT_EQ(ecr2.queries() - queriesBefore, e.queries);
        }
        EXPECT_EQ(read(answerPath()), answerFor(e.code));
        EXPECT_TRUE(holds(read(resultPath()), std::string(R"("errorCode":)") + e.code + ","))
            << read(resultPath());
        EXPECT_EQ(seen.captions(), e.boxes);
        EXPECT_FALSE(exists(requestPath()));
        if (!e.boxes.empty() && e.boxes.back() == unknownCaption.toStdString()) {
            const SeenBox& last = seen.shown.back();
            EXPECT_EQ(last.text.toStdString(), unknownText.toStdString());
            EXPECT_EQ(last.flags, warningFlags);
            EXPECT_FALSE(last.lockHeld) << "the box must not block the next operation";
        }
    }
}

// The same refused signature on an ECR2 terminal: its refund declined, the sale stays paid.
TEST_F(Ecr2RequestEnd, ARefundDeclinedAfterARefusedSignatureLeavesAPaidSale) {
    ecr2.script({{}, {.signedByCardholder = true}, {.approve = false}});
    writeRequest(purchaseRequest);

    poller->timerFileTimer(); // the signature question and the repeat question answered No

    ASSERT_TRUE(ecr2.waitUntilDone());
    ASSERT_EQ(ecr2.frames().size(), 2u) << "the purchase and its refund";
    EXPECT_NE(ecr2.frames()[1].find("TRANS\\2\\12.34\\"), std::string::npos)
        << "the refund of the purchase";
    EXPECT_EQ(read(answerPath()), answerFor("-2030"));
    EXPECT_TRUE(holds(read(resultPath()), R"({"accepted":0,)")) << read(resultPath());
    EXPECT_EQ(seen.captions(), (std::vector<std::string>{"Overenie podpisu.", "Platba zamietnutá",
                                                         refundNotMadeCaption}));
    ASSERT_EQ(seen.shown.size(), 3u);
    EXPECT_EQ(seen.shown.back().text.toStdString(), refundNotMade);
    EXPECT_EQ(seen.shown.back().flags, warningFlags);
    EXPECT_FALSE(seen.shown.back().lockHeld);
}

// ---- The terminal approved and the document could not be handed over ----

// The print manager answers the identity check and is gone before the document comes.
TEST_F(RequestEnd, APrintManagerGoneAfterTheApprovalAnswers2000AndShowsThePaidSale) {
    tickWithThePrintManagerGoneAfterTheApproval(printDocument);

    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_EQ(read(answerPath()), answerFor("-2000"));
    const std::string result = read(resultPath());
    EXPECT_TRUE(holds(result, R"("errorCode":-2000,)")) << result;
    EXPECT_TRUE(holds(result, R"("respMsg":"Connecting timeout.")")) << result;
    expectOnlyBox(paidCaption, paidText, warningFlags);
    EXPECT_EQ(tray.images.back(), TRAY_ERROR);
    EXPECT_FALSE(exists(lockPath()));
}

// A refund moves money too: approved and then reported to the register as failed, the operator
// is told the money went back, so that it is not refunded twice.
TEST_F(RequestEnd, AnApprovedRefundWhosePrintManagerIsGoneShowsTheMoneyReturned) {
    tickWithThePrintManagerGoneAfterTheApproval(ESC + "bPOLOZKA 1       -12.34\r\n" + ESC +
                                                "P2-12.34\r\n^I123^k\r\n" + END);

    ASSERT_EQ(terminal.frames().size(), 2u);
    EXPECT_TRUE(holds(terminal.frames()[1], fs("R1234|"))) << "the refund of 12.34";
    EXPECT_EQ(read(answerPath()), answerFor("-2000"));
    expectOnlyBox(QStringLiteral("Doklad schváleného vrátenia platby nebol odovzdaný"),
                  QStringLiteral("Vrátenie platby kartou 12.34 EUR bolo schválené, ale jeho doklad "
                                 "sa nepodarilo odovzdať na tlač.\r\n\r\nPeniaze už boli "
                                 "zákazníkovi vrátené. Vrátenie neopakujte."),
                  warningFlags);
}

// Without a print manager the document goes to the device, which breaks off its answer.
TEST_F(RequestEnd, ADeviceBreakingOffTheHandOverAfterTheApprovalShowsThePaidSale) {
    const std::string informationQuery = "\x1bI\x1b"
                                         "e";
    const struct {
        const char* name;
        std::function<void(LoopbackConnection&)> answer;
    } endings[] = {
        {"hangs up mid-answer",
         [](LoopbackConnection& c) {
             c.send("0\r\n12.3");
             c.close();
         }},
        {"sends more than 16 KiB without ETX",
         [](LoopbackConnection& c) {
             c.send(std::string(17 * 1024, 'x'));
             c.receiveUntilClosed();
         }},
    };
    hub->config().pmActive = false;
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        seen.shown.clear();
        std::filesystem::remove(resultPath());
        int connection = 0;
        LoopbackServer device(
            [&](LoopbackConnection& c) {
                if (connection++ == 0) {
                    if (c.receive(4) == "\x1bi\x1b"
                                        "e") {
                        c.send("xxPK6100");
                    }
                    c.receiveUntilClosed();
                    return;
                }
                // The document with its card slip, then the information query.
                std::string received;
                while (received.size() < informationQuery.size() ||
                       received.compare(received.size() - informationQuery.size(),
                                        informationQuery.size(), informationQuery) != 0) {
                    const std::string more = c.receive(1);
                    if (more.empty()) {
                        return;
                    }
                    received += more;
                }
                e.answer(c);
            },
            2);
        hub->retargetPrintManagerLink(device.host(), device.port());
        DocumentHandOver documents(*hub, clock, files);
        RealHandOver adapter(documents);
        RequestPoller real(*hub, clock, files, adapter, timer);
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        writeRequest(printDocument);

        real.timerFileTimer();
        device.join();

        ASSERT_EQ(connection, 2) << "identity check and hand-over";
        const std::string result = read(resultPath());
        EXPECT_TRUE(holds(result, R"("errorCode":-2100,)")) << result;
        EXPECT_FALSE(exists(answerPath())) << "an unknown error has no line answer";
        expectOnlyBox(paidCaption, paidText, warningFlags);
        EXPECT_EQ(tray.images.back(), TRAY_ERROR);
    }
}

TEST_F(RequestEnd, EveryHandOverErrorAfterTheApprovalGivesOneBox) {
    const struct {
        const char* name;
        std::function<void()> failure;
        const char* answer; // empty: no line answer
        QString text;
        int icon;
    } failures[] = {
        {"the print manager refuses the document",
         [] { throw payException("Connection reset by peer.", PAY_ERR_TCP_WRITE); }, "-2002",
         paidText, TRAY_ERROR},
        // The printer's own box and the paid sale in one.
        {"the print manager undetected",
         [] { throw payException("Application RB4700 undetected - ", PAY_ERR_APP_UNDETECTED); },
         "-2020", paidText + QStringLiteral("\r\n\r\n") + printerText, TRAY_PRINTER_ERROR},
        {"an unexpected error", [] { throw std::runtime_error("printer on fire"); }, "", paidText,
         TRAY_ERROR},
    };
    printManagerAnswers("xxPK6100", 3);
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        seen.shown.clear();
        std::filesystem::remove(answerPath());
        handOver.during = f.failure;
        terminal.script({{.answer = detectAnswer}, {.answer = approvedAnswer}});
        writeRequest(printDocument);

        poller->timerFileTimer();

        ASSERT_TRUE(terminal.waitUntilDone());
        if (std::string(f.answer).empty()) {
            EXPECT_FALSE(exists(answerPath()));
        } else {
            EXPECT_EQ(read(answerPath()), answerFor(f.answer));
        }
        expectOnlyBox(paidCaption, f.text, warningFlags);
        EXPECT_EQ(tray.images.back(), f.icon);
    }
}

// Every operation that gives money back is named in its own words when its request fails after
// the approval; the amount is what went back, without a sign.
TEST(MovedMoneyBox, EachOperationThatGivesMoneyBackIsNamedInItsOwnWords) {
    const struct {
        int operation;
        const char* caption;
        const char* text;
    } kinds[] = {
        {ttRefund, "Požiadavka schváleného vrátenia platby zlyhala",
         "Vrátenie platby kartou 5.00 EUR bolo schválené, ale spracovanie požiadavky sa "
         "nepodarilo dokončiť.\r\n\r\nPeniaze už boli zákazníkovi vrátené. Vrátenie neopakujte."},
        {ttCancellation, "Požiadavka schváleného zrušenia platby zlyhala",
         "Zrušenie platby kartou 5.00 EUR bolo schválené, ale spracovanie požiadavky sa "
         "nepodarilo dokončiť.\r\n\r\nPeniaze už boli zákazníkovi vrátené. Zrušenie neopakujte."},
        {ttReversalLast, "Požiadavka schváleného storna platby zlyhala",
         "Storno poslednej platby kartou 5.00 EUR bolo schválené, ale spracovanie požiadavky sa "
         "nepodarilo dokončiť.\r\n\r\nPeniaze už boli zákazníkovi vrátené. Storno neopakujte."},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.caption);
        TransactionResult approved;
        approved.transType = k.operation;
        approved.acceptSts = 1;
        approved.amount = -5;
        const std::optional<MovedMoney> moved = moneyMovedBy(approved);
        ASSERT_TRUE(moved.has_value());
        const std::optional<OperatorBox> box = requestEndBox(
            {.code = PAY_ANSWER_UNKNOWN_ERROR, .operation = k.operation, .moved = moved});
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->caption, ansi(k.caption));
        EXPECT_EQ(box->text, ansi(k.text));
        EXPECT_EQ(box->flags, warningFlags);
        // The same operation declined moved nothing.
        approved.acceptSts = 0;
        EXPECT_FALSE(moneyMovedBy(approved).has_value());
    }
}

TEST_F(RequestEnd, NoPaidSaleWarningWithoutMoneyTaken) {
    const struct {
        const char* name;
        std::string request;
        std::vector<FakePrsk05Terminal::Step> steps;
        std::int16_t failure;
        std::vector<std::string> boxes;
    } cases[] = {
        {"a document without a card payment",
         ESC + "nREPORT\r\n" + END,
         {},
         PAY_ERR_CONNECT_TIMEOUT,
         {}},
        {"the same with the print manager undetected",
         ESC + "nREPORT\r\n" + END,
         {},
         PAY_ERR_APP_UNDETECTED,
         {printerCaption.toStdString()}},
        {"a declined payment whose slip does not go out",
         printDocument,
         {{.answer = detectAnswer}, {.answer = declinedAnswer}},
         PAY_ERR_CONNECT_TIMEOUT,
         {"Platba zamietnutá"}}, // the terminal's question to repeat it: No
        {"a signed payment the operator refused, refunded",
         printDocument,
         {{.answer = detectAnswer}, {.answer = signedAnswer}, {.answer = approvedAnswer}},
         PAY_ERR_CONNECT_TIMEOUT,
         {"Overenie podpisu."}},
    };
    printManagerAnswers("xxPK6100", 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.shown.clear();
        std::filesystem::remove(answerPath());
        handOver.calls.clear();
        const std::int16_t code = c.failure;
        handOver.during = [code] {
            throw payException("hand-over failed", code);
        };
        terminal.script(c.steps);
        writeRequest(c.request);

        poller->timerFileTimer();

        ASSERT_TRUE(terminal.waitUntilDone());
        EXPECT_EQ(handOver.calls.size(), 1u);
        EXPECT_EQ(read(answerPath()), answerFor(std::to_string(code)));
        EXPECT_EQ(seen.captions(), c.boxes);
    }
}

} // namespace
} // namespace exchangetest
