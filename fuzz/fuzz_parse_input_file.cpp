// TDM::parseInputFile on arbitrary request files of the cash register. The first input byte sets
// the card-paid payment means (bit n: [RB4700] currency_(n+1)); the second the variable-symbol
// settings; the rest is the request text. The conversion either returns or refuses the request
// with -2010 "Input file is not valid" (nothing else may escape), and whatever the text held:
// - a text without ESC is refused; otherwise the kind flags are those of the first command;
// - the cut document runs from the first ESC to its first ESC 'e', which closes it;
// - a generated request is a purchase or refund in the framed request form, exactly when the
//   document is marked as carrying a card payment, with a symbol of letters and digits only;
// - a document that is not a JSON block is always left to be printed.
#include "FuzzHub.h"

#include "common/TextHelpers.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cstdint>
#include <string>

namespace {

const std::string documentEnd = "\x1b"
                                "e";

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The symbol of a generated request: between "varSymbol":" and the closing "}}.
bool symbolIsAlnum(const std::string& request) {
    const std::string key = "\"varSymbol\":\"";
    const std::size_t start = request.find(key);
    const std::size_t end = request.rfind("\"}}");
    if (start == std::string::npos || end == std::string::npos || end < start + key.size()) {
        return false;
    }
    for (std::size_t i = start + key.size(); i < end; ++i) {
        if (!isAlnum(request[i])) {
            return false;
        }
    }
    return end > start + key.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    TDM& dm = fuzzHub();
    PayConfig& config = dm.config();
    for (std::size_t n = 0; n < 8; ++n) {
        config.currency[n] = (data[0] >> n & 1) != 0;
    }
    config.vsIsNum = (data[1] & 1) != 0;
    config.vsMask = (data[1] & 2) != 0 ? "VS:" : "";
    config.vsStart = static_cast<int>(data[1] >> 4) - 4;
    config.vsLength = (data[1] & 4) != 0 ? -1 : 6;
    config.controlFlagZero = (data[1] & 8) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    std::string request;
    try {
        request = dm.parseInputFile(text);
    } catch (const payException& error) {
        FUZZ_CHECK(error.getCode() == PAY_ERR_BAD_REQUEST);
        FUZZ_CHECK(error.messageAnsi() == "Input file is not valid");
        return 0;
    }
    const std::size_t first = text.find('\x1b');
    FUZZ_CHECK(first != std::string::npos);
    const std::string head = text.substr(first, 2);
    FUZZ_CHECK(dm.docKindA == commandLetterIn(head, HeaderConstants::cmdLetterSetA) ||
               head == "\x1b{");
    FUZZ_CHECK(dm.docKindB == commandLetterIn(head, HeaderConstants::cmdLetterSetB));
    FUZZ_CHECK(dm.docKindD == commandLetterIn(head, HeaderConstants::cmdLetterSetD));

    const std::string& document = dm.inputDocument;
    FUZZ_CHECK(document.size() >= 2 && document[0] == '\x1b');
    FUZZ_CHECK(document.find(documentEnd) == document.size() - 2);
    FUZZ_CHECK(text.compare(first, document.size() - 2, document, 0, document.size() - 2) == 0);

    FUZZ_CHECK(dm.docHasCardPayment == !request.empty());
    if (!request.empty()) {
        FUZZ_CHECK(request.rfind("\x1b{\"ReceiptFormat\": \"KELTI_JSON\",", 0) == 0);
        FUZZ_CHECK(request.size() > 2 && request.compare(request.size() - 2, 2, documentEnd) == 0);
        FUZZ_CHECK(request.find("\"transType\":\"PA\"") != std::string::npos ||
                   request.find("\"transType\":\"RE\"") != std::string::npos);
        FUZZ_CHECK(symbolIsAlnum(request));
        FUZZ_CHECK(text.find("^P20", first) == std::string::npos);
    }
    if (head != "\x1b{") {
        FUZZ_CHECK(dm.documentPending);
    }
    return 0;
}
