// The ECR2 answer parser and its field maps.
#include "terminals/ecr2/GpTerminal.h"

#include "common/Conversions.h"
#include "common/DebugLog.h"
#include "hub/ReceiptTexts.h"
#include "hub/UnitDM.h"
#include "platform/ConvertError.h"
#include "platform/StrictAmount.h"
#include "platform/StrictInteger.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"
#include "terminals/TerminalCommon.h"

#include <cstddef>

namespace {

using Row = std::array<std::int32_t, GpTerminal::fieldsPerMap>;

// The layouts of positions 0 to 24; every later position (and the whole of rows 4 and 7) is
// fidHeader. Column: the answer's type.
constexpr int layoutLength = 25;
constexpr std::int32_t layouts[layoutLength][8] = {
    //   0   1   2   3   5   6   8   9
    {0, 0, 0, 0, 0, 0, 0, 0},         //
    {1, 1, 1, 1, 1, 1, 1, 1},         //
    {2, 2, 2, 2, 2, 2, 2, 2},         //
    {3, 3, 3, 3, 3, 3, 3, 3},         //
    {4, 4, 4, 4, 4, 4, 4, 4},         //
    {5, 8, 8, 13, 8, 8, 13, 5},       //
    {6, 9, 9, 14, 9, 10, 14, 6},      //
    {7, 10, 10, 15, 10, 12, 15, 7},   //
    {13, 11, 11, 16, 11, 13, 16, 13}, //
    {19, 12, 12, 17, 12, 19, 17, 19}, //
    {21, 13, 13, 19, 13, 20, 18, 21}, //
    {31, 19, 19, 21, 19, 21, 19, 31}, //
    {32, 20, 20, 22, 20, 22, 21, 32}, //
    {33, 21, 21, 23, 21, 23, 22, 33}, //
    {34, 22, 22, 24, 22, 24, 23, 34}, //
    {35, 23, 23, 25, 23, 25, 24, 35}, //
    {36, 24, 24, 26, 24, 26, 25, 36}, //
    {37, 25, 25, 28, 25, 27, 26, 37}, //
    {38, 26, 26, 39, 26, 28, 28, 38}, //
    {39, 27, 27, 40, 28, 29, 39, 39}, //
    {40, 28, 28, 0, 29, 30, 40, 40},  //
    {0, 29, 29, 0, 30, 39, 0, 0},     //
    {0, 30, 39, 0, 39, 40, 0, 0},     //
    {0, 39, 40, 0, 40, 0, 0, 0},      //
    {0, 40, 0, 0, 0, 0, 0, 0},        //
};
// The type of each column of `layouts`.
constexpr int layoutTypes[8] = {0, 1, 2, 3, 5, 6, 8, 9};

// The row of a type the maps hold a layout for (4 holds only headers, and nothing else is a
// type of an answer): what an answer of an unknown kind is read with instead is decided by the
// caller.
bool hasLayout(int type) {
    return type >= 0 && type <= 9 && type != ttResendInfo && type != ttType7;
}

// The type whose layout has the terminal ID where `fields` has it: 10 purchase, 8 subtotal,
// 5 cancellation (21 fields) or reversal. Empty for any other position.
std::optional<int> inferredType(std::size_t terminalIdAt, std::size_t fieldCount) {
    switch (terminalIdAt) {
    case 10:
        return ttPurchase;
    case 8:
        return ttSubtotal;
    case 5:
        return fieldCount == 21 ? ttCancellation : ttReversalLast;
    default:
        return std::nullopt;
    }
}

// Bytes below 0x20 (line ends of the terminal's display text) are left out.
std::string withoutControlBytes(const std::string& field) {
    std::string text;
    text.reserve(field.size());
    for (const char c : field) {
        if (static_cast<unsigned char>(c) >= 0x20) {
            text.push_back(c);
        }
    }
    return text;
}

// The numbers of an answer say what money moved and what became of it: a field that holds
// anything but a number fails the parse (an empty field is the fallback).
int integerOr(const std::string& field, int fallback) {
    return field.empty() ? fallback : strictInt32(field);
}

// `strict`: the layout is the answer's own type, so the field is an amount and a text that is
// none fails the parse. A layout found from the terminal ID's position may put another field
// there (a refund's or withdrawal's answer has one field less than a purchase's): that reading
// only informs, and keeps the lenient reading.
double amountOr0(const std::string& field, bool strict) {
    if (!strict) {
        return stringToDouble(field);
    }
    return field.empty() ? 0.0 : strictAmount(field);
}

// The operations whose answer must say what became of the customer's money: its status.
bool answerNeedsStatus(int type) {
    return type == ttPurchase || type == ttWithdrawal || type == ttRefund;
}

// A cut receipt that holds nothing but blanks and the frame's ETX (what an answer without any
// ';' leaves after its last backslash) is an empty receipt field, not a receipt.
std::string receiptOrNothing(std::string text) {
    const bool nothing =
        text.find_first_not_of(std::string(" \t\r\n") + ecr2::ETX) == std::string::npos;
    return nothing ? std::string() : text;
}

// The two receipts are the answer's last two fields; the seller's ends at the last ';' without
// it and the byte before it (its text ends in ";;"). Positions that are not found behave as the
// largest unsigned value, as the cutting always did: none + 1 is 0, and a search that is to
// start at or beyond the end starts at the last byte.
void cutReceipts(const std::string& answer, TransactionResult& result) {
    const std::size_t s = answer.rfind(';');
    const std::size_t b = answer.rfind(ecr2::separator, s - 1);
    const std::size_t a = answer.rfind(ecr2::separator, b - 1);
    result.receiptCustomer = receiptOrNothing(answer.substr(a + 1, b - a - 1));
    result.receiptSeller = receiptOrNothing(answer.substr(b + 1, s - b - 2));
}

} // namespace

void fillEcr2FieldMaps(std::array<std::array<std::int32_t, GpTerminal::fieldsPerMap>, 10>& maps) {
    for (Row& row : maps) {
        row.fill(fidHeader);
    }
    for (int column = 0; column < 8; ++column) {
        Row& row = maps[static_cast<std::size_t>(layoutTypes[column])];
        for (int position = 0; position < layoutLength; ++position) {
            row[static_cast<std::size_t>(position)] = layouts[position][column];
        }
    }
}

bool GpTerminal::parseResponse(int type, std::string answer) {
    TransactionResult& result = dm_.result;
    const std::string& terminalId = dm_.config().terminalId;

    writeLog(answer, HeaderConstants::LOG_RECV);
    answerFields.clear();
    if (type == ttInferred && terminalId.empty()) {
        // Nothing to find the layout by: the record stays as it is.
        return true;
    }

    cutReceipts(answer, result);

    // The resend query reads the answer as the transaction the record holds.
    int rowType = type;
    if (type == ttResendInfo) {
        result.isLastInfo = true;
        rowType = result.transType;
    }
    // A type without a layout of its own (row 4 after a resend run, the 99 of a reprint right
    // after start) is read as the inferred query reads it, but keeps the type it finds.
    const bool inferred = type == ttInferred;
    const bool fallback = !inferred && !hasLayout(rowType);
    result.transType = inferred ? ttInferred : rowType;
    dm_.lastTransaction.lastType = result.transType;

    if (answer.empty() || answer.find(ecr2::ETX) == std::string::npos ||
        answer.find(marker) == std::string::npos) {
        return false;
    }
    answer[answer.rfind(ecr2::ETX)] = ecr2::separator;

    std::size_t terminalIdAt = 0;
    for (std::size_t start = 0, end;
         (end = answer.find(ecr2::separator, start)) != std::string::npos; start = end + 1) {
        answerFields.push_back(answer.substr(start, end - start));
        if (answerFields.back() == terminalId) {
            terminalIdAt = answerFields.size() - 1;
        }
    }

    if (inferred || fallback) {
        // An empty configured ID "matches" every empty field: no position tells anything then.
        const std::optional<int> found =
            terminalId.empty() ? std::nullopt : inferredType(terminalIdAt, answerFields.size());
        if (!found) {
            return false;
        }
        rowType = *found;
        if (fallback) {
            result.isLastInfo = true;
            result.transType = rowType;
            dm_.lastTransaction.lastType = rowType;
        }
    }
    const Row& row = fieldMaps[static_cast<std::size_t>(rowType)];
    const bool ownLayout = !inferred && !fallback;

    const Clock& clock = dm_.clock();
    SellerInfo seller;
    CardInfo card;
    CloseInfo close(clock.now());
    const std::string* amountField = nullptr;
    bool statusSeen = false;
    try {
        for (std::size_t position = 0; position < answerFields.size() && position < row.size();
             ++position) {
            const std::string& field = answerFields[position];
            switch (row[position]) {
            case fidHeader:
                result.header = field;
                break;
            case fidSellerName:
                seller.name = field;
                break;
            case fidSellerStreet:
                seller.street = field;
                break;
            case fidSellerCity:
                seller.city = field;
                break;
            case fidSellerPsc:
                seller.psc = field;
                break;
            case fidPeriodDate1:
                close.periodDate1 = textToDateTime(DT_DDMMYYYY, field, clock);
                break;
            case fidPeriodTime1:
                close.periodTime1 = textToDateTime(DT_HHMMSS, field, clock);
                break;
            case fidCloseNumber:
                close.number = field;
                break;
            case fidCardNumber:
                card.number = field;
                break;
            case fidCardAid:
                card.aid = field;
                break;
            case fidCardType:
                card.type = field;
                break;
            case fidCardAppPrefName:
                card.appPrefName = field;
                break;
            case fidCardExpiration:
                card.expiration = field;
                break;
            case fidTerminalId:
                // An answer without the ID must not wipe the configured one (the next save of the
                // settings would write the empty value).
                if (field.empty()) {
                    throw payException("Terminal ID don't read", PAY_ERR_OPERATOR_ABORT);
                }
                setTerminalId(dm_, field);
                break;
            case fidOrigDate:
                result.origDate = textToDateTime(DT_YYMMDD, field, clock);
                break;
            case fidOrigText1:
                result.origText1 = codepage::ansiToQString(field);
                break;
            case fidOrigText2:
                result.origText2 = codepage::ansiToQString(field);
                break;
            case fidOrigAmount:
                result.origAmount = amountOr0(field, ownLayout);
                break;
            case fidOrigAmount2:
                result.origAmount2 = amountOr0(field, ownLayout);
                break;
            case fidAcceptSts:
                statusSeen = true;
                result.acceptSts = integerOr(field, 0);
                break;
            case fidPinSts:
                result.pinSts = integerOr(field, 4);
                break;
            case fidRespMsg:
                result.respMsg = withoutControlBytes(field);
                break;
            case fidAuthCode:
                result.authCode = field;
                dm_.lastTransaction.authCode = field;
                break;
            case fidSeqNumber:
                result.seqNumber = field;
                break;
            case fidInfoMsg:
                result.infoMsg = utf8ToAnsi(field);
                break;
            case fidText25:
                result.infoLine2 = utf8ToAnsi(field);
                break;
            case fidCardLabel:
                result.cardLabel = utf8ToAnsi(field);
                break;
            case fidInvoiceNumber:
                result.varSymbol = field;
                break;
            case fidTimestamp:
                result.date = textToDateTime(DT_YYYYMMDDHHMMSS, field, clock);
                result.dateText = field;
                break;
            case fidText29:
                result.answerText29 = codepage::ansiToQString(field);
                break;
            case fidAmount:
                amountField = &field;
                result.amount = amountOr0(field, ownLayout);
                break;
            case fidCloseCount1:
                close.count1 = integerOr(field, 0);
                break;
            case fidCloseAmount1:
                close.amount1 = amountOr0(field, ownLayout);
                break;
            case fidCloseCount2:
                close.billCount = integerOr(field, 0);
                break;
            case fidCloseAmount2:
                close.billAmount = amountOr0(field, ownLayout);
                break;
            case fidCurrency:
                close.currency = field;
                break;
            case fidPeriodDate2:
                close.periodDate2 = textToDateTime(DT_DDMMYYYY, field, clock);
                break;
            case fidPeriodTime2:
                close.periodTime2 = textToDateTime(DT_HHMMSS, field, clock);
                break;
            case fidCloseText:
                close.closeText = field;
                break;
            default:
                break; // the receipts, taken before
            }
        }
        // An answer that ends before its status field tells neither approval nor decline: it is
        // unreadable, never a decline to offer again (the record may still hold an earlier
        // answer's status). An empty status field is the terminal's own 0.
        if (ownLayout && !statusSeen && answerNeedsStatus(rowType)) {
            throw EConvertError(QStringLiteral("The answer has no status field"));
        }
        // An approval of an operation that fixes its amount says what the customer paid: there an
        // empty amount is no amount, as unreadable as any other text that is none, and an answer
        // that ends before its amount field has an empty one.
        if (ownLayout && result.acceptSts == 1 && ecr2FixesAmount(rowType)) {
            result.amount =
                strictAmount(amountField != nullptr ? std::string_view(*amountField) : "");
        }
    } catch (const std::exception& error) {
        const bool noTerminalId = dynamic_cast<const payException*>(&error) != nullptr;
        writeLog(
            codepage::utf8To1250(noTerminalId ? "TID nenačítané" : "Chybné RESP data z terminálu"),
            HeaderConstants::LOG_ERROR);
        // With no receipt either, nothing of the answer is worth keeping.
        if (sellerReceiptText(dm_).empty() && customerReceiptText(dm_).empty()) {
            dm_.beginTransaction(rowType);
        }
        return false;
    }

    result.seller = seller;
    result.close = close;
    copyCardData(dm_, card);
    result.cardInfoValid = true;
    rememberIdentity();
    return true;
}
