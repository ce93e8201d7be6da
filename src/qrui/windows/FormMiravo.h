#pragma once
// The QR payment dialog: the amount and the bank symbols, the QR picture, the status text, the
// progress bar and the payment and cancel buttons. A stay-on-top window of its own that blocks no
// other window while it is shown (platform/qt/WindowWait.h), so the status and recent-payments
// windows and the tray menu stay usable. The flow (Utils/QrDialogFlow.h) decides; the window
// presents and forwards its events.
#include "qrui/QrDialogFlow.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
struct PayConfig;

class TFormMiravo final : public QWidget, private QrDialogView {
public:
    // `services` is not owned and outlives the window.
    // `config` is the QR settings the dialog uses; `windowPlace` the settings that keep where the
    // dialog was last shown (nullptr: it keeps no place).
    TFormMiravo(const QrConfig& config, QrDialogServices& services,
                PayConfig* windowPlace = nullptr, QWidget* parent = nullptr);
    ~TFormMiravo() override;

    // Shows the dialog and returns once it is closed; an open dialog is given the focus.
    void showModal();
    // Gives the open dialog the focus.
    void focusDialog();
    bool shown() const { return flow_.shown(); }
    QrDialogFlow& flow() { return flow_; }

    QTimer* TimerMiravo = nullptr;
    QLineEdit* EditAmount = nullptr;
    QLineEdit* EditBankVs = nullptr;
    QLineEdit* EditBankSs = nullptr;
    QLineEdit* EditBankKs = nullptr;
    QLineEdit* EditBankIban = nullptr;
    QLineEdit* EditBankMsg = nullptr;
    QLineEdit* EditQrId = nullptr;
    QComboBox* ComboBoxPayMe = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonSpracujPlatbu = nullptr;
    QCheckBox* CheckBoxQr = nullptr;
    QProgressBar* ProgressBarMiravo = nullptr;
    QLabel* lblStatus = nullptr;
    QFrame* panelQr = nullptr;
    QLabel* imgQr = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // QrDialogView
    QrDialogInput input() const override;
    void present(const QrDialogState& state) override;
    void resetBoxes(const QrPaymentRequest& request) override;
    void showQrSymbol(const std::string& content) override;
    void focusAmount() override;
    void focusPayButton() override;

    // What an error box of the dialog's handlers belongs to: the dialog stays on top, and a box
    // of no window would open behind it.
    QWidget* owner() { return this; }
    void FormCreate();
    // Keeps where the dialog stands in the settings.
    void rememberPlace();
    void ButtonSpracujPlatbuClick();
    QLineEdit* labeledEdit(const char* name, const char* label, int maxLength, int x, int y,
                           int width);

    PayConfig* windowPlace_;
    QrDialogFlow flow_;
    // A close asked for while a payment runs: done once the payment handler has ended.
    bool closePending_ = false;
};
