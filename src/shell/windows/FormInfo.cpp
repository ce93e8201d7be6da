/*
 * Builds the report window once and reuses it for each report. The constructor creates the
 * read-only text box and the row of tool buttons; showInformation then replaces the caption and
 * the text and waits until the window is closed. The buttons do not depend on the report: a click
 * passes its tool and the program search folders to startInfoTool.
 */
#include "shell/windows/FormInfo.h"

#include "platform/qt/WindowWait.h"
#include "platform/qt/WorkAreaWindow.h"
#include "shared/CodePage.h"
#include "shell/InfoReport.h"
#include "shell/TrayDialogs.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormInfo::TFormInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(QStringLiteral("FormInfo"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    memoInfo = new QPlainTextEdit(this);
    memoInfo->setObjectName(QStringLiteral("memoInfo"));
    memoInfo->setReadOnly(true);
    // Unwrapped lines and a fixed-pitch font keep columns lined up with spaces straight; the
    // horizontal bar reaches what runs past the edge.
    memoInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoInfo->setBackgroundRole(QPalette::Button);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    memoInfo->setFont(mono);
    memoInfo->setPlainText(QStringLiteral("memoInfo"));

    auto* panelBottom = new QWidget(this);
    panelBottom->setFixedHeight(56);
    auto* buttons = new QHBoxLayout(panelBottom);
    const struct {
        const char* name;
        const char* caption;
        InfoTool tool;
    } tools[] = {
        {"BitBtnStartup", "Startup", InfoTool::Startup},
        {"BitBtnNetwork", "Network", InfoTool::Network},
        {"BitBtnAdmin", "MS Info", InfoTool::SystemInformation},
        {"BitBtnSystem", "System", InfoTool::SystemSettings},
    };
    for (const auto& t : tools) {
        auto* button = new QPushButton(QString::fromUtf8(t.caption), panelBottom);
        button->setObjectName(QString::fromUtf8(t.name));
        button->setFixedSize(90, 35);
        // Push buttons in a QDialog are auto-default, so without this Enter could start a desktop
        // tool.
        button->setAutoDefault(false);
        buttons->addWidget(button);
        // Copied for the lambda, which runs long after the constructor's local table is gone.
        const InfoTool tool = t.tool;
        connect(button, &QPushButton::clicked, this,
                [tool] { startInfoTool(tool, programSearchFolders()); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memoInfo, 1);
    layout->addWidget(panelBottom);
    FormCreate();
}

void TFormInfo::FormCreate() {
    // At the right edge of the screen, 420 pixels wide, as high as the screen (frame included).
    keepScreenHighAtRightEdge(*this, 420);
}

// The text is replaced before the window shows, so an earlier report does not appear again.
void TFormInfo::showInformation(const std::string& caption, const std::string& report) {
    setWindowTitle(codepage::ansiToQString(caption));
    memoInfo->clear();
    memoInfo->setPlainText(windowText(report));
    showAndWait(*this);
}
