/*
 * Collects the data for a storno or a refund and hands it to confirmCancelation. showMode stores
 * the mode and shows the window; the show event then fills the fields and picks the visible panels
 * from the mode, the terminal type and the last result. The process button gathers the entries,
 * and the returned outcome either moves the focus to the field to correct or closes the window.
 * Every close through done() resets fields, so the next showing starts from FormShow's values. The
 * hub and the printer are kept by reference and must outlive the window.
 */
#include "shell/windows/FormCancelation.h"

#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "platform/qt/WindowWait.h"
#include "platform/qt/WorkAreaWindow.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"
#include "shell/Cancelation.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A panel of label/field rows, 40 pixels a row.
QWidget* panel(QWidget* parent, QFormLayout*& rows) {
    auto* widget = new QWidget(parent);
    // The layout belongs to the new widget and is freed with it. `rows` is an output that each
    // call overwrites, so the constructor must add a panel's rows before it makes the next panel.
    rows = new QFormLayout(widget);
    rows->setContentsMargins(8, 4, 8, 4);
    return widget;
}

} // namespace

TFormCancelation::TFormCancelation(TDM& hub, PrinterAccess& printer, QWidget* parent)
    : QDialog(parent), hub_(hub), printer_(printer) {
    setObjectName(QStringLiteral("FormCancelation"));
    setWindowTitle(u("Storno transakcie"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    auto* amountRow = new QWidget(this);
    auto* amountLayout = new QFormLayout(amountRow);
    EditAmount = new QLineEdit(amountRow);
    EditAmount->setObjectName(QStringLiteral("EditAmount"));
    EditAmount->setAlignment(Qt::AlignRight);
    EditAmount->setToolTip(u("Zadajte hodnotu sumy"));
    EditAmount->setFixedSize(140, 41);
    QFont amountFont = EditAmount->font();
    amountFont.setBold(true);
    amountFont.setPixelSize(27);
    EditAmount->setFont(amountFont);
    // Digits with one separator; the range is applied when the operator leaves the field, so
    // 2000 becomes 1500 instead of the keystroke being refused.
    EditAmount->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^\\d{0,7}([.,]\\d{0,2})?$")), EditAmount));
    amountLayout->addRow(plainLabel(u("Suma"), amountRow), EditAmount);
    // Enter never reaches the field, because eventFilter swallows it, but it moves the focus, and
    // losing the focus emits editingFinished.
    connect(EditAmount, &QLineEdit::editingFinished, this, &TFormCancelation::clampAmount);

    QFormLayout* rows = nullptr;
    PanelVs_ACode = panel(this, rows);
    LabelVarSymbol = plainLabel(u("Variabilný symbol"), PanelVs_ACode);
    EditVarSymbol = new QLineEdit(PanelVs_ACode);
    EditVarSymbol->setObjectName(QStringLiteral("EditVarSymbol"));
    EditVarSymbol->setAlignment(Qt::AlignRight);
    EditVarSymbol->setToolTip(u("Vlož identifikátor pôvodnej platby\nAuth Code alebo Variabilný "
                                "symbol"));
    rows->addRow(LabelVarSymbol, EditVarSymbol);

    PanelTransID = panel(this, rows);
    EditTransID = new QLineEdit(PanelTransID);
    EditTransID->setObjectName(QStringLiteral("EditTransID"));
    EditTransID->setAlignment(Qt::AlignRight);
    EditTransID->setToolTip(u("Vlož tranzakčný kód pôvodnej platby"));
    // Digits only, but no length limit: a prefilled 10-digit ID must never be cut.
    EditTransID->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*$")), EditTransID));
    rows->addRow(plainLabel(u("Transakčné ID"), PanelTransID), EditTransID);

    PanelCancelation = panel(this, rows);
    MaskEditExpiration = new QLineEdit(PanelCancelation);
    MaskEditExpiration->setObjectName(QStringLiteral("MaskEditExpiration"));
    // Four required digits around a fixed slash, with '-' shown in the empty places. The slash is
    // part of text(), which is why expirationDigits strips it.
    MaskEditExpiration->setInputMask(QStringLiteral("99/99;-"));
    MaskEditExpiration->setAlignment(Qt::AlignCenter);
    rows->addRow(plainLabel(u("Expirácia karty MM/YY"), PanelCancelation), MaskEditExpiration);
    DateOrig = new QDateEdit(QDate::currentDate(), PanelCancelation);
    DateOrig->setObjectName(QStringLiteral("DateOrig"));
    DateOrig->setCalendarPopup(true);
    DateOrig->setDisplayFormat(QStringLiteral("d.M.yyyy"));
    DateOrig->setToolTip(u("Zadaj dátum pôvodnej platby"));
    rows->addRow(plainLabel(u("Dátum vystavenia"), PanelCancelation), DateOrig);
    EditSeqNumber = new QLineEdit(PanelCancelation);
    EditSeqNumber->setObjectName(QStringLiteral("EditSeqNumber"));
    EditSeqNumber->setAlignment(Qt::AlignRight);
    EditSeqNumber->setToolTip(u("Vlož identifikátor pôvodnej platby"));
    EditSeqNumber->setPlaceholderText(u("minimálna dĺžka 9 znakov"));
    rows->addRow(plainLabel(u("Sekvenčné číslo"), PanelCancelation), EditSeqNumber);

    ButtonSpracujTransakciu = new QPushButton(u("Spracuj transakciu"), this);
    ButtonSpracujTransakciu->setObjectName(QStringLiteral("ButtonSpracujTransakciu"));
    ButtonSpracujTransakciu->setFixedHeight(40);
    // Push buttons in a QDialog are auto-default, which lets Enter press them. Enter walks through
    // the fields here and ends on this button, so one Enter too many must not start the
    // transaction.
    ButtonSpracujTransakciu->setAutoDefault(false);
    QFont buttonFont = ButtonSpracujTransakciu->font();
    buttonFont.setBold(true);
    buttonFont.setPixelSize(13);
    ButtonSpracujTransakciu->setFont(buttonFont);
    connect(ButtonSpracujTransakciu, &QPushButton::clicked, this,
            &TFormCancelation::ButtonSpracujTransakciuClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(amountRow);
    layout->addWidget(PanelVs_ACode);
    layout->addWidget(PanelTransID);
    layout->addWidget(PanelCancelation);
    layout->addStretch();
    layout->addSpacing(10);
    layout->addWidget(ButtonSpracujTransakciu);
    layout->addSpacing(10);
    // This chain serves Enter as well as Tab, since eventFilter moves with focusNextChild. Qt
    // skips fields in hidden panels, so the one order fits each layout.
    setTabOrder(EditAmount, EditVarSymbol);
    setTabOrder(EditVarSymbol, EditTransID);
    setTabOrder(EditTransID, MaskEditExpiration);
    setTabOrder(MaskEditExpiration, DateOrig);
    setTabOrder(DateOrig, EditSeqNumber);
    setTabOrder(EditSeqNumber, ButtonSpracujTransakciu);

    for (QWidget* field : std::initializer_list<QWidget*>{
             EditAmount, EditVarSymbol, EditTransID, MaskEditExpiration, DateOrig, EditSeqNumber}) {
        // The filter sees a key before the field does. A field added to the window needs an entry
        // here and in the tab chain, or Enter will not move on from it.
        field->installEventFilter(this);
    }
    // Only the width is fixed; the height must stay free for adjustSize to fit the panels that
    // FormShow leaves visible.
    setFixedWidth(300);
    FormCreate();
}

TFormCancelation::~TFormCancelation() = default;

void TFormCancelation::FormCreate() {
    // 5 pixels from the top and the right edge of the work area.
    placeWindowInWorkArea(*this, WindowPlace::topRight);
}

void TFormCancelation::showMode(int newMode) {
    // Set before showing, because the show event reads it to choose the layout.
    mode = newMode;
    showAndWait(*this);
}

void TFormCancelation::showEvent(QShowEvent* event) {
    // The fields and the size are settled before the base class handles the event.
    FormShow();
    QDialog::showEvent(event);
}

void TFormCancelation::FormShow() {
    const CancelationLayout layout = cancelationLayout(mode, hub_.config().type, hub_.result);
    // The amount and the transaction ID are taken as UTF-8, while the texts passed through
    // ansiToQString are Windows-1250. Mixing the two up would garble letters with diacritics.
    EditAmount->setText(QString::fromStdString(layout.amount));
    EditSeqNumber->setText(codepage::ansiToQString(layout.seqNumber));
    DateOrig->setDate(QDate::currentDate());
    EditTransID->setText(QString::fromStdString(layout.transId));
    LabelVarSymbol->setText(codepage::ansiToQString(layout.varSymbolLabel));
    EditVarSymbol->setText(codepage::ansiToQString(layout.varSymbol));
    setWindowTitle(codepage::ansiToQString(layout.caption));
    PanelCancelation->setVisible(layout.cancelationPanel);
    PanelTransID->setVisible(layout.transIdPanel);
    PanelVs_ACode->setVisible(layout.varSymbolPanel);
    // Must follow the setVisible calls, as the height depends on which panels remain.
    adjustSize();
    EditAmount->setFocus();
}

bool TFormCancelation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QDialog::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Tab and Shift+Tab always move on to the next field: what a field needs is checked when the
    // operator asks to process. The date's parts are no stops of their own (the date edit would
    // walk them first).
    if (watched == DateOrig && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        // Qt reports Shift+Tab as Key_Backtab, so the argument is true for forward and false for
        // backward. Returning true keeps the date edit from handling the key as well.
        focusNextPrevChild(key == Qt::Key_Tab);
        return true;
    }
    // Enter moves on, from the expiry only once it is whole.
    if (enter && watched == MaskEditExpiration) {
        // "12/28" gives 4 digits and moves on; "12/2" gives 3 and keeps the focus. The key is
        // swallowed either way.
        if (expirationDigits().size() >= 4) {
            focusNextChild();
        }
        return true;
    }
    if (enter) {
        focusNextChild();
        // Swallowed so that Enter does not travel on to QDialog, which would press a default
        // button if there were one.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TFormCancelation::expirationDigits() const {
    // "12/28" becomes "1228". A half-filled field gives fewer than 4 digits, and an empty one
    // gives an empty string.
    QString digits = MaskEditExpiration->text();
    digits.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return digits;
}

void TFormCancelation::clampAmount() {
    QString text = EditAmount->text();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // Text that is no number, such as an empty field, is left alone for the check on processing.
    // The lower limit matters for values set from code, since setText does not ask the validator.
    if (ok && (value > maxCancelationAmount || value < 0)) {
        EditAmount->setText(QString::fromStdString(
            generalAmountText(std::clamp(value, 0.0, maxCancelationAmount))));
    }
}

void TFormCancelation::ButtonSpracujTransakciuClick() {
    // Repeated here so that the entries hold a limited amount even if editingFinished did not
    // fire.
    clampAmount();
    CancelationEntries entries;
    entries.mode = mode;
    entries.terminalType = hub_.config().type;
    entries.amount = EditAmount->text().toStdString();
    // Encoded to Windows-1250, the reverse of FormShow, as is the sequence number. The remaining
    // text fields hold digits and separators, which are the same bytes in UTF-8.
    entries.varSymbol = codepage::qStringToAnsi(EditVarSymbol->text());
    entries.transId = EditTransID->text().toStdString();
    entries.expiration = expirationDigits().toStdString();
    entries.originalDate = DateOrig->date();
    entries.seqNumber = codepage::qStringToAnsi(EditSeqNumber->text());
    // An exception skips the assignment below, so this preset makes the switch do nothing and the
    // typed values remain.
    CancelationOutcome outcome = CancelationOutcome::Stay;
    // Exceptions must not leave a slot, because Qt does not support throwing through its event
    // loop.
    try {
        outcome = confirmCancelation(hub_, printer_, entries);
    } catch (const Exception& error) {
        // Not the terminal's refusal (that closes the window): an error nobody handled. The
        // window stays, as it does for a bad entry.
        messageBoxService().show(this, QStringLiteral("Lumira"), error.message(),
                                 MB_OK | MB_ICONERROR);
    } catch (const std::exception& error) {
        messageBoxService().show(this, QStringLiteral("Lumira"), QString::fromUtf8(error.what()),
                                 MB_OK | MB_ICONERROR);
    }
    switch (outcome) {
    case CancelationOutcome::FocusAmount:
        EditAmount->setFocus();
        break;
    case CancelationOutcome::FocusTransId:
        EditTransID->setFocus();
        break;
    case CancelationOutcome::FocusSeqNumber:
        EditSeqNumber->setFocus();
        break;
    case CancelationOutcome::Stay:
        break;
    case CancelationOutcome::Close:
        // Ends in done(), which resets the fields; `entries` holds its own copies, so nothing
        // still needed is lost.
        accept();
        break;
    }
}

// accept(), reject() and the title bar's close button all arrive here, so a cancelled entry is
// wiped just like a processed one.
void TFormCancelation::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TFormCancelation::FormClose() {
    EditAmount->setText(QStringLiteral("0"));
    EditSeqNumber->clear();
    // The only place that empties the card expiry: FormShow does not set it, so without this line
    // the next operation would open with the previous card's date. EditVarSymbol and EditTransID
    // need no reset, because FormShow overwrites them.
    MaskEditExpiration->clear();
    DateOrig->setDate(QDate::currentDate());
}
