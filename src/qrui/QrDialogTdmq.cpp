/*
 * Adapts the QR dialog's service interface to the QR module, slip printer, clock, tray and message
 * boxes. Payment calls go to the module with the fixed flags this dialog uses. No payment state is
 * kept here: the getters read the module afresh on each call, so two calls in a row can give
 * different answers. Slip printing gathers the module's fields into one record first, unless the
 * caller brings its own.
 */
#include "qrui/QrDialogTdmq.h"

#include "Utils/dmMiravo.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/TrayStatus.h"
#include "printing/SlipPrinting.h"

QrSlipPayment currentQrSlipPayment(const TDMQ& module) {
    QrSlipPayment payment;
    payment.qrId = module.qrId;
    payment.qrIdDate = module.qrIdDate;
    payment.qrIdTime = module.qrIdTime;
    payment.qrContent = module.qrContent;
    payment.documentId = module.documentId;
    payment.iban = module.iban;
    payment.amount = module.amount;
    payment.paymentState = module.paymentState.load();
    payment.errorText = module.errorText;
    return payment;
}

void QrDialogTdmq::prepareQr(const QrPaymentRequest& request) {
    module_.prepareQr(request, false);
}

std::string QrDialogTdmq::currentQrId() const {
    return module_.qrId;
}

std::string QrDialogTdmq::currentQrContent() const {
    return module_.qrContent;
}

bool QrDialogTdmq::payByQr(const std::string& qrId, const QrPaymentRequest& request, bool toPole) {
    return module_.payByQr(qrId, request, toPole, false);
}

int QrDialogTdmq::paymentState() const {
    return module_.paymentState.load();
}

std::string QrDialogTdmq::errorText() const {
    return module_.errorText;
}

void QrDialogTdmq::notifyPayment(const std::string& qrId, double amount) {
    module_.notifyPayment(qrId, amount);
}

// Clears the flag and returns at once; it neither closes the display nor changes the payment
// state.
void QrDialogTdmq::stopWaiting() {
    module_.waiting = false;
}

std::string QrDialogTdmq::buildPaymeLink(const QrPaymentRequest& request) {
    return module_.buildPaymeLink(std::string(), request.amount, request, true);
}

void QrDialogTdmq::qrDisplay(const std::string& link, double amount, const std::string& caption,
                             const std::string& text, int timeMs, bool toPole, bool async) {
    module_.qrDisplay(link, amount, caption, text, timeMs, toPole, async);
}

void QrDialogTdmq::closeDisplayForm() {
    module_.closeDisplayForm();
}

// Prints whatever payment the module holds at this moment. A payment remembered from earlier must
// go through the overload that takes a record.
bool QrDialogTdmq::printToPaySlip(double amount) {
    QrSlipPayment payment = currentQrSlipPayment(module_);
    std::string text;
    return printer_.printToFile(payment, text, std::string(), amount);
}

// The printer's result is dropped here, unlike in the other overload, so the caller learns nothing
// of a failure.
void QrDialogTdmq::printToPaySlip(QrSlipPayment payment, double amount) {
    std::string text;
    printer_.printToFile(payment, text, std::string(), amount);
}

void QrDialogTdmq::printQrResult(double amount, bool confirmed) {
    QrSlipPayment payment = currentQrSlipPayment(module_);
    printer_.printQrResult(payment, amount, confirmed);
}

// The leading :: picks the free function; without it this method would call itself without end.
void QrDialogTdmq::setTrayStatus(const std::string& hint, int index) {
    ::setTrayStatus(hint, index);
}

void QrDialogTdmq::warning(const QString& caption, const QString& text) {
    messageBoxService().show(nullptr, caption, text, MB_TOPMOST | MB_ICONWARNING);
}

DateTime QrDialogTdmq::now() const {
    return clock_.now();
}
