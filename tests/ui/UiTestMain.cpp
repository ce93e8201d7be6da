// The widget tests run offscreen: no display is needed and nothing shows. The application is set
// up as the program's main sets it up for every window.
#include "platform/qt/EnterPressesButton.h"
#include "platform/qt/FocusReturnsToButton.h"
#include "platform/qt/QtTranslation.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumira"));
    installQtSlovakTexts(app);
    installEnterPressesButton(app);
    installFocusReturnsToButton(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
