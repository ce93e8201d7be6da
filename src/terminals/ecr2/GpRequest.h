#pragma once
// Requests to GP payment terminals (ECR2 protocol). A request text is "TRANS", the type and the
// type's fields, each after a backslash ("TRANS\1\12.50\0.00\123\v116r02\0.00\4"); its frame is
// STX, the text, ETX and the XOR of everything after STX. Fields have no length of their own and
// nothing is escaped: a backslash inside a value would add a field, an ETX would end the frame.
#include <array>
#include <string>

namespace ecr2 {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char EOT = 0x04;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char separator = '\\';
} // namespace ecr2

// The request of the current run; GpTerminal keeps one for its lifetime and each run overwrites
// what it uses. Texts are the caller's bytes (Windows-1250), unchanged.
struct GpRequest {
    GpRequest();

    std::string header; // "TRANS"
    int type = 0;       // TransactionType
    std::string amountText;
    // [0] text4, [1] text3, [2] text2, [4] text5, [6] amount2 formatted; [3] and [5] are never
    // written and go out empty (type 6).
    std::array<std::string, 7> texts;
    std::string reference;
    int number = 0; // always 0; sent by a refund
    std::string amount3Text;
    int flags = 0;
};

// An amount as the terminal reads it: "%3.2f" of |x + 0.0001| in the C locale, so a positive
// half cent goes up (1.005 gives "1.01") and the sign is dropped (-3.2 gives "3.20"). NaN and
// infinity raise payException -2010 "Amount out of range": no request may carry them.
std::string ecr2AmountText(double amount);

// Whether a request of `type` fixes the amount that the terminal's answer reports: a purchase
// (with cash back, the total of both) and a withdrawal.
bool ecr2FixesAmount(int type);

// STX, `text`, ETX and the checksum: the XOR of every byte after STX, ETX included.
std::string ecr2Frame(const std::string& text);

// Refuses (payException -2010) a value that would change the field structure of a request: a
// backslash or any byte below 0x20. `what` names the field in the message.
void requireEcr2Field(const char* what, const std::string& value);
