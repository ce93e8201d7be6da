// One QR payment through the dialog as the program wires it: the dialog's services over the
// QR-service module, the identifier from the HTTPS fake of the REST API, the bank's notification
// through a real mosquitto broker, the Qt event pump running the waits.
#include "qrui/windows/FormMiravo.h"

#include "Utils/QrNotificationSupport.h"
#include "Utils/QrServiceFixture.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/Files.h"
#include "platform/PollTimer.h"
#include "platform/SerialPort.h"
#include "platform/qt/QtEventPump.h"
#include "printing/SlipPrinting.h"
#include "qrui/QrDialogTdmq.h"
#include "support/QrDecode.h"
#include "support/RecordingTray.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

const std::string iban = "SK8975000000000012345671";

class IdlePoller final : public PollTimer {
public:
    void setPollEnabled(bool enabled) override { enabled_ = enabled; }
    bool pollEnabled() const override { return enabled_; }

private:
    bool enabled_ = false;
};

// The code in the dialog's picture, enlarged without smoothing first: the decoder wants more than
// the two pixels per module the dialog draws.
std::string decodeQr(const QPixmap& picture, const std::filesystem::path& file) {
    picture.toImage().scaled(picture.size() * 4).save(QString::fromStdString(file.string()));
    return decodeQrPicture(file);
}

class QrPaymentDialogEndToEnd : public QrServiceFixture {
protected:
    QrPaymentDialogEndToEnd() : previousPump_(setEventPump(&pump_)) {
        settings["BANK"]["IBAN"] = iban;
        settings["BANK"]["MSG"] = "Doklad 1";
        settings["BANK"]["FIRMA"] = "Obchod";
        // The slips have their own tests; here a slip printer is configured away.
        settings["QR_CODE"]["PRINTONPRN"] = "0";
        broker();
        rest();
    }
    ~QrPaymentDialogEndToEnd() override { setEventPump(previousPump_); }

    QtEventPump pump_;
    EventPump* previousPump_;
};

TEST_F(QrPaymentDialogEndToEnd, AConfirmedPayment) {
    rest().answer("/api/v1/generateNewTransactionId",
                  R"({"transaction_id":"QR-7f3a9c","created_at":"2025-03-05T14:25:30Z"})");
    TDMQ& q = makeModule();
    ServiceMqttClient service(broker().port());
    ASSERT_TRUE(service.connected());
    Publisher publisher(service, std::string(topicBase) + "/QR-7f3a9c",
                        notification("QR-7f3a9c", serviceHash(iban + "|25.00|EUR|QR-7f3a9c")));

    TDM hub(dir.path(), systemClock(), installation);
    SystemSerialPort port;
    IdlePoller poller;
    QrSlipPrinter printer(hub, q.config(), systemFiles(), port, poller, dir.path());
    QrDialogTdmq services(q, printer, systemClock());
    RecordingTray tray;
    TFormMiravo dialog(q.config(), services, &hub.config());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.EditBankIban->text(), QString::fromStdString(iban));

    dialog.EditAmount->clear();
    QTest::keyClicks(dialog.EditAmount, "25,00");
    dialog.ButtonSpracujPlatbu->click();

    EXPECT_EQ(dialog.lblStatus->text(), "QR platba potvrdená") << log();
    EXPECT_EQ(dialog.EditQrId->text(), "QR-7f3a9c");
    EXPECT_EQ(dialog.ProgressBarMiravo->value(), dialog.ProgressBarMiravo->maximum());
    EXPECT_EQ(dialog.ButtonSpracujPlatbu->text(), "Spracuj platbu");
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_EQ(q.paymentState.load(), QR_STATE_OK);
    EXPECT_DOUBLE_EQ(q.amount, 25.0);
    EXPECT_EQ(q.documentId, "Doklad 1");

    // The picture holds the payment's link, and the customer display was given the same.
    ASSERT_FALSE(dialog.imgQr->pixmap().isNull());
    EXPECT_EQ(decodeQr(dialog.imgQr->pixmap(), dir / "qr.png"), q.qrContent);
    ASSERT_FALSE(displays.calls.empty());
    EXPECT_EQ(displays.calls[0].rfind("qrDisplay " + q.qrContent + " 25.000000", 0), 0u);

    ASSERT_EQ(tray.hints.size(), 2u);
    EXPECT_EQ(tray.hints[0], "Prebieha spracovanie QR platby");
    EXPECT_EQ(tray.images, (std::vector<int>{TRAY_BUSY, TRAY_IDLE}));
}

} // namespace
