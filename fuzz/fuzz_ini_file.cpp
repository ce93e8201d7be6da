// IniFile reading arbitrary file bytes, then one write of a value taken from the input. The value
// written reads back (trimmed, without CR, LF and NUL) from memory and from the reread file; no
// other key that could be read before changes; the write adds at most the lines it means to
// (a key, or a section and a key); and the readers keep their limits.
#include "FuzzSupport.h"

#include "platform/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t maxNames = 12;

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string withoutLineBreaks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out.push_back(c);
        }
    }
    return out;
}

bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// A name as the program could write it: what the class's own cleaning leaves unchanged.
void addName(std::vector<std::string>& names, std::string_view name) {
    if (names.size() < maxNames) {
        names.emplace_back(trimBlanks(withoutLineBreaks(name)));
    }
}

// Candidate section and key names: the bracketed and the '='-separated words of the lines. They
// only choose what to ask the class; its answers are checked against each other. Key names that
// would read as a comment or a section are left out: no caller writes such a key.
void collectNames(const std::string& content, std::vector<std::string>& sections,
                  std::vector<std::string>& keys) {
    std::size_t start = 0;
    while (start < content.size()) {
        auto end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string_view line =
            trimBlanks(std::string_view(content).substr(start, end - start));
        if (!line.empty() && line.front() == '[') {
            addName(sections, line.substr(1, line.find(']') - 1));
        } else if (const auto eq = line.find('='); eq != std::string_view::npos) {
            const std::string cleaned = withoutLineBreaks(line.substr(0, eq));
            const std::string_view key = trimBlanks(cleaned);
            if (key.empty() || (key.front() != ';' && key.front() != '[')) {
                addName(keys, line.substr(0, eq));
            }
        }
        start = end + 1;
    }
    addName(sections, "fuzz");
    addName(keys, "value");
}

std::size_t lineCount(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    FUZZ_CHECK(file != nullptr);
    std::size_t count = 0;
    int last = '\n';
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        count += c == '\n' ? 1 : 0;
        last = c;
    }
    std::fclose(file);
    return count + (last != '\n' ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Input: file bytes, then after the last 0xFF byte (if any) the value to write.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.rfind('\xFF');
    const std::string content = input.substr(0, split);
    const std::string value =
        split == std::string::npos ? std::string("x") : input.substr(split + 1);

    const std::filesystem::path path = fuzzFolder() / "fuzz.ini";
    writeFuzzFile(path, content.data(), content.size());
    IniFile ini(path);

    std::vector<std::string> sections;
    std::vector<std::string> keys;
    collectNames(content, sections, keys);

    std::vector<std::optional<std::string>> before;
    for (const auto& s : sections) {
        for (const auto& k : keys) {
            const std::optional<std::string> found = ini.value(s, k);
            before.push_back(found);
            const std::string text = ini.readString(s, k, "default");
            if (found) {
                FUZZ_CHECK(trimBlanks(*found) == *found);
                FUZZ_CHECK(text == found->substr(0, IniFile::maxTextLength));
            } else {
                FUZZ_CHECK(text == "default");
            }
            const int number = ini.readInteger(s, k, 7);
            FUZZ_CHECK(number == (found ? parseIniInteger(*found).value_or(7) : 7));
            FUZZ_CHECK(ini.readBool(s, k, true) == (number != 0));
        }
    }

    // One write, to a section and key the input picks.
    const std::string& section = sections[size % sections.size()];
    const std::string& key = keys[(size / 7) % keys.size()];
    const bool keyExisted = ini.value(section, key).has_value();
    const std::size_t linesBefore = lineCount(path);
    try {
        ini.writeString(section, key, value);
    } catch (const IniFileError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        FUZZ_CHECK(!"our own temporary folder takes the file");
    }
    const std::string expected(trimBlanks(withoutLineBreaks(value)));
    FUZZ_CHECK(ini.value(section, key) == expected);
    // The value cannot bring lines of its own: a replaced key keeps the count, a new key adds
    // one line, a new section two.
    const std::size_t linesAfter = lineCount(path);
    if (keyExisted) {
        FUZZ_CHECK(linesAfter == linesBefore);
    } else {
        FUZZ_CHECK(linesAfter == linesBefore + 1 || linesAfter == linesBefore + 2);
    }

    const IniFile reread(path);
    std::size_t i = 0;
    for (const auto& s : sections) {
        for (const auto& k : keys) {
            const std::optional<std::string> now = ini.value(s, k);
            FUZZ_CHECK(reread.value(s, k) == now);
            if (sameName(s, section) && sameName(k, key)) {
                FUZZ_CHECK(now == expected);
            } else {
                FUZZ_CHECK(now == before[i]);
            }
            ++i;
        }
    }
    return 0;
}
