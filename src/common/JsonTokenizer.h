#pragma once
// A streaming tokenizer for JSON text (RFC 8259) in 16-bit form, shared by the flat readers of
// the cash-register exchange and the QR-service client. It hands out one token at a time in
// document order, tells integers from numbers with a fraction or an exponent, keeps the lexeme
// of every number as written, and stops at the first fault, so a caller keeps what it read
// before the fault.
//
// Beyond RFC 8259 it accepts unescaped control characters inside strings: the cash register
// writes line breaks into receipt texts that way, and refusing the receipt would refuse the
// payment. Everything else is strict: one value per text, no comments, no trailing commas.
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

enum class JsonTokenKind {
    StartObject,
    EndObject,
    StartArray,
    EndArray,
    PropertyName,
    Integer,
    Float,
    String,
    Boolean,
    Null,
};

struct JsonToken {
    JsonTokenKind kind = JsonTokenKind::Null;
    // PropertyName, String: the decoded characters. Integer, Float: the lexeme as written.
    // Boolean, Null: "true", "false", "null".
    QString text;
    // Integer: the value. An integer lexeme beyond 64 bits comes as a Float instead.
    std::int64_t integer = 0;
    // Float: the value (infinite when the lexeme overflows a double).
    double number = 0.0;
    // Boolean: the value.
    bool boolean = false;
};

class JsonTokenizer {
public:
    // `text` is not copied: it must outlive the tokenizer.
    explicit JsonTokenizer(QStringView text) : text_(text) {}

    // Reads the next token into `token`. Returns false at the end of the document (an empty or
    // blank text has no token and is no fault) or at the first fault; failed() tells which.
    bool next(JsonToken& token);

    bool failed() const { return failed_; }
    // What was wrong and where (0-based position in the text).
    const QString& errorMessage() const { return error_; }
    qsizetype errorPosition() const { return errorPos_; }

private:
    enum class Expect { Value, ValueOrEndArray, KeyOrEndObject, Key, CommaOrEnd };

    bool fail(const QString& what);
    void skipBlanks();
    bool atEnd() const { return pos_ >= text_.size(); }
    bool readValue(JsonToken& token);
    bool readString(QString& out);
    bool readNumber(JsonToken& token);
    bool readLiteral(JsonToken& token);
    bool close(JsonToken& token, JsonTokenKind kind);

    QStringView text_;
    qsizetype pos_ = 0;
    Expect expect_ = Expect::Value;
    // Open containers, innermost last: '{' or '['.
    std::vector<char> open_;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    QString error_;
    qsizetype errorPos_ = -1;
};
