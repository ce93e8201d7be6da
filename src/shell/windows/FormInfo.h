#pragma once
// The information window: a read-only service report and four buttons that start desktop tools.
// The tray command builds the report (hub/tray/InfoReport.h) and shows it here.
#include <QDialog>

#include <string>

class QPlainTextEdit;

class TFormInfo : public QDialog {
public:
    explicit TFormInfo(QWidget* parent = nullptr);

    // The tray command's use: caption and report (8-bit, CR LF lines); returns once the window
    // is closed (platform/qt/WindowWait.h).
    void showInformation(const std::string& caption, const std::string& report);

private:
    void FormCreate();

    QPlainTextEdit* memoInfo;
};
