#include "settings/TestPrint.h"

#include "Utils/dmMiravo.h"
#include "hub/OperationGuard.h"
#include "hub/Qrconfig.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "printing/SlipPrinting.h"

#include <string>

namespace {

// The document text of the test payment; the service sees it as the payment's message.
constexpr const char* testDocument = "Test tlaciarne";
constexpr double testAmount = 0.5;

} // namespace

TestPrint::TestPrint(TDM& hub, QrSettingsStore& store, TDMQ& qr, QrSlipPrinter& printer)
    : model_(hub, store), qr_(qr), printer_(printer), operations_(hub.operations()) {}

void TestPrint::ButtonTestPrinterClick(const SettingsForm& form) {
    model_.storeSlipPrinterControls(form);

    const BankSettings& bank = qr_.config().bank;
    QrPaymentRequest request;
    request.iban = bank.iban;
    request.creditorName = bank.firma;
    request.message = testDocument;
    request.vs = bank.vs;
    request.ss = bank.ss;
    request.ks = bank.ks;
    request.amount = testAmount;
    request.paymeV2 = true;
    if (request.iban.size() < 5) {
        showBox("Nesprávny IBAN", "Zadajte, skontroľujte IBAN");
        return;
    }

    // The identifier request would replace the QR service's current payment (the one a running
    // wait is to verify) and use the session that wait listens on.
    if (qr_.qrWaitRunning()) {
        messageBoxService().show(owner, QStringLiteral("Test tlačiarne"), qrPaymentRunningText(),
                                 MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }

    // From here the service and the printer are used: one operation at a time.
    OperationGuard guard(operations_);
    if (!guard.acquired()) {
        showOperationBusyBox();
        return;
    }

    if (!qr_.prepareQr(request, false)) {
        guard.release();
        showBox("Chyba QR identifikátora",
                "Nepodarilo sa získať QR identifikátor.\r\n- skontrolujte, naplňte certifikát\r\n"
                "- skontrolujte vybrané QR prostredie");
        return;
    }

    QrSlipPayment payment;
    payment.qrId = qr_.qrId;
    payment.qrIdDate = qr_.qrIdDate;
    payment.qrIdTime = qr_.qrIdTime;
    payment.qrContent = qr_.qrContent;
    payment.documentId = testDocument;
    payment.iban = request.iban;
    payment.amount = testAmount;
    payment.paymentState = qr_.paymentState.load();
    // The printer reports its own failures; the test has nothing to add to them.
    std::string slip;
    printer_.printToFile(payment, slip, testDocument, testAmount);
}

void TestPrint::showBox(const char* captionUtf8, const char* textUtf8) const {
    messageBoxService().show(owner, QString::fromUtf8(captionUtf8), QString::fromUtf8(textUtf8),
                             MB_TOPMOST | MB_ICONWARNING);
}
