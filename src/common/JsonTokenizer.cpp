/*
 * Splits JSON text into tokens with a small state machine. next() looks at expect_, which says
 * what the grammar allows at pos_, and passes values and names to the matching reader; consuming a
 * piece of text sets expect_ for the step after it. open_ records the containers not yet closed,
 * so that a comma leads to a key or to a value and a closing bracket has to match. Faults go
 * through fail(), whose false travels up to the caller of next(). After a fault or the end of the
 * document no further token is produced.
 */
#include "common/JsonTokenizer.h"

#include "common/Hex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// ASCII digits only; QChar's own isDigit() also accepts the digits of other scripts, which JSON
// does not allow.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The range test comes before the narrowing: U+0141 cut down to its low byte 0x41 would pass for
// the digit A.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? hexDigitValue(static_cast<char>(u)) : -1;
}

// The decimal exponent of the first significant digit of a well-formed JSON number lexeme, used
// only to tell an overflow from an underflow when the lexeme does not fit a double.
long long magnitudeOf(const std::string& lexeme) {
    // Examples: 123.4 gives 2, 0.005 gives -3, and 0.001e5 gives -3 + 5 = 2.
    std::size_t i = lexeme[0] == '-' ? 1 : 0;
    long long magnitude = 0;
    bool significant = false;
    long long integerDigits = 0;
    while (i < lexeme.size() && lexeme[i] >= '0' && lexeme[i] <= '9') {
        // Leading zeros do not count; once a significant digit has been seen, later zeros do.
        if (significant || lexeme[i] != '0') {
            significant = true;
            ++integerDigits;
        }
        ++i;
    }
    if (significant) {
        magnitude = integerDigits - 1;
    } else if (i < lexeme.size() && lexeme[i] == '.') {
        ++i;
        long long zeros = 0;
        while (i < lexeme.size() && lexeme[i] == '0') {
            ++zeros;
            ++i;
        }
        magnitude = -(zeros + 1);
    }
    // The remaining fraction digits cannot change the magnitude, so the scan goes straight to the
    // exponent.
    while (i < lexeme.size() && lexeme[i] != 'e' && lexeme[i] != 'E') {
        ++i;
    }
    if (i < lexeme.size()) {
        long long exponent = 0;
        const char* first = lexeme.data() + i + 1;
        // from_chars takes a minus sign but no plus sign, so the plus is stepped over.
        if (*first == '+') {
            ++first;
        }
        const auto result = std::from_chars(first, lexeme.data() + lexeme.size(), exponent);
        if (result.ec == std::errc::result_out_of_range) {
            exponent =
                *first == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
        }
        // Only the sign of the sum is used, and an exponent beyond the int range decides it
        // alone; held in that range, the sum cannot overflow, as it would for
        // "10e9223372036854775807".
        magnitude += std::clamp<long long>(exponent, std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max());
    }
    return magnitude;
}

} // namespace

// Records the fault at the current pos_, so a caller must leave pos_ at the offending character.
// The result is always false, which lets callers return it directly, and failed_ makes next()
// refuse from then on.
bool JsonTokenizer::fail(const QString& what) {
    failed_ = true;
    errorPos_ = pos_;
    error_ = QStringLiteral("Malformed JSON at position %1: %2").arg(pos_).arg(what);
    return false;
}

// These four characters are JSON's whole set of blanks; another space character, such as a
// no-break space, is left in place and reported as a fault.
void JsonTokenizer::skipBlanks() {
    while (!atEnd()) {
        const char16_t c = text_[pos_].unicode();
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') {
            return;
        }
        ++pos_;
    }
}

// Called with pos_ on a closing bracket that next() has matched with the innermost container, so
// open_ is not empty here.
bool JsonTokenizer::close(JsonToken& token, JsonTokenKind kind) {
    ++pos_;
    open_.pop_back();
    // A closed container is a complete value for whatever encloses it, so the same state follows
    // as after a scalar.
    expect_ = Expect::CommaOrEnd;
    token = JsonToken{};
    token.kind = kind;
    return true;
}

bool JsonTokenizer::next(JsonToken& token) {
    if (failed_ || finished_) {
        return false;
    }
    for (;;) {
        skipBlanks();
        switch (expect_) {
        case Expect::Value:
        case Expect::ValueOrEndArray:
            if (atEnd()) {
                // Nothing has been read yet, so the text is empty or blank, which is a normal end.
                // In "[1," a value has started and the same position is a fault.
                if (!started_) {
                    finished_ = true;
                    return false;
                }
                return fail(QStringLiteral("the text ends where a value is expected"));
            }
            // An end is accepted only directly after the opening bracket. In "[1,]" the state
            // after the comma is Value, so the bracket goes to readValue() and fails there as an
            // unexpected character.
            if (expect_ == Expect::ValueOrEndArray && text_[pos_] == u']') {
                return close(token, JsonTokenKind::EndArray);
            }
            started_ = true;
            return readValue(token);
        case Expect::KeyOrEndObject:
        case Expect::Key: {
            if (atEnd()) {
                return fail(QStringLiteral("the text ends where a property name is expected"));
            }
            // The same rule for objects: a closing brace is allowed directly after the opening
            // one, but not after a comma.
            if (expect_ == Expect::KeyOrEndObject && text_[pos_] == u'}') {
                return close(token, JsonTokenKind::EndObject);
            }
            if (text_[pos_] != u'"') {
                return fail(QStringLiteral("a property name is expected"));
            }
            // The name is read into its own string, so the caller's token is not touched until the
            // colon has been found.
            QString name;
            if (!readString(name)) {
                return false;
            }
            skipBlanks();
            if (atEnd() || text_[pos_] != u':') {
                return fail(QStringLiteral("':' is expected after a property name"));
            }
            ++pos_;
            expect_ = Expect::Value;
            token = JsonToken{};
            token.kind = JsonTokenKind::PropertyName;
            token.text = std::move(name);
            return true;
        }
        case Expect::CommaOrEnd: {
            // The top value is complete, so only blanks may follow: "1 2" yields the 1 and fails
            // on the next call.
            if (open_.empty()) {
                if (!atEnd()) {
                    return fail(QStringLiteral("text follows the end of the document"));
                }
                finished_ = true;
                return false;
            }
            if (atEnd()) {
                return fail(QStringLiteral("the text ends inside an object or array"));
            }
            const QChar c = text_[pos_];
            const char container = open_.back();
            if (c == u',') {
                ++pos_;
                expect_ = container == '{' ? Expect::Key : Expect::Value;
                // A comma is no token of its own, so the loop goes on to the key or value after
                // it.
                continue;
            }
            if (c == u'}' && container == '{') {
                return close(token, JsonTokenKind::EndObject);
            }
            if (c == u']' && container == '[') {
                return close(token, JsonTokenKind::EndArray);
            }
            return fail(container == '{' ? QStringLiteral("',' or '}' is expected")
                                         : QStringLiteral("',' or ']' is expected"));
        }
        }
    }
}

// The caller has skipped blanks and made sure that a character is left. An opening bracket is a
// token by itself, and the content follows with later calls.
bool JsonTokenizer::readValue(JsonToken& token) {
    token = JsonToken{};
    const QChar c = text_[pos_];
    if (c == u'{') {
        ++pos_;
        open_.push_back('{');
        expect_ = Expect::KeyOrEndObject;
        token.kind = JsonTokenKind::StartObject;
        return true;
    }
    if (c == u'[') {
        ++pos_;
        open_.push_back('[');
        expect_ = Expect::ValueOrEndArray;
        token.kind = JsonTokenKind::StartArray;
        return true;
    }
    bool ok = false;
    if (c == u'"') {
        token.kind = JsonTokenKind::String;
        ok = readString(token.text);
    } else if (c == u'-' || isDigit(c)) {
        ok = readNumber(token);
    } else if (c == u't' || c == u'f' || c == u'n') {
        ok = readLiteral(token);
    } else {
        return fail(QStringLiteral("unexpected character '%1'").arg(c));
    }
    // A scalar is finished here, while the branches for containers have set their own state and
    // returned.
    if (ok) {
        expect_ = Expect::CommaOrEnd;
    }
    return ok;
}

// Expects pos_ on the opening quote and leaves it just after the closing one. Property names and
// string values are both decoded here.
bool JsonTokenizer::readString(QString& out) {
    ++pos_; // the opening quote
    out.clear();
    for (;;) {
        if (atEnd()) {
            return fail(QStringLiteral("the text ends inside a string"));
        }
        const QChar c = text_[pos_];
        if (c == u'"') {
            ++pos_;
            return true;
        }
        // Any other character is copied as it is, including a raw line break or another control
        // character.
        if (c != u'\\') {
            out += c;
            ++pos_;
            continue;
        }
        ++pos_;
        if (atEnd()) {
            return fail(QStringLiteral("the text ends inside an escape sequence"));
        }
        const char16_t e = text_[pos_].unicode();
        ++pos_;
        switch (e) {
        case u'"':
        case u'\\':
        case u'/':
            out += QChar(e);
            break;
        case u'b':
            out += QChar(u'\b');
            break;
        case u'f':
            out += QChar(u'\f');
            break;
        case u'n':
            out += QChar(u'\n');
            break;
        case u'r':
            out += QChar(u'\r');
            break;
        case u't':
            out += QChar(u'\t');
            break;
        case u'u': {
            char16_t unit = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = atEnd() ? -1 : hexValue(text_[pos_]);
                if (digit < 0) {
                    return fail(QStringLiteral("\\u needs four hexadecimal digits"));
                }
                unit = static_cast<char16_t>(unit * 16 + digit);
                ++pos_;
            }
            // The text is UTF-16 already: a surrogate pair written as two escapes becomes the
            // same pair of code units.
            out += QChar(unit);
            break;
        }
        default:
            // Steps back so that the reported position is that of the character after the
            // backslash.
            --pos_;
            return fail(QStringLiteral("unknown escape sequence"));
        }
    }
}

// Checks the grammar first and converts afterwards, because from_chars would also accept forms
// that JSON forbids, such as 01 or "1.".
bool JsonTokenizer::readNumber(JsonToken& token) {
    const qsizetype start = pos_;
    if (text_[pos_] == u'-') {
        ++pos_;
    }
    if (atEnd() || !isDigit(text_[pos_])) {
        return fail(QStringLiteral("a digit is expected"));
    }
    // A leading zero stands alone. From 012 this call yields the integer 0, and the following call
    // fails on the 1.
    if (text_[pos_] == u'0') {
        ++pos_;
    } else {
        while (!atEnd() && isDigit(text_[pos_])) {
            ++pos_;
        }
    }
    // The spelling decides the kind, not the value: 100 is an Integer, while 1.0 and 1e2 are
    // Floats.
    bool integral = true;
    if (!atEnd() && text_[pos_] == u'.') {
        ++pos_;
        integral = false;
        if (atEnd() || !isDigit(text_[pos_])) {
            return fail(QStringLiteral("a digit is expected after '.'"));
        }
        while (!atEnd() && isDigit(text_[pos_])) {
            ++pos_;
        }
    }
    if (!atEnd() && (text_[pos_] == u'e' || text_[pos_] == u'E')) {
        ++pos_;
        integral = false;
        if (!atEnd() && (text_[pos_] == u'+' || text_[pos_] == u'-')) {
            ++pos_;
        }
        if (atEnd() || !isDigit(text_[pos_])) {
            return fail(QStringLiteral("a digit is expected in the exponent"));
        }
        while (!atEnd() && isDigit(text_[pos_])) {
            ++pos_;
        }
    }
    token.text = text_.mid(start, pos_ - start).toString();
    const std::string lexeme = token.text.toStdString(); // ASCII only
    const char* first = lexeme.data();
    const char* last = lexeme.data() + lexeme.size();
    if (integral) {
        // 9223372036854775807 still fits; 9223372036854775808 does not and goes on to the
        // conversion to double below.
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
            token.kind = JsonTokenKind::Integer;
            token.integer = value;
            return true;
        }
        // Beyond 64 bits: read it as a number, as JSON readers commonly do.
    }
    token.kind = JsonTokenKind::Float;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    // from_chars reports overflow and underflow with the same code and leaves value unchanged, so
    // the magnitude has to tell them apart: 1e400 gives 400 and becomes infinity, 1e-400 gives
    // -400 and becomes zero. Both keep the sign.
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = lexeme[0] == '-';
        if (magnitudeOf(lexeme) > 0) {
            value = negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
        } else {
            value = negative ? -0.0 : 0.0;
        }
    }
    token.number = value;
    return true;
}

bool JsonTokenizer::readLiteral(JsonToken& token) {
    static constexpr struct {
        QStringView word;
        JsonTokenKind kind;
        bool value;
    } literals[] = {
        {u"true", JsonTokenKind::Boolean, true},
        {u"false", JsonTokenKind::Boolean, false},
        {u"null", JsonTokenKind::Null, false},
    };
    for (const auto& literal : literals) {
        // Only the beginning is compared. For "truex" the token true is delivered, and the next
        // call fails on the x, where a comma or an end is due.
        if (text_.mid(pos_).startsWith(literal.word)) {
            pos_ += literal.word.size();
            token.kind = literal.kind;
            token.boolean = literal.value;
            token.text = literal.word.toString();
            return true;
        }
    }
    return fail(QStringLiteral("unknown literal"));
}
