// JsonTokenizer on arbitrary text. Besides not crashing, every input must give a token stream
// that keeps the grammar (containers close in order, names only inside objects, one value per
// document), numbers whose values match their lexemes, a sticky end, and, for a well-formed
// text, the same tokens again when the stream is written back out and read a second time.
#include "FuzzSupport.h"

#include "common/JsonTokenizer.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Outcome {
    std::vector<JsonToken> tokens;
    bool failed = false;
};

bool sameToken(const JsonToken& a, const JsonToken& b) {
    return a.kind == b.kind && a.text == b.text && a.integer == b.integer &&
           std::memcmp(&a.number, &b.number, sizeof a.number) == 0 && a.boolean == b.boolean;
}

// Reads all of `text` and checks what must hold for any input.
Outcome tokenize(QStringView text) {
    // The tokenizer reads from a buffer of exactly the text's length, so a read past the end is
    // an AddressSanitizer finding rather than a quiet look at QString's terminating zero.
    const auto length = static_cast<std::size_t>(text.size());
    const std::unique_ptr<char16_t[]> exact(new char16_t[length == 0 ? 1 : length]);
    if (length > 0) {
        std::memcpy(exact.get(), text.utf16(), length * sizeof(char16_t));
    }
    JsonTokenizer tokenizer(QStringView(exact.get(), text.size()));

    Outcome outcome;
    std::vector<char> open;    // '{' or '[' for every open container
    bool nameExpected = false; // inside an object, where a name or '}' comes next
    int topLevelValues = 0;
    JsonToken token;
    while (tokenizer.next(token)) {
        // Every token takes at least one character: the stream cannot outgrow its text.
        FUZZ_CHECK(outcome.tokens.size() < length);
        const bool topLevel = open.empty();
        switch (token.kind) {
        case JsonTokenKind::StartObject:
        case JsonTokenKind::StartArray:
            FUZZ_CHECK(!nameExpected);
            open.push_back(token.kind == JsonTokenKind::StartObject ? '{' : '[');
            nameExpected = token.kind == JsonTokenKind::StartObject;
            break;
        case JsonTokenKind::EndObject:
        case JsonTokenKind::EndArray:
            FUZZ_CHECK(!open.empty());
            FUZZ_CHECK(open.back() == (token.kind == JsonTokenKind::EndObject ? '{' : '['));
            FUZZ_CHECK(token.kind == JsonTokenKind::EndArray || nameExpected);
            open.pop_back();
            nameExpected = !open.empty() && open.back() == '{';
            if (open.empty()) {
                ++topLevelValues;
            }
            break;
        case JsonTokenKind::PropertyName:
            FUZZ_CHECK(nameExpected && !open.empty() && open.back() == '{');
            nameExpected = false;
            break;
        default: {
            FUZZ_CHECK(!nameExpected);
            nameExpected = !open.empty() && open.back() == '{';
            if (topLevel) {
                ++topLevelValues;
            }
            if (token.kind == JsonTokenKind::Integer || token.kind == JsonTokenKind::Float) {
                const std::string lexeme = token.text.toStdString();
                FUZZ_CHECK(!lexeme.empty());
                FUZZ_CHECK(lexeme.find_first_not_of("-+.eE0123456789") == std::string::npos);
                const char* first = lexeme.data();
                const char* last = first + lexeme.size();
                if (token.kind == JsonTokenKind::Integer) {
                    std::int64_t value = 0;
                    const auto result = std::from_chars(first, last, value);
                    FUZZ_CHECK(result.ec == std::errc() && result.ptr == last);
                    FUZZ_CHECK(value == token.integer);
                } else {
                    double value = 0.0;
                    const auto result = std::from_chars(first, last, value);
                    FUZZ_CHECK(result.ptr == last);
                    if (result.ec == std::errc()) {
                        FUZZ_CHECK(value == token.number);
                    } else {
                        // Out of range: infinite or zero, with the lexeme's sign.
                        FUZZ_CHECK(std::isinf(token.number) || token.number == 0.0);
                        FUZZ_CHECK(std::signbit(token.number) == (lexeme[0] == '-'));
                    }
                }
            } else if (token.kind == JsonTokenKind::Boolean) {
                FUZZ_CHECK(token.text == (token.boolean ? u"true" : u"false"));
            } else if (token.kind == JsonTokenKind::Null) {
                FUZZ_CHECK(token.text == u"null");
            }
        }
        }
        FUZZ_CHECK(topLevelValues <= 1);
        outcome.tokens.push_back(token);
    }
    // The end is sticky: no token comes after a fault or after the document.
    FUZZ_CHECK(!tokenizer.next(token));
    outcome.failed = tokenizer.failed();
    if (outcome.failed) {
        FUZZ_CHECK(tokenizer.errorPosition() >= 0 && tokenizer.errorPosition() <= text.size());
        FUZZ_CHECK(!tokenizer.errorMessage().isEmpty());
    } else {
        FUZZ_CHECK(tokenizer.errorPosition() == -1);
        // A complete document: everything closed, and exactly one value unless the text is
        // blank.
        FUZZ_CHECK(open.empty());
        FUZZ_CHECK(topLevelValues == (outcome.tokens.empty() ? 0 : 1));
    }
    return outcome;
}

void appendQuoted(QString& out, const QString& text) {
    out += u'"';
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c.unicode() < 0x20) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
        } else {
            out += c; // also lone surrogates: the text is UTF-16 code units either way
        }
    }
    out += u'"';
}

// The tokens written back as JSON text, with a blank or a line break between tokens.
QString writeBack(const std::vector<JsonToken>& tokens) {
    QString out;
    JsonTokenKind previous = JsonTokenKind::StartObject;
    bool first = true;
    for (const JsonToken& token : tokens) {
        const bool closing =
            token.kind == JsonTokenKind::EndObject || token.kind == JsonTokenKind::EndArray;
        const bool afterOpening = previous == JsonTokenKind::StartObject ||
                                  previous == JsonTokenKind::StartArray ||
                                  previous == JsonTokenKind::PropertyName;
        if (!first && !closing && !afterOpening) {
            out += u',';
        }
        out += first ? u"" : u"\n ";
        switch (token.kind) {
        case JsonTokenKind::StartObject:
            out += u'{';
            break;
        case JsonTokenKind::StartArray:
            out += u'[';
            break;
        case JsonTokenKind::EndObject:
            out += u'}';
            break;
        case JsonTokenKind::EndArray:
            out += u']';
            break;
        case JsonTokenKind::PropertyName:
            appendQuoted(out, token.text);
            out += u':';
            break;
        case JsonTokenKind::String:
            appendQuoted(out, token.text);
            break;
        default:
            out += token.text;
        }
        previous = token.kind;
        first = false;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const Outcome outcome = tokenize(text);
    if (outcome.failed) {
        return 0;
    }
    const Outcome again = tokenize(writeBack(outcome.tokens));
    FUZZ_CHECK(!again.failed);
    FUZZ_CHECK(again.tokens.size() == outcome.tokens.size());
    for (std::size_t i = 0; i < again.tokens.size(); ++i) {
        FUZZ_CHECK(sameToken(again.tokens[i], outcome.tokens[i]));
    }
    return 0;
}
