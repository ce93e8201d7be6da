#pragma once
// The tray commands of the QR payments: the QR payment dialog (the tray item and a double click
// on the tray icon), the status window of the last payment and the recent-payments window. The
// windows live for the whole run and say whether they are on screen; the commands only open
// them once, or bring the open one forward.
//
// Main thread only.
struct QrConfig;

class QrWindows {
public:
    virtual ~QrWindows() = default;

    // The QR payment dialog is on screen.
    virtual bool paymentDialogShown() const = 0;
    virtual void focusPaymentDialog() = 0;
    // Shows the dialog and returns once the operator has closed it (it runs its own event loop
    // and leaves the other windows usable).
    virtual void runPaymentDialog() = 0;
    virtual bool statusWindowShown() const = 0;
    virtual void raiseStatusWindow() = 0;
    virtual void showStatusWindow() = 0;
    virtual bool paymentsWindowShown() const = 0;
    virtual void focusPaymentsWindow() = 0;
    virtual void showPaymentsWindow() = 0;
    // The tray item of the QR payment dialog.
    virtual void setPaymentItemEnabled(bool enabled) = 0;

protected:
    QrWindows() = default;
    QrWindows(const QrWindows&) = default;
    QrWindows& operator=(const QrWindows&) = default;
};

class QrCommands {
public:
    // `config` says whether QR payments are on and the client certificate is loaded.
    QrCommands(const QrConfig& config, QrWindows& windows) : config_(config), windows_(windows) {}

    // Nothing with QR payments off; the certificate dialog without a loaded client certificate;
    // otherwise the dialog (or the focus on the open one), its item disabled meanwhile. A
    // payException of the dialog is shown in "Chyba pri spracovaní QR platby".
    void QrPlatbaClick();
    // "Overenie  poslednej platby": the status window, or the open one to the front.
    void Overenieplatby1Click();
    // "Zobraz posledné platby": the recent-payments window, or the focus on the open one.
    void PoslednePlatbyClick();

    // QrPlatbaClick is running (the dialog is shown from it).
    bool paymentRunning() const { return running_ > 0; }

private:
    const QrConfig& config_;
    QrWindows& windows_;
    int running_ = 0;
};
