#pragma once
// The QR payment status window: the operator enters (or keeps) a payment identifier and asks the
// QR service whether the payment went through; the window shows when the transaction was created
// and confirmed and the seconds between the two, with a green or red verdict. Stay-on-top and
// modeless.
#include <QWidget>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class TDMQ;

class TFormQrStatus final : public QWidget {
public:
    explicit TFormQrStatus(TDMQ& module, QWidget* parent = nullptr);

    bool shown() const { return shown_; }

    QLineEdit* EditQrId = nullptr;
    QPushButton* ButtonGetNop = nullptr;
    QLabel* PanelStatus = nullptr;
    QLineEdit* lbledtCreated = nullptr;
    QLineEdit* lbledtValid = nullptr;
    QLineEdit* lbledtProcessed = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void ButtonGetNopClick();
    void setPanel(const QString& text, int pointSize, const char* colour);
    void placeResults(const std::vector<QLabel*>& labels);

    TDMQ& module_;
    bool shown_ = false;
};
