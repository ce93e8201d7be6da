/*
 * Opens the windows of the QR payments from the tray, or brings forward the one already on screen.
 * The payment command first checks the configuration, then stays inside runPaymentDialog until the
 * dialog closes, so it can be entered again meanwhile; running_ counts these nested calls.
 */
#include "qrui/QrCommands.h"

#include "hub/Qrconfig.h"
#include "platform/MessageBox.h"
#include "platform/TaskDialog.h"
#include "shared/Exceptioncorvane.h"

void QrCommands::QrPlatbaClick() {
    if (!config_.qrCode.qrEnable) {
        return;
    }
    if (!config_.certLoaded) {
        taskDialogService().show(
            nullptr, QStringLiteral("Certifikát ku QR platbám nenačítaný."),
            QStringLiteral(
                "V konfigurácii aplikácie načítajte\r\nVaše autentifikačné údaje ku eKase."),
            TaskDialogType::warning, MB_OK);
        return;
    }
    windows_.setPaymentItemEnabled(false);
    // Counts the calls in progress: the outer one makes it 1, a nested double click 2 and on
    // return 1 again, so the item stays disabled until the outer call brings it to 0.
    ++running_;
    struct Restore {
        QrCommands& commands;
        ~Restore() {
            --commands.running_;
            // A nested double click (which only focused the dialog) leaves the item to the
            // outer one.
            if (commands.running_ == 0) {
                commands.windows_.setPaymentItemEnabled(true);
            }
        }
    } restore{*this};
    // The warning in the handler is shown before `restore` is destroyed, so the item is still
    // disabled while that box is open. Exceptions of other types pass on to the caller.
    try {
        if (windows_.paymentDialogShown()) {
            windows_.focusPaymentDialog();
        } else {
            windows_.runPaymentDialog();
        }
    } catch (const payException& error) {
        taskDialogService().show(nullptr, QStringLiteral("Chyba pri spracovaní QR platby"),
                                 error.message(), TaskDialogType::warning, MB_OK);
    }
}

void QrCommands::Overenieplatby1Click() {
    if (windows_.statusWindowShown()) {
        windows_.raiseStatusWindow();
    } else {
        windows_.showStatusWindow();
    }
}

void QrCommands::PoslednePlatbyClick() {
    if (windows_.paymentsWindowShown()) {
        windows_.focusPaymentsWindow();
    } else {
        windows_.showPaymentsWindow();
    }
}
