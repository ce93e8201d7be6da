#pragma once
// Reads a JSON text into a flat list of entries, one for every scalar value in document order,
// and answers two questions: the value of the next entry with a given name, and the value of a
// member inside the n-th element of a named array. The cash-register exchange reads its receipt
// blocks and requests with it.
#include <QString>

#include <cstddef>
#include <vector>

struct JsonFlatEntry {
    // The entry's property name was read while an array was open.
    bool inArray = false;
    // When inArray: how many arrays the document opened up to this point (1 for the first).
    int arrayNumber = 0;
    // When inArray: the property that holds the array opened last.
    QString path;
    QString name;
    QString value;
};

class JsonFlatReader {
public:
    explicit JsonFlatReader(const QString& text) : text_(text) {}

    // Builds the entry list and returns its size; the cursor goes to the first entry. Text that
    // is not well-formed JSON raises Exception (shared/Exceptioncorvane.h) at the bad token;
    // the entries read before it stay in the list.
    int load();

    // The value of the first entry named exactly `key`, searched from the first entry or from
    // just after the previous hit; the empty text when there is none (the cursor then stays at
    // the end until a search from the start).
    QString find(const QString& key, bool fromStart);

    // The value of member `key` in element `index` (from 0) of the array held by member
    // `arrayName` of the document's top object: a string's characters, a number as written, the
    // words true, false and null, or the compact text of an object or array. The empty text when
    // any of these is missing or the text is not well-formed JSON. Reads the text afresh; the
    // entry list is not used.
    QString arrayItemValue(const QString& arrayName, const QString& key, int index) const;

    const std::vector<JsonFlatEntry>& entries() const { return entries_; }

private:
    QString text_;
    JsonFlatEntry current_;
    std::vector<JsonFlatEntry> entries_;
    std::size_t cursor_ = 0;
};
