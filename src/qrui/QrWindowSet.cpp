/*
 * Owns the three QR windows and the services behind the payment dialog, and gives the rest of the
 * program a few calls to show, raise and query them. The windows are built once and reused, so
 * showing one again brings back the same object.
 */
#include "qrui/QrWindowSet.h"

#include "Utils/QrDialogTdmq.h"
#include "printing/SlipPrinting.h"
#include "qrui/FormAllTrans.h"
#include "qrui/FormMiravo.h"
#include "qrui/FormQrStatus.h"

#include <QTableWidget>

// The payment dialog keeps using the object behind services_, so services_ has to be declared
// before formMiravo_: members are built in declaration order, whatever the order written here.
QrWindowSet::QrWindowSet(TDMQ& module, QrSlipPrinter& printer, Clock& clock,
                         std::function<void(bool)> paymentItem)
    : paymentItem_(std::move(paymentItem)),
      services_(std::make_unique<QrDialogTdmq>(module, printer, clock)),
      formMiravo_(std::make_unique<TFormMiravo>(*services_)),
      formQrStatus_(std::make_unique<TFormQrStatus>(module)),
      formAllTrans_(std::make_unique<TFormAllTrans>(module)), commands_(*this) {}

// The windows go before any other member is destroyed, so the dialog never outlives its services.
QrWindowSet::~QrWindowSet() {
    formAllTrans_.reset();
    formQrStatus_.reset();
    formMiravo_.reset();
}

bool QrWindowSet::paymentDialogShown() const {
    return formMiravo_->shown();
}

void QrWindowSet::focusPaymentDialog() {
    if (formMiravo_->isMinimized()) {
        formMiravo_->showNormal();
    }
    formMiravo_->focusDialog();
}

void QrWindowSet::runPaymentDialog() {
    formMiravo_->showModal();
}

bool QrWindowSet::statusWindowShown() const {
    return formQrStatus_->shown();
}

void QrWindowSet::raiseStatusWindow() {
    if (formQrStatus_->isMinimized()) {
        formQrStatus_->showNormal();
    }
    formQrStatus_->raise();
    formQrStatus_->activateWindow();
}

void QrWindowSet::showStatusWindow() {
    formQrStatus_->show();
    formQrStatus_->raise();
    formQrStatus_->activateWindow();
}

bool QrWindowSet::paymentsWindowShown() const {
    return formAllTrans_->shown();
}

void QrWindowSet::focusPaymentsWindow() {
    if (formAllTrans_->isMinimized()) {
        formAllTrans_->showNormal();
    }
    formAllTrans_->raise();
    formAllTrans_->activateWindow();
    if (formAllTrans_->isEnabled()) {
        formAllTrans_->tableAllTrans->setFocus();
    }
}

// Showing a hidden window makes it fetch the list and raise itself; a window already visible gets
// no new fetch.
void QrWindowSet::showPaymentsWindow() {
    formAllTrans_->show();
    formAllTrans_->activateWindow();
}

void QrWindowSet::setPaymentItemEnabled(bool enabled) {
    // Calling an empty std::function would throw, so the callback is optional.
    if (paymentItem_) {
        paymentItem_(enabled);
    }
}
