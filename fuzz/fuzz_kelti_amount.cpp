// TDM::getAmountFromKelti on arbitrary JSON receipt blocks. The first input byte sets the
// card-paid payment means (bit n: [RB4700] currency_(n+1)); the rest is the JSON text, framed
// by ESC '{' ... ESC 'e' here. The reading never raises for a framed block, and:
// - the card amount is finite, and 0 after a reading error, for a foreign format, for a type
//   other than "PD" and "UF", and when no payment means counts as card-paid;
// - the flags end as one row of the receipt-type table: (pending, kind A, kind C) false, false,
//   false (a terminal request or a foreign format), true, false, true ("QR"), or unchanged;
// - the flags B and D and the card-payment mark are never touched.
#include "FuzzHub.h"

#include "hub/UnitDM.h"
#include "platform/Clock.h"

#include <cmath>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    TDM& dm = fuzzHub();
    bool anyCardMeans = false;
    for (std::size_t n = 0; n < 8; ++n) {
        dm.config().currency[n] = (data[0] >> n & 1) != 0;
        anyCardMeans = anyCardMeans || dm.config().currency[n];
    }
    // As the converter leaves them for an ESC '{' document.
    dm.documentPending = true;
    dm.docKindA = true;
    dm.docKindC = false;
    dm.docKindB = (data[0] & 1) != 0;
    dm.docKindD = (data[0] & 2) != 0;
    dm.docHasCardPayment = (data[0] & 4) != 0;
    const bool b = dm.docKindB;
    const bool d = dm.docKindD;
    const bool card = dm.docHasCardPayment;

    const std::string text = "\x1b{" +
                             std::string(reinterpret_cast<const char*>(data + 1), size - 1) +
                             "\x1b"
                             "e";
    double amount = -1;
    const bool read = dm.getAmountFromKelti(text, amount);

    FUZZ_CHECK(std::isfinite(amount));
    if (!read || !anyCardMeans) {
        FUZZ_CHECK(amount == 0);
    }
    const bool pending = dm.documentPending;
    const bool kindA = dm.docKindA;
    const bool kindC = dm.docKindC;
    FUZZ_CHECK((!pending && !kindA && !kindC) || (pending && !kindA && kindC) ||
               (pending && kindA && !kindC));
    if (!pending || kindC) {
        FUZZ_CHECK(amount == 0);
    }
    FUZZ_CHECK(dm.docKindB == b && dm.docKindD == d && dm.docHasCardPayment == card);
    return 0;
}
