// The QR payment slips in both layouts, appended piece by piece in the printed order.
#include "printing/QrSlips.h"

#include "common/PrinterHelpers.h"
#include "hub/Qrconfig.h"
#include "printing/PrintFrames.h"
#include "shared/CodePage.h"

namespace {

// ESC/POS commands of the direct layout; the print language takes the same ESC 'a' / ESC '!' /
// ESC 'i' bytes inside its documents. Some hold a zero byte, hence the explicit lengths.
const std::string codeTable852("\x1bt\x12", 3);
const std::string modeNormal("\x1b!\x00", 3);
const std::string modeEmphasised("\x1b!\x08", 3);
const std::string modeLarge("\x1b!\x38", 3); // emphasised, double height and width
const std::string alignLeft("\x1b"
                            "a0");
const std::string alignCentre("\x1b"
                              "a1");
const std::string cut("\x1b"
                      "i");

// The print language's document bounds.
const std::string documentStart("\x1b"
                                "n");
const std::string documentEnd("\x1b"
                              "e");

const std::string directRule(36, '=');
const std::string frameRule(40, '=');

// QR code symbol (GS ( k, function group 49): model 2, modules of 4 dots, correction level L;
// then the store command with the content and the print command.
const std::string qrModel("\x1d(k\x04\x00"
                          "1A2\x00",
                          9);
const std::string qrModuleSize("\x1d(k\x03\x00"
                               "1C\x04",
                               8);
const std::string qrErrorCorrection("\x1d(k\x03\x00"
                                    "1E0",
                                    8);
const std::string qrPrint("\x1d(k\x03\x00"
                          "1Q0",
                          8);

// A text of ours in Windows-1250, converted once from this UTF-8 source.
std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// A text of ours for the direct printer: Windows-1250, then code page 852.
std::string cp852(const char* utf8) {
    return toCodePage852(ansi(utf8));
}

// An outside text for the direct printer: every control byte but CR and LF becomes '?'. ESC/POS
// starts commands with more than ESC (GS, FS, DLE: a drawer kick is DLE DC4), so the print
// manager's frame-safe form (ESC and NUL only) is not enough here.
std::string printerSafeText(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') {
            c = '?';
        }
    }
    return text;
}

// The payment's texts as the direct printer may get them; the QR content is no text there but
// the counted data of the store command, and stays as it is.
QrSlipPayment forPrinter(const QrSlipPayment& payment) {
    QrSlipPayment safe = payment;
    for (std::string* text : {&safe.qrId, &safe.qrIdDate, &safe.qrIdTime, &safe.documentId,
                              &safe.iban, &safe.errorText}) {
        *text = printerSafeText(std::move(*text));
    }
    return safe;
}

// The payment's texts as they may stand inside a print-manager document.
QrSlipPayment forFrame(const QrSlipPayment& payment) {
    QrSlipPayment safe = payment;
    for (std::string* text : {&safe.qrId, &safe.qrIdDate, &safe.qrIdTime, &safe.documentId,
                              &safe.iban, &safe.errorText, &safe.qrContent}) {
        *text = frameSafeText(std::move(*text));
    }
    return safe;
}

std::string amountText(double amount) {
    return formatDouble(amount, "%0.2f");
}

// The ID line of the to-pay slip: the service's identifier, else the request's document ID.
std::string toPayId(const QrSlipPayment& payment) {
    return payment.qrId.empty() ? payment.documentId : payment.qrId;
}

std::string qrSymbol(const std::string& content) {
    // The store command counts the content plus its three function bytes.
    const std::size_t length = content.size() + 3;
    std::string store("\x1d(k", 3);
    store.push_back(static_cast<char>(length % 256));
    store.push_back(static_cast<char>((length / 256) % 256));
    store += "1P0";
    return qrModel + qrModuleSize + qrErrorCorrection + store + content + qrPrint;
}

// The error block of a result slip for a refused payment.
std::string errorDetails(const QrSlipPayment& payment) {
    return std::to_string(payment.paymentState) + "\r\nPopis: " + payment.errorText + "\r\n";
}

std::string resultDateLine(const QrSlipPayment& payment) {
    return ansi("Dátum: ") + payment.qrIdDate + ansi(" Čas: ") + payment.qrIdTime;
}

std::string refundDateLine(const QrSlipPayment& payment) {
    return ansi("Dátum: ") + payment.qrIdDate + " " + payment.qrIdTime;
}

} // namespace

std::string buildQrToPaySlip(const QrCodeSettings& settings, QrSlipPayment& payment,
                             const std::string& /*docText*/, double amount) {
    if (settings.prnDirect) {
        return buildQrToPaySlipDirect(payment, amount);
    }
    if (settings.prnFile || settings.prnIp) {
        return buildQrToPaySlipFrame(payment, amount);
    }
    return std::string();
}

std::string buildQrToPaySlipDirect(const QrSlipPayment& given, double amount) {
    const QrSlipPayment payment = forPrinter(given);
    std::string slip = modeEmphasised;
    slip += "\r\n" + alignCentre + directRule + "\r\n";
    slip += cp852("ZOSNÍMAJTE FOTOAPARÁTOM TELEFÓNU\r\n");
    slip += directRule + "\r\n";
    slip += alignCentre + modeLarge;
    slip += cp852("K úhrade\r\n");
    slip += amountText(amount) + " EUR\r\n\n";
    if (!payment.qrContent.empty()) {
        slip += qrSymbol(payment.qrContent);
    }
    slip += "\r\n" + alignCentre + modeEmphasised + toPayId(payment) + "\r\n";
    slip += directRule + "\r\n";
    slip += modeNormal + alignLeft + "\r\n\n\n\n" + cut;
    return slip;
}

std::string buildRefundRequestSlipDirect(const QrSlipPayment& given, double amount,
                                         std::string& iban, const std::string& bankIban) {
    const QrSlipPayment payment = forPrinter(given);
    if (iban.empty()) {
        iban = bankIban;
    }
    if (payment.qrId.empty()) {
        return std::string();
    }
    std::string slip = codeTable852 + modeEmphasised;
    slip += cp852("\r\n=== ŽIADOST O VRÁTENIE QR PLATBY ===\r\n\n") + alignCentre;
    slip += toCodePage852(refundDateLine(payment));
    slip += "\r\n";
    slip += "\n" + alignCentre + cp852("QR platba - Doklad o nepotvrdení\r\n");
    slip += cp852("zrealizovanej platby\r\n\n");
    slip += modeLarge + "Suma\r\n" + amountText(amount) + " EUR\r\n\n";
    slip += modeEmphasised + alignLeft + "IBAN: " + printerSafeText(iban) + "\r\n";
    slip += payment.qrId + "\r\n" + directRule + "\r\n";
    slip += modeNormal + "\r\n\n\n\n\n" + cut;
    return slip;
}

std::string buildQrResultSlipDirect(const QrSlipPayment& given, double amount, bool confirmed) {
    const QrSlipPayment payment = forPrinter(given);
    if (payment.qrId.empty()) {
        return std::string();
    }
    std::string slip = codeTable852 + modeEmphasised;
    slip += cp852("\r\n====== Potvrdenka ku QR platbe =====\r\n\n") + alignCentre;
    slip += confirmed ? cp852("PLATBA ZREALIZOVANÁ") : cp852("PLATBA ZAMIETNUTÁ");
    slip += "\r\n\n";
    slip += "\r" + modeNormal;
    slip += cp852("Platba QR kódom: ");
    slip += modeEmphasised + amountText(amount) + " EUR\r\n";
    slip += "\r" + modeNormal;
    slip += toCodePage852(resultDateLine(payment));
    slip += "\r\n";
    slip += cp852("Kód transakcie\r\n");
    slip += alignLeft + payment.qrId + "\r\n";
    if (payment.paymentState < 0) {
        slip += cp852("Kód chyby: ");
        slip += errorDetails(payment);
    }
    slip += "\r\n" + directRule + "\r\n";
    slip += "\r" + modeNormal + "\r\n\n\n\n\n" + cut;
    return slip;
}

std::string buildQrToPaySlipFrame(QrSlipPayment& given, double amount) {
    given.amount = amount;
    const QrSlipPayment payment = forFrame(given);
    std::string doc = documentStart + "^B";
    doc += "\r" + alignCentre + frameRule + "\r\n";
    doc += alignCentre + "ZOSNIMAJTE FOTOAPARATOM TELEFONU\r\n";
    doc += frameRule + "\r\n";
    doc += "^N" + alignCentre + toPayId(payment) + "\r\n";
    doc += alignCentre + modeLarge;
    doc += "K uhrade\r\n" + amountText(amount) + " EUR\r\n\n";
    doc += alignLeft + "\r" + "^N" + documentEnd;
    return doc;
}

std::string buildRefundRequestSlipFrame(const QrSlipPayment& given) {
    const QrSlipPayment payment = forFrame(given);
    if (payment.qrId.empty()) {
        return std::string();
    }
    std::string doc = documentStart + "^t" + modeEmphasised;
    doc += ansi("===== ŽIADOST O VRÁTENIE QR PLATBY =====\r\n\n") + alignCentre;
    doc += refundDateLine(payment) + "\r\n";
    doc += "\n" + alignCentre + ansi("QR platba - Doklad o nepotvrdení\r\n");
    doc += "zrealizovanej platby\r\n\n";
    doc += modeLarge + "Suma: " + amountText(payment.amount) + " EUR\r\n\n";
    doc += modeEmphasised + alignLeft + "IBAN: " + payment.iban + "\r\n";
    doc += "ID: " + payment.qrId + "\r\n" + frameRule + "\r\n";
    // ESC '!' followed by the inline code "^0", not by a zero byte.
    doc += "\x1b!^0\r\n\n\n\n\n\n" + cut + documentEnd;
    return doc;
}

std::string buildQrResultSlipFrame(const QrSlipPayment& given, double amount, bool confirmed) {
    const QrSlipPayment payment = forFrame(given);
    if (payment.qrId.empty()) {
        return std::string();
    }
    std::string doc = documentStart + modeEmphasised;
    doc += "=======  Potvrdenka ku QR platbe  ======\r\n\n" + alignCentre;
    doc += confirmed ? ansi("PLATBA ZREALIZOVANÁ") : ansi("PLATBA ZAMIETNUTÁ");
    doc += "\r\n\n";
    doc += modeNormal + ansi("Platba QR kódom: ") + modeEmphasised + amountText(amount) +
           " EUR\r\n" + modeNormal;
    doc += resultDateLine(payment) + "\r\n";
    doc += ansi("Kód transakcie\r\n") + payment.qrId + "\r\n" + alignLeft;
    if (payment.paymentState < 0) {
        doc += ansi("Kód chyby: ") + errorDetails(payment);
    }
    doc += "\r\n" + frameRule + "\r\n";
    doc += modeNormal + "\r\n\n\n\n\n" + cut + documentEnd;
    return doc;
}

std::string qrCodeDocument(const QrSlipPayment& payment) {
    return "\x1br" + frameSafeText(payment.qrContent) + documentEnd;
}
