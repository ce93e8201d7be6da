// The program's style on every kind of control the windows use: a disabled control is drawn
// greyed, so the operator sees at a glance what cannot be used.
#include "platform/qt/IcebergClassico.h"

#include "DrawnColours.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(IcebergClassicoTest, EveryKindOfControlIsDrawnGreyedWhenDisabled) {
    const struct {
        const char* kind;
        std::function<QWidget*(QWidget*)> make;
    } kinds[] = {
        {"push button",
         [](QWidget* p) {
             return new QPushButton(QStringLiteral("Test"), p);
         }},
        {"line edit",
         [](QWidget* p) {
             return new QLineEdit(QStringLiteral("127.0.0.1"), p);
         }},
        {"tool button",
         [](QWidget* p) {
             auto* b = new QToolButton(p);
             b->setText(QStringLiteral("..."));
             return b;
         }},
        {"radio button",
         [](QWidget* p) {
             return new QRadioButton(QStringLiteral("COM1"), p);
         }},
        {"check box",
         [](QWidget* p) {
             return new QCheckBox(QStringLiteral("Debug"), p);
         }},
        {"combo box",
         [](QWidget* p) {
             auto* c = new QComboBox(p);
             c->addItem(QStringLiteral("CSOB [ PRSK05 ]"));
             return c;
         }},
    };
    for (const auto& k : kinds) {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        QWidget* enabled = k.make(&window);
        QWidget* disabled = k.make(&window);
        disabled->setEnabled(false);
        layout->addWidget(enabled);
        layout->addWidget(disabled);
        ASSERT_TRUE(applyIcebergClassico(&window));
        window.show();
        // The disabled one's text is clearly lighter than the enabled one's.
        EXPECT_GT(darkestDrawnColour(disabled).lightness(),
                  darkestDrawnColour(enabled).lightness() + 40)
            << k.kind;
    }
}

} // namespace
