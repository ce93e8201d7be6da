#pragma once
// The three QR windows of the program with what they need (the dialog's services over the
// QR-service module and the program's QR slip printer) and the tray commands that open them.
// The set is created once the hub exists; each window is built when it is first needed (a
// command opens it or it is asked for), so that the start does not pay for windows that may
// never be opened. Destroyed in reverse order of the payment dialog, status window,
// recent-payments window, before the hub and the QR-service module go.
#include "qrui/QrCommands.h"

#include <functional>
#include <memory>

class Clock;
class QrDialogTdmq;
class QrSlipPrinter;
class TDMQ;
struct PayConfig;
class TFormAllTrans;
class TFormMiravo;
class TFormQrStatus;

class QrWindowSet final : public QrWindows {
public:
    // `paymentItem` enables and disables the tray item of the payment dialog; `printer` is the
    // program's one QR slip printer (not owned); `windowPlace` keeps where the payment dialog was
    // last shown.
    QrWindowSet(TDMQ& module, PayConfig& windowPlace, QrSlipPrinter& printer, Clock& clock,
                std::function<void(bool)> paymentItem);
    ~QrWindowSet() override;
    QrWindowSet(const QrWindowSet&) = delete;
    QrWindowSet& operator=(const QrWindowSet&) = delete;

    QrCommands& commands() { return commands_; }
    // Each builds its window on the first call.
    TFormMiravo& paymentDialog();
    TFormQrStatus& statusWindow();
    TFormAllTrans& paymentsWindow();

    // QrWindows
    bool paymentDialogShown() const override;
    void focusPaymentDialog() override;
    void runPaymentDialog() override;
    bool statusWindowShown() const override;
    void raiseStatusWindow() override;
    void showStatusWindow() override;
    bool paymentsWindowShown() const override;
    void focusPaymentsWindow() override;
    void showPaymentsWindow() override;
    void setPaymentItemEnabled(bool enabled) override;

private:
    TDMQ& module_;
    PayConfig& windowPlace_;
    std::function<void(bool)> paymentItem_;
    std::unique_ptr<QrDialogTdmq> services_;
    std::unique_ptr<TFormMiravo> formMiravo_;
    std::unique_ptr<TFormQrStatus> formQrStatus_;
    std::unique_ptr<TFormAllTrans> formAllTrans_;
    QrCommands commands_;
};
