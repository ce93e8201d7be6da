/*
 * Pins down the bytes sent to the PRSK05 terminal: STX, class letter, optional amount, tagged
 * fields each led by FS, ETX and an LRC byte. Arguments and settings go through buildCsobRequest,
 * which fills a record and a stream and returns both the bare text and the complete frame;
 * classHFrame and requestFrame are also called directly. Refused input, such as control bytes or
 * an amount too large to count, ends in a payException instead of a frame.
 */
#include "terminals/prsk05/CsobRequest.h"
#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Taking int lets hex values and character literals stand side by side; each is cut to one char.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

// Expected request texts are written with '|' for FS.
std::string withFs(std::string text) {
    for (char& c : text) {
        if (c == '|') {
            c = 0x1C;
        }
    }
    return text;
}

// The first two values end up in the fields V and z; the third is the number that type 4 sends as
// I.
const CsobRequestSettings defaults{"1.00", "KELTI", 0};

CsobBuiltRequest build(const CsobRequestArgs& args,
                       const CsobRequestSettings& settings = defaults) {
    // A new record and stream per call, so no case sees leftovers of another.
    CsobRequest request;
    std::stringstream stream;
    return buildCsobRequest(request, stream, settings, args);
}

TEST(CsobRequestFrame, PurchaseOf1234MatchesTheWireBytes) {
    const CsobBuiltRequest built = build({.type = 1, .amount = 12.34});
    EXPECT_EQ(built.frame, bytes({0x02, 0x53, 0x31, 0x32, 0x33, 0x34, 0x1C, 0x56, 0x31, 0x2E, 0x30,
                                  0x30, 0x1C, 0x7A, 0x4B, 0x45, 0x4C, 0x54, 0x49, 0x1C, 0x69, 0x39,
                                  0x37, 0x38, 0x1C, 0x78, 0x31, 0x1C, 0x77, 0x31, 0x03, 0x74}));
    EXPECT_EQ(built.text, withFs("S1234|V1.00|zKELTI|i978|x1|w1"));
}

TEST(CsobRequestFrame, DetectionRequestMatchesTheWireBytes) {
    // Class D has no x field, so the flag leaves no trace; the record index, left at its default,
    // goes out as M0.
    const CsobBuiltRequest built = build({.type = 32, .flags = 1});
    EXPECT_EQ(built.frame, bytes({0x02, 0x44, 0x1C, 0x56, 0x31, 0x2E, 0x30, 0x30, 0x1C, 0x7A,
                                  0x4B, 0x45, 0x4C, 0x54, 0x49, 0x1C, 0x4D, 0x30, 0x03, 0x4A}));
}

TEST(CsobRequestFrame, ClassHFrameCarriesEmptySettingsAndTheXBit) {
    // Going from x1 to x0 flips one bit, so the LRC goes from 0x29 to 0x28. Empty settings leave
    // the bare tags V and z here, whereas buildCsobRequest drops such fields.
    EXPECT_EQ(classHFrame("1.00", "KELTI", 1),
              bytes({0x02, 'H', 0x1C, 'V',  '1', '.', '0',  '0', 0x1C, 'z',  'K', 'E',
                     'L',  'T', 'I',  0x1C, 'w', '0', 0x1C, 'x', '1',  0x03, 0x29}));
    EXPECT_EQ(classHFrame("1.00", "KELTI", 0),
              bytes({0x02, 'H', 0x1C, 'V',  '1', '.', '0',  '0', 0x1C, 'z',  'K', 'E',
                     'L',  'T', 'I',  0x1C, 'w', '0', 0x1C, 'x', '0',  0x03, 0x28}));
    // 'H' ^ FS ^ 'V' ^ FS ^ 'z' ^ FS ^ 'w' ^ '0' ^ FS ^ 'x' ^ '1' ^ ETX
    EXPECT_EQ(classHFrame("", "", 1),
              bytes({0x02, 'H', 0x1C, 'V', 0x1C, 'z', 0x1C, 'w', '0', 0x1C, 'x', '1', 0x03, 0x69}));
}

TEST(CsobRequestFrame, LrcCoversClassLetterThroughEtxButNotStx) {
    // 'A' ^ ETX = 0x42; with STX included it would be 0x40.
    EXPECT_EQ(requestFrame('A', ""), bytes({0x02, 'A', 0x03, 0x42}));
    // FS counts towards the sum: 0x4E ^ 0x1C ^ 0x56 ^ 0x31 ^ 0x03 = 0x36.
    EXPECT_EQ(requestFrame('N', withFs("|V1")), bytes({0x02, 'N', 0x1C, 'V', '1', 0x03, 0x36}));
}

TEST(HundredthsText, RoundsTheDoubleProductHalfAwayFromZeroAndDropsTheSign) {
    // Rounding works on the double product, not on the decimal text: 2.675 * 100 gives exactly
    // 267.5 and so 268, while 0.285 * 100 lands just below 28.5 and gives 28. Zero yields an empty
    // text, but 0.004 is not zero and yields "0".
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {12.34, "1234"},
        {0.005, "1"},
        {19.99, "1999"},
        {2.675, "268"},
        {0.285, "28"},
        {-5, "500"},
        {0.0, ""},
        {-0.0, ""},
        {0.004, "0"},
        {100, "10000"},
        {21474836.47, "2147483647"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hundredthsText(c.amount), c.text) << c.amount;
    }
}

TEST(HundredthsText, RefusesAmountsThatDoNotFitTheCount) {
    // 21474836.47 makes 2147483647 hundredths, the largest signed 32-bit value; half a hundredth
    // more rounds to 2147483648 and is refused.
    for (double amount :
         {21474836.475, -21474836.475, 1e12, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        try {
            hundredthsText(amount);
            ADD_FAILURE() << amount << " was accepted";
        } catch (const payException& e) {
            EXPECT_EQ(e.getCode(), PAY_ERR_BAD_REQUEST) << amount;
        }
    }
}

// Which fields each class carries, in which order, and what is left out.
TEST(CsobRequestBuilder, ClassesCarryTheirFieldsInOrder) {
    // Optional fields keep the order C, s, m, k, i, A, I, x, w behind V and z. Bit 0 of the flags
    // goes out inverted: flags 1 gives x0, flags 2 leaves the bit clear and gives x1. Number 0 is
    // left out of a cancellation, but type 4 sends I0 and takes its number from the settings, not
    // from the arguments.
    const struct {
        const char* name;
        CsobRequestArgs args;
        CsobRequestSettings settings;
        const char* text;
    } cases[] = {
        {"subtotal with print", {.type = 0, .flags = 0}, defaults, "t|V1.00|zKELTI|x1|w1"},
        {"closure without print", {.type = 9, .flags = 1}, defaults, "T|V1.00|zKELTI|x0|w1"},
        {"only bit 0 of the flags counts",
         {.type = 1, .flags = 2, .amount = 1},
         defaults,
         "S100|V1.00|zKELTI|i978|x1|w1"},
        {"purchase leaves its transaction number out",
         {.type = 1,
          .transNumber = 17,
          .amount = 5,
          .reference = "2024001",
          .additionalAmount = 1.5,
          .text = "note"},
         defaults,
         "S500|V1.00|zKELTI|Cnote|s2024001|m150|i978|x1|w1"},
        {"refund",
         {.type = 2, .transNumber = 17, .flags = 1, .amount = -3.5},
         defaults,
         "R350|V1.00|zKELTI|i978|x0|w1"},
        {"reversal without a number",
         {.type = 3, .amount = 12.34, .cancelReference = "123456"},
         defaults,
         "C1234|V1.00|zKELTI|i978|A123456|x1|w1"},
        {"cancellation",
         {.type = 8, .transNumber = 42, .amount = 1, .cancelReference = "R9"},
         defaults,
         "C100|V1.00|zKELTI|i978|AR9|I42|x1|w1"},
        {"cancellation with number 0 and no reference",
         {.type = 8, .amount = 1},
         defaults,
         "C100|V1.00|zKELTI|i978|x1|w1"},
        {"resend info with a stored 0",
         {.type = 4, .transNumber = 5},
         defaults,
         "r|V1.00|zKELTI|I0"},
        {"resend info with a stored number",
         {.type = 4},
         {"1.00", "KELTI", 4294967295u},
         "r|V1.00|zKELTI|I4294967295"},
        {"withdrawal",
         {.type = 5, .transNumber = 3, .amount = 20},
         defaults,
         "M2000|V1.00|zKELTI|i978|x1|w1"},
        {"transaction count", {.type = 31, .flags = 1}, defaults, "N|V1.00|zKELTI"},
        {"transaction data, negative index",
         {.type = 32, .recordIndex = -3},
         defaults,
         "D|V1.00|zKELTI|M-3"},
        {"cash back: m before k",
         {.type = 33, .amount = 20, .cashbackAmount = 5, .additionalAmount = 0.01},
         defaults,
         "B2000|V1.00|zKELTI|m1|k500|i978|x1|w1"},
        {"class Q", {.type = 34, .amount = 1}, defaults, "Q100|V1.00|zKELTI|i978|x1|w1"},
        {"type without a class: common part only",
         {.type = 6, .amount = 1, .reference = "77", .cancelReference = "A1", .text = "t"},
         defaults,
         "X100|V1.00|zKELTI|Ct|s77"},
        {"negative type", {.type = -1}, defaults, "X|V1.00|zKELTI"},
        {"empty settings are left out", {.type = 31}, {"", "", 0}, "N"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build(c.args, c.settings).text, withFs(c.text)) << c.name;
    }
}

TEST(CsobRequestBuilder, LeavesRecordAndStreamForTheDriver) {
    CsobRequest request;
    // This slot and the longer stream body stand for an earlier request. Without clearing, the
    // stale field or the old body's tail would reach the new one.
    request.fields[5] = "stale";
    std::stringstream stream("old body that is longer than the new one");
    const CsobBuiltRequest built =
        buildCsobRequest(request, stream, defaults, {.type = 2, .transNumber = 9, .amount = 1});

    EXPECT_EQ(request.messageClass, 'R');
    EXPECT_EQ(request.fields[CsobRequest::slotI], withFs("|I9")); // prepared, though not sent
    EXPECT_EQ(request.fields[CsobRequest::slotX], withFs("|x1"));
    EXPECT_EQ(request.fields[CsobRequest::slotW], withFs("|w1"));
    EXPECT_EQ(request.fields[5], "");
    // The stream holds the body from behind the class letter through ETX, so the letter is cut
    // from the text before comparing.
    EXPECT_EQ(stream.str(), built.text.substr(1) + '\x03');
    EXPECT_EQ(built.frame, requestFrame('R', built.text.substr(1)));
}

TEST(CsobRequest, SelfMoveKeepsTheRecord) {
    CsobRequest request;
    request.messageClass = 'S';
    request.fields[CsobRequest::slotW] = "w";
    CsobRequest& alias = request;
    // The alias names the same object. The standard leaves a string's value unspecified after a
    // move from itself, so the assignment has to keep the record intact itself.
    request = std::move(alias);
    EXPECT_EQ(request.messageClass, 'S');
    EXPECT_EQ(request.fields[CsobRequest::slotW], "w");
}

// Texts from the cash register or the operator go out unescaped: one control byte would add or
// cut fields of the terminal command.
TEST(CsobRequestBuilder, RefusesControlBytesInTexts) {
    // The NUL needs the count constructor, because a literal "\0" would arrive as an empty string.
    const std::string badBytes[] = {"\x1C", "\x02", "\x03", std::string(1, '\0'), "\x1F", "\r\n"};
    for (const std::string& bad : badBytes) {
        const std::string value = "12" + bad + "34";
        const CsobRequestArgs argsCases[] = {
            {.type = 1, .amount = 1, .reference = value},
            {.type = 8, .amount = 1, .cancelReference = value},
            {.type = 1, .amount = 1, .text = value},
            {.type = 6, .amount = 1, .reference = value},
        };
        for (const CsobRequestArgs& args : argsCases) {
            try {
                build(args);
                ADD_FAILURE() << "accepted byte " << int(bad[0]) << " for type " << args.type;
            } catch (const payException& e) {
                EXPECT_EQ(e.getCode(), PAY_ERR_BAD_REQUEST);
            }
        }
        // Type 31 carries just V and z, so the exception must come from the setting.
        EXPECT_THROW(build({.type = 31}, {value, "KELTI", 0}), payException);
        EXPECT_THROW(build({.type = 31}, {"1.00", value, 0}), payException);
        EXPECT_THROW(classHFrame(value, "KELTI", 1), payException);
        EXPECT_THROW(classHFrame("1.00", value, 1), payException);
    }
}

TEST(CsobRequestBuilder, AcceptsBlanksAndWindows1250Letters) {
    // "Žilina 5" in Windows-1250, and 0xA6 which terminals use in place of '='.
    const std::string text = "\x8Eilina 5 \xA6";
    // 0x8E and 0xA6 are negative where char is signed, so a plain check for c < 0x20 would refuse
    // them as control bytes.
    EXPECT_EQ(makeTaggedField('C', text), withFs("|C") + text);
    EXPECT_EQ(makeTaggedField('C', ""), "");
}

} // namespace
