#pragma once
// The bank confirmation window: the operator confirms or refuses a payment the bank announced
// (its QR identifier and amount). No command of the program opens it yet; it is created with the
// other windows. Its countdown, started only by FormActivate, is a timer of the main thread.
#include "shell/BankCountdown.h"

#include <QDialog>
#include <QTimer>

class QDoubleSpinBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TFormBankResponse : public QDialog {
public:
    explicit TFormBankResponse(QWidget* parent = nullptr);

    double confirmedValue = 0; // the confirmed amount; 0 after a refusal
    bool shown = false;        // from showing until closing
    int timeoutResult = 0;     // the modal result the countdown ends with (0: none)

    // Starts the countdown (not bound to any event of the window).
    void FormActivate();

    QLineEdit* EditQrId;
    QDoubleSpinBox* EditBankValue;
    QProgressBar* ProgressBarBank;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void btnBankPotvrdClick();
    void btnBankZamietniClick();
    void countdownTick();

    QPushButton* btnBankPotvrd;
    QPushButton* btnBankZamietni;
    BankCountdown countdown_;
    QTimer timer_;
};
