// The QR payment dialog stays above every other window: an error box of its own handlers must
// belong to it, or the window system puts the box behind the dialog, where the operator cannot
// see it while it blocks the dialog.
#include "qrui/windows/FormMiravo.h"

#include "hub/Qrconfig.h"
#include "qrui/ScriptedQrDialogServices.h"
#include "shared/Exceptioncorvane.h"
#include "support/ScriptedMessageBox.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QrDialogErrorBox, AnErrorInAHandlerIsShownOverTheStayOnTopDialog) {
    QrConfig config;
    config.bank.iban = "SK8975000000000012345671";
    config.nopSrv.bankTim = 5000;
    ScriptedMessageBox boxes;
    ScriptedServices services;
    services.onPay = []() -> bool {
        throw Exception(QStringLiteral("Certifikát nenačítaný."));
    };
    {
        TFormMiravo dialog(config, services);
        ASSERT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        dialog.show();
        dialog.EditAmount->clear();
        QTest::keyClicks(dialog.EditAmount, QStringLiteral("10"));
        dialog.ButtonSpracujPlatbu->click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "Certifikát nenačítaný.");
        EXPECT_EQ(boxes.shown()[0].owner, static_cast<void*>(&dialog));
    }
}

} // namespace
