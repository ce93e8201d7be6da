// The QR tray commands against the real QR-service module: the server check against a mosquitto
// broker and the HTTPS fake of the REST API, also from inside the QR flow's waits; the
// refund-request slip against a loopback TCP printer.
#include "shell/QrTrayCommands.h"

#include "Utils/QrServiceFixture.h"
#include "fakes/LoopbackServer.h"
#include "fakes/ServiceMqttClient.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/EventPump.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "printing/SlipPrinting.h"
#include "qrui/QrDialogTdmq.h"
#include "shared/CodePage.h"
#include "shell/TrayDoubles.h"
#include "support/ClickingPump.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using traytest::RecordingWindows;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class QrTrayCommandsTest : public QrServiceFixture {
protected:
    QrTrayCommandsTest() { settings["NOPSRV"]["CONN_TIM"] = "1500"; }
    ~QrTrayCommandsTest() override {
        commands.reset();
        slipPrinter.reset();
        hub.reset();
    }

    // The module from the settings, the hub (print manager elsewhere) and the commands.
    TDMQ& make() {
        commands.reset();
        slipPrinter.reset();
        hub.reset();
        rest(); // the module's REST base is the fake's
        TDMQ& qr = makeModule();
        writeFileBytes(hubDir / "config_pay.ini", "[RB4700]\nhost=127.0.0.2\nport=4711\n");
        hub = std::make_unique<TDM>(hubDir.path(), hubClock, installation);
        slipPrinter = std::make_unique<QrSlipPrinter>(*hub, qr.config(), systemFiles(), serialPort,
                                                      poller, hubDir.path());
        commands = std::make_unique<QrTrayCommands>(qr, *slipPrinter, windows, hub->operations());
        return qr;
    }

    std::size_t statusRequests() {
        std::size_t count = 0;
        for (const auto& request : rest().requests()) {
            count += request.path == "/api/v1/status" ? 1 : 0;
        }
        return count;
    }

    class IdlePoller final : public PollTimer {
    public:
        void setPollEnabled(bool on) override { enabled = on; }
        bool pollEnabled() const override { return enabled; }
        bool enabled = true;
    };

    TempDir hubDir;
    FakeClock hubClock;
    SystemSerialPort serialPort;
    IdlePoller poller;
    RecordingWindows windows;
    std::unique_ptr<TDM> hub;
    std::unique_ptr<QrSlipPrinter> slipPrinter;
    std::unique_ptr<QrTrayCommands> commands;
};

const char* const apiAnswer = R"({"instance":"nop-int-1","version":"1.4.2","build":"77"})";
const char* const apiText = "API server: nop-int-1\r\n\nDostupný: ANO\r\nVerzia: 1.4.2\r\n"
                            "Build:  77\r\n";

// One box with both texts; its icon follows the API server alone.
TEST_F(QrTrayCommandsTest, ServerCheckShowsBothServersAndTheApiDecidesTheIcon) {
    broker();
    make();
    rest().answer("/api/v1/status", apiAnswer);
    commands->getStsAuthSrv1Click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, q("Dostupnosť serverov."));
    EXPECT_EQ(boxes.shown()[0].text,
              q("NOP server: localhost\r\n\nDostupný: ANO\r\n\r\n") + q(apiText));
    EXPECT_EQ(boxes.shown()[0].flags, 0x40040u);
    EXPECT_EQ(windows.items, (std::vector<std::string>{"-getStsAuthSrv1", "+getStsAuthSrv1"}));

    // API down: a warning, though the broker answers.
    rest().reply("/api/v1/status", {HttpsFake::Reply::Answer, 500, "Internal Server Error", "{}"});
    commands->getStsAuthSrv1Click();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_TRUE(boxes.shown()[1].text.startsWith(
        q("NOP server: localhost\r\n\nDostupný: ANO\r\n\r\nAPI Server: \r\n")))
        << boxes.shown()[1].text.toStdString();
    EXPECT_TRUE(boxes.shown()[1].text.endsWith(q("HTTP/1.1 500 Internal Server Error")));
    EXPECT_EQ(boxes.shown()[1].flags, 0x40030u);

    // Broker down, API answers: "NIE" in an information box.
    broker().stop();
    make();
    rest().answer("/api/v1/status", apiAnswer);
    commands->getStsAuthSrv1Click();
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_EQ(boxes.shown()[2].text,
              q("NOP server: localhost\r\n\nDostupný: NIE\r\n\r\n") + q(apiText));
    EXPECT_EQ(boxes.shown()[2].flags, 0x40040u);
}

// The operator clicks the check while the flow waits (the pump runs the click inside the wait):
// the check neither asks the servers nor touches the session; the wait does its work; afterwards
// the check runs again.
TEST_F(QrTrayCommandsTest, ServerCheckDoesNotRunWhileTheQrFlowWaits) {
    struct Wait {
        const char* what;
        std::function<void(TDMQ&, ServiceMqttClient&)> run;
    };
    const std::vector<Wait> waits = {
        {"payment",
         [](TDMQ& qr, ServiceMqttClient&) {
             qr.qrId = "QR-pay-1";
             EXPECT_EQ(qr.waitForPayment(600), "");
         }},
        {"identifier",
         [](TDMQ& qr, ServiceMqttClient& service) {
             service.answerIdRequests(R"({"id":"QR-mqtt-1","created_at":"2025-03-05T14:25:30Z"})");
             EXPECT_EQ(qr.requestQrIdMqtt(), "QR-mqtt-1") << "the wait got its answer";
         }},
        {"re-check",
         [](TDMQ& qr, ServiceMqttClient&) {
             qr.notifyPayment("QR-old-1", 25.0);
             EXPECT_EQ(qr.paymentState.load(), QR_ERR_NO_NOTIFICATION);
         }},
    };
    settings["NOPSRV"]["CLOSE"] = "1"; // a check that ran would close the wait's session
    broker();
    rest().answer("/api/v1/status", apiAnswer);
    for (const Wait& wait : waits) {
        SCOPED_TRACE(wait.what);
        TDMQ& qr = make();
        ServiceMqttClient service(broker().port());
        ASSERT_TRUE(service.connected());
        const std::size_t boxesBefore = boxes.shown().size();
        const std::size_t requestsBefore = statusRequests();
        bool markedInside = false;
        {
            ClickingPump pump([&] {
                markedInside = qr.qrWaitRunning();
                commands->getStsAuthSrv1Click();
            });
            wait.run(qr, service);
        }
        EXPECT_TRUE(markedInside);
        EXPECT_FALSE(qr.qrWaitRunning());
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 1);
        const ShownBox& box = boxes.shown().back();
        EXPECT_EQ(box.caption, q("Dostupnosť serverov."));
        EXPECT_EQ(box.text, q("Prebieha QR platba.\r\nSkúste to neskôr."));
        EXPECT_EQ(box.flags, unsigned{MB_OK | MB_ICONINFORMATION | MB_TOPMOST});
        EXPECT_EQ(statusRequests(), requestsBefore);

        commands->getStsAuthSrv1Click();
        ASSERT_EQ(boxes.shown().size(), boxesBefore + 2);
        EXPECT_TRUE(boxes.shown().back().text.startsWith(q("NOP server: localhost")));
        EXPECT_EQ(statusRequests(), requestsBefore + 1);
    }
}

// A wait that raises (no client certificate to name the topic) leaves no mark behind: the check
// is not refused for the rest of the run.
TEST_F(QrTrayCommandsTest, AWaitThatRaisesLeavesNoMark) {
    TDMQ& qr = make();
    std::filesystem::remove(dir / "CERT" / "clientAuthData.xml");
    qr.credentials().reset();
    qr.qrId = "QR-1";
    EXPECT_ANY_THROW(qr.waitForPayment(100));
    EXPECT_FALSE(qr.qrWaitRunning());
}

class RefundSlipTest : public QrTrayCommandsTest {
protected:
    RefundSlipTest() {
        make();
        module->config().qrCode.printOnPrn = true;
        module->config().qrCode.ipHost = "127.0.0.1";
        module->qrId = "QR-7f3a9c";
        module->qrIdDate = "05.03.2025";
        module->qrIdTime = "15:25:30";
        module->amount = 25.5;
        module->iban = "SK8975000000000012345671";
    }
    void layout(bool direct, bool ip, bool file) {
        module->config().qrCode.prnDirect = direct;
        module->config().qrCode.prnIp = ip;
        module->config().qrCode.prnFile = file;
    }
    // What a printer at IPHOST:IPPORT receives from one click.
    std::string printed() {
        LoopbackServer printer([](LoopbackConnection& c) { c.receiveUntilClosed(); });
        module->config().qrCode.ipPort = printer.port();
        commands->ZiadostVrateniePlatbyClick();
        return printer.received();
    }
};

// The direct layout wins whenever PRNDIRECT is on; the frame layout otherwise; the slip carries
// the current payment's amount and IBAN, and the print manager's link is aimed back.
TEST_F(RefundSlipTest, TheLayoutFollowsTheSettingsAndTheSlipReachesThePrinter) {
    QrSlipPayment payment = currentQrSlipPayment(*module);
    std::string iban = module->iban;
    const std::string direct =
        buildRefundRequestSlipDirect(payment, 25.5, iban, module->config().bank.iban);
    const std::string frame = buildRefundRequestSlipFrame(payment);
    ASSERT_NE(direct, frame);

    layout(true, true, true); // direct to the TCP printer, PRNFILE on as well
    EXPECT_EQ(printed(), direct);
    EXPECT_NE(printed().find("SK8975000000000012345671"), std::string::npos);
    layout(false, true, false); // the frame over TCP
    EXPECT_EQ(printed(), frame);
    EXPECT_EQ(hub->config().pmHost, "127.0.0.2");
    EXPECT_EQ(hub->config().pmPort, 4711);
    EXPECT_TRUE(boxes.shown().empty());
    std::vector<std::string> items;
    for (int click = 0; click < 3; ++click) {
        items.insert(items.end(), {"-ZiadostVrateniePlatby", "+ZiadostVrateniePlatby"});
    }
    EXPECT_EQ(windows.items, items);
}

// A payment with no IBAN of its own: the direct slip shows [BANK] IBAN, and the payment keeps
// its empty one (the command only reads the payment).
TEST_F(RefundSlipTest, AnEmptyIbanPrintsTheBanksAndStaysEmpty) {
    module->iban.clear();
    layout(true, true, false);
    const std::string slip = printed();
    EXPECT_NE(slip.find("IBAN: SK0000000000000000000000"), std::string::npos);
    EXPECT_EQ(module->iban, "");
}

// No layout chosen, no payment yet, or another operation on the links: nothing is printed. The
// printer's port is closed, so an attempt would show the TCP printer's box; only the busy case
// shows a box, the busy one.
TEST_F(RefundSlipTest, NothingIsPrintedWithoutLayoutPaymentOrTheGuard) {
    ClosedPort closed;
    module->config().qrCode.ipPort = closed.port();
    layout(true, true, false);
    commands->ZiadostVrateniePlatbyClick();
    ASSERT_EQ(boxes.shown().size(), 1u) << "the closed printer is reached when one prints";
    EXPECT_EQ(boxes.shown()[0].caption, q("Chyba TCP-IP tlačiarne"));

    layout(false, false, false);
    commands->ZiadostVrateniePlatbyClick();
    layout(true, true, false);
    module->qrId.clear();
    commands->ZiadostVrateniePlatbyClick();
    EXPECT_EQ(boxes.shown().size(), 1u);

    module->qrId = "QR-7f3a9c";
    {
        OperationGuard other(hub->operations());
        commands->ZiadostVrateniePlatbyClick();
    }
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].text, q(operationBusyText));
}

} // namespace
