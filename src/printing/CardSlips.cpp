// The card slips of the hub's current result and the short texts about it.
#include "printing/CardSlips.h"

#include "common/Conversions.h"
#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "printing/PrintFrames.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <cstdio>

namespace {

constexpr std::size_t slipWidth = 40;

// The slips' own texts in Windows-1250, converted once from this UTF-8 source.
struct SlipTexts {
    static std::string ansi(const char* utf8) { return codepage::utf8To1250(utf8); }

    std::string separatorDash = codepage::qStringToAnsi(HeaderConstants::slipSeparatorDash);
    std::string separatorDouble = codepage::qStringToAnsi(HeaderConstants::slipSeparatorDouble);
    std::string customerTitle = ansi("\r\n^B======= POTVRDENKA PRE ZÁKAZNÍKA =======^N\r\n");
    std::string merchantTitle = ansi("       POTVRDENKA PRE OBCHODNÍKA\r\n");
    std::string declinedTitle = ansi("^B        POTVRDENKA PRE ZÁKAZNÍKA ^N\r\n");
    std::string terminal = ansi("Terminál: ");
    std::string authCode = ansi("Autorizačný kód:   ");
    std::string varSymbol = ansi("Variabilný symbol: ");
    std::string gpReference = ansi("Sekvenčné číslo:   ");
    std::string csobReference = ansi("Transakčné číslo:  ");
};

const SlipTexts& texts() {
    // Built at the first slip, well after the shared constants it reads exist.
    static const SlipTexts built;
    return built;
}

// The end of the declined slip: room to tear it off, then ESC 'i', the print language's cut.
const std::string declinedEnd = "\r\n\r\n\r\n\r\n\r\n\x1b"
                                "i";

std::string centred(const std::string& text) {
    return fitText(text, slipWidth, true);
}

std::string right20(const std::string& text) {
    return fitText(text, 20, false);
}

// What every layout takes from the result, prepared once per slip.
struct SlipPieces {
    std::string terminalId;
    std::string referenceLine;
    std::string sellerBlock; // GP only
    std::string merchantText;
    std::string customerText;
    std::string headline;
    std::string slipDate;
};

// The result's texts as the slips print them. Every text that came from outside (the terminal's
// answer, the request's variable symbol) is made frame-safe: the slips go inside the cash
// register's documents, and an ESC from a terminal would end the document's frame early or slip
// print commands in.
TransactionResult slipFields(const TransactionResult& result) {
    TransactionResult r = result;
    for (std::string* text :
         {&r.terminalId, &r.seqNumber, &r.seller.name, &r.seller.street, &r.seller.city,
          &r.seller.psc, &r.card.number, &r.card.aid, &r.card.type, &r.respMsg, &r.infoMsg,
          &r.authCode, &r.varSymbol, &r.dateText}) {
        *text = frameSafeText(std::move(*text));
    }
    return r;
}

SlipPieces piecesOf(const TDM& hub, const TransactionResult& r) {
    const SlipTexts& t = texts();
    SlipPieces p;
    if (hub.config().type == TerminalType::GP) {
        p.terminalId = hub.config().terminalId;
        p.referenceLine = t.gpReference + r.seqNumber + "\r\n";
        p.sellerBlock = r.seller.name + "\r\n" + r.seller.street + "\r\n" + r.seller.city + " " +
                        r.seller.psc + "\r\n" + t.separatorDash;
    } else {
        p.terminalId = r.terminalId;
        p.referenceLine = t.csobReference + std::to_string(r.transId) + "\r\n";
    }
    p.merchantText = frameSafeText(sellerReceiptText(hub));
    p.customerText = frameSafeText(customerReceiptText(hub));
    // Money that goes back to the card prints negative.
    const bool moneyBack =
        r.transType == ttRefund || r.transType == ttReversalLast || r.transType == ttCancellation;
    const double signedAmount = moneyBack ? -r.amount : r.amount;
    p.headline =
        !r.infoMsg.empty() ? r.infoMsg : "Platba " + formatAmount("%0.2f", signedAmount) + " EUR";
    p.slipDate = slipDateText(r.date);
    return p;
}

// PAN, CARD (the card type), AID and PIN, labels followed by a tab or padded with blanks.
std::string cardLines(const TransactionResult& r, bool tabs) {
    const auto line = [tabs](const char* tabLabel, const char* blankLabel,
                             const std::string& value) {
        return std::string(tabs ? tabLabel : blankLabel) + value + "\r\n";
    };
    return line("PAN:\t", "PAN:   ", r.card.number) + line("CARD:\t", "CARD:  ", r.card.type) +
           line("AID:\t", "AID:   ", r.card.aid) +
           line("PIN:\t", "PIN:   ", HeaderConstants::pinMsgText(r.pinSts));
}

// The authorisation code, the variable symbol when there is one, and the reference.
std::string closingLines(const TransactionResult& r, const SlipPieces& p) {
    const SlipTexts& t = texts();
    std::string lines = t.authCode + r.authCode + "\r\n";
    if (!r.varSymbol.empty()) {
        lines += t.varSymbol + r.varSymbol + "\r\n";
    }
    return lines + p.referenceLine;
}

std::string customerSlip(const TransactionResult& r, const SlipPieces& p) {
    // The terminal's own customer text is never used here: this slip goes inside the cash
    // register's document, in its layout.
    const SlipTexts& t = texts();
    // The date text is the 19 characters "dd.mm.yyyy hh:mm:ss" of the terminal's answer; with
    // the right-aligned terminal ID the line has 39 columns.
    return t.customerTitle + r.dateText + right20("TID: " + p.terminalId) + "\r\n^B" + "^B" +
           centred(HeaderConstants::acceptMsgText(r.acceptSts)) + "^N\r\n" + "^N" +
           std::string(slipWidth, '-') + "\r\n^B" + "^B" + centred(r.respMsg) + "\r\n" +
           centred(p.headline) + "^N\r\n" + cardLines(r, false) + closingLines(r, p) +
           t.separatorDouble;
}

std::string merchantSlip(const TransactionResult& r, const SlipPieces& p) {
    // A real merchant text of the terminal (more than the odd fragment) is the better slip.
    if (p.merchantText.size() > 9) {
        return p.merchantText + "\r\n";
    }
    const SlipTexts& t = texts();
    return t.separatorDash + t.terminal + p.terminalId + "\r\n" + p.slipDate + "\r\n" +
           centred(HeaderConstants::acceptMsgText(r.acceptSts)) + "\r\n" + t.separatorDash +
           p.sellerBlock + centred(p.headline) + "\r\n" + t.separatorDash + t.merchantTitle +
           t.separatorDash + r.infoMsg + "\r\n" + cardLines(r, true) + closingLines(r, p) +
           t.separatorDash;
}

std::string declinedSlip(const TransactionResult& r, const SlipPieces& p) {
    if (!p.customerText.empty()) {
        return p.customerText + declinedEnd;
    }
    const SlipTexts& t = texts();
    return t.separatorDash + t.terminal + p.terminalId + "  " + p.slipDate + "\r\n" + "^B" +
           centred(HeaderConstants::acceptMsgText(r.acceptSts)) + "^N\r\n" + t.separatorDash +
           p.sellerBlock + t.declinedTitle + t.separatorDash + "^B" + centred(r.respMsg) +
           "^N\r\n" + r.infoMsg + "\r\n" + cardLines(r, true) + closingLines(r, p) +
           t.separatorDash + declinedEnd;
}

} // namespace

std::string slipDateText(DateTime value) {
    // The platform printed this with the machine's regional formats. A slip must read the same
    // on every machine, so the forms of Slovak Windows are fixed here: short date "d.M.yyyy",
    // long time "H:mm:ss".
    const DateTimeParts p = value.parts();
    const bool midnight = p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0;
    const bool dayZero = p.year == 1899 && p.month == 12 && p.day == 30;
    char date[32] = "";
    char time[32] = "";
    if (!dayZero || midnight) {
        std::snprintf(date, sizeof date, "%d.%d.%04d", p.day, p.month, p.year);
    }
    if (!midnight) {
        std::snprintf(time, sizeof time, "%d:%02d:%02d", p.hour, p.minute, p.second);
    }
    if (date[0] != '\0' && time[0] != '\0') {
        return std::string(date) + " " + time;
    }
    return std::string(date) + time;
}

std::string TDM::cardReceiptText(CardSlipKind kind) const {
    if (result.transType == ttNone) {
        return std::string();
    }
    if (payConfig.type != TerminalType::GP && payConfig.type != TerminalType::CSOB) {
        return std::string();
    }
    const TransactionResult fields = slipFields(result);
    const SlipPieces pieces = piecesOf(*this, fields);
    switch (kind) {
    case SLIP_CUSTOMER:
        return customerSlip(fields, pieces);
    case SLIP_MERCHANT:
        return merchantSlip(fields, pieces);
    case SLIP_DECLINED:
        return declinedSlip(fields, pieces);
    default:
        return std::string();
    }
}

QString TDM::buildCardReceipts(CardSlipKind kind) const {
    return codepage::ansiToQString(cardReceiptText(kind));
}

std::string TDM::transactionSummaryText() const {
    return "Terminal ID: " + payConfig.terminalId + "\r\n\r\n" + result.infoMsg + "\r\n" +
           HeaderConstants::acceptMsgText(result.acceptSts) + "\r\n" + result.respMsg + "\r\n";
}

std::string TDM::lastTransactionSlip(bool forMerchant) {
    std::string text = forMerchant ? sellerReceiptText(*this) : customerReceiptText(*this);
    if (!text.empty()) {
        return text;
    }
    // GP answers its last transaction for the type hint 4 (resend information); CSOB is asked
    // for record 0; any other type answers false without a query. The answer refills the
    // result, receipt texts included.
    if (!getLastTransaction(ttResendInfo)) {
        return std::string();
    }
    // Both copies take the merchant layout, which prefers the terminal's new merchant text.
    return cardReceiptText(SLIP_MERCHANT);
}
