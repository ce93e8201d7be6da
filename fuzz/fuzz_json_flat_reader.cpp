// JsonFlatReader on arbitrary text. Besides not crashing: loading twice gives the same entries;
// reading more of a text never loses an entry (the entries of a cut text are the first entries of
// the whole text, apart from a number that the cut shortened); find() walks exactly the entries
// of a name in order; and a text that does not load answers no array query.
#include "FuzzSupport.h"

#include "common/JsonFlatReader.h"
#include "shared/Exceptioncorvane.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace {

struct Loaded {
    std::vector<JsonFlatEntry> entries;
    bool wellFormed = true;
};

bool sameEntry(const JsonFlatEntry& a, const JsonFlatEntry& b) {
    return a.inArray == b.inArray && a.arrayNumber == b.arrayNumber && a.path == b.path &&
           a.name == b.name && a.value == b.value;
}

Loaded load(JsonFlatReader& reader) {
    Loaded loaded;
    int count = -1;
    try {
        count = reader.load();
    } catch (const Exception&) {
        loaded.wellFormed = false;
    }
    loaded.entries = reader.entries();
    if (loaded.wellFormed) {
        FUZZ_CHECK(count == static_cast<int>(loaded.entries.size()));
    }
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    JsonFlatReader reader(text);
    const Loaded whole = load(reader);
    FUZZ_CHECK(whole.entries.size() <= static_cast<std::size_t>(text.size()));

    const Loaded second = load(reader);
    FUZZ_CHECK(second.wellFormed == whole.wellFormed);
    FUZZ_CHECK(second.entries.size() == whole.entries.size());
    for (std::size_t i = 0; i < whole.entries.size(); ++i) {
        FUZZ_CHECK(sameEntry(second.entries[i], whole.entries[i]));
    }

    // A cut at a place the input chooses.
    if (size > 0) {
        const qsizetype cut = text.size() * data[size - 1] / 256;
        JsonFlatReader shorter(text.left(cut));
        const Loaded part = load(shorter);
        const std::size_t kept = part.entries.empty() ? 0 : part.entries.size() - 1;
        FUZZ_CHECK(whole.entries.size() >= kept);
        for (std::size_t i = 0; i < kept; ++i) {
            FUZZ_CHECK(sameEntry(part.entries[i], whole.entries[i]));
        }
    }

    // find() from the start and onwards visits the entries of one name in document order, then
    // stays at the end.
    if (!whole.entries.empty()) {
        const QString key = whole.entries[size % whole.entries.size()].name;
        std::vector<QString> expected;
        for (const JsonFlatEntry& entry : whole.entries) {
            if (entry.name == key) {
                expected.push_back(entry.value);
            }
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            FUZZ_CHECK(reader.find(key, i == 0) == expected[i]);
        }
        FUZZ_CHECK(reader.find(key, false).isEmpty());
        FUZZ_CHECK(reader.find(key, true) == expected.front());
    }

    // Array queries with names the text itself holds.
    for (const JsonFlatEntry& entry : whole.entries) {
        if (!entry.inArray) {
            continue;
        }
        for (int index = -1; index < 3; ++index) {
            const QString value = reader.arrayItemValue(entry.path, entry.name, index);
            if (!whole.wellFormed || index < 0) {
                FUZZ_CHECK(value.isEmpty());
            }
        }
        break;
    }
    return 0;
}
