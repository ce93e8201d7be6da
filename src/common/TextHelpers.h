#pragma once
// Small text helpers shared by the terminal drivers, the cash-register exchange, the slips and
// the windows.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The check byte of a terminal frame: the XOR of the bytes from `start` to the end (the drivers
// pass 1 to leave out the leading STX); 0 when `start` is not below the length.
std::uint8_t lrcXor(const std::string& frame, std::size_t start);

// A modal box through the message-box service. Caption and text are Windows-1250 bytes, the
// program's own texts; flags and the answer are the Windows values (MB_*, IDOK..IDNO).
int showMessageBox(void* owner, const std::string& caption, const std::string& text,
                   unsigned flags);

// A slip line of `width` characters: a longer text is cut to its first `width` characters, a
// shorter one gets blanks in front (right-aligned) or, centred, (width - length) / 2 blanks in
// front and none behind.
std::string fitText(const std::string& text, std::size_t width, bool centre);

// True when the letter after the ESC of a print-language command (its second byte) is one of
// `letters`. A command shorter than two bytes and an empty set give false.
bool commandLetterIn(const std::string& command, const std::string& letters);

// The lines of a terminal's receipt text. The separator depends on the terminal type: ";" for
// GP (1), the two characters '\' 'n' for CSOB (2); every other type has none and gives no
// lines. Each separator ends one line (empty lines included); what follows the last separator
// is not a line.
std::vector<std::string> splitReceiptLines(const std::string& text, int terminalType);
