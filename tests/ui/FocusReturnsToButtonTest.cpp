// A button that is disabled while it works, on its own or with the panel around it, has the
// focus back once it is enabled again: Qt moved the focus on (to the next button, or nowhere)
// when it was disabled, and the operator's next Enter must not press whatever lies there. The
// program sets this once for every window (the widget tests' main as the program's main).
#include "ModalDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

enum class Press { mouse, space, enter };

class FocusReturnsToButtonTest : public ::testing::Test {
protected:
    FocusReturnsToButtonTest() {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        panel = new QWidget(&window);
        auto* inner = new QVBoxLayout(panel);
        work = new QPushButton(QStringLiteral("Test"), panel);
        inner->addWidget(work);
        save = new QPushButton(QStringLiteral("Save"), &window);
        layout->addWidget(field);
        layout->addWidget(panel);
        layout->addWidget(save);
        QObject::connect(work, &QPushButton::clicked, [this] { whileWorking(); });
        QObject::connect(save, &QPushButton::clicked, [this] { ++saved; });
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void pressWork(Press how) {
        work->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), work);
        switch (how) {
        case Press::mouse:
            QTest::mouseClick(work, Qt::LeftButton);
            break;
        case Press::space:
            QTest::keyClick(work, Qt::Key_Space);
            break;
        case Press::enter:
            QTest::keyClick(work, Qt::Key_Return);
            break;
        }
        QApplication::processEvents();
    }

    QWidget window;
    QLineEdit* field = nullptr;
    QWidget* panel = nullptr;
    QPushButton* work = nullptr;
    QPushButton* save = nullptr;
    std::function<void()> whileWorking;
    int saved = 0;
};

TEST_F(FocusReturnsToButtonTest, TheButtonHasTheFocusBackAfterItsWork) {
    const struct {
        const char* name;
        bool wholePanel; // the panel around it is disabled, not the button itself
        bool box;        // a box comes and goes while it works
    } cases[] = {
        {"the button disabled", false, false},
        {"its panel disabled", true, false},
        {"the button disabled, a box meanwhile", false, true},
        {"its panel disabled, a box meanwhile", true, true},
    };
    for (const auto& c : cases) {
        for (const Press how : {Press::mouse, Press::space, Press::enter}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", press " << static_cast<int>(how));
            saved = 0;
            QWidget* disabled = c.wholePanel ? panel : static_cast<QWidget*>(work);
            whileWorking = [&] {
                disabled->setEnabled(false);
                if (c.box) {
                    QMessageBox box(QMessageBox::Information, QStringLiteral("Test"),
                                    QStringLiteral("done"), QMessageBox::Ok, &window);
                    whenModal([&box](QWidget* w) { return w == &box; },
                              [](QWidget* w) { static_cast<QMessageBox*>(w)->accept(); });
                    box.exec();
                }
                disabled->setEnabled(true);
            };
            pressWork(how);
            if (c.box) {
                // What the window manager does once the box is gone.
                window.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            }
            EXPECT_EQ(QApplication::focusWidget(), work);
            whileWorking = [] {
            }; // the next Enter: on the button again, it does nothing now
            if (QApplication::focusWidget() != nullptr) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            }
            EXPECT_EQ(saved, 0) << "the next Enter saved";
        }
    }
}

// The operator who moves on by hand while the button works keeps the focus where they put it.
TEST_F(FocusReturnsToButtonTest, AFocusMovedByHandMeanwhileStays) {
    whileWorking = [&] {
        work->setEnabled(false);
        QTest::mouseClick(field, Qt::LeftButton);
        work->setEnabled(true);
    };
    pressWork(Press::enter);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// A tool button (the settings' panel headers are such) is one of these buttons as well.
TEST_F(FocusReturnsToButtonTest, AToolButtonToo) {
    auto* tool = new QToolButton(panel);
    panel->layout()->addWidget(tool);
    tool->setFocusPolicy(Qt::StrongFocus);
    tool->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), tool);
    panel->setEnabled(false);
    panel->setEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), tool);
}

} // namespace
