#pragma once
// The storno/refund window: the amount and, by mode and terminal type, the fields that identify
// the original payment. It presents; what it shows and what its button does is decided by the
// core (shell/Cancelation.h).
#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class PrinterAccess;
class TDM;

class TFormCancelation : public QDialog {
public:
    TFormCancelation(TDM& hub, PrinterAccess& printer, QWidget* parent = nullptr);
    ~TFormCancelation() override;
    TFormCancelation(const TFormCancelation&) = delete;
    TFormCancelation& operator=(const TFormCancelation&) = delete;

    // 0 storno of a given transaction, 1 refund to the card; set before every showing.
    int mode = 0;

    // The tray commands' use: the window in `newMode`; returns once it is closed
    // (platform/qt/WindowWait.h).
    void showMode(int newMode);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void ButtonSpracujTransakciuClick();
    // The amount brought into its range when the operator leaves it (a typed 2000 is 1500).
    void clampAmount();
    // The expiry's digits, without the slash the mask shows.
    QString expirationDigits() const;

    TDM& hub_;
    PrinterAccess& printer_;
    QLineEdit* EditAmount;
    QWidget* PanelVs_ACode;
    QLabel* LabelVarSymbol;
    QLineEdit* EditVarSymbol;
    QWidget* PanelTransID;
    QLineEdit* EditTransID;
    QWidget* PanelCancelation;
    QLineEdit* MaskEditExpiration;
    QDateEdit* DateOrig;
    QLineEdit* EditSeqNumber;
    QPushButton* ButtonSpracujTransakciu;
};
