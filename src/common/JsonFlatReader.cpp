/*
 * Turns tokenizer output into two kinds of answer. load() walks the whole text once and keeps a
 * flat list of scalars, which find() then scans with a cursor that load() resets, so find() has
 * nothing to return until load() has run. arrayItemValue() makes its own pass over the stored text
 * with a fresh tokenizer and leaves the list and the cursor alone. Its helpers share one token
 * stream: skipValue and renderValue take the first token of a value and consume exactly the rest
 * of it, so the next read starts at the following member or element.
 */
#include "common/JsonFlatReader.h"

#include "common/JsonTokenizer.h"
#include "shared/Exceptioncorvane.h"

#include <array>
#include <charconv>

namespace {

// Three decimals with '.', whatever the process locale is.
QString threeDecimals(double value) {
    // Fixed notation writes out every integer digit. The largest double has 309 of them, so with a
    // sign, the point and three decimals 314 characters are enough and the buffer cannot run
    // short.
    std::array<char, 400> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                      std::chars_format::fixed, 3);
    return QString::fromLatin1(digits.data(), result.ptr - digits.data());
}

// The tokenizer hands over decoded characters, so a text that goes back into JSON has to be quoted
// and escaped again.
void appendEscaped(QString& out, const QString& text) {
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        case u'\b':
            out += u"\\b";
            break;
        case u'\f':
            out += u"\\f";
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

// Appends the compact text of the value that starts with `first`, reading the rest of it from
// the tokenizer. False when the text breaks off.
bool renderValue(JsonTokenizer& tokens, const JsonToken& first, QString& out) {
    // Counts the open containers. A scalar leaves it at 0 and ends the loop after one turn, before
    // another token is read; a container ends it at its own closing bracket.
    int depth = 0;
    JsonToken token = first;
    bool needComma = false;
    for (;;) {
        const bool closing =
            token.kind == JsonTokenKind::EndObject || token.kind == JsonTokenKind::EndArray;
        if (needComma && !closing) {
            out += u',';
        }
        // Assumes that a comma is due before the next token; an opening bracket or a property name
        // takes that back below. In {"a":[1,2]} only the 2 gets a comma: the 1 follows a bracket,
        // and the closing tokens never take one.
        needComma = true;
        switch (token.kind) {
        case JsonTokenKind::StartObject:
            out += u'{';
            ++depth;
            needComma = false;
            break;
        case JsonTokenKind::StartArray:
            out += u'[';
            ++depth;
            needComma = false;
            break;
        case JsonTokenKind::EndObject:
            out += u'}';
            --depth;
            break;
        case JsonTokenKind::EndArray:
            out += u']';
            --depth;
            break;
        case JsonTokenKind::PropertyName:
            appendEscaped(out, token.text);
            out += u':';
            needComma = false;
            break;
        case JsonTokenKind::String:
            appendEscaped(out, token.text);
            break;
        default: // numbers as written, true, false, null
            out += token.text;
        }
        if (depth == 0) {
            return true;
        }
        if (!tokens.next(token)) {
            return false;
        }
    }
}

// Reads past the value that starts with `first`. False when the text breaks off.
bool skipValue(JsonTokenizer& tokens, const JsonToken& first) {
    // A scalar is a single token and has already been read.
    if (first.kind != JsonTokenKind::StartObject && first.kind != JsonTokenKind::StartArray) {
        return true;
    }
    // One count serves objects and arrays alike, because the tokenizer itself refuses brackets
    // that do not pair.
    int depth = 1;
    JsonToken token;
    while (depth > 0) {
        if (!tokens.next(token)) {
            return false;
        }
        if (token.kind == JsonTokenKind::StartObject || token.kind == JsonTokenKind::StartArray) {
            ++depth;
        } else if (token.kind == JsonTokenKind::EndObject ||
                   token.kind == JsonTokenKind::EndArray) {
            --depth;
        }
    }
    return true;
}

// The wanted member's text, before the rest of the document is checked.
bool findArrayItemValue(JsonTokenizer& tokens, const QString& arrayName, const QString& key,
                        int index, QString& result) {
    JsonToken token;
    if (!tokens.next(token) || token.kind != JsonTokenKind::StartObject) {
        return false;
    }
    // Members of the top object up to the first one named arrayName.
    for (;;) {
        if (!tokens.next(token) || token.kind != JsonTokenKind::PropertyName) {
            return false;
        }
        // Compared before the next read, which overwrites the token that holds the name.
        const bool wanted = token.text == arrayName;
        if (!tokens.next(token)) {
            return false;
        }
        // The first member with this name decides: a later duplicate is not looked at, even when
        // the first one holds no array.
        if (wanted) {
            break;
        }
        if (!skipValue(tokens, token)) {
            return false;
        }
    }
    if (token.kind != JsonTokenKind::StartArray) {
        return false;
    }
    // For index 2, elements 0 and 1 are skipped whole, and the token then holds the start of
    // element 2.
    for (int element = 0;; ++element) {
        if (!tokens.next(token) || token.kind == JsonTokenKind::EndArray) {
            return false; // fewer elements than index + 1
        }
        if (element < index) {
            if (!skipValue(tokens, token)) {
                return false;
            }
            continue;
        }
        if (token.kind != JsonTokenKind::StartObject) {
            return false;
        }
        for (;;) {
            // The end of the object arrives here as a token that is no property name: the element
            // lacks the key, and later elements are not tried.
            if (!tokens.next(token) || token.kind != JsonTokenKind::PropertyName) {
                return false;
            }
            const bool wanted = token.text == key;
            if (!tokens.next(token)) {
                return false;
            }
            if (wanted) {
                if (token.kind == JsonTokenKind::String) {
                    result = token.text;
                    return true;
                }
                // When the text breaks off, result may hold half a value; the caller discards it
                // on false.
                return renderValue(tokens, token, result);
            }
            if (!skipValue(tokens, token)) {
                return false;
            }
        }
    }
}

} // namespace

int JsonFlatReader::load() {
    entries_.clear();
    cursor_ = 0;
    // A fresh current entry on every load, so that loading the same text again gives the same
    // list even for values that stand before any property name.
    current_ = JsonFlatEntry{};

    QString lastName;
    QString arrayName;
    bool inArray = false;
    int arrayCount = 0;

    JsonTokenizer tokens(text_);
    JsonToken token;
    // current_ is a running record: a property name fills in its name and array fields, a scalar
    // replaces only the value, and a copy is appended. In {"a":[1,2]} both numbers therefore
    // become entries named a.
    while (tokens.next(token)) {
        switch (token.kind) {
        case JsonTokenKind::StartArray:
            ++arrayCount;
            inArray = true;
            arrayName = lastName;
            continue;
        case JsonTokenKind::EndArray:
            inArray = false;
            continue;
        case JsonTokenKind::PropertyName:
            lastName = token.text;
            current_.path = inArray ? arrayName : QString();
            current_.name = token.text;
            current_.inArray = inArray;
            current_.arrayNumber = inArray ? arrayCount : 0;
            continue;
        case JsonTokenKind::Integer:
            // Written from the parsed value, so -0 is stored as 0. arrayItemValue() returns the
            // lexeme instead.
            current_.value = QString::number(static_cast<qlonglong>(token.integer));
            break;
        case JsonTokenKind::Float:
            current_.value = threeDecimals(token.number);
            break;
        case JsonTokenKind::String:
        case JsonTokenKind::Boolean:
            current_.value = token.text;
            break;
        case JsonTokenKind::Null:
            // Null still gets an entry. The value must be cleared because current_ keeps the one
            // from the scalar before.
            current_.value.clear();
            break;
        case JsonTokenKind::StartObject:
        case JsonTokenKind::EndObject:
            continue;
        }
        // Only scalars get here; names and brackets have continued the loop above.
        entries_.push_back(current_);
    }
    // next() returns false both at the end and at a fault, so the two are told apart only here.
    if (tokens.failed()) {
        throw Exception(tokens.errorMessage());
    }
    return static_cast<int>(entries_.size());
}

QString JsonFlatReader::find(const QString& key, bool fromStart) {
    if (entries_.empty()) {
        return {};
    }
    if (fromStart) {
        cursor_ = 0;
    }
    for (; cursor_ < entries_.size(); ++cursor_) {
        if (entries_[cursor_].name == key) {
            // The cursor moves past the hit. With entries named a, b, a, a search for a from the
            // start returns the first value and leaves the cursor at 1; the next one without a
            // restart returns the third and leaves it at 3.
            return entries_[cursor_++].value;
        }
    }
    return {};
}

QString JsonFlatReader::arrayItemValue(const QString& arrayName, const QString& key,
                                       int index) const {
    // Without this test a negative index would be answered with element 0, since no element number
    // is below it.
    if (index < 0) {
        return {};
    }
    JsonTokenizer tokens(text_);
    QString result;
    if (!findArrayItemValue(tokens, arrayName, key, index, result)) {
        return {};
    }
    // An answer counts only when the whole text is well-formed.
    JsonToken token;
    while (tokens.next(token)) {
    }
    return tokens.failed() ? QString() : result;
}
