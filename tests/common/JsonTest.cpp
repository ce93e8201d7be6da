/*
 * Checks the text that toString and the stream operator produce for Object and Array. An Object is
 * filled through set, which returns the object for chaining, and is written on one line without
 * blanks, its keys in byte order. Values are copied when set, so later changes to their source do
 * not show.
 */
#include "common/Json.h"

#include <gtest/gtest.h>

#include <climits>
#include <locale>
#include <sstream>

using namespace jsonUtils::Json;

namespace {

Array<std::string> arrayOf(std::initializer_list<std::string> values) {
    Array<std::string> array;
    array.values.assign(values);
    return array;
}

TEST(JsonWriter, WorkedExampleGivesOneSortedCompactLine) {
    Object nested;
    nested.set("k", 7u);
    Object object;
    object.set("b", -5)
        .set("a", std::string("x\"y/z"))
        .set("c", true)
        .set("d", nested)
        .set("e", arrayOf({"p", "q"}));
    EXPECT_EQ(toString(object), R"({"a":"x\"y\/z","b":-5,"c":1,"d":{"k":7},"e":["p","q"]})");
}

TEST(JsonWriter, EmptyContainers) {
    EXPECT_EQ(toString(Object{}), "{}");
    EXPECT_EQ(toString(Array<std::string>{}), "[]");
    Object object;
    object.set("list", Array<std::string>{}).set("inner", Object{});
    EXPECT_EQ(toString(object), R"({"inner":{},"list":[]})");
}

// Byte order puts digits before capitals, then the underscore, then small letters, whatever the
// order of the set calls. The second set of "a" replaces a number with a string, so an entry is
// not tied to its first type.
TEST(JsonWriter, KeysSortByByteValueAndReplacementKeepsOneEntry) {
    Object object;
    object.set("b", 1).set("ab", 2).set("a", 3).set("Z", 4).set("_", 5).set("9", 6);
    object.set("a", "again");
    EXPECT_EQ(toString(object), R"({"9":6,"Z":4,"_":5,"a":"again","ab":2,"b":1})");
}

// Booleans are written as 1 and 0, and a null character pointer as an empty string.
TEST(JsonWriter, ScalarsAreWrittenInFull) {
    Object object;
    object.set("min", INT_MIN).set("max", UINT_MAX).set("t", true).set("f", false);
    object.set("c", "literal").set("null", static_cast<const char*>(nullptr));
    EXPECT_EQ(toString(object),
              R"({"c":"literal","f":0,"max":4294967295,"min":-2147483648,"null":"","t":1})");
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndSlashAndDropsZeroBytes) {
    // The length 3 is passed because the text has a zero byte inside; without it the string would
    // end after "a". Control characters and bytes above ASCII are expected to come out unchanged.
    const std::string text = std::string("a\0b", 3) + "\"\\/\r\n\t\x01\xE1\xFF";
    std::ostringstream out;
    writeJsonString(out, text);
    EXPECT_EQ(out.str(), "\"ab\\\"\\\\\\/\r\n\t\x01\xE1\xFF\"");
    EXPECT_EQ(toString(arrayOf({std::string("x\0y", 3), "/"})), R"(["xy","\/"])");
}

TEST(JsonWriter, KeysAreWrittenUnescaped) {
    Object object;
    object.set("a\"b", 1);
    EXPECT_EQ(toString(object), "{\"a\"b\":1}");
}

TEST(JsonWriter, NestedValuesAreSnapshotsTakenAtSet) {
    Object nested;
    nested.set("k", 1);
    auto list = arrayOf({"p"});
    Object object;
    object.set("n", nested).set("l", list);
    nested.set("k", 2).set("extra", 3);
    list.values.push_back("q");
    EXPECT_EQ(toString(object), R"({"l":["p"],"n":{"k":1}})");

    // The copy must not share entries with the original: replacing "n" afterwards leaves it as it
    // was.
    Object copy = object;
    object.set("n", 9);
    EXPECT_EQ(toString(copy), R"({"l":["p"],"n":{"k":1}})");
}

// A locale that groups digits and a stream left in hex with showpos must not change the text.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // The string holds the number 3 as a byte, meaning groups of three digits, so this locale
    // would print 1234567 as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(JsonWriter, NumbersIgnoreTheStreamsLocaleAndFlags) {
    std::ostringstream out;
    // The locale takes ownership of the facet, so it needs no delete here.
    out.imbue(std::locale(std::locale::classic(), new GroupingPunct));
    out << std::hex << std::showpos;
    Object object;
    object.set("n", 1234567).set("u", 4000000000u);
    out << object;
    EXPECT_EQ(out.str(), R"({"n":1234567,"u":4000000000})");
}

} // namespace
