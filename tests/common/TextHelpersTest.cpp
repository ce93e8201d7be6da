/*
 * Checks the small text routines behind terminal frames, message boxes and receipts: an XOR
 * checksum, a box with Windows-1250 texts, fixed-width fitting, a command letter test and receipt
 * splitting. Each is called directly with literal bytes, so embedded zeros and bytes above 127
 * matter. The message box test queues its answer first and then reads back what was shown.
 */
#include "common/TextHelpers.h"

#include "support/ScriptedMessageBox.h"

#include <gtest/gtest.h>

namespace {

TEST(LrcXor, XorsFromTheStartIndexToTheEnd) {
    const std::string frame("\x02\x41\x03", 3);
    // From index 1 the sum is 0x41 ^ 0x03 = 0x42; from index 0 the leading 0x02 joins in and gives
    // 0x40. A start at or past the end leaves nothing to combine, hence 0.
    EXPECT_EQ(lrcXor(frame, 1), 0x42);
    EXPECT_EQ(lrcXor(frame, 0), 0x40);
    EXPECT_EQ(lrcXor(frame, 3), 0);
    EXPECT_EQ(lrcXor(frame, 100), 0);
    EXPECT_EQ(lrcXor("", 0), 0);
    // Bytes above 127 are bytes, not negative chars.
    EXPECT_EQ(lrcXor(std::string("\xFF\x0F\x00", 3), 0), 0xF0);
}

TEST(ShowMessageBox, ShowsTheAnsiTextsAndReturnsTheAnswer) {
    ScriptedMessageBox box;
    // Only the first box has a queued answer; the second one falls back to IDOK.
    box.queue(IDNO);
    const int flags = MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST;
    // "Chyba" and "Pokračovať?" in Windows-1250.
    EXPECT_EQ(showMessageBox(nullptr, "Chyba", "Pokra\xE8ova\x9d?", flags), IDNO);
    EXPECT_EQ(showMessageBox(nullptr, "", "", MB_ICONWARNING | MB_TOPMOST), IDOK);
    ASSERT_EQ(box.shown().size(), 2u);
    EXPECT_EQ(box.shown()[0].caption, QStringLiteral("Chyba"));
    EXPECT_EQ(box.shown()[0].text, QString::fromUtf8("Pokračovať?"));
    EXPECT_EQ(box.shown()[0].flags, static_cast<unsigned>(flags));
    EXPECT_TRUE(box.shown()[1].caption.isEmpty());
    EXPECT_TRUE(box.shown()[1].text.isEmpty());
}

TEST(FitText, CutsPadsOrCentres) {
    // Without centring the blanks go in front, so the text is right-aligned. Centring adds half
    // the free width in front and nothing behind: "AB" in 5 gets 3 / 2 = 1 blank, and an empty
    // text in 4 gets two.
    struct Case {
        const char* text;
        std::size_t width;
        bool centre;
        const char* expected;
    } cases[] = {
        {"ABC", 2, false, "AB"},  {"ABC", 2, true, "AB"},   {"ABC", 6, false, "   ABC"},
        {"ABC", 6, true, " ABC"}, {"ABC", 3, false, "ABC"}, {"ABC", 3, true, "ABC"},
        {"", 4, false, "    "},   {"", 4, true, "  "},      {"ABC", 0, false, ""},
        {"AB", 5, true, " AB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitText(c.text, c.width, c.centre), c.expected)
            << c.text << " " << c.width << (c.centre ? " centred" : "");
    }
}

TEST(CommandLetterIn, LooksAtTheSecondByteOnly) {
    EXPECT_TRUE(commandLetterIn("\x1B"
                                "b",
                                "ab"));
    EXPECT_TRUE(commandLetterIn("Xb", "ab"));
    EXPECT_TRUE(commandLetterIn("\x1B"
                                "bzz",
                                "b"));
    EXPECT_FALSE(commandLetterIn("\x1B"
                                 "c",
                                 "ab"));
    // A text of one byte has no second byte to look at, even if that byte is in the list.
    EXPECT_FALSE(commandLetterIn("b", "b"));
    EXPECT_FALSE(commandLetterIn("", "b"));
    EXPECT_FALSE(commandLetterIn("\x1B"
                                 "b",
                                 ""));
}

TEST(SplitReceiptLines, CutsAtTheSeparatorOfTheTerminalType) {
    using Lines = std::vector<std::string>;
    const int gp = 1;
    const int csob = 2;
    // Type 1 cuts at a semicolon and type 2 at the two characters backslash and n. Other types
    // give no lines at all.
    struct Case {
        int type;
        std::string text;
        Lines expected;
    } cases[] = {
        {gp, "A;B;", {"A", "B"}},
        {gp, "A;;B;", {"A", "", "B"}},
        {gp, "A;B", {"A"}}, // what follows the last separator is no line
        {gp, "AB", {}},
        {gp, ";", {""}},
        {gp, "A\\nB\\n", {}},
        {csob, "A\\nB\\n", {"A", "B"}},
        {csob, "A\nB\\n", {"A\nB"}}, // a real line feed stays inside its line
        {csob, "A\\B;\\n\\n", {"A\\B;", ""}},
        {csob, "A;B;", {}},
        {0, "A;B;", {}},
        {0, "A\\nB\\n", {}},
        {3, "A;B;", {}},
        {-1, "A;B;", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitReceiptLines(c.text, c.type), c.expected)
            << "type " << c.type << " text " << c.text;
    }
}

} // namespace
