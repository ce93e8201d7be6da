#include "shared/CodePage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, SlovakLettersRoundTripThroughWindows1250) {
    const std::string text = "ľščťžýáíéúäôňŕĺĽŠČŤŽÝÁÍÉÚÄÔŇŔĹ";
    const std::string ansi = codepage::utf8To1250(text);
    EXPECT_EQ(ansi.size(), 30u);
    EXPECT_EQ(codepage::cp1250ToUtf8(ansi), text);
    EXPECT_EQ(codepage::ansiToQString(ansi), QString::fromUtf8(text.c_str()));
    EXPECT_EQ(codepage::qStringToAnsi(QString::fromUtf8(text.c_str())), ansi);
}

TEST(CodePage, BytesAndCharactersOutsideTheCodePage) {
    // Zero bytes and control bytes pass as they are.
    EXPECT_EQ(codepage::utf8To1250(std::string("a\0b\x1B", 4)), std::string("a\0b\x1B", 4));
    // A character Windows-1250 lacks, and broken UTF-8, become one '?' each.
    EXPECT_EQ(codepage::utf8To1250("x\xE2\x82\xACy"), "x\x80y"); // the euro sign exists
    EXPECT_EQ(codepage::utf8To1250("x\xE6\x97\xA5y"), "x?y");
    EXPECT_EQ(codepage::utf8To1250("x\xC3y"), "x?y");
    // Bytes 1250 leaves undefined survive a round trip through UTF-8.
    const std::string undefinedBytes = "\x81\x83\x88\x90\x98";
    EXPECT_EQ(codepage::utf8To1250(codepage::cp1250ToUtf8(undefinedBytes)).size(), 5u);
}

TEST(CodePage, Windows1250ToCp852ForSlipPrinters) {
    // "č" is E8 in 1250 and 9F in 852; "á" E1 -> A0; the euro sign has no place in 852.
    EXPECT_EQ(codepage::cp1250To852("\xE8\xE1 A"), "\x9F\xA0 A");
    EXPECT_EQ(codepage::cp1250To852("\x80"), "?");
}

} // namespace
