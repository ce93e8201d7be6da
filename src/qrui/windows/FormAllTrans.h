#pragma once
// The recent QR payments window: the payments the QR service reports for this cash register
// (date, time, amount, identifier), fetched anew each time the window is shown, their count in
// the status bar, and a popup item that copies a payment's identifier to the clipboard.
// Stay-on-top and modeless.
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTableWidget;
class TDMQ;

class TFormAllTrans final : public QWidget {
public:
    explicit TFormAllTrans(TDMQ& module, QWidget* parent = nullptr);

    bool shown() const { return shown_; }

    QTableWidget* tableAllTrans = nullptr;
    QStatusBar* StatusBarAllTrans = nullptr;
    QLabel* statusPanels[2] = {nullptr, nullptr};
    QMenu* pmAllTrans = nullptr;
    QAction* CopyQrId = nullptr;

    void CopyQrIdClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void setRow(int row, const QString (&cells)[4]);

    TDMQ& module_;
    bool shown_ = false;
};
