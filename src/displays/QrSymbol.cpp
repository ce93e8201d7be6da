/*
 * Turns a string into a picture of one byte per pixel by having libzint encode and draw it and
 * then reducing the drawing to 0 and 255. Failures found on the way return the bitmap early, with
 * width and height still 0 because they are set only after the checks.
 */
#include "displays/QrSymbol.h"

#include <zint.h>

#include <memory>

namespace {

struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

QrBitmap renderQrSymbol(const std::string& data) {
    QrBitmap bitmap;
    if (data.empty()) {
        return bitmap;
    }
    const std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        return bitmap;
    }
    symbol->symbology = BARCODE_QRCODE;
    symbol->input_mode = DATA_MODE; // the bytes as they stand, no character-set conversion
    symbol->scale = 0.5f;           // one pixel per module
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(),
                                              reinterpret_cast<const unsigned char*>(data.data()),
                                              static_cast<int>(data.size()), 0);
    // Codes below ZINT_ERROR are warnings, and the symbol drawn with them is still used.
    if (rc >= ZINT_ERROR || symbol->bitmap == nullptr || symbol->bitmap_width <= 0 ||
        symbol->bitmap_height <= 0) {
        return bitmap;
    }
    bitmap.width = symbol->bitmap_width;
    bitmap.height = symbol->bitmap_height;
    const std::size_t count =
        static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height);
    bitmap.pixels.resize(count);
    // The library's bitmap is packed RGB, black on white.
    for (std::size_t i = 0; i < count; ++i) {
        // Red alone decides, as black and white have equal channels; pixel 5 is read from byte 15.
        bitmap.pixels[i] = symbol->bitmap[3 * i] < 128 ? 0 : 255;
    }
    return bitmap;
}
