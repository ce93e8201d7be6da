/*
 * Builds the settings window's frame and carries values between its controls and a SettingsForm.
 * The build functions call small makers that create a control, add its row and pair it with a form
 * member in a list such as texts_ or indices_; form() and showForm() then walk these lists in
 * opposite directions, with a few controls copied by hand. Handlers that need the whole form go
 * through apply: controls into a form, the form through the model or a bench, the form back to the
 * controls. A FieldProblem goes to showProblem, which opens its place.
 */
#include "settings/windows/globalPay.h"

#include "common/DebugLog.h"
#include "common/GuardedHandler.h"
#include "platform/MessageBox.h"
#include "settings/SlipPrinterControls.h"
#include "settings/windows/TypedLengthLimit.h"
#include "settings/windows/WheelNeedsFocus.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <limits>

namespace {

// An edit box's text as showForm last gave it, and what the box made of it (an input mask
// changes it).
constexpr const char* shownTextProperty = "lumiraShownText";
constexpr const char* shownAsProperty = "lumiraShownAs";

// The Baud and New baud boxes both offer these texts and neither can be edited, so a stored rate
// is selected when it matches one of them exactly; 9600 finds the first item.
const QStringList baudRates = {QStringLiteral("9600"), QStringLiteral("19200"),
                               QStringLiteral("38400"), QStringLiteral("57600"),
                               QStringLiteral("115200")};

// For captions with Slovak letters: the literal's bytes are read as UTF-8, where fromLatin1 would
// show two wrong characters for each accented letter.
QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The frame is as narrow as the main window: a label that leaves its field too little room puts
// the field under it, and fields take the width there is.
QFormLayout* formLayout(QWidget* widget) {
    auto* layout = new QFormLayout(widget);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return layout;
}

// A page control whose tabs scroll when they do not fit, instead of widening the frame.
QTabWidget* pageControl(QWidget* parent, const char* name) {
    auto* tabs = new QTabWidget(parent);
    tabs->setObjectName(QString::fromLatin1(name));
    tabs->setUsesScrollButtons(true);
    tabs->setElideMode(Qt::ElideNone);
    // The arrow keys already walk the tabs; Tab goes from the tabs straight to the page.
    for (QToolButton* scroller : tabs->tabBar()->findChildren<QToolButton*>()) {
        scroller->setFocusPolicy(Qt::NoFocus);
    }
    // The scroll buttons are narrow: the buttons' usual padding would leave no room for the
    // arrows.
    tabs->setStyleSheet(QStringLiteral("QTabBar QToolButton { padding: 0px; }"));
    return tabs;
}

// Hands the new page's form layout back through the reference. The builders keep one pointer for
// it, so a maker called after page() adds its row to the newest page, and moving a call across a
// page() call moves the control to another page.
QWidget* page(QTabWidget* tabs, const char* name, const QString& caption, QFormLayout*& layout) {
    auto* widget = new QWidget(tabs);
    widget->setObjectName(QString::fromLatin1(name));
    layout = formLayout(widget);
    tabs->addTab(widget, caption);
    return widget;
}

// A combo box whose items are not known in advance (ports, monitors, colours kept as numbers)
// asks for no more than a few characters and takes what the row gives it: one long item must
// not widen the frame.
void narrowCombo(QComboBox* combo) {
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
}

// The time of day is dropped, as the date box holds a day.
QDate toQDate(DateTime value) {
    const DateTimeParts p = value.parts();
    return QDate(p.year, p.month, p.day);
}

// Gives midnight of the day. A date that DateTime cannot hold becomes a default DateTime instead
// of an error, so form() can read the box without a check.
DateTime fromQDate(const QDate& date) {
    return DateTime::fromParts({date.year(), date.month(), date.day(), 0, 0, 0, 0})
        .value_or(DateTime());
}

} // namespace

// ---- TCategoryPanel ----

TCategoryPanel::TCategoryPanel(const QString& name, const QString& caption, int tag,
                               QWidget* parent)
    : QWidget(parent), header_(new QToolButton(this)), content_(new QWidget(this)), tag_(tag) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    header_->setText(caption);
    header_->setCheckable(true);
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Unlocking the settings puts the focus here, and Tab walks the headers: the header with the
    // focus is marked, whoever put the focus there (the style's own focus frame shows only after
    // a key moved it, and the program's style sheet draws none).
    header_->setStyleSheet(
        QStringLiteral("QToolButton:focus { border: 2px solid palette(highlight); }"));
    layout->addWidget(header_);
    layout->addWidget(content_);
    // The start state is set through setExpanded so that check mark, arrow and content agree from
    // the beginning.
    setExpanded(false);
    // clicked comes from the operator and not from setChecked, so panels opened or closed by code
    // raise no expandedByUser. The checkable header has already flipped when this runs; the
    // argument is the new state.
    connect(header_, &QToolButton::clicked, this, [this](bool on) {
        setExpanded(on);
        if (on) {
            emit expandedByUser(this);
        }
    });
}

// The header's check mark is the one record of the state; there is no separate flag that could
// disagree with it.
bool TCategoryPanel::expanded() const {
    return header_->isChecked();
}

// Clicks and code both change the state here, so the header's mark, its arrow and the content's
// visibility change together.
void TCategoryPanel::setExpanded(bool on) {
    header_->setChecked(on);
    header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(on);
}

// ---- Control makers ----

QLineEdit* TFrameGlobalPay::edit(QFormLayout* layout, const char* name, const QString& label,
                                 QString SettingsForm::*member, bool digitsOnly, int maxLength) {
    // The layout must already sit on a widget, because parentWidget() supplies the new box's
    // parent. The makers below rely on the same thing.
    auto* e = new QLineEdit(layout->parentWidget());
    e->setObjectName(QString::fromLatin1(name));
    // A box with neither limit gets no validator. With digitsOnly a leading minus is still allowed
    // and counts towards the length: with a maximum of 6, -12345 fits and -123456 does not. The
    // validator is a child of the box, where showForm looks for it.
    if (digitsOnly || maxLength > 0) {
        // Typing is limited here; Save checks the text again (a program can set any text).
        e->setValidator(new TypedLengthLimit(
            maxLength, digitsOnly ? QStringLiteral("-?[0-9]*") : QStringLiteral(".*"), e));
    }
    layout->addRow(label, e);
    // Boxes are listed in the order they are made; buildTerminalPanel uses this to pick out the
    // boxes of its Send page as one run at the end of the list.
    texts_.emplace_back(e, member);
    return e;
}

QCheckBox* TFrameGlobalPay::check(QFormLayout* layout, const char* name, const QString& caption,
                                  bool SettingsForm::*member) {
    auto* c = new QCheckBox(caption, layout->parentWidget());
    c->setObjectName(QString::fromLatin1(name));
    layout->addRow(c);
    // Without a member the box stays out of checks_, so neither form() nor showForm would touch
    // its state.
    if (member != nullptr) {
        checks_.emplace_back(c, member);
    }
    return c;
}

QComboBox* TFrameGlobalPay::list(QFormLayout* layout, const char* name, const QString& label,
                                 const QStringList& items, int SettingsForm::*member) {
    // The form receives the item's index, not its text, so the order of the items is part of the
    // value's meaning: a new item belongs at the end unless the code that reads the index changes
    // with it. Nothing selected gives -1.
    auto* c = new QComboBox(layout->parentWidget());
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    // Fixed choices: never narrower than the longest, so none is shown cut off (a row too narrow
    // for the box puts it under its label).
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addRow(label, c);
    indices_.emplace_back(c, member);
    return c;
}

QComboBox* TFrameGlobalPay::textList(QFormLayout* layout, const char* name, const QString& label,
                                     const QStringList& items, bool editable,
                                     QString SettingsForm::*member,
                                     QStringList SettingsForm::*itemsMember) {
    // Here the form receives the shown text, so the items may stand in any order. With itemsMember
    // the items travel through the form as well, which lets the code behind apply replace the
    // whole list.
    auto* c = new QComboBox(layout->parentWidget());
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    c->setEditable(editable);
    narrowCombo(c);
    layout->addRow(label, c);
    comboTexts_.emplace_back(c, member);
    if (itemsMember != nullptr) {
        comboItems_.emplace_back(c, itemsMember);
    }
    return c;
}

QSpinBox* TFrameGlobalPay::number(QFormLayout* layout, const char* name, const QString& label,
                                  int min, int max, int SettingsForm::*member) {
    // The box can hold less than the form can: 900 shown in a box with the range 400 to 800
    // becomes 800, and form() then returns 800. A field whose stored numbers must come back
    // unchanged needs the whole int range.
    auto* s = new QSpinBox(layout->parentWidget());
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max); // a value set outside is clamped, as the form's number boxes do
    layout->addRow(label, s);
    numbers_.emplace_back(s, member);
    return s;
}

QButtonGroup* TFrameGlobalPay::radios(QFormLayout* layout, const char* name, const QString& caption,
                                      const QStringList& items, int SettingsForm::*member) {
    auto* box = new QGroupBox(caption, layout->parentWidget());
    // The name goes to the group box and not to the button group, so code that finds it by name
    // enables or disables the buttons together with their frame.
    box->setObjectName(QString::fromLatin1(name));
    // At most five buttons side by side: a longer row would widen the frame.
    constexpr int perRow = 5;
    auto* grid = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        // Position and id both come from the item's index. With nine items, index 7 goes to row 7
        // / 5 = 1, column 7 % 5 = 2, and its id 7 is what the form holds.
        grid->addWidget(r, i / perRow, i % perRow);
        group->addButton(r, i);
    }
    layout->addRow(box);
    radios_.emplace_back(group, member);
    return group;
}

QPlainTextEdit* TFrameGlobalPay::memo(QVBoxLayout* layout, const char* name,
                                      QString SettingsForm::*member) {
    // Read-only, yet listed in memos_, so the text passes through form() and back on each apply
    // and is not lost. No wrapping and a fixed-width font keep the columns of a receipt aligned.
    auto* m = new QPlainTextEdit(layout->parentWidget());
    m->setObjectName(QString::fromLatin1(name));
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(m);
    memos_.emplace_back(m, member);
    return m;
}

QPushButton* TFrameGlobalPay::button(QFormLayout* layout, const char* name, const QString& caption,
                                     void (TFrameGlobalPay::*handler)()) {
    auto* b = new QPushButton(caption, layout->parentWidget());
    b->setObjectName(QString::fromLatin1(name));
    layout->addRow(b);
    // With a null handler the button is made but left unconnected; ButtonTestPrinter is such a
    // one.
    if (handler != nullptr) {
        // The handler runs inside guarded so that an exception meets runGuarded before it could
        // travel into Qt's event dispatch, which is not built to pass exceptions on.
        connect(b, &QPushButton::clicked, this,
                [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    }
    return b;
}

namespace {

// The usual colours of a colour selector, as [PD500] holds them (0xRRGGBB).
const struct {
    const char* name;
    // Becomes the item's data in colorBox, which selectColor searches and form() reads back. The
    // sixteen entries also fix the place of the one extra colour: index 16.
    int value;
} standardColors[] = {
    {"Black", 0x000000},  {"Maroon", 0x800000},  {"Green", 0x008000}, {"Olive", 0x808000},
    {"Navy", 0x000080},   {"Purple", 0x800080},  {"Teal", 0x008080},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0xFF0000},     {"Lime", 0x00FF00},  {"Yellow", 0xFFFF00},
    {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0x00FFFF},  {"White", 0xFFFFFF},
};

QPixmap swatch(int color) {
    QPixmap pixmap(16, 16);
    // The shifts take the bytes apart: 0x808000 gives red 128, green 128, blue 0. Bits above the
    // lowest 24 are masked off, so any int, also a negative one, yields a valid colour for the
    // picture.
    pixmap.fill(QColor((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF));
    return pixmap;
}

} // namespace

QComboBox* TFrameGlobalPay::colorBox(QFormLayout* layout, const char* name, const QString& label,
                                     void (TFrameGlobalPay::*handler)()) {
    // Colour boxes are in none of the lists: their value is the item's data and not an index or a
    // text, so form() and showForm handle the two of them by name.
    auto* c = new QComboBox(layout->parentWidget());
    c->setObjectName(QString::fromLatin1(name));
    for (const auto& color : standardColors) {
        c->addItem(QIcon(swatch(color.value)), QString::fromLatin1(color.name), color.value);
    }
    narrowCombo(c);
    layout->addRow(label, c);
    // activated is emitted for a choice by the operator and not for setCurrentIndex. So
    // selectColor, called from showForm at the end of the handler's own apply, does not start the
    // handler again.
    connect(c, &QComboBox::activated, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return c;
}

void TFrameGlobalPay::selectColor(QComboBox* box, int color) {
    // A stored colour outside the list is kept as it is, as an item of its own: the selector
    // must never turn it into a neighbouring colour.
    int index = box->findData(color);
    if (index < 0) {
        // One such item at a time, after the usual colours.
        const int custom = static_cast<int>(std::size(standardColors));
        // The extra item is appended once and then overwritten. After 0x123456 item 16 reads
        // 1193046; another unlisted colour takes over the same item, and the list stays at
        // seventeen.
        if (box->count() <= custom) {
            box->addItem(QString());
        }
        box->setItemIcon(custom, QIcon(swatch(color)));
        box->setItemText(custom, QString::number(color));
        box->setItemData(custom, color);
        index = custom;
    }
    box->setCurrentIndex(index);
}

// ---- Layout ----

TFrameGlobalPay::TFrameGlobalPay(TDM& hub, QrSettingsStore& qr, QWidget* parent)
    : QWidget(parent), hub_(hub), model_(hub, qr), bench_(hub), printManagerTest_(hub),
      qrBench_(programFolder(hub), qr) {
    setObjectName(QStringLiteral("TFrameGlobalPay"));
    // The boxes shown by the model, the benches and the certificate part belong to this frame. The
    // owners are set before any control exists, so no handler can run without one.
    model_.owner = this;
    bench_.owner = this;
    printManagerTest_.owner = this;
    qrBench_.owner = this;
    model_.certificate().owner = this;

    // The scroll area holds the panels, and the strip with the Save button stays outside it, so
    // Save remains in view however far the panels are scrolled.
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    // The group widget follows the scroll area's width, so the panels wrap long rows instead of
    // running past the right edge, where no scroll bar would reach them.
    scroll->setWidgetResizable(true);
    // The panels fit the window's width; only their height scrolls.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* group = new QWidget(scroll);
    group->setObjectName(QStringLiteral("CategoryPanelGroupConfig"));
    auto* groupLayout = new QVBoxLayout(group);
    // The order must follow SettingsPanel. An entry's position becomes its tag and its index in
    // panels; showProblem picks the panel by that enum value, and CategoryPanelExpand compares the
    // tag with SettingsPanel::miravo.
    const struct {
        const char* name;
        const char* caption;
        QWidget* (TFrameGlobalPay::*build)();
    } panelList[] = {
        {"CategoryPanelMiravo", "Miravo", &TFrameGlobalPay::buildMiravoPanel},
        {"CategoryPanelBanka", "Banka", &TFrameGlobalPay::buildBankPanel},
        {"CategoryPanelDisplay", "Display", &TFrameGlobalPay::buildDisplayPanel},
        {"CategoryPanelLz3900", "RB4700 - LZ3900", &TFrameGlobalPay::buildPrintManagerPanel},
        {"CategoryPanelTerminal", "Pay Terminal", &TFrameGlobalPay::buildTerminalPanel},
    };
    int tag = 0;
    for (const auto& p : panelList) {
        auto* panel = new TCategoryPanel(QString::fromLatin1(p.name), utf8(p.caption), tag, group);
        auto* inner = new QVBoxLayout(panel->content());
        // A builder makes its body as a child of the frame because it does not know its panel; the
        // body moves into the panel's content right after.
        QWidget* body = (this->*p.build)();
        body->setParent(panel->content());
        inner->addWidget(body);
        groupLayout->addWidget(panel);
        connect(panel, &TCategoryPanel::expandedByUser, this,
                [this](TCategoryPanel* opened) { guarded([&] { CategoryPanelExpand(opened); }); });
        // collapseAll and CategoryPanelExpand use each entry of panels without a null check, so
        // the table above has to fill the whole array.
        panels[static_cast<std::size_t>(tag++)] = panel;
    }
    // The stretch takes the height left over, so closed panels stay together at the top.
    groupLayout->addStretch(1);
    scroll->setWidget(group);
    // Runs after the last panel is built: it searches the children that exist at this moment and
    // installs its filters on them, so a control made later would still turn with the wheel.
    WheelNeedsFocus::applyToValueControls(group);
    outer->addWidget(scroll, 1);

    auto* strip = new QHBoxLayout();
    auto* save = new QPushButton(QStringLiteral("&Save Configuration"), this);
    save->setObjectName(QStringLiteral("ButtonSaveConfig"));
    connect(save, &QPushButton::clicked, this, [this] { ButtonSaveConfigClick(); });
    strip->addStretch(1);
    strip->addWidget(save);
    outer->addLayout(strip);
}

QWidget* TFrameGlobalPay::buildTerminalPanel() {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    auto* header = new QHBoxLayout();
    header->addWidget(new QLabel(QStringLiteral("Terminal ID "), body));
    // The result labels have no maker and no list; form() and showForm copy them by name.
    LabelTerminal_ID = new QLabel(body);
    LabelTerminal_ID->setObjectName(QStringLiteral("LabelTerminal_ID"));
    header->addWidget(LabelTerminal_ID, 1);
    layout->addLayout(header);

    // Page positions matter: Config is 0, Send 1, Receive 2, Subtotal 3 and Output 4. A
    // FieldProblem names its page by this number, and the form's pgcConfig carries it, which is
    // how a result page is brought to the front.
    pgcConfig = pageControl(body, "pgcConfig");
    layout->addWidget(pgcConfig);

    QFormLayout* f = nullptr;
    page(pgcConfig, "tsConfig", QStringLiteral("Config"), f);
    QComboBox* terminal = list(
        f, "ComboBoxTerminal", QStringLiteral("Terminal"),
        {QStringLiteral("NONE"), QStringLiteral("GP [ ECR2 ]"), QStringLiteral("CSOB [ PRSK05 ]")},
        &SettingsForm::ComboBoxTerminal);
    terminal->setToolTip(utf8("Výber typu platobného terminálu.\nNONE - nepoužíva sa terminál"));
    // The operator's choice starts the change; when showForm selects the loaded type nothing is
    // emitted here, so loading does not count as changing the terminal.
    connect(terminal, &QComboBox::activated, this, [this] { ComboBoxTerminalChange(); });
    edit(f, "EditTermID", QStringLiteral("Terminal ID"), &SettingsForm::EditTermID)
        ->setPlaceholderText(QStringLiteral("Terminal ID"));
    edit(f, "EditHost", QStringLiteral("Host"), &SettingsForm::EditHost);
    edit(f, "EditPort", QStringLiteral("Port"), &SettingsForm::EditPort, true)
        ->setToolTip(QStringLiteral("GP - ECR2 [ 20008 ]\nCSOB - PRSK05 [ 53535 ]"));
    edit(f, "EditProtVersion", QStringLiteral("Protocol"), &SettingsForm::EditProtVersion);
    edit(f, "EditConnTimeout", QStringLiteral("Connect Timeout [mSec]"),
         &SettingsForm::EditConnTimeout, true);
    edit(f, "EditReadTimeout", QStringLiteral("Read Timeout [mSec]"),
         &SettingsForm::EditReadTimeout, true);
    edit(f, "EditScanTimeout", QStringLiteral("Scan Timeout [mSec]"),
         &SettingsForm::EditScanTimeout, true);
    edit(f, "EditStartTimeout", QStringLiteral("Start Timeout [mSec]"),
         &SettingsForm::EditStartTimeout, true);
    edit(f, "EditCardTimeout", QStringLiteral("Card Timeout [mSec]"),
         &SettingsForm::EditCardTimeout, true, 6);
    // The index is the flag itself. The third item is 2, and with "From POS to ECR" checked a
    // bench operation runs with the flags 2 + 4 = 6, so the order of the items must not change.
    list(f, "ComboBoxCtrlFlag", QStringLiteral("Control flag"),
         {QStringLiteral(" *  PRINT + SIGNATURE ON TERM"),
          QStringLiteral(" *  PRINT ON LZ, SIGNATURE ON TERM"),
          QStringLiteral("    PRINT ON TERM SIGNATURE ON LZ"),
          QStringLiteral("    PRINT + SIGNATURE ON LZ")},
         &SettingsForm::ComboBoxCtrlFlag);
    check(f, "CheckBoxFromPosToEcr", QStringLiteral("From POS to ECR"),
          &SettingsForm::CheckBoxFromPosToEcr);
    check(f, "CheckBoxRefund", QStringLiteral("Refund enable"), &SettingsForm::CheckBoxRefund);
    check(f, "CheckBoxLastRefund", QStringLiteral("Last refund enable"),
          &SettingsForm::CheckBoxLastRefund);
    check(f, "CheckBoxCancel", QStringLiteral("Cancelation enable"), &SettingsForm::CheckBoxCancel);
    check(f, "CheckBoxNotifyIcon", QStringLiteral("Notify Icon"),
          &SettingsForm::CheckBoxNotifyIcon);
    check(f, "CheckBoxJournalFile", QStringLiteral("Create journal files"),
          &SettingsForm::CheckBoxJournalFile);
    check(f, "CheckBoxDebug", QStringLiteral("Debug"), &SettingsForm::CheckBoxDebug)
        ->setToolTip(utf8("Tvorba ladiaceho súboru Lumira.dbg"));
    auto* payBox = new QGroupBox(QStringLiteral("Platba kartou Platidlom"), f->parentWidget());
    auto* payRow = new QHBoxLayout(payBox);
    // Captions and names start at 2 while the index starts at 0: pay_[0] is CheckBoxPay2 and goes
    // with CheckBoxPay[0] of the form. The boxes share one array member, so form() and showForm
    // copy them by index.
    for (std::size_t i = 0; i < pay_.size(); ++i) {
        pay_[i] = new QCheckBox(QString::number(i + 2), payBox);
        pay_[i]->setObjectName(QStringLiteral("CheckBoxPay%1").arg(i + 2));
        payRow->addWidget(pay_[i]);
    }
    f->addRow(payBox);
    EditVsMask = edit(f, "EditVsMask", QStringLiteral("VS mask"), &SettingsForm::EditVsMask);
    EditVsMask->setPlaceholderText(QStringLiteral("VS identification"));
    // The frame watches this box for the release of the mouse button, when eventFilter has the VS
    // start worked out from the caret position.
    EditVsMask->installEventFilter(this);
    // EditVsMaskMouseUp finds this box by its name and uses it without a check, so the name must
    // stay the same in both places.
    number(f, "EditVsStart", QStringLiteral("VS start"), 0, 40, &SettingsForm::EditVsStart);
    number(f, "EditVsLength", QStringLiteral("VS length"), 0, 20, &SettingsForm::EditVsLength);
    check(f, "CheckBoxIsNum", QStringLiteral("Numbers only"), &SettingsForm::CheckBoxIsNum);
    // Kept in a member because the bench turns this one button off and on during the detection.
    BtnConnect = button(f, "BtnConnect", QStringLiteral("Test"), &TFrameGlobalPay::BtnConnectClick);

    page(pgcConfig, "tsSend", QStringLiteral("Send (TRANS)"), f);
    // Marks where the Send page's text boxes begin in texts_. Everything added between here and
    // the loop below counts as part of this page; a box made for another page in between would be
    // filled with its design value too.
    const std::size_t firstSendBox = texts_.size();
    // The items stand in the order of BenchOperation, whose values are these indices: Purchase is
    // item 3, benchPurchase; Get Trans Count is item 10, benchTransCount. An item added or moved
    // here needs the same change there.
    list(f, "ComboBoxTrans", QStringLiteral("Trans Type"),
         {QStringLiteral("Subtotal"), QStringLiteral("Closure"), QStringLiteral("Resend Info"),
          QStringLiteral("Purchase"), QStringLiteral("Withdrawal"),
          QStringLiteral("Purchase with Cash Back"), QStringLiteral("Reversal Last"),
          QStringLiteral("Cancelation"), QStringLiteral("Refund"), QStringLiteral("Get Trans Data"),
          QStringLiteral("Get Trans Count")},
         &SettingsForm::ComboBoxTrans);
    edit(f, "EditVarSymbol", QStringLiteral("Variable symbol"), &SettingsForm::EditVarSymbol);
    edit(f, "EditTransId", QStringLiteral("Transaction ID"), &SettingsForm::EditTransId, true);
    // Amount boxes take a comma or a point and at most two decimals: 12,50 and 12.5 can be typed,
    // the last digit of 12,505 is refused. edit is called without limits, so this is the box's one
    // validator.
    const auto amount = [this, &f](const char* name, const QString& label,
                                   QString SettingsForm::*member) {
        edit(f, name, label, member)
            ->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("-?[0-9]*([.,][0-9]{0,2})?")), this));
    };
    amount("EditAmount", QStringLiteral("Amount"), &SettingsForm::EditAmount);
    amount("EditCash", QStringLiteral("CashBack Amount"), &SettingsForm::EditCash);
    amount("EditMeal", QStringLiteral("Meal Amount"), &SettingsForm::EditMeal);
    edit(f, "EditLastIdentifier", QStringLiteral("Orig. Seq. Number"),
         &SettingsForm::EditLastIdentifier);
    // Not made by a maker, because the form's member is a DateTime and the box holds a QDate;
    // form() and showForm convert between them.
    OrigDate = new QDateEdit(f->parentWidget());
    OrigDate->setObjectName(QStringLiteral("OrigDate"));
    OrigDate->setDisplayFormat(QStringLiteral("d. M. yyyy"));
    OrigDate->setDateRange(QDate(2022, 1, 1), QDate(2200, 12, 31));
    f->addRow(QStringLiteral("Orig. Pay Date"), OrigDate);
    edit(f, "EditExpiration", QStringLiteral("Card Expiration MMYY"), &SettingsForm::EditExpiration,
         false, 4)
        ->setToolTip(QStringLiteral("Last four numbers of the original card transaction"));
    // Four characters allow an index up to 9999; a minus sign would use up one of them.
    edit(f, "EditLastInfo", QStringLiteral("Last Info index"), &SettingsForm::EditLastInfo, true,
         4);
    edit(f, "EditSendData", QString(), &SettingsForm::EditSendData);
    button(f, "ButtonSend", QStringLiteral("Send"), &TFrameGlobalPay::ButtonSendPacketClick);
    button(f, "ButtonRefresh", QStringLiteral("Refresh Last Data"),
           &TFrameGlobalPay::ButtonRefreshClick)
        ->setVisible(false);
    // The page opens with its design values: every operation can be sent as the page stands,
    // without the operator first filling boxes the operation does not even use.
    const SettingsForm design;
    for (std::size_t i = firstSendBox; i < texts_.size(); ++i) {
        // setText leaves the box unmodified and there is no shown-text record yet, so form() reads
        // these values straight from the box. That way the first apply carries them into the form
        // it hands on.
        texts_[i].first->setText(design.*texts_[i].second);
    }

    page(pgcConfig, "tsReceive", QStringLiteral("Receive (RECV)"), f);
    const struct {
        const char* name;
        const char* label;
        QString SettingsForm::*member;
    } received[] = {
        {"EditTransTime", "Transaction Date Time", &SettingsForm::EditTransTime},
        {"EditAuthCode", "Authorization Code", &SettingsForm::EditAuthCode},
        {"EditCardNumber", "Card Number", &SettingsForm::EditCardNumber},
        {"EditApp", "App Prefix Name", &SettingsForm::EditApp},
        {"EditAid", "AID", &SettingsForm::EditAid},
        {"EditCardExpiration", "Card Expiration", &SettingsForm::EditCardExpiration},
        {"EditCardType", "Card Type", &SettingsForm::EditCardType},
    };
    // Results to look at, not to type: the boxes are disabled but still paired with their members,
    // so showForm fills them and form() keeps their text for the next round.
    for (const auto& r : received) {
        edit(f, r.name, QString::fromLatin1(r.label), r.member)->setEnabled(false);
    }
    list(f, "ComboBoxAuthorized", QStringLiteral("Auth Status"),
         {QStringLiteral("REJECTED"), QStringLiteral("ACCEPTED"),
          QStringLiteral("PARTIAL ACCEPTED")},
         &SettingsForm::ComboBoxAuthorized)
        ->setEnabled(false);
    list(f, "ComboBoxPin", QStringLiteral("Pin Authorization"),
         {QStringLiteral("WITHOUT PIN"), QStringLiteral("WITH PIN"), QStringLiteral("WITHOUT CVM")},
         &SettingsForm::ComboBoxPin)
        ->setEnabled(false);
    edit(f, "EditRespMsg", QStringLiteral("Response Message"), &SettingsForm::EditRespMsg);
    edit(f, "EditLine1", QString(), &SettingsForm::EditLine1);
    edit(f, "EditLine2", QString(), &SettingsForm::EditLine2);
    edit(f, "EditLine3", QString(), &SettingsForm::EditLine3);
    edit(f, "EditErrorMsg", QStringLiteral("Error Message"), &SettingsForm::EditErrorMsg);

    // The two memo pages are built by hand, since page() gives a form layout and memo() needs a
    // vertical one, in which the text can fill the page.
    auto* subtotal = new QWidget(pgcConfig);
    subtotal->setObjectName(QStringLiteral("tsSubtotal"));
    auto* subtotalLayout = new QVBoxLayout(subtotal);
    memo(subtotalLayout, "MemoClosure", &SettingsForm::MemoClosure);
    pgcConfig->addTab(subtotal, QStringLiteral("Subtotal"));

    auto* output = new QWidget(pgcConfig);
    output->setObjectName(QStringLiteral("tsOutput"));
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(new QLabel(QStringLiteral("Receipt"), output));
    memo(outputLayout, "MemoReceipt", &SettingsForm::MemoReceipt);
    LabelResponseMessage = new QLabel(output);
    LabelResponseMessage->setObjectName(QStringLiteral("LabelResponseMessage"));
    outputLayout->addWidget(LabelResponseMessage);
    pgcConfig->addTab(output, QStringLiteral("Output"));
    return body;
}

QWidget* TFrameGlobalPay::buildPrintManagerPanel() {
    auto* body = new QWidget(this);
    auto* f = formLayout(body);
    // Fifteen characters hold the longest dotted IPv4 address, 255.255.255.255. A longer host name
    // cannot be typed, but one that was loaded is shown whole.
    edit(f, "EditRbHost", QStringLiteral("Host"), &SettingsForm::EditRbHost, false, 15);
    edit(f, "EditRbPort", QStringLiteral("Port"), &SettingsForm::EditRbPort, true);
    edit(f, "EditConnTimeoutRb", QStringLiteral("Connect Timeout"),
         &SettingsForm::EditConnTimeoutRb, true)
        ->setToolTip(utf8("Maximálny čas pripojenia [mSec]"));
    edit(f, "EditReadTimeoutRb", QStringLiteral("Read Timeout"), &SettingsForm::EditReadTimeoutRb,
         true);
    edit(f, "EditInfoTimeout", QStringLiteral("Info Timeout"), &SettingsForm::EditInfoTimeout, true)
        ->setToolTip(utf8("Maximálny čas čakania na informačný súbor [mSec]"));
    edit(f, "EditInfoRb", QStringLiteral("info.txt"), &SettingsForm::EditInfoRb);
    button(f, "BtnInfoRb", QStringLiteral("..."), &TFrameGlobalPay::BtnInfoRbClick);
    edit(f, "EditInputFile", QStringLiteral("Input file"), &SettingsForm::EditInputFile);
    button(f, "ButtonInFile", QStringLiteral("..."), &TFrameGlobalPay::ButtonInFileClick);
    check(f, "CheckBoxRB4700", QStringLiteral("RB4700 (RB4700WIN)"), &SettingsForm::CheckBoxRB4700);
    check(f, "CheckBoxReleaseFile", QStringLiteral("Release file"),
          &SettingsForm::CheckBoxReleaseFile)
        ->setToolTip(utf8("Zmazanie vstupného súboru ihneď po prevzaní aplikáciou"));
    check(f, "CheckBoxPrinterEnable", QStringLiteral("Printer - Timer enable"),
          &SettingsForm::CheckBoxPrinterEnable);
    edit(f, "EditEsciResponse", QStringLiteral("<ESC>i Response"), &SettingsForm::EditEsciResponse,
         false, 6);
    button(f, "BtnRbTest", QStringLiteral("Test"), &TFrameGlobalPay::BtnRbTestClick);
    return body;
}

QWidget* TFrameGlobalPay::buildBankPanel() {
    auto* body = new QWidget(this);
    auto* f = formLayout(body);
    // The mask changes what is shown in the box: letters become capitals and SK is fixed, so an
    // empty value reads back as SK. form() therefore returns the text it was given for as long as
    // the box is untouched.
    edit(f, "EditBankIban", QStringLiteral("IBAN"), &SettingsForm::EditBankIban)
        ->setInputMask(QStringLiteral(">SK00") + QString(30, u'n')); // SK, 2 digits, 30 alnum
    // The symbols are texts of digits alone (no sign); Save checks them again.
    const auto symbol = [this, &f](const char* name, const QString& label,
                                   QString SettingsForm::*member, int maxLength) {
        QLineEdit* e = edit(f, name, label, member);
        // edit is called without digitsOnly or a length, so it makes no validator of its own;
        // digitsOnly would have let a minus sign in. The box is the parent here too, so showForm
        // can find the limit and widen it for a longer loaded value.
        e->setValidator(new TypedLengthLimit(maxLength, QStringLiteral("[0-9]*"), e));
        return e;
    };
    symbol("EditBankVs", QStringLiteral("VS"), &SettingsForm::EditBankVs, 10);
    symbol("EditBankSs", QStringLiteral("SS"), &SettingsForm::EditBankSs, 10);
    symbol("EditBankKs", QStringLiteral("KS"), &SettingsForm::EditBankKs, 4)
        ->setPlaceholderText(QStringLiteral("0008"));
    edit(f, "EditBankMsg", QStringLiteral("MSG"), &SettingsForm::EditBankMsg, false, 140)
        ->setPlaceholderText(utf8("VYPLŇTE Referenciu platby"));
    edit(f, "EditBankOwner", QStringLiteral("OWNER"), &SettingsForm::EditBankOwner, false, 70)
        ->setPlaceholderText(utf8("VYPLŇTE Názov účtu predávajúceho"));
    edit(f, "EditBankMena", QStringLiteral("Mena"), &SettingsForm::EditBankMena, false, 3)
        ->setToolTip(utf8("Mena vždy EUR"));
    list(f, "ComboBoxPayMe", QStringLiteral("PayMe"),
         {QStringLiteral("verzia 1.x"), QStringLiteral("verzia 2.0")},
         &SettingsForm::ComboBoxPayMe);
    button(f, "ButtonBankTest", QStringLiteral("Test"), &TFrameGlobalPay::ButtonBankTestClick);
    // The same handler as the button in the strip below the panels: it saves the fields of the
    // whole window, not just those of this panel.
    button(f, "Button1", QStringLiteral("Save Configuration"),
           &TFrameGlobalPay::ButtonSaveConfigClick);
    return body;
}

QWidget* TFrameGlobalPay::buildDisplayPanel() {
    // The page control itself is the panel's body. Its pages count Display 0, Text 1, Font Color
    // 2, Pictures 3 and WinDisplay 4, the numbers by which a FieldProblem names a page here.
    pgcDisplay = pageControl(this, "pgcDisplay");
    QFormLayout* f = nullptr;
    page(pgcDisplay, "tsDisplay", QStringLiteral("Display"), f);
    check(f, "CheckBoxDisplayEnable", QStringLiteral("Display enable"),
          &SettingsForm::CheckBoxDisplayEnable);
    // check() has just appended the box, so back() is CheckBoxDisplayEnable; another check() call
    // in between would connect the wrong box.
    connect(checks_.back().first, &QCheckBox::clicked, this,
            [this] { guarded([this] { CheckBoxDisplayEnableClick(); }); });
    // Starts empty and editable: the ports arrive through ComboBoxDspPortItems in showForm, and a
    // port that is not among them can still be typed.
    textList(f, "ComboBoxDspPort", QStringLiteral("Port"), {}, true, &SettingsForm::ComboBoxDspPort,
             &SettingsForm::ComboBoxDspPortItems);
    textList(f, "ComboBoxDspBaud", QStringLiteral("Baud"), baudRates, false,
             &SettingsForm::ComboBoxDspBaud);
    list(f, "ComboBoxBrightness", QStringLiteral("Brightness"),
         {QStringLiteral("20%"), QStringLiteral("40%"), QStringLiteral("60%"),
          QStringLiteral("100%")},
         &SettingsForm::ComboBoxBrightness);
    textList(f, "ComboBoxDspBaudNew", QStringLiteral("New baud"), baudRates, false,
             &SettingsForm::ComboBoxDspBaudNew);
    button(f, "ButtonSetBaud", QStringLiteral("Set Baud Rate"),
           &TFrameGlobalPay::ButtonSetBaudClick);
    button(f, "ButtonRestart", QStringLiteral("Restart DSP"), &TFrameGlobalPay::ButtonRestartClick);
    button(f, "ButtonDspClear", QStringLiteral("Clear DSP"), &TFrameGlobalPay::ButtonDspClearClick);
    button(f, "ButtonSetCP", QStringLiteral("Set  CP1250"), &TFrameGlobalPay::ButtonSetCPClick);
    button(f, "ButtonSetBright", QStringLiteral("Set Brightness"),
           &TFrameGlobalPay::ButtonSetBrightClick);
    ButtonDspTest =
        button(f, "ButtonDspTest", QStringLiteral("Test"), &TFrameGlobalPay::ButtonDspTestClick);

    page(pgcDisplay, "tsText", QStringLiteral("Text"), f);
    edit(f, "EditDspHead", QStringLiteral("Head"), &SettingsForm::EditDspHead, false, 19);
    edit(f, "EditBodyLine1", QStringLiteral("Line 1"), &SettingsForm::EditBodyLine1, false, 20);
    edit(f, "EditBodyLine2", QStringLiteral("Line 2"), &SettingsForm::EditBodyLine2, false, 20);
    edit(f, "EditDspFooter", QStringLiteral("Footer"), &SettingsForm::EditDspFooter, false, 33);
    check(f, "CheckBoxScroll", QStringLiteral("Scroll footer "), &SettingsForm::CheckBoxScroll);
    edit(f, "EditCelkom", QStringLiteral("Celkom"), &SettingsForm::EditCelkom, false, 10)
        ->setToolTip(utf8("1. riadok  pri zobrazení Sumy"));
    button(f, "ButtonSetLines", QStringLiteral("Set"), &TFrameGlobalPay::ButtonSetLinesClick);
    button(f, "ButtonDspDefault", QStringLiteral("Set Default"),
           &TFrameGlobalPay::ButtonDspDefaultClick);

    page(pgcDisplay, "tsColor", QStringLiteral("Font Color"), f);
    QComboBox* area =
        list(f, "ComboBoxColor", QStringLiteral("Area"),
             {QStringLiteral("Header"), QStringLiteral("Body"), QStringLiteral("Footer")},
             &SettingsForm::ComboBoxColor);
    connect(area, &QComboBox::activated, this,
            [this] { guarded([this] { ComboBoxColorChange(); }); });
    ColorBoxText =
        colorBox(f, "ColorBoxText", QStringLiteral("Text"), &TFrameGlobalPay::ColorBoxTextChange);
    // The whole int range, so a stored number of any size is shown as it is and comes back from
    // form() unchanged.
    number(f, "EditColorText", QString(), std::numeric_limits<int>::min(),
           std::numeric_limits<int>::max(), &SettingsForm::EditColorText);
    ColorBoxBkg = colorBox(f, "ColorBoxBkg", QStringLiteral("Background"),
                           &TFrameGlobalPay::ColorBoxBkgChange);
    number(f, "EditColorBkg", QString(), std::numeric_limits<int>::min(),
           std::numeric_limits<int>::max(), &SettingsForm::EditColorBkg);
    button(f, "ButtonColor", QStringLiteral("Show - Set Color"),
           &TFrameGlobalPay::ButtonColorClick);

    page(pgcDisplay, "tsPictures", QStringLiteral("Pictures"), f);
    CheckListBoxPict = new QListWidget(f->parentWidget());
    CheckListBoxPict->setObjectName(QStringLiteral("CheckListBoxPict"));
    for (int i = 1; i <= 10; ++i) {
        auto* item = new QListWidgetItem(QString::number(i), CheckListBoxPict);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A list item shows a check box only once it has a check state, so the state is set even
        // for an unchecked item. Picture 1 is row 0 and goes with CheckListBoxPict[0] of the form.
        item->setCheckState(Qt::Unchecked);
    }
    f->addRow(CheckListBoxPict);
    number(f, "EditTimeStandby", QStringLiteral("Time standby [Sec]"), 0, 255,
           &SettingsForm::EditTimeStandby);
    number(f, "EditTimeRotation", QStringLiteral("Time pict. rotation [Sec]"), 0, 255,
           &SettingsForm::EditTimeRotation);
    QStringList pictures;
    for (int i = 1; i <= 10; ++i) {
        pictures << QStringLiteral("%1. Picture").arg(i);
    }
    // These follow the ten numbered pictures, so their indices in cbbPicture are 10, 11 and 12.
    pictures << QStringLiteral("Logo Head ") << QStringLiteral("Logo Start")
             << QStringLiteral("File");
    connect(list(f, "cbbPicture", QStringLiteral("Picture"), pictures, &SettingsForm::cbbPicture),
            &QComboBox::activated, this, [this] { ComboBoxPictureChange(); });
    edit(f, "EditPicture", QStringLiteral("File"), &SettingsForm::EditPicture);
    button(f, "ButtonGetPicture", QStringLiteral("..."), &TFrameGlobalPay::ButtonGetPictureClick);
    button(f, "ButtonSavePicture", QStringLiteral("Upload picture"),
           &TFrameGlobalPay::ButtonSavePictureClick);
    button(f, "ButtonShowPicture", QStringLiteral("Show"),
           &TFrameGlobalPay::ButtonShowPictureClick);
    button(f, "ButtonSetPicture", QStringLiteral("Set"), &TFrameGlobalPay::ButtonSetPictureClick);

    tsFormDisplay = page(pgcDisplay, "tsFormDisplay", QStringLiteral("WinDisplay"), f);
    // eventFilter reads the list of monitors again when this page is shown, so a monitor connected
    // meanwhile is found.
    tsFormDisplay->installEventFilter(this);
    check(f, "CheckBoxShowQrWindow", QStringLiteral("Show QR window form"),
          &SettingsForm::CheckBoxShowQrWindow);
    // Without a range of their own these boxes take any int, as the stored values may be.
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    number(f, "NumberBoxLeft", QStringLiteral("Left"), lowest, highest,
           &SettingsForm::NumberBoxLeft);
    number(f, "NumberBoxTop", QStringLiteral("Top"), lowest, highest, &SettingsForm::NumberBoxTop);
    number(f, "NumberBoxWidth", QStringLiteral("Size X"), 400, 800, &SettingsForm::NumberBoxWidth);
    number(f, "NumberBoxHeigh", QStringLiteral("Size Y"), 200, 600, &SettingsForm::NumberBoxHeigh);
    // Closed to the operator but still listed in numbers_, so its value passes through the form in
    // both directions.
    number(f, "NumberBoxDisplay", QStringLiteral("Monitor"), 0, 5, &SettingsForm::NumberBoxDisplay)
        ->setEnabled(false);
    // Filled at run time but kept by index and not by text, which fits none of the makers' lists;
    // form() and showForm copy its items and index by hand.
    ComboBoxDisplay = new QComboBox(f->parentWidget());
    ComboBoxDisplay->setObjectName(QStringLiteral("ComboBoxDisplay"));
    narrowCombo(ComboBoxDisplay);
    f->addRow(QStringLiteral("Display"), ComboBoxDisplay);
    connect(ComboBoxDisplay, &QComboBox::activated, this,
            [this] { guarded([this] { ComboBoxDisplayChange(); }); });
    button(f, "ButtonDspFormTest", QStringLiteral("Test"),
           &TFrameGlobalPay::ButtonDspFormTestClick);
    return pgcDisplay;
}

QWidget* TFrameGlobalPay::buildMiravoPanel() {
    auto* body = new QWidget(this);
    auto* layout = formLayout(body);
    radios(layout, "rgPayments", QStringLiteral(" Platidlá ESC Px "),
           {QStringLiteral("X"), QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
            QStringLiteral("P4"), QStringLiteral("P5"), QStringLiteral("P6"), QStringLiteral("P7"),
            QStringLiteral("P8")},
           &SettingsForm::rgPayments);
    // radios() returns the button group, which is no widget and has no enabled state, so the box
    // around the buttons is looked up by the name given above.
    body->findChild<QWidget*>(QStringLiteral("rgPayments"))->setEnabled(false);
    // A page control inside a panel's form. Konfigurácia is page 0, the one
    // CategoryPanelMiravoExpand ends on; API server is 1 and NOP server 2.
    pgcMiravo = pageControl(body, "pgcMiravo");
    layout->addRow(pgcMiravo);

    QFormLayout* f = nullptr;
    page(pgcMiravo, "tsCfg", utf8("Konfigurácia"), f);
    check(f, "CheckBoxQrCode", QStringLiteral("QR Code"), &SettingsForm::CheckBoxQrCode);
    check(f, "CheckBoxProdukcne", utf8("Produkčné"), &SettingsForm::CheckBoxProdukcne);
    // clicked is used and not toggled: showForm's setChecked emits toggled, and a handler that
    // ends in showForm would then be entered again from its own result. The radio group and the
    // two boxes connected below follow the same rule.
    connect(check(f, "CheckBoxPrinter", utf8("Tlačiareň"), &SettingsForm::CheckBoxPrinter),
            &QCheckBox::clicked, this, [this] { guarded([this] { CheckBoxPrinterClick(); }); });
    QButtonGroup* kind =
        radios(f, "rgPrinter", utf8("Tlačiareň"), {utf8("Externá"), QStringLiteral("eKasa")},
               &SettingsForm::rgPrinter);
    connect(kind, &QButtonGroup::idClicked, this,
            [this] { guarded([this] { rgPrinterClick(); }); });
    textList(f, "ComboBoxPrinterPort", QStringLiteral("Port"), {}, true,
             &SettingsForm::ComboBoxPrinterPort, &SettingsForm::ComboBoxPrinterPortItems)
        ->setToolTip(utf8("Vyberte port pripojenia externej tlačiarne.\nParametre portu tlačiarne "
                          "38400,N,8,1, DTR/DSR "));
    connect(
        check(f, "CheckBoxPrintOnIp", utf8("Tlač na IP adresu"), &SettingsForm::CheckBoxPrintOnIp),
        &QCheckBox::clicked, this, [this] { guarded([this] { CheckBoxPrintOnIpClick(); }); });
    edit(f, "EditQrPrnIp", QStringLiteral("Host"), &SettingsForm::EditQrPrnIp)
        ->setToolTip(utf8("IP adresa LZ3900  alebo IP adresa PC na ktorom beží aplikácia RB4700.\n"
                          "Ak sú obe aplikácie na tom istom PC zadajte IP = 127.0.0.1"));
    number(f, "EditQrPrnPort", QStringLiteral("Port"), 0, 65000, &SettingsForm::EditQrPrnPort)
        ->setToolTip(utf8("Pri priamej komunikácii s LZ3900 zadajte 20543.\nPri LAN tlačiarni "
                          "zadajte 9100\nPri komunikácii s RB4700 zadajte hodnotu z konfigurácie "
                          "RB4700"));
    connect(check(f, "CheckBoxPrintOnLZ", utf8("Tlač pomocou súboru"),
                  &SettingsForm::CheckBoxPrintOnLZ),
            &QCheckBox::clicked, this, [this] { guarded([this] { CheckBoxPrintOnLZClick(); }); });
    QLineEdit* slipFile =
        edit(f, "EditQrPrnFile", QStringLiteral("Súbor"), &SettingsForm::EditQrPrnFile);
    slipFile->setToolTip(utf8("Cesta k vstupnému súboru preberaného aplikáciou"));
    // A one-line hint: the line break that ends it would show as a stray mark.
    slipFile->setPlaceholderText(utf8("Zadajte kompletnú cestu ku vstupnému súboru"));
    button(f, "ButtonQrRB4700Path", QStringLiteral("..."),
           &TFrameGlobalPay::ButtonQrRB4700PathClick);
    check(f, "CheckBoxPotvrdenka", utf8("Tlač potvrdenky"), &SettingsForm::CheckBoxPotvrdenka);
    // The null handler leaves the click unconnected here; updatePrinterControls still finds the
    // button by its name to enable or disable it.
    ButtonTestPrinter = button(f, "ButtonTestPrinter", QStringLiteral("Test"), nullptr);

    page(pgcMiravo, "tsAuth", QStringLiteral("API server"), f);
    edit(f, "EditAuthSrv", utf8("Autentifikačný server"), &SettingsForm::EditAuthSrv);
    edit(f, "EditAuthConnTimeout", QStringLiteral("Connect Timeout [mS]"),
         &SettingsForm::EditAuthConnTimeout, true);
    edit(f, "EditAuthReadTimeout", QStringLiteral("Read Timeout [mS]"),
         &SettingsForm::EditAuthReadTimeout, true);
    // The echo mode hides the characters on the screen alone; text(), and with it form(), still
    // gives the password as typed.
    edit(f, "EditPassword", QStringLiteral("Password"), &SettingsForm::EditPassword)
        ->setEchoMode(QLineEdit::Password);
    // The operator cannot type here; a path reaches the box through showForm.
    edit(f, "EditCertPath", QStringLiteral("Certifikát"), &SettingsForm::EditCertPath)
        ->setReadOnly(true);
    button(f, "ButtonCert", QStringLiteral("..."), &TFrameGlobalPay::ButtonCertClick);
    button(f, "ButtonLoadCertif", utf8("Načítaj"), &TFrameGlobalPay::ButtonLoadCertifClick);

    page(pgcMiravo, "tsNop", QStringLiteral("NOP server"), f);
    edit(f, "EditNopSrv", utf8("Notifikačný server"), &SettingsForm::EditNopSrv);
    edit(f, "EditNopPort", QStringLiteral("Port"), &SettingsForm::EditNopPort, true);
    edit(f, "EditNopConnTimeout", QStringLiteral("Connect Timeout [mS]"),
         &SettingsForm::EditNopConnTimeout, true);
    edit(f, "EditNopReadTimeout", QStringLiteral("Read Timeout [mS]"),
         &SettingsForm::EditNopReadTimeout, true);
    edit(f, "EditNopPingTimeout", QStringLiteral("Ping Timeout [mS]"),
         &SettingsForm::EditNopPingTimeout, true)
        ->setToolTip(utf8("Ak je nastavená 0, ping sa neposiela"));
    list(f, "cbbLogger", QStringLiteral("Logger"),
         {QStringLiteral("NONE"), QStringLiteral("FATAL"), QStringLiteral("ERROR"),
          QStringLiteral("WARNING"), QStringLiteral("INFO"), QStringLiteral("DEBUG")},
         &SettingsForm::cbbLogger);
    edit(f, "EditNopBankTimeout", QStringLiteral("Bank Timeout [mS]"),
         &SettingsForm::EditNopBankTimeout, true);
    check(f, "CheckBoxMqttClose", QStringLiteral("Close Connection"),
          &SettingsForm::CheckBoxMqttClose);
    check(f, "CheckBoxGenId", QStringLiteral("QrID generation"), &SettingsForm::CheckBoxGenId);
    // Seconds: an operator reading "[mS]" would type an eight-hour keep-alive.
    edit(f, "EditReconnectTimeout", QStringLiteral("Reconnect Tim [s]"),
         &SettingsForm::EditReconnectTimeout, true)
        ->setToolTip(utf8("Ak je nastavená 0, reconnect je neaktívny"));
    edit(f, "EditKeepTimeout", QStringLiteral("Keep Alive Tim [s]"), &SettingsForm::EditKeepTimeout,
         true)
        ->setToolTip(utf8("Ak je nastavená 0, KeepAlive je neaktívny"));
    return body;
}

// ---- Controls and data ----

SettingsForm TFrameGlobalPay::form() const {
    // Each call starts from a form with its default values, so a member that no control fills
    // carries its default and not what an earlier round left in it.
    SettingsForm f;
    for (const auto& [w, m] : texts_) {
        // A box nobody has changed since showForm gives the text it was shown with, whatever
        // its input mask made of it.
        const QVariant shownAs = w->property(shownAsProperty);
        // Three things must hold for the original text to be used. The operator has not typed,
        // showForm has filled the box at least once, and the text is still what the box made of it
        // then; the last check catches a setText by other code, which does not set the modified
        // flag.
        f.*m = !w->isModified() && shownAs.isValid() && shownAs.toString() == w->text()
                   ? w->property(shownTextProperty).toString()
                   : w->text();
    }
    for (const auto& [w, m] : checks_) {
        f.*m = w->isChecked();
    }
    for (const auto& [w, m] : indices_) {
        f.*m = w->currentIndex();
    }
    for (const auto& [w, m] : comboTexts_) {
        f.*m = w->currentText();
    }
    for (const auto& [w, m] : comboItems_) {
        // The item lists go into the form too, because showForm clears and refills these boxes
        // from it; leaving them out would empty the lists on the next apply.
        QStringList items;
        for (int i = 0; i < w->count(); ++i) {
            items << w->itemText(i);
        }
        f.*m = items;
    }
    for (const auto& [w, m] : numbers_) {
        f.*m = w->value();
    }
    for (const auto& [w, m] : radios_) {
        // checkedId() is the index given in radios(), or -1 with no button chosen; showForm takes
        // -1 back as no choice.
        f.*m = w->checkedId();
    }
    for (const auto& [w, m] : memos_) {
        // Line ends come back as single line feeds, even where the text given to showForm had CR
        // LF.
        f.*m = w->toPlainText();
    }
    for (std::size_t i = 0; i < pay_.size(); ++i) {
        f.CheckBoxPay[i] = pay_[i]->isChecked();
    }
    // The row number of the list indexes the form's array, so the ten rows made in
    // buildDisplayPanel and the size of that array must agree.
    for (int i = 0; i < CheckListBoxPict->count(); ++i) {
        f.CheckListBoxPict[static_cast<std::size_t>(i)] =
            CheckListBoxPict->item(i)->checkState() == Qt::Checked;
    }
    // The colour number is read from the item's data, so the extra item of an unlisted colour
    // works like the others.
    f.ColorBoxText = ColorBoxText->currentData().toInt();
    f.ColorBoxBkg = ColorBoxBkg->currentData().toInt();
    for (int i = 0; i < ComboBoxDisplay->count(); ++i) {
        f.ComboBoxDisplayItems << ComboBoxDisplay->itemText(i);
    }
    f.ComboBoxDisplay = ComboBoxDisplay->currentIndex();
    f.OrigDate = fromQDate(OrigDate->date());
    f.LabelTerminal_ID = LabelTerminal_ID->text();
    f.LabelResponseMessage = LabelResponseMessage->text();
    // With the current page in the form, an apply whose change leaves this member alone also
    // leaves the operator on the same page.
    f.pgcConfig = pgcConfig->currentIndex();
    return f;
}

// Writes through setters that emit neither clicked nor activated, so filling the controls does not
// start their handlers. The order of the steps counts: items go in before a selection is made, and
// the enabling comes last.
void TFrameGlobalPay::showForm(const SettingsForm& f) {
    for (const auto& [w, m] : texts_) {
        // The limit first: the box checks the text it is given against it.
        if (auto* limit = w->findChild<TypedLengthLimit*>(QString(), Qt::FindDirectChildrenOnly)) {
            // The limit is found as a direct child of its box. An amount box, or one made without
            // limits, has none and is filled without this step.
            limit->shown(f.*m);
        }
        w->setText(f.*m);
        w->setProperty(shownTextProperty, f.*m);
        // Taken after setText, when the mask has already worked on the text. setText also clears
        // the modified flag, by which form() tells an untouched box from an edited one.
        w->setProperty(shownAsProperty, w->text());
    }
    for (const auto& [w, m] : checks_) {
        w->setChecked(f.*m);
    }
    for (const auto& [w, m] : indices_) {
        w->setCurrentIndex(f.*m);
    }
    for (const auto& [w, m] : comboItems_) {
        // The items are replaced before the loop below sets the texts, because clear() also drops
        // the selection and the text of an editable box.
        w->clear();
        w->addItems(f.*m);
    }
    for (const auto& [w, m] : comboTexts_) {
        // An editable box shows a value it does not list as its text; a list selects the item.
        const int index = w->findText(f.*m);
        if (w->isEditable()) {
            // The index goes first: selecting an item, or none, rewrites the edit text, so the
            // stored text has to be set after it to survive.
            w->setCurrentIndex(index);
            w->setEditText(f.*m);
        } else {
            w->setCurrentIndex(index);
        }
    }
    for (const auto& [w, m] : numbers_) {
        w->setValue(f.*m);
    }
    for (const auto& [w, m] : radios_) {
        QAbstractButton* chosen = w->button(f.*m);
        if (chosen != nullptr) {
            chosen->setChecked(true);
        } else if (QAbstractButton* checked = w->checkedButton()) {
            // An exclusive group does not let its checked button be unchecked, so exclusivity is
            // lifted for a moment. This is reached when the form's number belongs to no button, -1
            // for instance.
            w->setExclusive(false);
            checked->setChecked(false);
            w->setExclusive(true);
        }
    }
    for (const auto& [w, m] : memos_) {
        // The core keeps the receipts' CR LF line ends; the memo shows lines.
        QString text = f.*m;
        // replace() changes the string it is called on, so it works on a copy; the form is const
        // here and keeps its CR LF.
        w->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }
    for (std::size_t i = 0; i < pay_.size(); ++i) {
        pay_[i]->setChecked(f.CheckBoxPay[i]);
    }
    for (int i = 0; i < CheckListBoxPict->count(); ++i) {
        CheckListBoxPict->item(i)->setCheckState(
            f.CheckListBoxPict[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    }
    selectColor(ColorBoxText, f.ColorBoxText);
    selectColor(ColorBoxBkg, f.ColorBoxBkg);
    ComboBoxDisplay->clear();
    ComboBoxDisplay->addItems(f.ComboBoxDisplayItems);
    // Needed even when the index is -1: filling an empty box selects its first item by itself.
    ComboBoxDisplay->setCurrentIndex(f.ComboBoxDisplay);
    OrigDate->setDate(toQDate(f.OrigDate));
    LabelTerminal_ID->setText(f.LabelTerminal_ID);
    LabelResponseMessage->setText(f.LabelResponseMessage);
    pgcConfig->setCurrentIndex(f.pgcConfig);
    ButtonDspTest->setEnabled(f.CheckBoxDisplayEnable);
    // Last, because it reads the controls again through form() and must see the values just set.
    updatePrinterControls();
}

void TFrameGlobalPay::guarded(const std::function<void()>& handler) {
    // Handlers that need no fields, such as the display restart, use this alone; apply adds the
    // round through the form to it.
    runGuarded(this, handler);
}

// One round: read the controls, let the change work on that copy, show the copy. The copy
// overwrites the controls at the end, so anything the operator altered while the change was
// running would be lost.
void TFrameGlobalPay::apply(const std::function<void(SettingsForm&)>& change) {
    guarded([&] {
        SettingsForm f = form();
        // What the core changed before an error is shown all the same.
        struct Show {
            TFrameGlobalPay& frame;
            SettingsForm& form;
            // Runs when the scope ends, also while an exception is on its way to guarded, so the
            // fields are shown before the error is dealt with there. showForm must not throw,
            // since an exception leaving a destructor ends the program.
            ~Show() { frame.showForm(form); }
        } show{*this, f};
        change(f);
    });
}

void TFrameGlobalPay::showProblem(const FieldProblem& problem, bool saveBox) {
    TCategoryPanel* panel = panels[static_cast<std::size_t>(problem.place.panel)];
    // Comes before the page is chosen: for the Miravo panel this call walks through the pages and
    // ends on the first one, which would undo a choice made earlier.
    CategoryPanelExpand(panel);
    // CategoryPanelExpand closes the other panels but does not open this one.
    panel->setExpanded(true);
    // The Banka and print-manager panels have no pages and give null. A negative page number
    // likewise means that there is no page to turn to.
    QTabWidget* pages = problem.place.panel == SettingsPanel::terminal  ? pgcConfig
                        : problem.place.panel == SettingsPanel::display ? pgcDisplay
                        : problem.place.panel == SettingsPanel::miravo  ? pgcMiravo
                                                                        : nullptr;
    if (pages != nullptr && problem.place.page >= 0) {
        pages->setCurrentIndex(problem.place.page);
    }
    // Save reports through the model's own box; the tests use a plain one with the problem's
    // message.
    if (saveBox) {
        model_.showFieldProblem(problem);
    } else {
        messageBoxService().show(this, QStringLiteral("Test"), problem.message,
                                 MB_OK | MB_ICONWARNING);
    }
    // The control's name must be an object name given by a maker; an unknown name finds nothing
    // and the focus stays where it was.
    if (auto* control = findChild<QWidget*>(problem.place.control)) {
        control->setFocus();
    }
}

// ---- Handlers ----

void TFrameGlobalPay::loadSettings() {
    // The form handed to the model starts from the controls, so a field that loading does not
    // touch keeps what its box showed, for example a design value of the Send page.
    apply([this](SettingsForm& f) { model_.loadSettings(f); });
    collapseAll();
}

void TFrameGlobalPay::collapseAll() {
    for (TCategoryPanel* panel : panels) {
        panel->setExpanded(false);
    }
}

void TFrameGlobalPay::ButtonSaveConfigClick() {
    std::optional<FieldProblem> problem;
    // The problem is carried out of apply and shown afterwards. apply ends with showForm, which
    // sets the terminal page from the form, so a page opened inside the lambda would be switched
    // away again. After an exception the optional stays empty and no field is pointed at.
    apply([&](SettingsForm& f) { problem = model_.ButtonSaveConfigClick(f).badField; });
    if (problem) {
        showProblem(*problem, true);
    }
}

void TFrameGlobalPay::ButtonInFileClick() {
    apply([this](SettingsForm& f) { model_.ButtonInFileClick(f); });
}

void TFrameGlobalPay::BtnInfoRbClick() {
    apply([this](SettingsForm& f) { model_.BtnInfoRbClick(f); });
}

void TFrameGlobalPay::ButtonQrRB4700PathClick() {
    apply([this](SettingsForm& f) { model_.ButtonQrRB4700PathClick(f); });
}

void TFrameGlobalPay::BtnRbTestClick() {
    std::optional<FieldProblem> problem;
    setEnabled(false); // the test waits on the link; nothing else is clicked meanwhile
    apply([&](SettingsForm& f) { problem = printManagerTest_.BtnRbTestClick(f); });
    // Relies on apply keeping errors in: an exception that got past it would skip this line and
    // leave the frame disabled.
    setEnabled(true);
    if (problem) {
        showProblem(*problem, false);
    }
}

void TFrameGlobalPay::BtnConnectClick() {
    std::optional<FieldProblem> problem;
    // The detection turns off one button and not the whole frame as the other two tests do. The
    // function is set before the run, because the bench calls it on the way in and on the way out.
    bench_.setConnectEnabled = [this](bool on) {
        BtnConnect->setEnabled(on);
    };
    apply([&](SettingsForm& f) { problem = bench_.BtnConnectClick(f); });
    if (problem) {
        showProblem(*problem, false);
    }
}

void TFrameGlobalPay::ButtonSendPacketClick() {
    std::optional<FieldProblem> problem;
    // Keeps further clicks away, since a second handler would read the fields before this one has
    // written its results back. Controls that are disabled in their own right stay so when the
    // frame is enabled again.
    setEnabled(false);
    apply([&](SettingsForm& f) { problem = bench_.ButtonSendPacketClick(f); });
    setEnabled(true);
    if (problem) {
        showProblem(*problem, false);
    }
}

void TFrameGlobalPay::settingsClosed() {
    // Nothing is read from the controls here, so edits that were not saved do not reach the model
    // through this call.
    guarded([this] { model_.settingsClosed(); });
}

void TFrameGlobalPay::ButtonRefreshClick() {
    // The result pages are filled from what the hub already holds; no operation is started at the
    // terminal.
    apply([this](SettingsForm& f) { showTerminalResponse(hub_, f); });
}

void TFrameGlobalPay::ComboBoxTerminalChange() {
    apply([this](SettingsForm& f) { model_.ComboBoxTerminalChange(f); });
}

void TFrameGlobalPay::EditVsMaskMouseUp() {
    auto* start = findChild<QSpinBox*>(QStringLiteral("EditVsStart"));
    // A bare form with this one field filled is enough for the calculation, and the rest of it is
    // thrown away. A full apply would set the mask's text again and move the caret the operator
    // has just placed.
    SettingsForm f;
    f.EditVsStart = start->value();
    SettingsModel::EditVsMaskMouseUp(f, EditVsMask->cursorPosition());
    start->setValue(f.EditVsStart);
}

bool TFrameGlobalPay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == EditVsMask && event->type() == QEvent::MouseButtonRelease) {
        // The press has placed the caret where the operator clicked.
        guarded([this] { EditVsMaskMouseUp(); });
    } else if (watched == tsFormDisplay && event->type() == QEvent::Show) {
        guarded([this] { tsFormDisplayShow(); });
    }
    // The base filter returns false, so the box and the page still receive the event; the frame
    // merely looks on.
    return QWidget::eventFilter(watched, event);
}

void TFrameGlobalPay::CheckBoxPrintOnIpClick() {
    // The leading :: calls the free function on the form; without it the name would mean this
    // method again.
    apply([](SettingsForm& f) { ::CheckBoxPrintOnIpClick(f); });
}

void TFrameGlobalPay::CheckBoxPrintOnLZClick() {
    apply([](SettingsForm& f) { ::CheckBoxPrintOnLZClick(f); });
}

void TFrameGlobalPay::CheckBoxDisplayEnableClick() {
    // The button follows the box at once; the setting changes with Save.
    ButtonDspTest->setEnabled(
        findChild<QCheckBox*>(QStringLiteral("CheckBoxDisplayEnable"))->isChecked());
}

void TFrameGlobalPay::updatePrinterControls() {
    // The rules are in the free function of the same name, which judges the form; this method
    // carries its answers to the controls. showForm calls it last, so the enabling follows every
    // apply.
    const SlipPrinterEnabled e = ::updatePrinterControls(form());
    const auto enable = [this](const char* name, bool on) {
        // The names must be the object names given to the makers: a name that finds nothing is
        // passed over silently.
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(name))) {
            w->setEnabled(on);
        }
    };
    enable("ComboBoxPrinterPort", e.ComboBoxPrinterPort);
    enable("EditQrPrnPort", e.EditQrPrnPort);
    enable("EditQrPrnIp", e.EditQrPrnIp);
    enable("EditQrPrnFile", e.EditQrPrnFile);
    enable("ButtonQrRB4700Path", e.ButtonQrRB4700Path);
    enable("rgPrinter", e.rgPrinter);
    enable("ButtonTestPrinter", e.ButtonTestPrinter);
}

void TFrameGlobalPay::CategoryPanelExpand(TCategoryPanel* opened) {
    for (TCategoryPanel* panel : panels) {
        // One panel is open at a time. The opened one is left alone here: a click on its header
        // has already expanded it, and showProblem expands it afterwards.
        if (panel->tag() != opened->tag()) {
            panel->setExpanded(false);
        }
    }
    // Miravo has work to do on each opening, also when showProblem opens it: its printer ports are
    // refreshed and its pages laid out.
    if (opened->tag() == static_cast<int>(SettingsPanel::miravo)) {
        CategoryPanelMiravoExpand();
    }
}

void TFrameGlobalPay::CategoryPanelMiravoExpand() {
    apply([this](SettingsForm& f) { model_.refreshPrinterPorts(f); }); // also the enabling
    // Every page once, so that each is laid out, ending on the first.
    for (int i = 0; i < pgcMiravo->count(); ++i) {
        pgcMiravo->setCurrentIndex(i);
    }
    pgcMiravo->setCurrentIndex(0);
}

// ---- The "Display", "Banka" and "Miravo" panels ----

void TFrameGlobalPay::ButtonSetBaudClick() {
    // The bench gets the fields as they stand in the window, so it works with values that have not
    // been saved. The same holds for the other bench calls below that pass the form.
    apply([this](SettingsForm& f) { qrBench_.ButtonSetBaudClick(f); });
}

void TFrameGlobalPay::ButtonRestartClick() {
    // The command needs no field, so the form is neither read nor shown again.
    guarded([this] { qrBench_.ButtonRestartClick(); });
}

void TFrameGlobalPay::ButtonDspClearClick() {
    guarded([this] { qrBench_.ButtonDspClearClick(); });
}

void TFrameGlobalPay::ButtonSetCPClick() {
    guarded([this] { qrBench_.ButtonSetCPClick(); });
}

void TFrameGlobalPay::ButtonSetBrightClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonSetBrightClick(f); });
}

void TFrameGlobalPay::ButtonDspTestClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonDspTestClick(f); });
}

void TFrameGlobalPay::ButtonSetLinesClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonSetLinesClick(f); });
}

void TFrameGlobalPay::ButtonDspDefaultClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonDspDefaultClick(f); });
}

void TFrameGlobalPay::ComboBoxColorChange() {
    apply([this](SettingsForm& f) { qrBench_.ComboBoxColorChange(f); });
}

void TFrameGlobalPay::ColorBoxTextChange() {
    // A static function: it works on the form alone and has no bench object through which to reach
    // the display. What it changes appears when apply shows the form.
    apply([](SettingsForm& f) { QrPanelsBench::ColorBoxTextChange(f); });
}

void TFrameGlobalPay::ColorBoxBkgChange() {
    apply([](SettingsForm& f) { QrPanelsBench::ColorBoxBkgChange(f); });
}

void TFrameGlobalPay::ButtonColorClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonColorClick(f); });
}

void TFrameGlobalPay::ButtonGetPictureClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonGetPictureClick(f); });
}

void TFrameGlobalPay::ButtonSavePictureClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonSavePictureClick(f); });
}

void TFrameGlobalPay::ButtonShowPictureClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonShowPictureClick(f); });
}

void TFrameGlobalPay::ButtonSetPictureClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonSetPictureClick(f); });
}

void TFrameGlobalPay::tsFormDisplayShow() {
    std::vector<MonitorSize> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Sizes are in Qt's device-independent pixels: with scaling at 200 %, a screen 3840 dots
        // wide counts as 1920. An entry's position is the screen's position in Qt's list.
        monitors.push_back({screen->geometry().width(), screen->geometry().height()});
    }
    // The list is captured by reference, which holds because apply runs the lambda before it
    // returns.
    apply([&monitors](SettingsForm& f) { QrPanelsBench::tsFormDisplayShow(f, monitors); });
}

void TFrameGlobalPay::ComboBoxDisplayChange() {
    apply([](SettingsForm& f) { QrPanelsBench::ComboBoxDisplayChange(f); });
}

void TFrameGlobalPay::ButtonDspFormTestClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonDspFormTestClick(f); });
}

void TFrameGlobalPay::ButtonBankTestClick() {
    apply([this](SettingsForm& f) { qrBench_.ButtonBankTestClick(f); });
}

void TFrameGlobalPay::ButtonCertClick() {
    // The certificate part belongs to the model and got this frame as its owner in the
    // constructor. The path and the password pass through the form like the other text fields.
    apply([this](SettingsForm& f) { model_.certificate().ButtonCertClick(f); });
}

void TFrameGlobalPay::ButtonLoadCertifClick() {
    // Should loading the certificate raise an exception, apply still shows the form, so the fields
    // match whatever the handler had changed by then.
    apply([this](SettingsForm& f) { model_.certificate().ButtonLoadCertifClick(f); });
}
