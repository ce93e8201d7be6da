#pragma once
// How the QR-service client reads every single answer of the service: the JSON text becomes a
// flat list of entries, one per scalar value, each labelled with the last key read before it.
// Nested objects lose their parent keys and arrays only mark their entries, so a caller finds a
// field by its bare key; the first entry with the key wins.
//
// A number with a fraction or an exponent outside quotes yields no entry (the service sends
// amounts as strings); a key's fields are reset at each key, while the entry under construction
// lives on from one text to the next (a text whose first value has no key inherits it).
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct JsonEntry {
    bool inArray = false; // an array was open when the key was read
    int arrayNumber = 0;  // ordinal (from 1, over the whole text) of the last array opened
    QString arrayName;    // the key before the last array opened
    QString key;
    QString text;             // the value as text
    double number = 0.0;      // a string value read as a number ('.' decimal point), else 0
    std::int32_t integer = 0; // low 32 bits of an integer value
    bool boolean = false;
};

class JsonFlattener {
public:
    // Replaces the list by the entries of `text` and returns their number. Malformed JSON raises
    // Exception (shared/Exceptioncorvane.h) naming the fault and its position; the entries read
    // before the fault stay in the list.
    int flattenJson(const QString& text);

    // The first entry with `key` (exact, case-sensitive) from the cursor on; the cursor then
    // stands after it. With reflatten, `text` (8-bit Windows-1250) is flattened first and the
    // search starts at the top. The wanted outputs (null: not wanted) are written only when an
    // entry is found; textOut gets the text in Windows-1250. Malformed JSON raises as above.
    bool jsonLookup(const std::string& text, const std::string& key, std::string* textOut,
                    int* integerOut, double* numberOut, bool* booleanOut, bool reflatten);

    const std::vector<JsonEntry>& entries() const { return jsonEntries; }

private:
    std::vector<JsonEntry> jsonEntries;
    std::size_t jsonCursor = 0;
    JsonEntry jsonCurrent;
};
