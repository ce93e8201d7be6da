/*
 * Defines the shared constants and three small lookups over them: two turn a status number into
 * its text, one searches the operation codes by number. Most of the strings are objects built at
 * start-up, from top to bottom, so a constant that uses another must stand below it. C++ does not
 * fix this order between source files, so a global object elsewhere must not read these values
 * while it is being constructed.
 */
#include "shared/Define.h"

#include "shared/CodePage.h"

namespace HeaderConstants {
namespace {

// Windows-1250 bytes of a UTF-8 literal of this source.
std::string ansi(const char* utf8) {
    // An accented letter such as "á" takes two bytes in the UTF-8 source and one in the result, so
    // lengths must be taken after the conversion.
    return codepage::utf8To1250(utf8);
}

// A byte string that may hold zero bytes.
template <std::size_t N> std::string bytes(const char (&data)[N]) {
    // N counts the literal's terminating zero, hence N - 1. Passing the length keeps embedded
    // zeros, where construction from a plain pointer would stop at the first one.
    return std::string(data, N - 1);
}

// Must stay above the paymeBase constants, which are concatenated from it during the same start-up
// pass.
const std::string PayMeHost = "https://payme.example";

} // namespace

const std::string programVersion = "2.3.2.0";

const std::array<std::string, 5> acceptMsgTexts = {
    ansi("Transakcia zamietnutá"), ansi("Transakcia potvrdená"), ansi("Časť platby potvrdená"),
    ansi("Lokálne zamietnutá"), std::string()};

const std::array<std::string, 5> pinMsgTexts = {"Without PIN", "With PIN", "Without CVM",
                                                "Signature", "None"};

// A status from outside 0..4 (a terminal answer we do not know) reads as "no answer", the last
// row, instead of reading past the table.
const std::string& acceptMsgText(int acceptSts) {
    // For example, 1 selects the second row, while -1 and 7 both select row 4.
    return acceptMsgTexts[acceptSts >= 0 && acceptSts <= 4 ? acceptSts : 4];
}

// Same fallback as acceptMsgText, so 7 gives "None". The reference points into the constant table
// and stays valid after the call.
const std::string& pinMsgText(int pinSts) {
    return pinMsgTexts[pinSts >= 0 && pinSts <= 4 ? pinSts : 4];
}

const std::string updateNotice =
    ansi("Záleží nám na bezchybnej funkčnosti našich programov.\r\n\nPRETO ODPORÚČAME\r\n"
         "PRAVIDELNÚ AKTUALIZÁCIU NÁŠHO SOFTVÉRU.\r\n\n*** Vaša servisná organizácia ***\r\n\n");

const QString slipSeparatorDash =
    QStringLiteral("\r") + QString(40, u'-') + QStringLiteral(" \r\n");
const QString slipSeparatorDouble =
    QStringLiteral("\r") + QString(40, u'=') + QStringLiteral("\r\n");

// The position is the LogKind number, so a new kind needs its prefix at the matching index.
const std::array<std::string, 8> logKindPrefixes = {"[RECV] ",       "[TRANS] ",    "[INFO] ",
                                                    "[ERROR] ",      "[FROM_APP] ", "[TO_LZDEV] ",
                                                    "[FROM_LZDEV] ", "[TCP-IP] "};

const std::map<std::string, int> transTypeCodes = {{"CA", 8}, {"CL", 9}, {"GC", 31}, {"GD", 32},
                                                   {"PA", 1}, {"RE", 2}, {"RL", 3},  {"ST", 0}};

std::string transTypeCodeOf(int type) {
    // The map iterates in key order, not by number: looking for 2 passes CA, CL, GC, GD and PA
    // before it returns "RE".
    for (const auto& [code, number] : transTypeCodes) {
        if (number == type) {
            return code;
        }
    }
    return std::string();
}

const std::string ecr2RequestHeader = "TRANS";
const std::string currencyCodeEur = "978";

const std::string cmdLetterSetA = "bBVv{iILG\x11\x12";
const std::string cmdLetterSetB = "noF";
const std::string cmdLetterSetC = "CqUcQxdmXgS!+";
const std::string cmdLetterSetD = "CcxdmXS+";
const std::string escDc1 = "\x1B\x11";
// The literals are split because a hex escape takes in every hex digit that follows: joined,
// "\x1Be" would be read as one oversized character instead of ESC and 'e'.
const std::string emptyFrameI = "\x1B"
                                "i"
                                "\x1B"
                                "e";
const std::string emptyFrameIUpper = "\x1B"
                                     "I"
                                     "\x1B"
                                     "e";
const std::string emptyFrameG = "\x1B"
                                "g"
                                "\x1B"
                                "e";
const std::string emptyFrameN = "\x1B"
                                "n"
                                "\x1B"
                                "e";
const std::array<std::string, 2> receiptStartCommands = {"\x1B"
                                                         "b",
                                                         "\x1B"
                                                         "B"};

const std::string poleCmdRestart = "\x02\x1D\xAA\x55";
const std::string poleCmdClear = "\x0C";
const std::string poleCmdCodePage = "\x02\x43\x31";
// Needs bytes() because of its final zero: the literal has N = 6, so five bytes are kept.
const std::string poleCmdQrPrefix = bytes("\x02\x07\x1D\x03\x00");
const std::string poleCmdUsX = "\x1F\x58";

const std::string qrDefaultHead = "  Lumira Pay s.r.o.";
const std::string qrDefaultFoot = ansi(" ZOSNÍMAJTE KÓD POMOCOU TELEFÓNU");
const std::string qrDefaultLine1 = "   Platba mobilom";
const std::string qrDefaultLine2 = ansi("   pomocou QR kódu");
const std::string qrDefaultTotal = "Celkom";

const std::string paymeBaseV1 = PayMeHost + "/?V=1";
const std::string paymeBaseV2M = PayMeHost + "/2/m/PME?";
const std::string paymeBaseV2E = PayMeHost + "/2/e/PME?";

const QString apiBaseProd = QStringLiteral("https://api.miravo.example/api/v1/");
const QString apiBaseTest = QStringLiteral("https://api-int.miravo.example/api/v1/");
const QString mqttHostProd = QStringLiteral("mqtt.miravo.example");
const QString mqttHostTest = QStringLiteral("mqtt-int.miravo.example");

const QString emptyBody;
const std::string jsonKeyTransactionId = "transaction_id";
const std::string jsonKeyCreatedAt = "created_at";

const QString caBundleProdName = QStringLiteral("dastrel-prod-ca-bundle.pem");
const QString caBundleTestName = QStringLiteral("dastrel-ca-bundle.pem");
const QString clientAuthDataName = QStringLiteral("clientAuthData.xml");
const QString clientP12Name = QStringLiteral("client.p12");

const QString qrReceiptVersion = QStringLiteral("1.0.0");

} // namespace HeaderConstants
