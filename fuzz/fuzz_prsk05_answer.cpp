// parseCsobResponse on arbitrary answers of a PRSK05 card terminal. The first input byte, read as
// a signed number, is the operation type; the rest is the answer text. The parser either returns
// or raises its conversion error (nothing else may escape), and whatever the answer held:
// - the statuses stay in their ranges, the type is the one passed, the hub's last-transaction
//   block and the in-memory terminal ID agree with the result;
// - a field that read as a number begins as one (one sign at most, then a digit);
// - a member taken as received is a piece of the answer, without FS or NUL; a card number has no
//   '='; a text converted from UTF-8 brings no ASCII byte of its own but '?';
// - a date other than the clock's comes from digits of the answer in the ISO layout.
#include "FuzzHub.h"

#include "common/Conversions.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ConvertError.h"
#include "terminals/prsk05/CsobRequest.h"
#include "terminals/prsk05/CsobResponse.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

bool isPieceOf(const std::string& text, const std::string& answer) {
    return answer.find(text) != std::string::npos && text.find(prsk05::FS) == std::string::npos &&
           text.find('\0') == std::string::npos;
}

// A text that went through utf8ToAnsi: the code page conversion maps ASCII to itself and
// everything else to bytes above 0x7F, or to '?' where it fails.
bool isConversionOf(const std::string& text, const std::string& answer) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && c != '?' && answer.find(c) == std::string::npos) {
            return false;
        }
    }
    return text.find('\0') == std::string::npos;
}

// A value with a converted member: ASCII alone passes unchanged, and no character grows.
void checkConverted(const std::string& converted, const std::string& received) {
    FUZZ_CHECK(converted.size() <= received.size());
    bool ascii = true;
    for (const char c : received) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        FUZZ_CHECK(converted == received);
    }
}

bool startsAsNumber(const std::string& text, bool amount) {
    const std::size_t first = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    if (first >= text.size()) {
        return false;
    }
    const char c = text[first];
    return (c >= '0' && c <= '9') || (amount && c == '.');
}

// Somewhere in the answer, 19 bytes in the layout yyyy-mm-ddThh:mm:ss whose digits are those of
// `dateText` ("dd.mm.yyyy hh:mm:ss"); the separators may be any bytes.
bool answerHoldsDate(const std::string& answer, const std::string& dateText) {
    if (dateText.size() != 19) {
        return false;
    }
    // Position in the ISO layout of each digit of the date text.
    const std::string iso = dateText.substr(6, 4) + "-" + dateText.substr(3, 2) + "-" +
                            dateText.substr(0, 2) + "T" + dateText.substr(11, 8);
    for (std::size_t at = 0; at + iso.size() <= answer.size(); ++at) {
        bool same = true;
        for (std::size_t i = 0; i < iso.size() && same; ++i) {
            const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
            same = separator || answer[at + i] == iso[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

// What holds whether or not the parse came through.
void checkResult(const TDM& dm, int type, const std::string& answer) {
    const TransactionResult& r = dm.result;
    FUZZ_CHECK(r.transType == type);
    FUZZ_CHECK(dm.lastTransaction.lastType == type);
    FUZZ_CHECK(r.acceptSts >= 0 && r.acceptSts <= 4);
    FUZZ_CHECK(r.pinSts >= 0 && r.pinSts <= 4);
    FUZZ_CHECK((r.acceptSts == 1) == (!answer.empty() && answer[0] == '0'));
    FUZZ_CHECK(dm.lastTransaction.transId == r.transId);
    FUZZ_CHECK(dm.lastTransaction.authCode == r.authCode);
    FUZZ_CHECK(dm.config().terminalId == r.terminalId);
    FUZZ_CHECK(std::isfinite(r.amount) && std::isfinite(r.amount2) && std::isfinite(r.amount3));

    for (const std::string* text : {&r.authCode, &r.terminalId, &r.textR, &r.textV, &r.textE,
                                    &r.textF, &r.textSmallL, &r.textZ, &r.totalsText, &r.varSymbol,
                                    &r.card.number, &r.card.aid, &r.card.type, &r.card.textH}) {
        FUZZ_CHECK(isPieceOf(*text, answer));
    }
    FUZZ_CHECK(r.card.number.find('=') == std::string::npos);
    FUZZ_CHECK(r.card.appPrefName.empty() && r.card.expiration.empty());
    for (const std::string* text :
         {&r.respMsg, &r.errorMsg, &r.receiptCustomer, &r.receiptSeller}) {
        FUZZ_CHECK(isConversionOf(*text, answer));
    }
}

void checkResponse(const TDM& dm, const CsobResponse& response, const std::string& answer,
                   const Clock& clock) {
    const TransactionResult& r = dm.result;
    FUZZ_CHECK(response.responseCode == (answer.empty() ? 0 : static_cast<signed char>(answer[0])));

    for (const std::string* text :
         {&response.tagA, &response.tagD, &response.tagC, &response.tagB, &response.tagH,
          &response.tagI, &response.tagR, &response.tagT, &response.tagL, &response.tagV,
          &response.tagz, &response.tagM, &response.taga, &response.tagc, &response.tagd,
          &response.tage, &response.tagf, &response.tagi, &response.tagl, &response.tagk,
          &response.tagm, &response.tagn, &response.tags, &response.tagu, &response.tagv}) {
        FUZZ_CHECK(isPieceOf(*text, answer));
    }
    // The members fed by the tags got the last value of their tag (or kept the fresh record's).
    FUZZ_CHECK(r.authCode == response.tagA);
    FUZZ_CHECK(r.terminalId == response.tagD);
    FUZZ_CHECK(r.card.number == response.tagC.substr(0, response.tagC.find('=')));
    FUZZ_CHECK(r.card.type == response.tagB);
    FUZZ_CHECK(r.card.textH == response.tagH);
    FUZZ_CHECK(r.card.aid == response.taga);
    FUZZ_CHECK(r.textR == response.tagR && r.textV == response.tagV && r.textZ == response.tagz);
    FUZZ_CHECK(r.totalsText == response.tagn && r.varSymbol == response.tags);
    if (response.tagI.empty()) {
        FUZZ_CHECK(r.transId == 0);
    }
    // A field that read as a number starts as a number does: at most one sign, then a digit (or,
    // for an amount, the decimal point).
    for (const std::string* number :
         {&response.tagI, &response.tagM, &response.tagd, &response.tagi}) {
        FUZZ_CHECK(number->empty() || startsAsNumber(*number, false));
    }
    for (const std::string* amount : {&response.tagc, &response.tagk, &response.tagm}) {
        FUZZ_CHECK(amount->empty() || startsAsNumber(*amount, true));
    }
    checkConverted(r.respMsg, response.tagT);
    checkConverted(r.errorMsg, response.tagL);
    checkConverted(r.receiptCustomer, response.tagu);
    checkConverted(r.receiptSeller, response.tagv);
    // The fresh record's 4 changes only with a P field, which sets the verification method.
    if (r.pinSts != 4) {
        FUZZ_CHECK(r.pinSts == (response.cvm == 'Y' ? 1 : response.cvm == 'S' ? 3 : 0));
    } else {
        FUZZ_CHECK(response.cvm == 'N');
    }

    FUZZ_CHECK(response.dateText == r.dateText);
    FUZZ_CHECK(r.dateText == dateTimeToText(DT_NOW, r.date));
    if (r.date.value() != clock.now().value()) {
        FUZZ_CHECK(answerHoldsDate(answer, r.dateText));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int type = static_cast<std::int8_t>(data[0]);
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);

    TDM& dm = fuzzHub();
    // A fresh operation of another type, with nothing left of the previous input: the ID that a
    // D field set and the last-transaction block would otherwise carry over.
    dm.config().terminalId.clear();
    dm.lastTransaction = LastTransactionRef();
    dm.beginTransaction(type + 1);
    const std::string freshDateText = dm.result.dateText;

    std::optional<CsobResponse> response;
    try {
        response = parseCsobResponse(dm, type, answer, dm.clock());
    } catch (const EConvertError& error) {
        FUZZ_CHECK(!error.message().isEmpty());
    }

    checkResult(dm, type, answer);
    if (response) {
        checkResponse(dm, *response, answer, dm.clock());
    } else {
        // The parse stopped at a bad number: neither the card block nor the date was written.
        const CardInfo& card = dm.result.card;
        FUZZ_CHECK(card.number.empty() && card.aid.empty() && card.type.empty() &&
                   card.textH.empty());
        FUZZ_CHECK(dm.result.dateText == freshDateText);
    }
    return 0;
}
