// Enter on a focused button presses it, as Space does, whatever window holds the button (a plain
// window, and a dialog with a default button of its own that must not be pressed as well) and
// whatever kind of button it is: a push button, or a tool button as the settings' panel headers
// are. A check box keeps its own handling of Enter. The program sets this once for every window
// (the widget tests' main as the program's main).
#include "EnterKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

enum class Holder { plainWindow, dialog };
enum class Kind { pushButton, toolButton };

struct Setup {
    Holder holder;
    Kind kind;
};

class EnterOnAButton : public ::testing::TestWithParam<Setup> {
protected:
    EnterOnAButton() {
        if (GetParam().holder == Holder::dialog) {
            window = std::make_unique<QDialog>();
        } else {
            window = std::make_unique<QWidget>();
        }
        auto* layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        if (GetParam().kind == Kind::toolButton) {
            button = new QToolButton(window.get());
        } else {
            button = new QPushButton(window.get());
        }
        button->setText(QStringLiteral("Button"));
        checkBox = new QCheckBox(QStringLiteral("Check"), window.get());
        defaultButton = new QPushButton(QStringLiteral("Default"), window.get());
        layout->addWidget(field);
        layout->addWidget(button);
        layout->addWidget(checkBox);
        layout->addWidget(defaultButton);
        defaultButton->setDefault(true);
        QObject::connect(button, &QAbstractButton::clicked, [this] { ++pressed; });
        QObject::connect(defaultButton, &QPushButton::clicked, [this] { ++defaultPressed; });
        QObject::connect(field, &QLineEdit::returnPressed, [this] { ++fieldEnters; });
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    void focus(QWidget* widget) {
        widget->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    // A key event as the window system delivers one, with its auto-repeat flag.
    static void send(QWidget* to, QEvent::Type type, Qt::Key key, bool autoRepeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QStringLiteral("\r"), autoRepeat);
        QApplication::sendEvent(to, &event);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QAbstractButton* button = nullptr;
    QCheckBox* checkBox = nullptr;
    QPushButton* defaultButton = nullptr;
    int pressed = 0;
    int defaultPressed = 0;
    int fieldEnters = 0;
};

TEST_P(EnterOnAButton, ReturnAndKeypadEnterPressTheFocusedButtonOnce) {
    for (const EnterKey& enter : enterKeys) {
        SCOPED_TRACE(enter.name);
        pressed = 0;
        defaultPressed = 0;
        focus(button);
        QTest::keyClick(button, enter.key, enter.modifier);
        EXPECT_EQ(pressed, 1);
        EXPECT_EQ(defaultPressed, 0) << "the dialog's default button is not pressed as well";
    }
}

// As Space: the button goes down with the key and is pressed when the key comes up; a held key's
// repeats press it no further.
TEST_P(EnterOnAButton, AHeldEnterPressesOnceOnRelease) {
    focus(button);
    send(button, QEvent::KeyPress, Qt::Key_Return, false);
    for (int i = 0; i < 3; ++i) {
        send(button, QEvent::KeyRelease, Qt::Key_Return, true);
        send(button, QEvent::KeyPress, Qt::Key_Return, true);
    }
    EXPECT_EQ(pressed, 0) << "not while the key is down";
    EXPECT_TRUE(button->isDown());
    send(button, QEvent::KeyRelease, Qt::Key_Return, false);
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(defaultPressed, 0);
}

// A disabled button takes no Enter, and none goes on to the dialog's default button either.
TEST_P(EnterOnAButton, ADisabledButtonIsNotPressed) {
    focus(button);
    button->setEnabled(false);
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(defaultPressed, 0);
}

// Enter in a field keeps the field's meaning (and a dialog's default button, as before): only a
// focused push button is pressed by it.
TEST_P(EnterOnAButton, EnterInAFieldIsTheFieldsOwn) {
    focus(field);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(fieldEnters, 1);
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(defaultPressed, GetParam().holder == Holder::dialog ? 1 : 0);
}

// A check box is no button to press: Enter does not toggle it (Space does), and in a dialog it
// goes on to the default button as before.
TEST_P(EnterOnAButton, EnterOnACheckBoxIsTheCheckBoxsOwn) {
    focus(checkBox);
    QTest::keyClick(checkBox, Qt::Key_Return);
    EXPECT_FALSE(checkBox->isChecked());
    EXPECT_EQ(defaultPressed, GetParam().holder == Holder::dialog ? 1 : 0);
    QTest::keyClick(checkBox, Qt::Key_Space);
    EXPECT_TRUE(checkBox->isChecked());
}

INSTANTIATE_TEST_SUITE_P(
    Holders, EnterOnAButton,
    ::testing::Values(Setup{Holder::plainWindow, Kind::pushButton},
                      Setup{Holder::dialog, Kind::pushButton},
                      Setup{Holder::plainWindow, Kind::toolButton},
                      Setup{Holder::dialog, Kind::toolButton}),
    [](const ::testing::TestParamInfo<Setup>& setup) {
        return std::string(setup.param.holder == Holder::dialog ? "Dialog" : "PlainWindow") +
               (setup.param.kind == Kind::toolButton ? "ToolButton" : "PushButton");
    });

} // namespace
