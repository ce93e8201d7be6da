/*
 * Pins how JSON text becomes a flat list of entries in document order and how lookups search that
 * list. Flattening replaces the entries of the earlier text; a lookup either flattens its text
 * first or goes on behind its last match. Some state outlives a call, so the order of calls on one
 * object matters.
 */
#include "Utils/JsonFlattener.h"

#include "shared/Exceptioncorvane.h"

#include <gtest/gtest.h>

namespace {

// The outcome flag is dropped: a miss shows as the start value coming back, because a lookup
// without a match leaves its output alone.
std::string lookup(JsonFlattener& f, const std::string& text, const std::string& key,
                   std::string start = "unchanged") {
    f.jsonLookup(text, key, &start, nullptr, nullptr, nullptr, true);
    return start;
}

TEST(JsonFlattener, KeysAreFoundAtAnyDepthExactlyAndFirstWins) {
    JsonFlattener f;
    // The nested b77 stands before the outer late, so document order decides, not depth.
    const std::string text =
        R"({"instance":"nop-1","meta":{"build":"b77","version":"1.4"},"build":"late"})";
    EXPECT_EQ(lookup(f, text, "build"), "b77");
    EXPECT_EQ(lookup(f, text, "Build"), "unchanged");
    EXPECT_EQ(lookup(f, text, "meta"), "unchanged") << "an object's own key has no entry";
}

TEST(JsonFlattener, ValueKinds) {
    JsonFlattener f;
    ASSERT_EQ(f.flattenJson(QStringLiteral(
                  R"({"big":4294967298,"amount":"12.50","fraction":12.5,"t":true,"n":null})")),
              4);
    const auto& e = f.entries();
    EXPECT_EQ(e[0].key, "big");
    EXPECT_EQ(e[0].text, "4294967298");
    // The integer keeps the low 32 bits: 4294967298 is 2^32 + 2, which gives 2, while the text
    // holds the full value.
    EXPECT_EQ(e[0].integer, 2);
    EXPECT_EQ(e[1].text, "12.50");
    EXPECT_DOUBLE_EQ(e[1].number, 12.5);
    EXPECT_EQ(e[2].key, "t") << "a number with a fraction outside quotes has no entry";
    EXPECT_EQ(e[2].text, "true");
    EXPECT_TRUE(e[2].boolean);
    EXPECT_EQ(e[3].key, "n");
    EXPECT_EQ(e[3].text, "");
    EXPECT_FALSE(e[3].boolean);
}

TEST(JsonFlattener, ArraysMarkTheirEntries) {
    JsonFlattener f;
    f.flattenJson(QStringLiteral(R"({"list":[{"k":"a"},{"k":"b"}],"k":"c"})"));
    const auto& e = f.entries();
    ASSERT_EQ(e.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(e[i].inArray);
        EXPECT_EQ(e[i].arrayNumber, 1);
        EXPECT_EQ(e[i].arrayName, "list");
    }
    EXPECT_FALSE(e[2].inArray);
    EXPECT_EQ(e[2].arrayName, "");
    EXPECT_EQ(lookup(f, R"({"list":[{"k":"a"},{"k":"b"}],"k":"c"})", "k"), "a");

    // Several values of one key: one entry each, not marked (the flag is set at the next key).
    f.flattenJson(QStringLiteral(R"({"v":[1,2],"o":[{"x":[3],"y":"z"}]})"));
    const auto& g = f.entries();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_FALSE(g[0].inArray);
    EXPECT_EQ(g[1].text, "2");
    // The array of v counts as 1 and that of o as 2; the key x is met before its own array opens,
    // so its entry carries 2.
    EXPECT_EQ(g[2].arrayNumber, 2) << "x was read inside the second array";
    EXPECT_EQ(g[2].arrayName, "o");
    EXPECT_FALSE(g[3].inArray) << "the inner array closed the flag although the outer is open";
}

TEST(JsonFlattener, ContinuedSearchAndTypedOutputs) {
    JsonFlattener f;
    const std::string text = R"({"k":"1.5","k":7,"b":false})";
    std::string t;
    double number = -1;
    int integer = -1;
    ASSERT_TRUE(f.jsonLookup(text, "k", &t, &integer, &number, nullptr, true));
    EXPECT_EQ(t, "1.5");
    EXPECT_DOUBLE_EQ(number, 1.5);
    // A text with a fraction gives the integer 0; it is not cut to 1.
    EXPECT_EQ(integer, 0);
    // With false as the last argument the text is not read, and the search resumes behind the
    // first k.
    ASSERT_TRUE(f.jsonLookup("ignored", "k", &t, &integer, nullptr, nullptr, false));
    EXPECT_EQ(t, "7");
    EXPECT_EQ(integer, 7);
    EXPECT_FALSE(f.jsonLookup("", "k", &t, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(t, "7");
}

TEST(JsonFlattener, AKeylessValueInheritsTheLastKeyOfTheEarlierText) {
    JsonFlattener f;
    f.flattenJson(QStringLiteral(R"({"last":"x"})"));
    f.flattenJson(QStringLiteral(R"(["a"])"));
    ASSERT_EQ(f.entries().size(), 1u);
    EXPECT_EQ(f.entries()[0].key, "last");
}

TEST(JsonFlattener, ABrokenTextRaisesAndKeepsWhatWasRead) {
    JsonFlattener f;
    EXPECT_THROW(f.flattenJson(QStringLiteral(R"({"a":"1","b":)")), Exception);
    ASSERT_EQ(f.entries().size(), 1u);
    EXPECT_EQ(f.entries()[0].text, "1");
    // An empty text is no error, unlike the broken one: it gives zero entries.
    EXPECT_EQ(f.flattenJson(QString()), 0);
    EXPECT_EQ(lookup(f, "", "a"), "unchanged");
}

} // namespace
