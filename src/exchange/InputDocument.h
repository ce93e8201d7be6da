#pragma once
// The cash register's request document as the conversion reads it (TDM::parseInputFile and
// TDM::getAmountFromKelti, declared with the hub).
#include <array>
#include <string>

// True when `head` (the document's first command, ESC and its letter) equals either command
// of `pair`: equality, not a prefix test.
bool hasReceiptPrefix(const std::string& head, const std::array<std::string, 2>& pair);
