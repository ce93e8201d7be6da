/*
 * Maps each QR payment error code to the Slovak message stored with it, written without
 * diacritics, so the text is plain ASCII.
 */
#include "Utils/QrPayment.h"

std::string qrStateText(int code) {
    switch (code) {
    case QR_ERR_NO_QR_ID:
        return "Nepodarilo sa ziskat Qr identifikator.";
    case QR_ERR_NO_NOTIFICATION:
        return "Notifikacny server neodpoveda,\r\n alebo nie su dostupne data.";
    case QR_ERR_NO_BROKER:
        return "Nepodarilo sa spojit s notifikacnym serverom\r\n- waitMqttAnswer() ";
    case QR_ERR_BAD_DATA:
        return "Chyba v navratovych udajoch z NOP servera";
    case QR_ERR_CHECKSUM:
        return "Chyba kontrolneho suctu v udajoch prijatych z NOP servera.";
    case QR_ERR_NEGATIVE_AMOUNT:
        return "Zaporny obrat v platidle.";
    // QR_STATE_OK lands here, as does a code without a text of its own.
    default:
        return std::string();
    }
}
