// The mouse wheel over the settings window: the operator scrolls the panels with it, and the
// pointer passes over combo boxes, number boxes and the date box on the way. A control without the
// keyboard focus lets the turn go on to the panel, which scrolls, and its value stays, so a Save
// afterwards writes what a Save without edits writes; a control with the focus still turns its
// value. Every such control of the real frame is visited, with the wheel turn delivered as the
// window system delivers it: to the widget under the pointer, passed on to its parents.
#include "SettingsFrameOverFiles.h"
#include "support/SettingsRoundTrip.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string installationIni = "[security]\r\nsettings_password=nastavenia-1\r\n"
                                    "scramble_key=0123456789abcdef\r\n";

constexpr int notchUp = 120;
constexpr int notchDown = -120;

// The value a control shows, whatever its kind.
QString shownValue(const QWidget* control) {
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        return QString::number(combo->currentIndex()) + u'|' + combo->currentText();
    }
    if (const auto* box = qobject_cast<const QAbstractSpinBox*>(control)) {
        return box->text();
    }
    return QString::number(qobject_cast<const QAbstractSlider*>(control)->value());
}

// Whether the wheel has anywhere to turn the control to.
bool canTurn(const QWidget* control) {
    if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->count() > 1;
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) {
        return !spin->isReadOnly(); // every number box of the window has a range
    }
    const auto* slider = qobject_cast<const QAbstractSlider*>(control);
    return slider->minimum() < slider->maximum();
}

class SettingsWheel : public SettingsFrameOverFiles {
protected:
    SettingsWheel() {
        openFrame(settingsFixture("config_pay.ini"), settingsFixture("miravo.ini"),
                  installationIni);
        // Low enough that every panel, opened, is taller than the window and scrolls.
        frame->resize(640, 260);
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        scroll = frame->findChild<QScrollArea*>();
        EXPECT_NE(scroll, nullptr);
    }

    // The frame's controls whose value a wheel turn changes (scroll bars only scroll).
    std::vector<QWidget*> wheelControls() const {
        std::vector<QWidget*> found;
        for (QWidget* w : frame->findChildren<QWidget*>()) {
            const bool slider = qobject_cast<QAbstractSlider*>(w) != nullptr &&
                                qobject_cast<QScrollBar*>(w) == nullptr;
            if (qobject_cast<QComboBox*>(w) != nullptr ||
                qobject_cast<QAbstractSpinBox*>(w) != nullptr || slider) {
                found.push_back(w);
            }
        }
        return found;
    }

    // The operator opens the control's panel and page and scrolls until the control is in view.
    void bringIntoView(QWidget* control) const {
        // From the outside in: opening the QR-service panel turns its pages back to the first.
        std::vector<QWidget*> outsideIn;
        for (QWidget* w = control; w != frame.get(); w = w->parentWidget()) {
            outsideIn.insert(outsideIn.begin(), w);
        }
        for (QWidget* w : outsideIn) {
            if (auto* panel = qobject_cast<TCategoryPanel*>(w); panel && !panel->expanded()) {
                panel->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)->click();
            }
            if (auto* pages = qobject_cast<QStackedWidget*>(w->parentWidget())) {
                if (auto* tabs = qobject_cast<QTabWidget*>(pages->parentWidget())) {
                    tabs->setCurrentWidget(w);
                }
            }
        }
        QApplication::processEvents();
        scroll->ensureWidgetVisible(control);
        QApplication::processEvents();
    }

    // One wheel notch with the pointer over the middle of the control, delivered to the widget
    // under the pointer (the edit inside a number box, say) as the window system delivers it.
    void notch(QWidget* control, int delta) const {
        const QPoint inFrame = control->mapTo(frame.get(), control->rect().center());
        QWidget* under = frame->childAt(inFrame);
        ASSERT_NE(under, nullptr);
        ASSERT_TRUE(under == control || control->isAncestorOf(under))
            << "the pointer is not over " << control->objectName().toStdString();
        const QPointF at = under->mapFrom(frame.get(), inFrame);
        QWheelEvent turn(at, under->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&turn);
        QApplication::instance()->notify(under, &turn);
        QApplication::processEvents();
    }

    int scrolled() const { return scroll->verticalScrollBar()->value(); }

    void save() const {
        frame->findChild<QAbstractButton*>(QStringLiteral("ButtonSaveConfig"))->click();
    }

    QScrollArea* scroll = nullptr;
};

TEST_F(SettingsWheel, TheTableHoldsEveryNumberBoxTheDateBoxAndCombosOfEachPanel) {
    // Found by their kind, the table below must not miss them all the same.
    QStringList names;
    for (const QWidget* w : wheelControls()) {
        names << w->objectName();
    }
    for (const char* name :
         {"EditVsStart", "EditVsLength", "EditQrPrnPort", "NumberBoxLeft", "NumberBoxTop",
          "NumberBoxWidth", "NumberBoxHeigh", "EditTimeStandby", "EditTimeRotation",
          "EditColorText", "EditColorBkg", "OrigDate", "ComboBoxTerminal", "ComboBoxCtrlFlag",
          "ComboBoxTrans", "ComboBoxDspBaud", "ComboBoxBrightness", "ColorBoxText", "cbbLogger"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << name;
    }
}

TEST_F(SettingsWheel, WithoutTheFocusTheWheelScrollsThePanelAndASaveWritesNothingNew) {
    QWidget* elsewhere = frame->findChild<QPushButton*>(QStringLiteral("ButtonSaveConfig"));
    for (QWidget* control : wheelControls()) {
        const std::string name = control->objectName().toStdString();
        SCOPED_TRACE(name);
        bringIntoView(control);
        elsewhere->setFocus();
        ASSERT_FALSE(control->hasFocus());
        const QString before = shownValue(control);
        bool panelScrolled = false;
        // Three notches each way, as a hand scrolling the panel gives them.
        for (const int delta : {notchUp, notchUp, notchUp, notchDown, notchDown, notchDown}) {
            bringIntoView(control);
            const int from = scrolled();
            const bool room = delta > 0 ? from > scroll->verticalScrollBar()->minimum()
                                        : from < scroll->verticalScrollBar()->maximum();
            notch(control, delta);
            EXPECT_EQ(shownValue(control).toStdString(), before.toStdString());
            EXPECT_FALSE(control->hasFocus()) << "the wheel gave it the focus";
            if (room) {
                EXPECT_NE(scrolled(), from) << "the panel did not scroll";
                panelScrolled = panelScrolled || scrolled() != from;
            }
            if (shownValue(control) != before) {
                break; // one report of the control is enough
            }
        }
        EXPECT_TRUE(panelScrolled) << "the panel had no room to scroll";
    }

    save();
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(file("config_pay.ini"), settingsFixtureAfterSave("config_pay.ini"));
    EXPECT_EQ(file("miravo.ini"), settingsFixtureAfterSave("miravo.ini"));
}

TEST_F(SettingsWheel, WithTheFocusTheWheelStillTurnsTheValue) {
    int turned = 0;
    for (QWidget* control : wheelControls()) {
        SCOPED_TRACE(control->objectName().toStdString());
        bringIntoView(control);
        if (!control->isEnabled() || !canTurn(control)) {
            continue; // nothing for the wheel to do there
        }
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus());
        const QString before = shownValue(control);
        const int from = scrolled();
        notch(control, notchUp);
        if (shownValue(control) == before) {
            notch(control, notchDown); // it stood at its top
        }
        EXPECT_NE(shownValue(control).toStdString(), before.toStdString());
        EXPECT_EQ(scrolled(), from) << "the turn went to the panel too";
        ++turned;
    }
    EXPECT_GE(turned, 10);
}

} // namespace
