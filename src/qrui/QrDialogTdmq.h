#pragma once
// The QR payment dialog's services in the program: the QR-service module, its displays, the QR
// slip printer, the tray and the message boxes.
#include "qrui/QrDialogFlow.h"

class Clock;
class QrSlipPrinter;
class TDMQ;

// The slip record of the module's current QR payment.
QrSlipPayment currentQrSlipPayment(const TDMQ& module);

class QrDialogTdmq final : public QrDialogServices {
public:
    QrDialogTdmq(TDMQ& module, QrSlipPrinter& printer, Clock& clock)
        : module_(module), printer_(printer), clock_(clock) {}

    void prepareQr(const QrPaymentRequest& request) override;
    std::string currentQrId() const override;
    std::string currentQrContent() const override;
    bool payByQr(const std::string& qrId, const QrPaymentRequest& request, bool toPole) override;
    int paymentState() const override;
    std::string errorText() const override;
    void notifyPayment(const std::string& qrId, double amount) override;
    void stopWaiting() override;
    std::string buildPaymeLink(const QrPaymentRequest& request) override;
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async) override;
    void closeDisplayForm() override;
    bool printToPaySlip(double amount) override;
    void printToPaySlip(QrSlipPayment payment, double amount) override;
    void printQrResult(double amount, bool confirmed) override;
    void setTrayStatus(const std::string& hint, int index) override;
    void warning(const QString& caption, const QString& text) override;
    DateTime now() const override;

private:
    TDMQ& module_;
    QrSlipPrinter& printer_;
    Clock& clock_;
};
