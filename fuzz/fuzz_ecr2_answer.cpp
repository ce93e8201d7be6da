// GpTerminal::parseResponse on arbitrary answers of a GP card terminal (ECR2). The first input
// byte chooses the type the answer is read as (every row of the field maps, the resend query,
// the inferred query and types without a row); the rest is the answer text. Whatever the answer
// held, the parser raises nothing, and:
// - the receipts are pieces of the answer; the fields are the answer's backslash-separated pieces
//   in order, none holding a backslash;
// - the configured terminal ID is never emptied, and it is one of the fields when it changed;
// - an answer without ETX or without the marker is refused; a refused one leaves no card block;
// - the response text holds no control byte; an inferred query leaves 100 as the last type.
#include "FuzzHub.h"

#include "hub/UnitDM.h"
#include "terminals/ecr2/GpTerminal.h"

#include <cstdint>
#include <string>

namespace {

const std::string configuredId = "T1234567";

constexpr int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 100, -1, 33};

bool isPieceOf(const std::string& text, const std::string& answer) {
    return answer.find(text) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int type = types[data[0] % (sizeof types / sizeof types[0])];
    const int heldType = types[(data[0] / 16) % (sizeof types / sizeof types[0])];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);

    TDM& dm = fuzzHub();
    dm.config().type = TerminalType::GP;
    dm.config().terminalId = configuredId;
    dm.lastTransaction = LastTransactionRef();
    dm.beginTransaction(heldType);
    auto& gp = dynamic_cast<GpTerminal&>(*dm.gpTerminal);

    const bool parsed = gp.parseResponse(type, answer);
    const TransactionResult& r = dm.result;

    FUZZ_CHECK(!dm.config().terminalId.empty());
    if (type == ttInferred) {
        FUZZ_CHECK(dm.lastTransaction.lastType == ttInferred);
    }
    FUZZ_CHECK(isPieceOf(r.receiptCustomer, answer) && isPieceOf(r.receiptSeller, answer));
    for (const char c : r.respMsg) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    }
    const bool usable =
        answer.find('\x03') != std::string::npos && answer.find("RESPV") != std::string::npos;
    if (!usable) {
        FUZZ_CHECK(!parsed && gp.answerFields.empty() && !r.cardInfoValid);
        return 0;
    }
    // The fields are the answer up to its last ETX, cut at every backslash.
    std::string joined;
    for (const std::string& field : gp.answerFields) {
        FUZZ_CHECK(field.find('\\') == std::string::npos);
        joined += field + "\\";
    }
    std::string cut = answer;
    cut[cut.rfind('\x03')] = '\\';
    FUZZ_CHECK(cut.compare(0, joined.size(), joined) == 0);
    FUZZ_CHECK(cut.find('\\', joined.size()) == std::string::npos);
    if (dm.config().terminalId != configuredId) {
        bool found = false;
        for (const std::string& field : gp.answerFields) {
            found = found || field == dm.config().terminalId;
        }
        FUZZ_CHECK(found);
    }
    FUZZ_CHECK(parsed == r.cardInfoValid);
    if (parsed) {
        FUZZ_CHECK(r.close.prevDate.value() == fuzzHub().clock().now().value());
    }
    return 0;
}
