#pragma once
// Requests to CSOB payment terminals (PRSK05 protocol). A request is one frame: STX, a message
// class letter, a body, ETX and an LRC byte. The body starts with the untagged main amount and
// goes on with tagged fields, each FS, a tag letter and the value bytes. A field has no length of
// its own: the next FS or the ETX ends it, so a value must never hold a control byte.
#include <array>
#include <cstdint>
#include <sstream>
#include <string>

namespace prsk05 {
inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;
inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char FS = 0x1C;
} // namespace prsk05

// The record of the request being built; CsobTerminal keeps one and resets it (move-assigns a
// fresh record) before every request.
struct CsobRequest {
    CsobRequest() = default;
    CsobRequest(const CsobRequest&) = default;
    CsobRequest(CsobRequest&&) noexcept = default;
    CsobRequest& operator=(const CsobRequest&) = default;
    // Takes every member over; assigning a record to itself leaves it unchanged.
    CsobRequest& operator=(CsobRequest&& other) noexcept;
    ~CsobRequest() = default;

    // Slots of `fields` that the builder fills; the others stay empty.
    static constexpr int slotM = 1;
    static constexpr int slotK = 2;
    static constexpr int slotI = 3;
    static constexpr int slotX = 8;
    static constexpr int slotW = 9;

    std::array<std::int32_t, 5> reserved{};
    char messageClass = 'X';
    std::array<std::string, 10> fields;
};

// What the builder reads of the hub's configuration and last-transaction block each time a
// request is built.
struct CsobRequestSettings {
    std::string protVersion;       // [csobEcr2] protVersion
    std::string integrator;        // [csobEcr2] integrator
    std::uint32_t lastTransId = 0; // LastTransactionRef::transId, sent by class 'r'
};

// The arguments of one request, in the order of CsobTerminal::doTransaction.
struct CsobRequestArgs {
    int type = 0;                  // TransactionType
    std::uint32_t transNumber = 0; // I (sent by class 'C' only)
    std::int32_t recordIndex = 0;  // M (sent by class 'D' only)
    int flags = 0;                 // bit 0 clear: x "1", the terminal prints; set: x "0"
    double amount = 0;             // main amount, untagged
    std::string reference{};       // s: the variable symbol
    std::string cancelReference{}; // A: the reference of the transaction to cancel
    double cashbackAmount = 0;     // k
    double additionalAmount = 0;   // m
    std::string text{};            // C
};

struct CsobBuiltRequest {
    std::string text;  // class letter and body, without ETX: what the driver logs
    std::string frame; // STX ... ETX LRC: what goes on the wire
};

// The message class letter of a TransactionType: 'X' for a type without a class of its own.
// Type 30 gives 'H', whose frame is classHFrame's, not buildCsobRequest's.
char csobMessageClass(int type);

// Empty when `value` is empty, otherwise FS, `tag` and the bytes of `value`. Raises
// payException PAY_ERR_BAD_REQUEST when `value` holds a byte below 0x20, which would add or cut
// fields of the terminal command.
std::string makeTaggedField(char tag, const std::string& value);

// An amount in EUR as the decimal count of hundredths, sign dropped, halves rounded away from
// zero; "" for exactly 0. Raises payException PAY_ERR_BAD_REQUEST for an amount whose hundredths
// do not fit a signed 32-bit count (and for NaN): no terminal request may carry a wrong amount.
std::string hundredthsText(double amount);

// STX, the class letter, `body`, ETX and the LRC over everything after STX.
std::string requestFrame(char messageClass, const std::string& body);

// Builds one request: resets `request`, prepares its fields and class letter, leaves the body
// followed by ETX in `requestStream`, and returns the request text and the frame. Raises
// payException PAY_ERR_BAD_REQUEST for a text with a control byte or an amount out of range.
CsobBuiltRequest buildCsobRequest(CsobRequest& request, std::stringstream& requestStream,
                                  const CsobRequestSettings& settings, const CsobRequestArgs& args);

// The status message of class 'H': V and z are sent even when empty, w is "0", x is "1" for a
// non-zero `xBit`. Raises payException PAY_ERR_BAD_REQUEST for a setting with a control byte.
std::string classHFrame(const std::string& protVersion, const std::string& integrator, int xBit);
