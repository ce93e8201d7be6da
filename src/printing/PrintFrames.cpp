/*
 * Joins a constant head and tail around the text; only the text passes the byte filter, because
 * the framing itself consists of the ESC bytes that the filter replaces.
 */
#include "printing/PrintFrames.h"

#include <algorithm>

namespace {

constexpr char ESC = '\x1b';

} // namespace

std::string frameSafeText(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ESC || c == '\0'; }, '?');
    return text;
}

std::string slipDocument(const std::string& text) {
    static const std::string head = "\x1b"
                                    "n\x1b"
                                    "t\x12\r";
    // The literal is split because a hex escape takes every hex digit after it: "\x1be" would be
    // read as one escape.
    static const std::string tail = "\r\n\n\n\n\n\n\n\x1b"
                                    "i\x1b"
                                    "e";
    return head + frameSafeText(text) + tail;
}
