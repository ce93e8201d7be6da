/*
 * Checks the tokens that JsonTokenizer delivers, their decoded values and the place where it stops
 * on a fault. The caller passes one JsonToken to next again and again until it returns false. That
 * result means either the end or a fault, and failed tells which. Tokens before a fault are still
 * delivered, so a consumer must ask failed before it relies on what it has collected.
 */
#include "common/JsonTokenizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tokens of a text as a compact trace: kinds as letters, values in brackets.
QString trace(const QString& text, bool* failed = nullptr) {
    // Commas leave no mark in the trace as they are not tokens. Integers are printed from the
    // parsed value, floats from their original text.
    JsonTokenizer tokens(text);
    JsonToken token;
    QString out;
    while (tokens.next(token)) {
        switch (token.kind) {
        case JsonTokenKind::StartObject:
            out += u'{';
            break;
        case JsonTokenKind::EndObject:
            out += u'}';
            break;
        case JsonTokenKind::StartArray:
            out += u'[';
            break;
        case JsonTokenKind::EndArray:
            out += u']';
            break;
        case JsonTokenKind::PropertyName:
            out += u'K' + token.text + u':';
            break;
        case JsonTokenKind::Integer:
            out += QStringLiteral("I(%1)").arg(token.integer);
            break;
        case JsonTokenKind::Float:
            out += QStringLiteral("F(%1)").arg(token.text);
            break;
        case JsonTokenKind::String:
            out += u'S' + token.text + u';';
            break;
        case JsonTokenKind::Boolean:
            // A bare F stands for false, while a float is an F followed by brackets.
            out += token.boolean ? u'T' : u'F';
            break;
        case JsonTokenKind::Null:
            out += u'N';
            break;
        }
    }
    if (failed != nullptr) {
        *failed = tokens.failed();
    }
    return out;
}

TEST(JsonTokenizer, DeliversEveryTokenInDocumentOrder) {
    // Starts as the opposite of the expected result, so the check also proves that trace has set
    // it.
    bool failed = true;
    EXPECT_EQ(
        trace(R"( {"a" : [1, -2.5e1, "x", true, false, null, {}, []], "b":{"c":0}} )", &failed),
        "{Ka:[I(1)F(-2.5e1)Sx;TFN{}[]]Kb:{Kc:I(0)}}");
    EXPECT_FALSE(failed);
}

TEST(JsonTokenizer, EmptyOrBlankTextHasNoTokenAndNoFault) {
    for (const char* text : {"", " \r\n\t"}) {
        bool failed = true;
        EXPECT_EQ(trace(QString::fromLatin1(text), &failed), "");
        EXPECT_FALSE(failed) << text;
    }
}

TEST(JsonTokenizer, NumbersKeepTheirLexemeAndKind) {
    struct Case {
        const char* text;
        JsonTokenKind kind;
        double number;
    };
    // An integer that does not fit 64 bits becomes a Float: 9223372036854775807 is still an
    // Integer, one more is not. Too large an exponent gives infinity and too small a one gives
    // zero, and neither counts as a fault.
    const Case cases[] = {
        {"0", JsonTokenKind::Integer, 0},
        {"-7", JsonTokenKind::Integer, -7},
        {"9223372036854775807", JsonTokenKind::Integer, 9223372036854775807.0},
        {"-9223372036854775808", JsonTokenKind::Integer, -9223372036854775808.0},
        {"9223372036854775808", JsonTokenKind::Float, 9223372036854775808.0},
        {"12.50", JsonTokenKind::Float, 12.5},
        {"2.0", JsonTokenKind::Float, 2.0},
        {"1e3", JsonTokenKind::Float, 1000.0},
        {"-0.5E-2", JsonTokenKind::Float, -0.005},
        {"1e400", JsonTokenKind::Float, HUGE_VAL},
        {"-1e400", JsonTokenKind::Float, -HUGE_VAL},
        {"1e-400", JsonTokenKind::Float, 0.0},
        {"0.000001e-999999999999999999999", JsonTokenKind::Float, 0.0},
        // Exponents at the ends of the 64-bit range, next to a magnitude of their own.
        {"10e9223372036854775807", JsonTokenKind::Float, HUGE_VAL},
        {"0.1e-9223372036854775808", JsonTokenKind::Float, 0.0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        JsonTokenizer tokens(text);
        JsonToken token;
        ASSERT_TRUE(tokens.next(token)) << c.text;
        EXPECT_EQ(token.kind, c.kind) << c.text;
        EXPECT_EQ(token.text, text);
        // The value is read from the field that belongs to the kind. For integers the comparison
        // is made in double, to which the table's limits are rounded as well.
        if (c.kind == JsonTokenKind::Integer) {
            EXPECT_EQ(static_cast<double>(token.integer), c.number) << c.text;
        } else {
            EXPECT_EQ(token.number, c.number) << c.text;
        }
        EXPECT_FALSE(tokens.next(token));
        EXPECT_FALSE(tokens.failed()) << c.text;
    }
}

TEST(JsonTokenizer, StringsAreDecoded) {
    const QString text =
        QStringLiteral(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e1\u010D", "\ud83d\ude00", "tab	raw
line"])");
    JsonTokenizer tokens(text);
    JsonToken token;
    // This first call only takes the opening bracket; the strings follow one per call.
    ASSERT_TRUE(tokens.next(token));
    ASSERT_TRUE(tokens.next(token));
    EXPECT_EQ(token.text, QStringLiteral("a\"b\\c/d\b\f\n\r\t"));
    ASSERT_TRUE(tokens.next(token));
    EXPECT_EQ(token.text, QString::fromUtf8("áč"));
    ASSERT_TRUE(tokens.next(token));
    EXPECT_EQ(token.text, QString::fromUtf8("\xF0\x9F\x98\x80"));
    ASSERT_TRUE(tokens.next(token));
    EXPECT_EQ(token.text, QStringLiteral("tab\traw\nline"));
}

TEST(JsonTokenizer, StopsAtTheFirstFaultAfterTheTokensBeforeIt) {
    struct Case {
        const char* text;
        const char* before; // the trace up to the fault
        // Counted from zero. It equals the text's length when the input breaks off, as 11 does in
        // the first case.
        qsizetype position;
    };
    // A token is delivered once it is complete. In "01" the 0 comes out and the fault is the next
    // digit, and "truex" gives true before it fails at the x, whereas "1." gives no number at all.
    // A name counts only with its colon, so {"a" 1} stops after the brace. A broken word such as
    // "tru" is reported at its first letter, a bad escape at the offending character.
    const Case cases[] = {
        {R"({"a":1,"b":)", "{Ka:I(1)Kb:", 11},
        {R"({"a":1)", "{Ka:I(1)", 6},
        {R"({"a":1,})", "{Ka:I(1)", 7},
        {R"([1,2,])", "[I(1)I(2)", 5},
        {R"({"a" 1})", "{", 5},
        {R"({a:1})", "{", 1},
        {R"({"a":01})", "{Ka:I(0)", 6},
        {R"({"a":1.})", "{Ka:", 7},
        {R"({"a":1e})", "{Ka:", 7},
        {R"({"a":-})", "{Ka:", 6},
        {R"({"a":tru})", "{Ka:", 5},
        {R"({"a":truex})", "{Ka:T", 9},
        {R"({"a":"x\q"})", "{Ka:", 8},
        {R"({"a":"\u12G4"})", "{Ka:", 10},
        {R"({"a":"open)", "{Ka:", 10},
        {R"([1}])", "[I(1)", 2},
        {R"({"a":1]})", "{Ka:I(1)", 6},
        {R"({} {})", "{}", 3},
        {R"(1 2)", "I(1)", 2},
        {R"('a')", "", 0},
        {R"({"a":NaN})", "{Ka:", 5},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        bool failed = false;
        EXPECT_EQ(trace(text, &failed), QString::fromLatin1(c.before)) << c.text;
        EXPECT_TRUE(failed) << c.text;
        // trace keeps its tokenizer to itself, so the text is read again to reach the position and
        // the message.
        JsonTokenizer tokens(text);
        JsonToken token;
        while (tokens.next(token)) {
        }
        EXPECT_EQ(tokens.errorPosition(), c.position) << c.text;
        EXPECT_FALSE(tokens.errorMessage().isEmpty());
        EXPECT_FALSE(tokens.next(token)) << "a failed tokenizer stays failed";
    }
}

} // namespace
