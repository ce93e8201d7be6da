#pragma once
// The two records that cross the QR payment code: what a caller asks for (QrPaymentRequest) and
// what came of it (the QrPaymentState codes with their texts, kept in TDMQ::paymentState and
// TDMQ::errorText).
#include <string>

// A payment request, passed by value from the QR dialog and the settings window's test buttons.
// The texts are 8-bit Windows-1250.
struct QrPaymentRequest {
    std::string iban;         // the merchant's account
    std::string creditorName; // [BANK] FIRMA
    std::string message;      // the document ID
    std::string vs;           // variable symbol
    std::string ss;           // specific symbol
    std::string ks;           // constant symbol
    double amount = 0.0;      // EUR
    bool paymeV2 = false;     // build the version 2 payment link
};

// QrPaymentState: 1 while a payment runs and when it is confirmed, else one of the result codes.
constexpr int QR_STATE_OK = 1;
constexpr int QR_ERR_NO_QR_ID = -1500;
constexpr int QR_ERR_NO_NOTIFICATION = -1501;
constexpr int QR_ERR_NO_BROKER = -1502;
constexpr int QR_ERR_BAD_DATA = -1504;
constexpr int QR_ERR_CHECKSUM = -1505;
constexpr int QR_ERR_NEGATIVE_AMOUNT = -1506;

// The text stored with a code; empty for QR_STATE_OK. -1502 is followed by the connection
// state's digit where it is set, so its text here is the part before the digit.
std::string qrStateText(int code);
