/*
 * Exercises JsonFlatReader along two separate routes. load turns the text into a flat list of
 * entries that find walks with a cursor, whereas arrayItemValue answers from the JSON text and
 * needs no load. The routes render values differently: the list formats floats with three decimals
 * and shows null as empty, while arrayItemValue keeps a number as written. The tests also fix what
 * remains after malformed text and after a second load.
 */
#include "common/JsonFlatReader.h"

#include "shared/Exceptioncorvane.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// One entry as "inArray|arrayNumber|path|name|value".
QString row(const JsonFlatEntry& e) {
    // The last arg call fills its three places in one pass, so a percent sign followed by a digit
    // in a path or name is not taken for a placeholder.
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(e.inArray ? 1 : 0)
        .arg(e.arrayNumber)
        .arg(e.path, e.name, e.value);
}

QStringList rows(const JsonFlatReader& reader) {
    QStringList out;
    for (const JsonFlatEntry& e : reader.entries()) {
        out << row(e);
    }
    return out;
}

const QString receipt = QStringLiteral(
    R"({"ReceiptFormat":"X","Payment":[{"PaymentIdx":3,"PaymentAmount":12.5},)"
    R"({"PaymentIdx":1,"PaymentAmount":2}],"Total":{"Sum":14.5,"Paid":true,"Note":null},)"
    R"("List":["p","q"]})");

// Both elements of Payment carry array number 1, so the number does not tell elements apart. Total
// adds no path to its members, and the plain values in List are entries named after the array.
TEST(JsonFlatReader, WorkedExampleTable) {
    JsonFlatReader reader(receipt);
    ASSERT_EQ(reader.load(), 10);
    EXPECT_EQ(rows(reader), QStringList({
                                "0|0||ReceiptFormat|X",
                                "1|1|Payment|PaymentIdx|3",
                                "1|1|Payment|PaymentAmount|12.500",
                                "1|1|Payment|PaymentIdx|1",
                                "1|1|Payment|PaymentAmount|2",
                                "0|0||Sum|14.500",
                                "0|0||Paid|true",
                                "0|0||Note|",
                                "0|0||List|p",
                                "0|0||List|q",
                            }));
}

TEST(JsonFlatReader, WorkedExampleQuestions) {
    JsonFlatReader reader(receipt);
    reader.load();
    // true searches from the first entry and false goes on behind the last hit. PaymentAmount
    // therefore gives 12.500, then 2, then nothing.
    EXPECT_EQ(reader.find("PaymentAmount", true), "12.500");
    EXPECT_EQ(reader.find("PaymentAmount", false), "2");
    EXPECT_EQ(reader.find("PaymentAmount", false), "");
    EXPECT_EQ(reader.find("ReceiptFormat", false), "") << "a miss leaves the cursor at the end";
    EXPECT_EQ(reader.find("ReceiptFormat", true), "X");
    EXPECT_EQ(reader.find("paymentamount", true), "") << "case matters";

    // Here the index counts elements from zero, and the amount comes back as 12.5, not as the
    // 12.500 of the entry list.
    EXPECT_EQ(reader.arrayItemValue("Payment", "PaymentAmount", 0), "12.5");
    EXPECT_EQ(reader.arrayItemValue("Payment", "PaymentIdx", 1), "1");
    EXPECT_EQ(reader.arrayItemValue("Payment", "PaymentIdx", 2), "");
    EXPECT_EQ(reader.arrayItemValue("List", "PaymentIdx", 0), "");
}

// Numbers with a fraction or an exponent are rounded to three decimals, so 12.345678 becomes
// 12.346 and 1e3 becomes 1000.000. The lowest 64-bit integer must keep all its digits.
TEST(JsonFlatReader, ValuesAsText) {
    JsonFlatReader reader(QStringLiteral(
        R"({"i":-7,"e":1e3,"f":2.0,"r":12.345678,"t":true,"n":null,"s":"123","big":-9223372036854775808})"));
    ASSERT_EQ(reader.load(), 8);
    const std::pair<const char*, const char*> expected[] = {
        {"i", "-7"},   {"e", "1000.000"}, {"f", "2.000"}, {"r", "12.346"},
        {"t", "true"}, {"n", ""},         {"s", "123"},   {"big", "-9223372036854775808"},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(reader.find(key, true), value) << key;
    }
}

TEST(JsonFlatReader, EmptyDocumentsGiveNoEntries) {
    for (const char* text : {"{}", "[]", ""}) {
        JsonFlatReader reader(QString::fromLatin1(text));
        EXPECT_EQ(reader.load(), 0) << text;
        EXPECT_EQ(reader.find("a", true), "");
        EXPECT_EQ(reader.find("a", false), "");
    }
}

// Values of an inner array join the list under the outer name. With objects, the inner array gets
// number 2, and its end resets the array state, so "e" is listed with 0 and no path.
TEST(JsonFlatReader, ArrayBookkeeping) {
    JsonFlatReader scalars(QStringLiteral(R"({"a":[1,[2,3],4]})"));
    ASSERT_EQ(scalars.load(), 4);
    EXPECT_EQ(rows(scalars), QStringList({"0|0||a|1", "0|0||a|2", "0|0||a|3", "0|0||a|4"}));

    JsonFlatReader nested(QStringLiteral(R"({"a":[{"b":1,"c":[{"d":2}],"e":3}]})"));
    ASSERT_EQ(nested.load(), 3);
    EXPECT_EQ(rows(nested), QStringList({"1|1|a|b|1", "1|2|c|d|2", "0|0||e|3"}));
}

// The name "c" has been read when the text breaks off, but an entry needs a value, so two entries
// remain and find still works on them.
TEST(JsonFlatReader, MalformedTextRaisesAndKeepsEntriesBeforeTheFault) {
    JsonFlatReader reader(QStringLiteral(R"({"a":1,"b":"x","c":)"));
    EXPECT_THROW(reader.load(), Exception);
    EXPECT_EQ(rows(reader), QStringList({"0|0||a|1", "0|0||b|x"}));
    EXPECT_EQ(reader.find("b", true), "x");
}

TEST(JsonFlatReader, SecondLoadRebuildsTheSameList) {
    // Values before any property name take the fields of the current entry: a reload must not
    // carry the names of the first pass into them.
    JsonFlatReader reader(QStringLiteral(R"(["x",{"k":1}])"));
    reader.load();
    const QStringList first = rows(reader);
    // Moves the cursor past the last entry, so the final search from the current position can
    // succeed only if load resets it.
    reader.find("k", true);
    EXPECT_EQ(reader.load(), 2);
    EXPECT_EQ(rows(reader), first);
    EXPECT_EQ(first.front(), "0|0|||x");
    EXPECT_EQ(reader.find("k", false), "1") << "load puts the cursor at the first entry";
}

// Strings come back decoded and without quotes. Objects and arrays come back as compact JSON that
// keeps the escapes inside. The first match wins, both for the repeated "dup" and for the second
// top-level Payment, and the Payment inside Other is not considered.
TEST(JsonFlatReader, ArrayItemValueRendersMembersAsWritten) {
    JsonFlatReader reader(QStringLiteral(
        R"({"Other":{"Payment":[]},"Payment":[{"s":"a\"b","n":-0.10,"t":true,"z":null,)"
        R"("o":{"x":[1, "q\n"]},"a":[ ],"dup":1,"dup":2}, 5],"Payment":[{"s":"later"}]})"));
    const std::pair<const char*, const char*> expected[] = {
        {"s", "a\"b"}, {"n", "-0.10"}, {"t", "true"},   {"z", "null"}, {"o", R"({"x":[1,"q\n"]})"},
        {"a", "[]"},   {"dup", "1"},   {"missing", ""},
    };
    for (const auto& [key, value] : expected) {
        EXPECT_EQ(reader.arrayItemValue("Payment", key, 0), value) << key;
    }
    EXPECT_EQ(reader.arrayItemValue("Payment", "s", 1), "") << "element is not an object";
    EXPECT_EQ(reader.arrayItemValue("Payment", "s", -1), "");
    EXPECT_EQ(reader.arrayItemValue("Other", "s", 0), "") << "not an array";
    EXPECT_EQ(reader.arrayItemValue("payment", "s", 0), "");
}

// P is complete before the fault, yet the answer is empty because the whole text has to parse. The
// root must also be an object: the same data wrapped in an array gives nothing.
TEST(JsonFlatReader, ArrayItemValueNeedsWellFormedTextAndLeavesEntriesAlone) {
    JsonFlatReader reader(QStringLiteral(R"({"P":[{"k":"v"}],"x":)"));
    EXPECT_THROW(reader.load(), Exception);
    const QStringList before = rows(reader);
    EXPECT_EQ(reader.arrayItemValue("P", "k", 0), "") << "the text does not parse as a whole";
    EXPECT_EQ(rows(reader), before);

    JsonFlatReader notAnObject(QStringLiteral(R"([{"P":[{"k":"v"}]}])"));
    EXPECT_EQ(notAnObject.arrayItemValue("P", "k", 0), "");
    JsonFlatReader good(QStringLiteral(R"({"P":[{"k":"v"}]})"));
    EXPECT_EQ(good.arrayItemValue("P", "k", 0), "v");
}

} // namespace
