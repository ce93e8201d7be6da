/*
 * Stateless helpers that work on byte strings for terminal frames, print commands and slips, plus
 * a bridge that converts message texts for the message-box service. Lengths and positions count
 * bytes, so a width equals a number of characters only in a single-byte code page.
 */
#include "common/TextHelpers.h"

#include "platform/MessageBox.h"
#include "shared/CodePage.h"

namespace {

// TerminalType numbers as the configuration stores them.
constexpr int terminalTypeGp = 1;
constexpr int terminalTypeCsob = 2;

} // namespace

std::uint8_t lrcXor(const std::string& frame, std::size_t start) {
    std::uint8_t check = 0;
    for (std::size_t i = start; i < frame.size(); ++i) {
        check ^= static_cast<std::uint8_t>(frame[i]);
    }
    return check;
}

int showMessageBox(void* owner, const std::string& caption, const std::string& text,
                   unsigned flags) {
    return messageBoxService().show(owner, codepage::ansiToQString(caption),
                                    codepage::ansiToQString(text), flags);
}

std::string fitText(const std::string& text, std::size_t width, bool centre) {
    if (text.size() > width) {
        return text.substr(0, width);
    }
    // The early return above guarantees width >= text.size(), so this unsigned subtraction cannot
    // wrap. For width 10 and 5 bytes of text, 5 are missing: 2 blanks go in front when centred, 5
    // otherwise.
    const std::size_t missing = width - text.size();
    return std::string(centre ? missing / 2 : missing, ' ') + text;
}

bool commandLetterIn(const std::string& command, const std::string& letters) {
    return command.size() >= 2 && letters.find(command[1]) != std::string::npos;
}

std::vector<std::string> splitReceiptLines(const std::string& text, int terminalType) {
    std::string separator;
    if (terminalType == terminalTypeGp) {
        separator = ";";
    } else if (terminalType == terminalTypeCsob) {
        separator = "\\n";
    } else {
        return {};
    }
    std::vector<std::string> lines;
    std::size_t position = 0;
    for (std::size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, position)) {
        // With ";" the text "A;;B" gives "A" and an empty line; "B" is dropped because no
        // separator ends it.
        lines.push_back(text.substr(position, found - position));
        position = found + separator.size();
    }
    return lines;
}
