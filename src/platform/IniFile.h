#pragma once
// Our profile-file ("ini") class, in place of the platform's. Both ini files of the program
// (config_pay.ini, miravo.ini) are edited by hand at installations as well as written by the
// program, so the class keeps everything it does not write: comments, unknown keys, the order of
// lines and the spelling of key names.
//
// Rules:
// - Section and key names compare case-insensitively (ASCII); values are trimmed of blanks and
//   tabs. The first section and the first key of a name win when a file repeats them.
// - Texts are bytes (Windows-1250 in our files); nothing is converted.
// - A write of the value a key already holds leaves its line as it stands (blanks around '=',
//   the spelling of the key). A changed key is replaced where it stands; a new key goes after the
//   last line of its section; a new section goes to the end of the file.
// - Line ends: a line ends at LF; a CR right before the LF (or right before the end of the file)
//   belongs to the line end, any other CR is a byte of its line. Every line keeps its own line end
//   (CRLF, LF, or none after the file's last line); a changed key keeps the end of its line. Lines
//   a write adds get the file's usual line end: the one most lines of the file have, on a tie the
//   first line's, and CRLF when no line has one (so files written from nothing use CRLF). A line
//   that gets a line after it and has no line end of its own gets the usual one.
// - Writes change the file's lines in memory; `commit()` puts all of them in the file in one
//   replacement (a completed, synced copy renamed over it). So a save is in the file whole or
//   not at all: a failure or a kill halfway leaves the file as it was, never with some of its
//   keys. A commit without a change leaves the file untouched.
// - CR, LF and NUL never reach the file inside a name or a value: they are dropped, so that a
//   value taken from outside cannot add lines (and with them keys) to the file.
#include "platform/Files.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A file that cannot be read or written. The message names the file and the reason.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Integer reading rule of profile files: optional sign and decimal digits, or "0x"/"0X" followed
// by hexadecimal digits (at most 32 bits, taken as a signed 32-bit value, so "0xFFFFFFFF" is -1).
// Blanks around the text are ignored. Anything else - empty text, a bare "0x", stray characters,
// a decimal value outside 32 bits - is no whole number: empty.
std::optional<int> parseIniInteger(std::string_view text);

// How an IniFile is read. A settings file may be a link (to the shop's shared copy, which its
// writes then replace) and as long as its author made it. A file the program keeps as its own
// state is never read or written through a link (a link planted at its path is replaced by the
// next write), and may have a bound: a longer file cannot be read. Either way only a regular
// file is read or synced, and never waited on (a FIFO, a device, a folder cannot be read).
struct IniFileReading {
    bool followLinks = true;
    std::size_t maxBytes = 0; // 0: no bound
};

class IniFile {
public:
    // Who may read a file the program writes. `OwnerOnly` is for files that hold secrets: the file
    // is created, and kept on every rewrite, readable and writable by its owner alone. `Shared`
    // keeps the mode of an existing file and creates new ones with the usual mode (umask).
    enum class Access { Shared, OwnerOnly };

    using Reading = IniFileReading;

    // Reads the file when it exists; a missing file is an empty one (nothing is created until the
    // first write). Throws IniFileError when an existing file cannot be read.
    explicit IniFile(std::filesystem::path path, Access access = Access::Shared,
                     Reading reading = {});

    const std::filesystem::path& path() const { return path_; }

    // The trimmed value of a key, or empty when the section or the key is missing. An empty value
    // is a value.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    bool hasKey(std::string_view section, std::string_view key) const {
        return value(section, key).has_value();
    }

    // A text value cut to `maxTextLength` bytes, or `defaultValue` when the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // By parseIniInteger; the default when the key is missing, empty or no whole number.
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    // An integer (default 1 or 0) that is not 0.
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    // A write changes the lines in memory only, until commit().
    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // Replaces the file once, durably (synced with its folder entry), by the lines with every
    // write so far. Throws IniFileError when the file or its folder refuses it: the file then
    // holds what it held before, unless only the folder's sync after the replacement failed.
    // Nothing to do when no write changed a line.
    void commit(Files& files = systemFiles());

    static constexpr std::size_t maxTextLength = 2047;

private:
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\r\n", "\n", or, for the file's last line only, "\r" or ""
    };
    struct Location {
        std::size_t sectionLine = 0;
        std::optional<std::size_t> keyLine;
        std::size_t lastLineOfSection = 0; // the last non-blank line of the section
    };
    std::optional<Location> locate(std::string_view section, std::string_view key) const;
    static std::vector<Line> splitLines(std::string_view content);
    static std::string usualEnd(const std::vector<Line>& lines);
    static void insertLine(std::vector<Line>& lines, std::size_t at, std::string text);
    // The file a write replaces: the path, or where a settings file's link leads.
    std::filesystem::path writtenPath() const;

    std::filesystem::path path_;
    Access access_;
    bool followLinks_;
    std::vector<Line> lines_;
    bool changed_ = false;
};
