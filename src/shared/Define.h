#pragma once
// The named constants every module shares. They are built once, before main() runs, and never
// change. 8-bit texts are Windows-1250 bytes converted from the UTF-8 of this source at start-up;
// byte sequences may hold any byte, zero included; 16-bit texts are QString.
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace HeaderConstants {

// ---- Program version, result texts, slip separators, service notice ----

extern const std::string programVersion;

// Indexed by TransactionResult::acceptSts / pinSts (0..4; 4 = no answer). Read them through
// acceptMsgText() / pinMsgText(), which never index past the tables.
extern const std::array<std::string, 5> acceptMsgTexts;
extern const std::array<std::string, 5> pinMsgTexts;
const std::string& acceptMsgText(int acceptSts);
const std::string& pinMsgText(int pinSts);

// The service-support notice: 152 bytes of Windows-1250.
extern const std::string updateNotice;

// "\r", 40 '-', one blank, "\r\n" (44 characters) and "\r", 40 '=', "\r\n" (43 characters).
extern const QString slipSeparatorDash;
extern const QString slipSeparatorDouble;

// ---- Log kinds, transaction codes ----

enum LogKind : int {
    LOG_RECV = 0,
    LOG_TRANS = 1,
    LOG_INFO = 2,
    LOG_ERROR = 3,
    LOG_FROM_APP = 4,
    LOG_TO_LZDEV = 5,
    LOG_FROM_LZDEV = 6,
    LOG_TCP_IP = 7,
};
extern const std::array<std::string, 8> logKindPrefixes;

// Two-letter operation codes of the cash register's requests and their TransactionType numbers.
extern const std::map<std::string, int> transTypeCodes;
// The first code (in key order) whose number is `type`, or "" when none has it.
std::string transTypeCodeOf(int type);

extern const std::string ecr2RequestHeader; // "TRANS"
extern const std::string currencyCodeEur;   // "978"

// ---- Print-language command letters and frames ----

extern const std::string cmdLetterSetA;
extern const std::string cmdLetterSetB;
extern const std::string cmdLetterSetC;
extern const std::string cmdLetterSetD;
extern const std::string escDc1;
extern const std::string emptyFrameI;
extern const std::string emptyFrameIUpper;
extern const std::string emptyFrameG;
extern const std::string emptyFrameN;
// ESC 'b' and ESC 'B': the first commands of a print-language receipt.
extern const std::array<std::string, 2> receiptStartCommands;

// ---- Customer displays and the QR service ----

extern const std::string poleCmdRestart;
extern const std::string poleCmdClear;
extern const std::string poleCmdCodePage;
extern const std::string poleCmdQrPrefix; // five bytes, the last one zero
extern const std::string poleCmdUsX;      // brightness; one level byte follows

extern const std::string qrDefaultHead;
extern const std::string qrDefaultFoot;
extern const std::string qrDefaultLine1;
extern const std::string qrDefaultLine2;
extern const std::string qrDefaultTotal;

// Bases of the PayMe payment link: the link host followed by the form's path.
extern const std::string paymeBaseV1;
extern const std::string paymeBaseV2M;
extern const std::string paymeBaseV2E;

// Default addresses of the QR payment service. Deployments set their own in miravo.ini.
extern const QString apiBaseProd;
extern const QString apiBaseTest;
extern const QString mqttHostProd;
extern const QString mqttHostTest;

// Allowed TLS versions of the REST calls as a bit set (bit 5 = TLS 1.2).
constexpr std::uint8_t tlsVersionTls12 = 5;
constexpr std::uint8_t restSslVersions = 1u << tlsVersionTls12;
extern const QString emptyBody;
extern const std::string jsonKeyTransactionId;
extern const std::string jsonKeyCreatedAt;

// File names in the CERT folder beside the program.
extern const QString caBundleProdName;
extern const QString caBundleTestName;
extern const QString clientAuthDataName;
extern const QString clientP12Name;

extern const QString qrReceiptVersion;

} // namespace HeaderConstants
