/*
 * Shows a terminal report under the terminal's ID and address and waits for OK. The constructor
 * builds the controls with placeholder texts; showReport clears them, sets text and caption, and
 * shows the window. The two labels are not part of what the caller passes: the show event fills
 * them from the hub, so they follow the configuration at each showing.
 */
#include "shell/windows/FormPrehlad.h"

#include "hub/UnitDM.h"
#include "platform/qt/WindowWait.h"
#include "platform/qt/WorkAreaWindow.h"
#include "shared/CodePage.h"
#include "shell/TrayCommands.h"
#include "shell/TrayDialogs.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text format matters for the two value labels: FormShow puts configured texts into them,
// and a QLabel left on automatic detection would render markup in such a text.
QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TFormPrehlad::TFormPrehlad(TDM& hub, QWidget* parent) : QDialog(parent), hub_(hub) {
    setObjectName(QStringLiteral("FormPrehlad"));
    setWindowTitle(QString::fromUtf8("Prehľad pohybov"));
    // No system menu and no close box: the report is closed with OK.
    // On top of other windows, as every showing asks.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowStaysOnTopHint);

    auto* panelTop = new QWidget(this);
    panelTop->setFixedHeight(57);
    auto* top = new QGridLayout(panelTop);
    top->addWidget(boldLabel(QString::fromUtf8("Terminál ID:"), panelTop), 0, 0);
    top->addWidget(boldLabel(QString::fromUtf8("Terminál IP:"), panelTop), 1, 0);
    LabelTermID = boldLabel(QStringLiteral("ID"), panelTop);
    LabelTermIP = boldLabel(QStringLiteral("IP"), panelTop);
    top->addWidget(LabelTermID, 0, 1);
    top->addWidget(LabelTermIP, 1, 1);
    top->setColumnStretch(1, 1);

    MemoData = new QPlainTextEdit(this);
    MemoData->setReadOnly(true);
    // With no wrapping and no horizontal bar, a line wider than the 400-pixel window runs out of
    // view at the right, so report lines have to be narrow.
    MemoData->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoData->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    MemoData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(13);
    MemoData->setFont(mono);
    MemoData->setPlainText(QStringLiteral("MemoData"));

    auto* panelBottom = new QWidget(this);
    panelBottom->setFixedHeight(66);
    auto* bottom = new QHBoxLayout(panelBottom);
    ButtonOk = new QPushButton(QStringLiteral("OK"), panelBottom);
    QFont bold = ButtonOk->font();
    bold.setBold(true);
    ButtonOk->setFont(bold);
    ButtonOk->setMinimumSize(123, 33);
    // Enter presses OK, which closes the window through accept() and lets showReport return.
    ButtonOk->setDefault(true);
    bottom->addStretch();
    bottom->addWidget(ButtonOk);
    bottom->addStretch();
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panelTop);
    layout->addWidget(MemoData, 1);
    layout->addWidget(panelBottom);
    FormCreate();
}

void TFormPrehlad::FormCreate() {
    // At the right edge of the work area, 400 pixels wide, as high as it (frame included).
    keepScreenHighAtRightEdge(*this, 400);
}

// The labels stay empty until the next show event, where FormShow fills them again.
void TFormPrehlad::clearReport() {
    MemoData->clear();
    LabelTermID->clear();
    LabelTermIP->clear();
}

void TFormPrehlad::setReportText(const std::string& text) {
    MemoData->setPlainText(windowText(text));
}

void TFormPrehlad::setReportCaption(const std::string& caption) {
    setWindowTitle(codepage::ansiToQString(caption));
}

void TFormPrehlad::showReport(const std::string& caption, const std::string& text) {
    clearReport();
    setReportText(text);
    setReportCaption(caption);
    // Shown last, so the operator does not see the placeholders or the previous report.
    showAndWait(*this);
}

// The labels are set before the base class handles the event, so they are filled by the first
// painting.
void TFormPrehlad::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TFormPrehlad::FormShow() {
    // Always the configured terminal, whatever a caller put here.
    LabelTermID->setText(codepage::ansiToQString(hub_.config().terminalId));
    // Goes through terminalAddressText and not straight to a configuration field, unlike the ID
    // above.
    LabelTermIP->setText(codepage::ansiToQString(terminalAddressText(hub_)));
}
