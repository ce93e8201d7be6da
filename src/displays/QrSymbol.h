#pragma once
// QR Code symbols for the customer display and the QR dialog, drawn by libzint.
#include <cstdint>
#include <string>
#include <vector>

// One pixel per module, row by row, 0 for a dark module and 255 for a light one, without a
// quiet zone (the window puts the picture on a white panel). Empty when nothing was encoded.
struct QrBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool empty() const { return pixels.empty(); }
    bool dark(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)] == 0;
    }
};

// The QR Code of `data`, its bytes encoded as they stand (Windows-1250 letters included), the
// error-correction level and the version chosen by the library. Data that cannot be encoded
// (none, or too much for a symbol) gives an empty bitmap: the picture is then cleared.
QrBitmap renderQrSymbol(const std::string& data);
