#pragma once
// The QR payment dialog's logic: a new QR payment through the QR service, the re-check of a QR
// payment that was not confirmed, and a PayMe payment that only shows the merchant's own link.
// It decides the texts and colours the dialog shows, the state of its buttons and its progress
// bar; the window (qrui/FormMiravo) presents that state and forwards its events here.
//
// Everything the flow needs of the QR-service module, the displays, the slips, the tray and the
// boxes goes through QrDialogServices, so that tests can script it; QrDialogTdmq.h is the
// program's implementation over TDMQ.
//
// Main thread only. The waits of payByQr and notifyPayment process events, so Cancel, the
// timer, Enter and a close arrive while paymentClick runs; `busy` tells them so.
#include "Utils/QrPayment.h"
#include "platform/DateTime.h"
#include "printing/QrSlips.h"

#include <QString>

#include <optional>
#include <string>

struct QrConfig;

// The amount box accepts digits with one decimal mark ('.' or ','), at most two decimals and
// eight characters, no sign. The accepted text with ',' turned into '.', or empty when the text
// is refused (the box then keeps what it had).
std::optional<std::string> acceptedAmountText(const std::string& typed);
// The box's value, read in the C locale; an empty (or unreadable) box is 0.
double amountBoxValue(const std::string& text);

enum class StatusColour { windowText, green, red };

// What the window shows; the flow changes it and asks the window to present it.
struct QrDialogState {
    QString status;
    StatusColour statusColour = StatusColour::windowText;
    bool payEnabled = true;
    QString payCaption = QStringLiteral("Spracuj platbu");
    bool cancelEnabled = false;
    int barPosition = 0;
    int barMaximum = 8000;
    bool timerRunning = false;     // the progress timer, 1000 ms
    std::string qrIdText;          // EditQrId, Windows-1250
    bool bankBoxesEnabled = false; // VS, SS, KS and IBAN: PayMe mode only
};

// What the flow reads from the window's boxes when the payment button is pressed. Texts are
// Windows-1250, as the request carries them.
struct QrDialogInput {
    std::string amountText;
    std::string iban;
    std::string vs;
    std::string ss;
    std::string ks;
    std::string message;
    bool qrMode = true;   // the "Použi QR platbu" check box
    int paymeVersion = 1; // index of the PayMe version box; 0 is version 1.x
};

class QrDialogView {
public:
    virtual ~QrDialogView() = default;
    virtual QrDialogInput input() const = 0;
    virtual void present(const QrDialogState& state) = 0;
    // The bank boxes and the message box from the request, the amount box 0, the QR box checked.
    virtual void resetBoxes(const QrPaymentRequest& request) = 0;
    // The QR picture of `data` (cleared when it cannot be encoded), painted at once.
    virtual void showQrSymbol(const std::string& data) = 0;
    // Focus the amount box (selecting its text) or the payment button, when they can take it.
    virtual void focusAmount() = 0;
    virtual void focusPayButton() = 0;

protected:
    QrDialogView() = default;
    QrDialogView(const QrDialogView&) = default;
    QrDialogView& operator=(const QrDialogView&) = default;
};

class QrDialogServices {
public:
    virtual ~QrDialogServices() = default;

    // TDMQ::prepareQr without the bank symbols; then the current payment's identifier (empty
    // when none was obtained) and its link.
    virtual void prepareQr(const QrPaymentRequest& request) = 0;
    virtual std::string currentQrId() const = 0;
    virtual std::string currentQrContent() const = 0;
    // TDMQ::payByQr, waiting (not asynchronous); true when confirmed.
    virtual bool payByQr(const std::string& qrId, const QrPaymentRequest& request, bool toPole) = 0;
    virtual int paymentState() const = 0;
    virtual std::string errorText() const = 0; // Windows-1250
    virtual void notifyPayment(const std::string& qrId, double amount) = 0;
    // Ends a running wait at its next poll (TDMQ::waiting := false).
    virtual void stopWaiting() = 0;
    // The PayMe link without an identifier, built from the request's bank symbols.
    virtual std::string buildPaymeLink(const QrPaymentRequest& request) = 0;
    virtual void qrDisplay(const std::string& link, double amount, const std::string& caption,
                           const std::string& text, int timeMs, bool toPole, bool async) = 0;
    virtual void closeDisplayForm() = 0;

    // The to-pay slip of the QR service's current payment; false when it could not be printed.
    virtual bool printToPaySlip(double amount) = 0;
    // The to-pay slip of a payment the dialog made itself (PayMe).
    virtual void printToPaySlip(QrSlipPayment payment, double amount) = 0;
    // The result slip of the QR service's current payment.
    virtual void printQrResult(double amount, bool confirmed) = 0;

    virtual void setTrayStatus(const std::string& hint, int index) = 0; // hint Windows-1250
    // A topmost warning box (0x40030).
    virtual void warning(const QString& caption, const QString& text) = 0;
    virtual DateTime now() const = 0;

protected:
    QrDialogServices() = default;
    QrDialogServices(const QrDialogServices&) = default;
    QrDialogServices& operator=(const QrDialogServices&) = default;
};

class QrDialogFlow {
public:
    // `config` holds the bank data and the waits the dialog uses.
    QrDialogFlow(const QrConfig& config, QrDialogView& view, QrDialogServices& services);

    // ---- The window's events ----

    void formShow();
    void formClose();
    // Enter in one of the input boxes: with an amount above 0 (and no payment running) the
    // payment button is enabled. True: the window moves the focus to the payment button.
    bool enterPressed();
    void checkBoxQrClick(bool checked);
    // The payment button. Ignored while a payment runs. An exception of a service ends the
    // payment like any other way out (timer stopped, the common end) and then leaves here.
    void paymentClick();
    void cancelClick();
    void timerTick();

    const QrDialogState& state() const { return state_; }
    bool shown() const { return shown_; }
    bool busy() const { return busy_; }
    bool newPaymentMode() const { return newPaymentMode_; }
    bool cancelRequested() const { return cancelRequested_; }
    bool paymentConfirmed() const { return paymentConfirmed_; }
    const QrPaymentRequest& request() const { return request_; }

private:
    void newQrPayment();
    // A new QR payment cancelled before its wait began: it ends as a cancelled wait does.
    void endCancelled();
    void recheck();
    void payme();
    void commonEnd();
    void setStatus(const QString& text, StatusColour colour);
    void present() { view_.present(state_); }

    const QrConfig& config_;
    QrDialogView& view_;
    QrDialogServices& services_;
    QrDialogState state_;
    QrPaymentRequest request_;
    bool shown_ = false;
    bool newPaymentMode_ = true;
    bool cancelRequested_ = false;
    bool paymentConfirmed_ = false;
    bool busy_ = false;
};
