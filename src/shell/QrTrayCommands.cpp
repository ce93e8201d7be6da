/*
 * Carries out two QR commands of the tray menu: showing whether the payment servers answer, and
 * printing a refund request slip for the current payment. Both click methods first create a
 * DisabledItems for their own menu item. The status check gives way to a running QR payment, and
 * the slip is printed only under the operation lock.
 */
#include "shell/QrTrayCommands.h"

#include "Utils/dmMiravo.h"
#include "hub/OperationGuard.h"
#include "hub/Qrconfig.h"
#include "platform/MessageBox.h"
#include "printing/SlipPrinting.h"
#include "qrui/QrDialogTdmq.h"
#include "shared/CodePage.h"
#include "shell/TrayDialogs.h"
#include "shell/TrayMenu.h"

#include <QString>

#include <string>

const char* const serverStatusCaption = "Dostupnosť serverov.";

QrTrayCommands::QrTrayCommands(TDMQ& qr, QrSlipPrinter& slips, TrayWindows& windows,
                               OperationLock& operations)
    : qr_(qr), slips_(slips), windows_(windows), operations_(operations) {}

void QrTrayCommands::getStsAuthSrv1Click() {
    const DisabledItems items(windows_, TrayCommandItem::getStsAuthSrv1);
    if (qr_.qrWaitRunning()) {
        trayBoxUtf8(serverStatusCaption, "Prebieha QR platba.\r\nSkúste to neskôr.",
                    MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    std::string brokerText;
    qr_.getNotifyServerStatus(brokerText);
    QString apiText;
    const bool apiAnswers = qr_.getApiStatus(apiText);
    // Only the API server decides the icon: an unreachable broker alone is no warning.
    trayBox(serverStatusCaption, brokerText + codepage::qStringToAnsi(apiText),
            MB_TOPMOST | (apiAnswers ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void QrTrayCommands::ZiadostVrateniePlatbyClick() {
    const DisabledItems items(windows_, TrayCommandItem::ZiadostVrateniePlatby);
    const QrCodeSettings& settings = qr_.config().qrCode;
    QrSlipPayment payment = currentQrSlipPayment(qr_);
    std::string slip;
    // Direct printing wins when several outputs are switched on; file and IP output share the
    // framed form. With none of them on, the slip stays empty and the click ends without a
    // message.
    if (settings.prnDirect) {
        // The builder puts [BANK] IBAN in place of an empty one; the payment keeps its own.
        std::string iban = qr_.iban;
        slip = buildRefundRequestSlipDirect(payment, qr_.amount, iban, qr_.config().bank.iban);
    } else if (settings.prnFile || settings.prnIp) {
        slip = buildRefundRequestSlipFrame(payment);
    }
    if (slip.empty()) {
        return;
    }
    // The lock is asked for only once there is something to print, so the busy box cannot appear
    // for a click that has nothing to do.
    OperationGuard guard(operations_);
    if (!guard.acquired()) {
        showOperationBusyBox();
        return;
    }
    slips_.printToFile(payment, slip, std::string(), qr_.amount);
}
