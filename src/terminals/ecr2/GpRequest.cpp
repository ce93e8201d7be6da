/*
 * Prepares request parts for the terminal: amounts become text, free values are checked before
 * they are joined, and the joined text is framed last.
 */
#include "terminals/ecr2/GpRequest.h"

#include "common/CLocaleFormat.h"
#include "common/TextHelpers.h"
#include "hub/TransactionResult.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <cmath>

GpRequest::GpRequest() : header(HeaderConstants::ecr2RequestHeader) {}

std::string ecr2AmountText(double amount) {
    if (!std::isfinite(amount)) {
        throw payException("Amount out of range", PAY_ERR_BAD_REQUEST);
    }
    // The 0.0001 goes on before the sign is dropped: -1.005 becomes 1.0049 and goes out as 1.00.
    return clocale::printDouble("%3.2f", std::fabs(amount + 0.0001));
}

// A type added here also needs its expected cents set in acceptableCandidate, which otherwise
// refuses every candidate of that type.
bool ecr2FixesAmount(int type) {
    return type == ttPurchase || type == ttWithdrawal;
}

// The checksum starts at index 1 to skip STX: for "A" it is 0x41 XOR 0x03 = 0x42.
std::string ecr2Frame(const std::string& text) {
    std::string frame;
    frame.reserve(text.size() + 3);
    frame += ecr2::STX;
    frame += text;
    frame += ecr2::ETX;
    frame += static_cast<char>(lrcXor(frame, 1));
    return frame;
}

// Without the unsigned cast, Windows-1250 letters from 0x80 up would be negative where char is
// signed and be refused; an empty value passes.
void requireEcr2Field(const char* what, const std::string& value) {
    for (const char c : value) {
        if (c == ecr2::separator || static_cast<unsigned char>(c) < 0x20) {
            throw payException(std::string("Request field ") + what +
                                   " holds a backslash or a control character",
                               PAY_ERR_BAD_REQUEST);
        }
    }
}
