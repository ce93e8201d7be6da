#pragma once
// Conversions between the code pages the program meets. The cash register, the terminals and the
// print manager speak Windows-1250 (the "ANSI" code page of the original platform); slip printers
// take CP852; our sources and Qt speak UTF-8 / UTF-16.
#include <QString>
#include <string>
#include <string_view>

namespace codepage {

// UTF-8 to Windows-1250. Characters the code page lacks become '?', and so does every byte of
// malformed UTF-8, as the platform's own conversion does.
std::string utf8To1250(std::string_view utf8);

// Windows-1250 to UTF-8. The five bytes that Windows-1250 leaves undefined keep their value as
// the C1 control character of the same number, so no byte is lost.
std::string cp1250ToUtf8(std::string_view ansi);

// Windows-1250 to CP852 for slip printers; characters CP852 lacks become '?'.
std::string cp1250To852(std::string_view ansi);

QString ansiToQString(std::string_view ansi);
std::string qStringToAnsi(const QString& text);

} // namespace codepage
