/*
 * Turns JSON text into a flat list of scalar entries and searches that list by key. flattenJson
 * fills the list from the tokenizer and resets the cursor; jsonLookup moves the cursor forward, so
 * repeated lookups without reflattening walk through later matches. Both share the list and the
 * cursor, which makes the order of lookups matter.
 */
#include "Utils/JsonFlattener.h"

#include "common/JsonTokenizer.h"
#include "common/PrinterHelpers.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

// For {"a":[{"b":1}],"c":"2.5"} the array takes the name "a" and number 1. Entry "b" gets inArray
// true, arrayNumber 1 and integer 1; entry "c" follows the closing bracket, so it gets inArray
// false, arrayNumber 0 and number 2.5.
int JsonFlattener::flattenJson(const QString& text) {
    jsonEntries.clear();
    jsonCursor = 0;
    bool arrayOpen = false;
    int arrayCount = 0;
    QString arrayName;
    QString lastKey;

    JsonTokenizer tokenizer(text);
    JsonToken token;
    while (tokenizer.next(token)) {
        bool append = false;
        switch (token.kind) {
        case JsonTokenKind::StartArray:
            ++arrayCount;
            arrayOpen = true;
            arrayName = lastKey;
            break;
        case JsonTokenKind::EndArray:
            arrayOpen = false;
            break;
        case JsonTokenKind::PropertyName:
            lastKey = token.text;
            jsonCurrent.key = token.text;
            jsonCurrent.inArray = arrayOpen;
            jsonCurrent.arrayNumber = arrayOpen ? arrayCount : 0;
            jsonCurrent.arrayName = arrayOpen ? arrayName : QString();
            jsonCurrent.boolean = false;
            jsonCurrent.number = 0.0;
            jsonCurrent.integer = 0;
            break;
        case JsonTokenKind::Integer:
            // Only the integer field is cut to 32 bits; 4294967297 gives integer 1 but keeps its
            // full digits in text.
            jsonCurrent.integer =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(token.integer));
            jsonCurrent.text = QString::number(static_cast<qlonglong>(token.integer));
            append = true;
            break;
        case JsonTokenKind::String:
            // The number is read from the text as the ANSI code page gives it back.
            jsonCurrent.number = strToFloatWithSeparator(
                codepage::ansiToQString(codepage::qStringToAnsi(token.text)), '.');
            jsonCurrent.text = token.text;
            append = true;
            break;
        case JsonTokenKind::Boolean:
            jsonCurrent.text = token.boolean ? QStringLiteral("true") : QStringLiteral("false");
            jsonCurrent.boolean = token.boolean;
            append = true;
            break;
        case JsonTokenKind::Null:
            // A null still yields an entry, so its key is found, with empty text.
            jsonCurrent.text.clear();
            append = true;
            break;
        default: // objects and numbers with a fraction or an exponent
            break;
        }
        // Scalars listed directly in an array repeat the key before it: "a":["x","y"] gives two
        // entries "a", both with inArray false, as the key was read before the array opened.
        if (append) {
            jsonEntries.push_back(jsonCurrent);
        }
    }
    // The loop ends both at the end of the text and at a fault; only failed() tells them apart.
    if (tokenizer.failed()) {
        throw Exception(QStringLiteral("Invalid JSON at position %1: %2")
                            .arg(tokenizer.errorPosition())
                            .arg(tokenizer.errorMessage()));
    }
    return static_cast<int>(jsonEntries.size());
}

bool JsonFlattener::jsonLookup(const std::string& text, const std::string& key,
                               std::string* textOut, int* integerOut, double* numberOut,
                               bool* booleanOut, bool reflatten) {
    if (reflatten) {
        flattenJson(codepage::ansiToQString(text));
    }
    if (jsonEntries.empty()) {
        return false;
    }
    const QString wanted = codepage::ansiToQString(key);
    // With keys a, b, a, the first search for "a" leaves the cursor at 1 and the second finds
    // index 2. A miss leaves it at the end, so further searches find nothing until the text is
    // flattened again.
    for (; jsonCursor < jsonEntries.size(); ++jsonCursor) {
        const JsonEntry& entry = jsonEntries[jsonCursor];
        if (entry.key != wanted) {
            continue;
        }
        if (textOut != nullptr) {
            *textOut = codepage::qStringToAnsi(entry.text);
        }
        if (numberOut != nullptr) {
            *numberOut = entry.number;
        }
        if (integerOut != nullptr) {
            *integerOut = entry.integer;
        }
        if (booleanOut != nullptr) {
            *booleanOut = entry.boolean;
        }
        ++jsonCursor;
        return true;
    }
    return false;
}
