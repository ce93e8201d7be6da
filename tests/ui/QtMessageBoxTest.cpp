/*
 * Drives message boxes as a user would, with button clicks and keys, and checks what the caller
 * gets back. Each case first gives whenModal two functions, one that recognises the box and one
 * that inspects and answers it, and only then calls show, which does not return until the box is
 * answered. What the second function sees goes into locals of the test, captured by reference, and
 * is compared once show has returned.
 */
#include "platform/qt/QtMessageBox.h"

#include "ModalDriver.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives null for a widget of another class, which is how the predicates below tell a message box
// from other windows.
QMessageBox* asBox(QWidget* widget) {
    return qobject_cast<QMessageBox*>(widget);
}

QStringList buttonTexts(QMessageBox* box) {
    QStringList texts;
    for (QAbstractButton* button : box->buttons()) {
        texts << button->text();
    }
    // Sorting makes the result independent of the order in which the platform lays out buttons.
    // The comparison goes by character code, so "Áno" comes after "Zrušiť": Á is U+00C1, above Z.
    texts.sort();
    return texts;
}

// Compares the whole text exactly and gives null when no button carries it.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// One row of the table: the flags to show, the look expected of the box, and the button to press
// with its answer. The pressed text has to be one of the texts, because the click goes straight to
// what buttonNamed returns.
struct ButtonCase {
    unsigned flags;
    QStringList texts; // sorted
    QString defaultText;
    QString pressed;
    int answer;
};

class QtMessageBoxButtons : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(QtMessageBoxButtons, SlovakButtonsDefaultAndAnswer) {
    const ButtonCase& c = GetParam();
    QStringList seen;
    QString defaultSeen;
    whenModal([](QWidget* w) { return asBox(w) != nullptr; },
              [&](QWidget* w) {
                  QMessageBox* box = asBox(w);
                  seen = buttonTexts(box);
                  // A box without a default button gives an empty string, which fails the
                  // comparison below instead of reading through null.
                  defaultSeen = box->defaultButton() ? box->defaultButton()->text() : QString();
                  buttonNamed(box, c.pressed)->click();
              });
    QtMessageBox service;
    EXPECT_EQ(service.show(nullptr, "Caption", "Text", c.flags), c.answer);
    EXPECT_EQ(seen, c.texts);
    EXPECT_EQ(defaultSeen, c.defaultText);
}

const QString ok = QStringLiteral("OK");
const QString yes = QStringLiteral("Áno");
const QString no = QStringLiteral("Nie");
const QString cancel = QStringLiteral("Zrušiť");
const QString abortText = QStringLiteral("Prerušiť");
const QString retry = QStringLiteral("Opakovať");
const QString ignore = QStringLiteral("Ignorovať");

// The two rows with hexadecimal flags differ only in 0x100: without it "Áno" is the default, with
// it "Nie". Where the pressed button is not the default, as in the MB_DEFBUTTON3 row (default
// "Zrušiť", pressed "Nie"), an answer taken from the default would fail.
INSTANTIATE_TEST_SUITE_P(
    Flags, QtMessageBoxButtons,
    ::testing::Values(
        ButtonCase{MB_OK | MB_ICONWARNING, {ok}, ok, ok, IDOK},
        ButtonCase{MB_OKCANCEL, {ok, cancel}, ok, cancel, IDCANCEL},
        ButtonCase{0x40024, {no, yes}, yes, yes, IDYES},
        ButtonCase{0x40124, {no, yes}, no, no, IDNO},
        ButtonCase{MB_YESNOCANCEL | MB_DEFBUTTON3, {no, cancel, yes}, cancel, no, IDNO},
        ButtonCase{MB_ABORTRETRYIGNORE, {ignore, retry, abortText}, abortText, ignore, IDIGNORE},
        ButtonCase{MB_RETRYCANCEL, {retry, cancel}, retry, retry, IDRETRY},
        ButtonCase{MB_CANCELONLY, {cancel}, cancel, cancel, IDCANCEL}));

// Escape: Cancel where the box has it, OK on a lone OK, nothing on Yes/No.
TEST(QtMessageBox, EscapeAnswersOnlyWhereTheBoxHasACancel) {
    QtMessageBox service;
    for (const auto& [flags, answer] :
         std::vector<std::pair<unsigned, int>>{{MB_OK, IDOK},
                                               {MB_OKCANCEL, IDCANCEL},
                                               {MB_YESNOCANCEL, IDCANCEL},
                                               {MB_CANCELONLY, IDCANCEL}}) {
        // Set up again in each round, because each show brings up a new box to answer.
        whenModal([](QWidget* w) { return asBox(w) != nullptr; },
                  [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        EXPECT_EQ(service.show(nullptr, "C", "T", flags), answer) << flags;
    }

    bool stillOpen = false;
    whenModal([](QWidget* w) { return asBox(w) != nullptr; },
              [&](QWidget* w) {
                  // Both ways of dismissing the box are tried, and pending events are handled
                  // before the look at it, so a hide that comes late is noticed too. The click on
                  // "Áno" then ends show.
                  QTest::keyClick(w, Qt::Key_Escape);
                  w->close();
                  QApplication::processEvents();
                  stillOpen = w->isVisible();
                  buttonNamed(asBox(w), yes)->click();
              });
    EXPECT_EQ(service.show(nullptr, "C", "T", 0x40024), IDYES);
    EXPECT_TRUE(stillOpen) << "Escape or closing answered a Yes/No box";
}

TEST(QtMessageBox, ShowsPlainTextOnTopAndModal) {
    // The start values differ from the expected ones, so the test also fails if the callback does
    // not run.
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    bool onTop = false;
    Qt::WindowModality modality = Qt::NonModal;
    whenModal([](QWidget* w) { return asBox(w) != nullptr; },
              [&](QWidget* w) {
                  QMessageBox* box = asBox(w);
                  shown = box->windowTitle();
                  format = box->textFormat();
                  onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                  modality = box->windowModality();
                  box->buttons().first()->click();
              });
    QtMessageBox service;
    // The text carries tags on purpose: with the plain format they appear as characters and are
    // not read as markup.
    service.show(nullptr, "lumira", "<b>declined</b>", 0x41030);
    EXPECT_EQ(shown, QStringLiteral("lumira"));
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_TRUE(onTop);
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST(QtTaskDialog, TitleAndTextArePlainAndTheWindowNamesTheProgram) {
    QString windowTitle, mainText, informative;
    Qt::TextFormat informativeFormat = Qt::AutoText;
    whenModal([](QWidget* w) { return asBox(w) != nullptr; },
              [&](QWidget* w) {
                  QMessageBox* box = asBox(w);
                  windowTitle = box->windowTitle();
                  mainText = box->text();
                  informative = box->informativeText();
                  // The format is read from the label itself, found by the object name Qt gives
                  // it. If that name is not found, AutoText stays and the last check fails.
                  auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
                  informativeFormat = label ? label->textFormat() : Qt::AutoText;
                  box->buttons().first()->click();
              });
    QtTaskDialog service;
    // The title passed in becomes the main text and the text becomes the informative one; the
    // window title is not among the arguments.
    EXPECT_EQ(
        service.show(nullptr, "Nesprávne heslo", "<i>Chyba</i>", TaskDialogType::warning, MB_OK),
        IDOK);
    EXPECT_EQ(windowTitle, QStringLiteral("Lumira"));
    EXPECT_EQ(mainText, QStringLiteral("Nesprávne heslo"));
    EXPECT_EQ(informative, QStringLiteral("<i>Chyba</i>"));
    EXPECT_EQ(informativeFormat, Qt::PlainText);
}

// A short text is shown on one line, in the title's bold and in the text under it: the box is as
// wide as its texts.
TEST(QtTaskDialog, AShortTextIsNotWrapped) {
    // Each label's text against the room it has: the text's width in its font.
    struct Shown {
        QString text;
        int room = 0;
        int needed = 0;
    };
    std::vector<Shown> shown;
    whenModal([](QWidget* w) { return asBox(w) != nullptr; },
              [&](QWidget* w) {
                  QMessageBox* box = asBox(w);
                  for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
                      auto* label = box->findChild<QLabel*>(QString::fromLatin1(name));
                      ASSERT_NE(label, nullptr) << name;
                      // The advance is the width of the text on a single line in the label's own
                      // font, so bold is counted. A label narrower than that would have to wrap or
                      // cut its text.
                      shown.push_back({label->text(), label->contentsRect().width(),
                                       label->fontMetrics().horizontalAdvance(label->text())});
                  }
                  box->buttons().first()->click();
              });
    QtTaskDialog service;
    service.show(nullptr, "Nesprávne heslo", "Chyba pri zadaní hesla.", TaskDialogType::warning,
                 MB_OK);
    // Without this check an empty list would pass the loop below unnoticed.
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& s : shown) {
        EXPECT_GE(s.room, s.needed) << s.text.toStdString();
    }
}

} // namespace
