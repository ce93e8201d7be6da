#include "platform/IniFile.h"

#include "platform/OwnFile.h"
#include "platform/StrictInteger.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// A UTF-8 byte-order mark that an editor put before the first section would hide that section.
std::string_view withoutBom(std::string_view line) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (line.substr(0, bom.size()) == bom) {
        line.remove_prefix(bom.size());
    }
    return line;
}

std::optional<std::string_view> sectionNameOf(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    return trim(line.substr(0, line.find(']')));
}

std::optional<std::string_view> keyNameOf(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '[') {
        return std::nullopt;
    }
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) {
        return std::nullopt;
    }
    return trim(line.substr(0, eq));
}

std::string_view valueOf(std::string_view line) {
    return trim(line.substr(line.find('=') + 1));
}

// Removes what would break the line structure of the file.
std::string sanitized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0') {
            out.push_back(c);
        }
    }
    return out;
}

std::string describe(const std::filesystem::path& path, const char* what, int error) {
    return path.string() + ": " + what + ": " +
           std::error_code(error, std::generic_category()).message();
}

} // namespace

std::optional<int> parseIniInteger(std::string_view text) {
    text = trim(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        const auto digits = text.substr(2);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (ec != std::errc() || end != digits.data() + digits.size() || value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
        return static_cast<int>(static_cast<std::uint32_t>(value));
    }
    // Decimal text by the one strict reader of the program's outside numbers.
    return parseStrictInt32(text);
}

IniFile::IniFile(std::filesystem::path path, Access access, Reading reading)
    : path_(std::move(path)), access_(access), followLinks_(reading.followLinks) {
    std::string content;
    std::string error;
    switch (readOwnFile(path_, content, error, reading.maxBytes,
                        reading.followLinks ? AtLink::Follow : AtLink::Refuse)) {
    case OwnFileRead::Read:
        break;
    case OwnFileRead::Missing:
        return;
    case OwnFileRead::TooLarge:
    case OwnFileRead::Refused:
        // The reader's text names the file and the reason.
        throw IniFileError(error);
    }
    lines_ = splitLines(content);
}

std::vector<IniFile::Line> IniFile::splitLines(std::string_view content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        const auto lf = content.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? content.size() : lf + 1;
        // The line end: the LF with a CR right before it, or a CR that ends the file.
        std::size_t textEnd = lf == std::string_view::npos ? content.size() : lf;
        if (textEnd > start && content[textEnd - 1] == '\r') {
            --textEnd;
        }
        lines.push_back(Line{std::string(content.substr(start, textEnd - start)),
                             std::string(content.substr(textEnd, end - textEnd))});
        start = end;
    }
    return lines;
}

std::string IniFile::usualEnd(const std::vector<Line>& lines) {
    std::size_t crlf = 0;
    std::size_t lf = 0;
    for (const Line& line : lines) {
        if (line.end == "\r\n") {
            ++crlf;
        } else if (line.end == "\n") {
            ++lf;
        }
    }
    if (crlf == lf) {
        // Only a file's last line can lack an LF, so the first line has one unless no line has.
        return !lines.empty() && lines.front().end == "\n" ? "\n" : "\r\n";
    }
    return lf > crlf ? "\n" : "\r\n";
}

void IniFile::insertLine(std::vector<Line>& lines, std::size_t at, std::string text) {
    std::string end = usualEnd(lines);
    // The line before the new one may be the file's last line, which need not have an LF.
    if (at > 0 && lines[at - 1].end.find('\n') == std::string::npos) {
        lines[at - 1].end = end;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), end});
}

std::optional<IniFile::Location> IniFile::locate(std::string_view section,
                                                 std::string_view key) const {
    std::optional<Location> found;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::string_view line =
            i == 0 ? withoutBom(lines_[i].text) : std::string_view(lines_[i].text);
        if (auto name = sectionNameOf(line)) {
            if (found) {
                break; // the end of our section
            }
            if (equalsNoCase(*name, section)) {
                found = Location{i, std::nullopt, i};
            }
            continue;
        }
        if (!found) {
            continue;
        }
        if (!trim(line).empty()) {
            found->lastLineOfSection = i;
        }
        if (!found->keyLine) {
            if (auto name = keyNameOf(line); name && equalsNoCase(*name, key)) {
                found->keyLine = i;
            }
        }
    }
    return found;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const auto where = locate(section, key);
    if (!where || !where->keyLine) {
        return std::nullopt;
    }
    return std::string(valueOf(lines_[*where->keyLine].text));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& defaultValue) const {
    auto text = value(section, key);
    if (!text) {
        return defaultValue;
    }
    if (text->size() > maxTextLength) {
        text->resize(maxTextLength);
    }
    return *text;
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const auto text = value(section, key);
    if (!text) {
        return defaultValue;
    }
    return parseIniInteger(*text).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    const std::string cleanSection = sanitized(trim(section));
    const std::string cleanKey = sanitized(trim(key));
    const std::string cleanValue = sanitized(value);

    const auto where = locate(cleanSection, cleanKey);
    if (where && where->keyLine) {
        std::string& text = lines_[*where->keyLine].text;
        if (valueOf(text) == trim(cleanValue)) {
            return; // the line already holds this value: its spacing stays as the file has it
        }
        // Keep the key's spelling and the line end as the file has them; only the value changes.
        text = std::string(*keyNameOf(text)) + "=" + cleanValue;
    } else if (where) {
        insertLine(lines_, where->lastLineOfSection + 1, cleanKey + "=" + cleanValue);
    } else {
        // A file that ends in blank lines keeps them before the new section.
        insertLine(lines_, lines_.size(), "[" + cleanSection + "]");
        insertLine(lines_, lines_.size(), cleanKey + "=" + cleanValue);
    }
    changed_ = true;
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value) {
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void IniFile::commit(Files& files) {
    if (!changed_) {
        return;
    }
    std::string content;
    for (const auto& line : lines_) {
        content += line.text;
        content += line.end;
    }

    const std::filesystem::path target = writtenPath();
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::access(target.c_str(), W_OK) != 0) {
        throw IniFileError(describe(target, "not writable", errno));
    }
    // The new content replaces the old file in one step (a completed draft renamed over it). A
    // secret file never exists, not even for a moment, with a wider mode than owner-only; a
    // shared one keeps the mode it was given.
    std::string error;
    const bool ownerOnly = access_ == Access::OwnerOnly;
    if (!files.replaceFile(target, content, ownerOnly ? 0600 : 0666, error,
                           {.keepMode = !ownerOnly})) {
        throw IniFileError(error);
    }
    changed_ = false;
}

std::filesystem::path IniFile::writtenPath() const {
    // A settings file the installer linked (to the shop's shared copy) stays a link to the
    // updated file. A file kept as the program's own state is never written through a link: one
    // planted at its path is replaced.
    if (!followLinks_) {
        return path_;
    }
    std::error_code ec;
    if (std::filesystem::is_symlink(path_, ec)) {
        auto resolved = std::filesystem::weakly_canonical(path_, ec);
        if (!ec) {
            return resolved;
        }
    }
    return path_;
}
