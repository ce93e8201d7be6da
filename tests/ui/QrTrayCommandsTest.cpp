// The QR commands as the main window runs them: the tray icon's double click and the three menu
// items open the QR windows once, and the payment item stays off while the dialog is open.
#include "shell/windows/payMain.h"

#include "Utils/QrServiceFixture.h"
#include "hub/UnitDM.h"
#include "platform/Files.h"
#include "printing/DocumentHandOver.h"
#include "qrui/windows/FormAllTrans.h"
#include "qrui/windows/FormMiravo.h"
#include "qrui/windows/FormQrStatus.h"
#include "qrui/windows/QrWindowSet.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace {

class QrTrayCommands : public QrServiceFixture {
protected:
    void makeWindows() {
        TDMQ& q = makeModule();
        hub = std::make_unique<TDM>(dir.path(), systemClock(), installation);
        handOver = std::make_unique<DocumentHandOver>(*hub, systemClock(), systemFiles());
        form = std::make_unique<TFormMain>();
        form->attachHub(*hub, q.config(), *handOver, dir.path() / "lumira");
        form->attachQrWindows(q);
    }
    ~QrTrayCommands() override {
        form.reset();
        handOver.reset();
        hub.reset();
    }
    void doubleClick() { emit form->trayIcon()->activated(QSystemTrayIcon::DoubleClick); }
    QAction* item(TrayItem id) const { return form->menuItem(id); }

    std::unique_ptr<TDM> hub;
    std::unique_ptr<DocumentHandOver> handOver;
    std::unique_ptr<TFormMain> form;
};

TEST_F(QrTrayCommands, SwitchedOffOrWithoutCertificate) {
    settings["QR_CODE"]["QR_ENABLE"] = "0";
    makeWindows();
    doubleClick();
    EXPECT_TRUE(boxes.shown().empty());
    EXPECT_FALSE(form->qrWindows()->paymentDialog().isVisible());

    module->config().qrCode.qrEnable = true;
    module->config().certLoaded = false;
    doubleClick();
    item(TrayItem::QrPlatba)->trigger();
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[1].caption, "Certifikát ku QR platbám nenačítaný.");
    EXPECT_FALSE(form->qrWindows()->paymentDialog().isVisible());
}

TEST_F(QrTrayCommands, TheDialogOpensOnceAndTheOtherWindowsStayUsable) {
    settings["QR_CODE"]["QR_ENABLE"] = "1";
    makeWindows();
    ASSERT_TRUE(module->config().certLoaded);
    QrWindowSet& windows = *form->qrWindows();

    bool inside = false;
    QTimer::singleShot(50, [&] {
        inside = true;
        EXPECT_TRUE(windows.paymentDialog().isVisible());
        EXPECT_FALSE(item(TrayItem::QrPlatba)->isEnabled());
        // Opening the menu does not bring the item back while the dialog is open.
        emit form->trayMenu()->aboutToShow();
        EXPECT_FALSE(item(TrayItem::QrPlatba)->isEnabled());
        // A second double click only focuses the open dialog (it returns at once).
        doubleClick();
        EXPECT_TRUE(windows.paymentDialog().isVisible());
        // The status window and the recent-payments window open beside it.
        item(TrayItem::Overenieplatby1)->trigger();
        EXPECT_TRUE(windows.statusWindow().isVisible());
        EXPECT_TRUE(windows.statusWindow().shown());
        item(TrayItem::PoslednePlatby)->trigger();
        EXPECT_TRUE(windows.paymentsWindow().isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        windows.paymentDialog().close();
    });
    doubleClick();
    EXPECT_TRUE(inside);
    EXPECT_FALSE(windows.paymentDialog().isVisible());
    EXPECT_TRUE(item(TrayItem::QrPlatba)->isEnabled());

    // A second showing of the status window's item only brings it forward: the identifier the
    // operator typed stays.
    windows.statusWindow().EditQrId->setText("typed");
    item(TrayItem::Overenieplatby1)->trigger();
    EXPECT_EQ(windows.statusWindow().EditQrId->text(), "typed");
    windows.statusWindow().close();
    windows.paymentsWindow().close();
}

} // namespace
