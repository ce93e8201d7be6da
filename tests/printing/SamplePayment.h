#pragma once
// The QR payment the slip tests print: an identifier from the service, its creation time, a
// PayMe link as QR content, the request's document ID and the merchant's IBAN.
#include "printing/QrSlips.h"

inline QrSlipPayment samplePayment() {
    QrSlipPayment payment;
    payment.qrId = "QR-2025-000123";
    payment.qrIdDate = "05.03.2025";
    payment.qrIdTime = "09:07:05";
    payment.qrContent = "https://payme.example/2/m/PME?IBAN=SK3112000000198742637541";
    payment.documentId = "DOC-77";
    payment.iban = "SK3112000000198742637541";
    return payment;
}
