/*
 * Owns the payment, status and payments windows. Each is built on the first call that needs it and
 * then kept, shown or not, until the set is destroyed. The queries for whether a window is shown
 * build nothing, while the calls that focus, raise or show one go through the accessor that builds
 * it.
 */
#include "qrui/windows/QrWindowSet.h"

#include "Utils/dmMiravo.h"
#include "printing/SlipPrinting.h"
#include "qrui/QrDialogTdmq.h"
#include "qrui/windows/FormAllTrans.h"
#include "qrui/windows/FormMiravo.h"
#include "qrui/windows/FormQrStatus.h"

#include <QTableWidget>

QrWindowSet::QrWindowSet(TDMQ& module, PayConfig& windowPlace, QrSlipPrinter& printer, Clock& clock,
                         std::function<void(bool)> paymentItem)
    : module_(module), windowPlace_(windowPlace), paymentItem_(std::move(paymentItem)),
      services_(std::make_unique<QrDialogTdmq>(module, printer, clock)),
      commands_(module.config(), *this) {}

QrWindowSet::~QrWindowSet() {
    // The windows go first, whatever the order of the members: the payment dialog holds a
    // reference to *services_, which must outlive it.
    formAllTrans_.reset();
    formQrStatus_.reset();
    formMiravo_.reset();
}

TFormMiravo& QrWindowSet::paymentDialog() {
    if (!formMiravo_) {
        // The only window given windowPlace_, so the only one whose place is kept here.
        formMiravo_ = std::make_unique<TFormMiravo>(module_.config(), *services_, &windowPlace_);
    }
    return *formMiravo_;
}

TFormQrStatus& QrWindowSet::statusWindow() {
    if (!formQrStatus_) {
        formQrStatus_ = std::make_unique<TFormQrStatus>(module_);
    }
    return *formQrStatus_;
}

TFormAllTrans& QrWindowSet::paymentsWindow() {
    if (!formAllTrans_) {
        formAllTrans_ = std::make_unique<TFormAllTrans>(module_);
    }
    return *formAllTrans_;
}

// A window not built yet has never been shown.

bool QrWindowSet::paymentDialogShown() const {
    return formMiravo_ && formMiravo_->shown();
}

void QrWindowSet::focusPaymentDialog() {
    TFormMiravo& dialog = paymentDialog();
    // Raising and activating alone would not bring a minimized window back, so it is restored
    // first.
    if (dialog.isMinimized()) {
        dialog.showNormal();
    }
    dialog.focusDialog();
}

void QrWindowSet::runPaymentDialog() {
    // Does not return until the dialog is closed, unless it is already being waited on.
    paymentDialog().showModal();
}

bool QrWindowSet::statusWindowShown() const {
    return formQrStatus_ && formQrStatus_->shown();
}

void QrWindowSet::raiseStatusWindow() {
    TFormQrStatus& window = statusWindow();
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.raise();
    window.activateWindow();
}

void QrWindowSet::showStatusWindow() {
    TFormQrStatus& window = statusWindow();
    window.show();
    window.raise();
    window.activateWindow();
}

bool QrWindowSet::paymentsWindowShown() const {
    return formAllTrans_ && formAllTrans_->shown();
}

void QrWindowSet::focusPaymentsWindow() {
    TFormAllTrans& window = paymentsWindow();
    if (window.isMinimized()) {
        window.showNormal();
    }
    window.raise();
    window.activateWindow();
    if (window.isEnabled()) {
        window.tableAllTrans->setFocus();
    }
}

void QrWindowSet::showPaymentsWindow() {
    TFormAllTrans& window = paymentsWindow();
    window.show();
    window.activateWindow();
}

void QrWindowSet::setPaymentItemEnabled(bool enabled) {
    // The callback may be empty, and calling an empty std::function throws.
    if (paymentItem_) {
        paymentItem_(enabled);
    }
}
