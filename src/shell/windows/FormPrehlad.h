#pragma once
// The terminal report window: a read-only text (the terminal's turnover or the last card slip)
// under the configured terminal's ID and address. The tray commands fill it, show it and wait
// until the operator closes it.
#include <QDialog>

#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDM;

class TFormPrehlad : public QDialog {
public:
    explicit TFormPrehlad(TDM& hub, QWidget* parent = nullptr);

    // Empties the text and the two terminal labels.
    void clearReport();
    // The whole text (8-bit, Windows-1250).
    void setReportText(const std::string& text);
    // The window's caption (8-bit).
    void setReportCaption(const std::string& caption);

    // The tray commands' use: clear, fill, title, show; returns once the window is closed
    // (platform/qt/WindowWait.h).
    void showReport(const std::string& caption, const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();

    TDM& hub_;
    QLabel* LabelTermID;
    QLabel* LabelTermIP;
    QPlainTextEdit* MemoData;
    QPushButton* ButtonOk;
};
