#pragma once
// Reads the X clipboard of a display, as a program pastes it: the owner (the program under test,
// after Ctrl+C in one of its windows) is asked for the text in UTF-8. The way to read what a
// window shows without a hook in the program.
#include <chrono>
#include <optional>
#include <string>

// The clipboard's text on `display` (":N"), or nothing when no owner answered in `wait`.
std::optional<std::string> clipboardText(const std::string& display,
                                         std::chrono::milliseconds wait);
