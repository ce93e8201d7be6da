// The test print of the slip-printer controls, against the HTTPS fake of the QR service and a
// loopback receipt printer.
#include "settings/TestPrint.h"

#include "settings/TdmqSettingsStore.h"

#include "Utils/QrServiceFixture.h"
#include "fakes/LoopbackServer.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/Files.h"
#include "printing/SlipPrinting.h"
#include "shared/Define.h"
#include "support/ClickingPump.h"
#include "support/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The test print never reaches the serial printer in these tests.
class UnusedSerialPort final : public SerialPort {
public:
    void open(const std::string& device, const SerialPortSettings&) override {
        ADD_FAILURE() << "serial port opened: " << device;
    }
    bool isOpen() const override { return false; }
    void write(const std::string&) override { ADD_FAILURE() << "serial write"; }
    void close() noexcept override {}
};

class StillPoller final : public PollTimer {
public:
    void setPollEnabled(bool on) override { enabled = on; }
    bool pollEnabled() const override { return enabled; }
    bool enabled = false;
};

// Boxes as the operator sees them, with whether an operation held the busy guard meanwhile.
class GuardWatchingBoxes final : public MessageBoxService {
public:
    explicit GuardWatchingBoxes(const OperationLock& lock)
        : lock_(lock), previous_(setMessageBoxService(this)) {}
    ~GuardWatchingBoxes() override { setMessageBoxService(previous_); }
    GuardWatchingBoxes(const GuardWatchingBoxes&) = delete;
    GuardWatchingBoxes& operator=(const GuardWatchingBoxes&) = delete;

    int show(void*, const QString& caption, const QString& text, unsigned flags) override {
        shown.push_back({caption, text, flags});
        busy.push_back(lock_.busy());
        return IDOK;
    }
    std::vector<ShownBox> shown;
    std::vector<bool> busy;

private:
    const OperationLock& lock_;
    MessageBoxService* previous_;
};

const std::string iban = "SK3112000000198742637541";

class TestPrintTest : public QrServiceFixture {
protected:
    TestPrintTest() {
        settings["BANK"]["IBAN"] = iban;
        // The print manager lives elsewhere; the test print must leave it there.
        writeFileBytes(dir / "config_pay.ini",
                       "[RB4700]\r\nhost=127.0.0.2\r\nport=4711\r\n[program]\r\ndebug=1\r\n");
    }
    ~TestPrintTest() override {
        test.reset();
        store.reset();
        printer.reset();
        hub.reset();
    }

    // The QR module (REST identifiers from the fake), the hub, the slip printer, the test.
    TestPrint& make() {
        rest().answer("/api/v1/generateNewTransactionId",
                      R"({"transaction_id":"QR-TEST1","created_at":"2025-03-05T14:25:30Z"})");
        test.reset();
        store.reset();
        printer.reset();
        hub.reset();
        makeModule(clock);
        hub = std::make_unique<TDM>(dir.path(), clock, installation);
        printer = std::make_unique<QrSlipPrinter>(*hub, module->config(), files, serial, poller,
                                                  dir.path());
        store.emplace(*module);
        test.emplace(*hub, *store, *module, *printer);
        return *test;
    }

    // The slip-printer controls: a LAN receipt printer at `port`, result slips on.
    static SettingsForm lanPrinter(int port) {
        SettingsForm f;
        f.CheckBoxPrinter = true;
        f.rgPrinter = 0;
        f.ComboBoxPrinterPort = QStringLiteral("ttyS3");
        f.CheckBoxPrintOnIp = true;
        f.EditQrPrnIp = QStringLiteral("127.0.0.1");
        f.EditQrPrnPort = port;
        f.EditQrPrnFile = QStringLiteral("qr-slip.txt");
        f.CheckBoxPotvrdenka = true;
        return f;
    }

    std::size_t identifierRequests() {
        std::size_t count = 0;
        for (const auto& request : rest().requests()) {
            count += request.path == "/api/v1/generateNewTransactionId" ? 1 : 0;
        }
        return count;
    }

    FakeClock clock{DateTime::fromParts({2025, 3, 5, 15, 0, 0, 0}).value()};
    PosixFiles files;
    UnusedSerialPort serial;
    StillPoller poller;
    std::unique_ptr<TDM> hub;
    std::unique_ptr<QrSlipPrinter> printer;
    std::optional<TdmqSettingsStore> store;
    std::optional<TestPrint> test;
};

TEST_F(TestPrintTest, TheTestPaymentsSlipGoesToTheControlsTargetWithoutSavingThem) {
    TestPrint& t = make();
    const std::string iniBefore = readFileBytes(dir / "miravo.ini");
    LoopbackServer lan([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    GuardWatchingBoxes watched(hub->operations());

    t.ButtonTestPrinterClick(lanPrinter(lan.port()));

    EXPECT_TRUE(watched.shown.empty());
    EXPECT_FALSE(hub->operations().busy());
    EXPECT_EQ(identifierRequests(), 1u);
    // A version 2 link of 0.50 EUR to the configured account with the service's identifier.
    const std::string& link = module->qrContent;
    EXPECT_EQ(link.rfind(HeaderConstants::paymeBaseV2M, 0), 0u) << link;
    EXPECT_NE(link.find("IBAN=" + iban), std::string::npos) << link;
    EXPECT_NE(link.find("AM=0.50"), std::string::npos) << link;
    EXPECT_NE(link.find("PI=QR-TEST1"), std::string::npos) << link;

    // The direct layout went to the LAN printer: the to-pay slip of that payment.
    QrSlipPayment expected;
    expected.qrId = "QR-TEST1";
    expected.qrIdDate = "05.03.2025";
    expected.qrIdTime = "15:25:30";
    expected.documentId = "Test tlaciarne";
    expected.qrContent = link;
    expected.iban = iban;
    expected.amount = 0.5;
    EXPECT_EQ(lan.received(), buildQrToPaySlipDirect(expected, 0.5));

    // The controls are the settings in memory now, and only there.
    const QrCodeSettings& q = store->config().qrCode;
    EXPECT_TRUE(q.printOnPrn);
    EXPECT_TRUE(q.prnDirect);
    EXPECT_TRUE(q.prnIp);
    EXPECT_FALSE(q.prnFile);
    EXPECT_TRUE(q.ticket);
    EXPECT_EQ(q.ipHost, "127.0.0.1");
    EXPECT_EQ(q.ipPort, lan.port());
    EXPECT_EQ(q.prnPort, "ttyS3");
    EXPECT_EQ(readFileBytes(dir / "miravo.ini"), iniBefore);
    // The print manager's address is where it was.
    EXPECT_EQ(hub->config().pmHost, "127.0.0.2");
    EXPECT_EQ(hub->config().pmPort, 4711);
}

// Clicked while the QR dialog waits for a payment (the settings window stays usable), the test
// would replace the service's current payment, the one the wait is to verify. It does not run;
// once the wait is over it does.
TEST_F(TestPrintTest, NotWhileAQrPaymentWaits) {
    broker();
    TestPrint& t = make();
    module->qrId = "QR-pay-1";
    LoopbackServer lan([](LoopbackConnection& c) { c.receiveUntilClosed(); });
    GuardWatchingBoxes watched(hub->operations());
    {
        ClickingPump pump([&] {
            t.ButtonTestPrinterClick(lanPrinter(lan.port()));
            module->waiting = false; // the fake clock stands: end the wait here
        });
        EXPECT_EQ(module->waitForPayment(600), "");
    }
    EXPECT_EQ(identifierRequests(), 0u);
    EXPECT_EQ(module->qrId, "QR-pay-1");
    ASSERT_EQ(watched.shown.size(), 1u);
    EXPECT_EQ(watched.shown[0].caption, QString::fromUtf8("Test tlačiarne"));
    EXPECT_EQ(watched.shown[0].text, QString::fromUtf8("Prebieha QR platba.\r\nSkúste to neskôr."));

    t.ButtonTestPrinterClick(lanPrinter(lan.port()));
    EXPECT_EQ(identifierRequests(), 1u);
    EXPECT_EQ(module->qrId, "QR-TEST1");
}

TEST_F(TestPrintTest, AShortIbanOrNoIdentifierStopsWithItsBoxAndPrintsNothing) {
    struct Case {
        const char* name;
        std::string iban;
        bool serviceFails;
        const char* caption;
        const char* text;
        std::size_t identifierRequests;
    } cases[] = {
        {"IBAN of 4 characters", "SK31", false, "Nesprávny IBAN", "Zadajte, skontroľujte IBAN", 0},
        {"empty IBAN", "", false, "Nesprávny IBAN", "Zadajte, skontroľujte IBAN", 0},
        {"no identifier", iban, true, "Chyba QR identifikátora",
         "Nepodarilo sa získať QR identifikátor.\r\n- skontrolujte, naplňte certifikát\r\n"
         "- skontrolujte vybrané QR prostredie",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings["BANK"]["IBAN"] = c.iban;
        TestPrint& t = make();
        if (c.serviceFails) {
            rest().reply("/api/v1/generateNewTransactionId",
                         {HttpsFake::Reply::Answer, 500, "Internal Server Error", "{}"});
        }
        const std::size_t before = identifierRequests();
        // A printing attempt would add the TCP printer's box.
        ClosedPort lan;
        GuardWatchingBoxes watched(hub->operations());

        t.ButtonTestPrinterClick(lanPrinter(lan.port()));

        ASSERT_EQ(watched.shown.size(), 1u);
        EXPECT_EQ(watched.shown[0].caption.toStdString(), c.caption);
        EXPECT_EQ(watched.shown[0].text.toStdString(), c.text);
        EXPECT_EQ(watched.shown[0].flags, 0x40030u);
        EXPECT_FALSE(watched.busy[0]) << "the box waited with the guard held";
        EXPECT_EQ(identifierRequests() - before, c.identifierRequests);
        // The controls were taken all the same.
        EXPECT_TRUE(store->config().qrCode.prnIp);
    }
}

TEST_F(TestPrintTest, AnOperationInProgressShowsTheBusyBoxAndNothingRuns) {
    TestPrint& t = make();
    GuardWatchingBoxes watched(hub->operations());
    OperationGuard running(hub->operations());

    t.ButtonTestPrinterClick(lanPrinter(9100));

    ASSERT_EQ(watched.shown.size(), 1u);
    EXPECT_EQ(watched.shown[0].text.toStdString(), operationBusyText);
    EXPECT_EQ(identifierRequests(), 0u);
    // Taking the controls uses no link: they are in memory as for an idle test.
    EXPECT_EQ(store->config().qrCode.prnPort, "ttyS3");
    EXPECT_EQ(store->config().qrCode.ipPort, 9100);
    EXPECT_TRUE(running.acquired());
}

TEST_F(TestPrintTest, AShortIbanIsReportedAlsoWhileAnOperationRuns) {
    settings["BANK"]["IBAN"] = "SK31";
    TestPrint& t = make();
    GuardWatchingBoxes watched(hub->operations());
    OperationGuard running(hub->operations());

    t.ButtonTestPrinterClick(lanPrinter(9100));

    ASSERT_EQ(watched.shown.size(), 1u);
    EXPECT_EQ(watched.shown[0].caption, QString::fromUtf8("Nesprávny IBAN"));
    EXPECT_EQ(identifierRequests(), 0u);
}

} // namespace
