/*
 * Draws a symbol as a greyscale image, one black square of pixels for each dark module.
 */
#include "qrui/windows/QrPicture.h"

#include <QImage>

#include <algorithm>

QPixmap qrPicture(const QrBitmap& bitmap, QSize box) {
    if (bitmap.empty() || bitmap.width <= 0 || bitmap.height <= 0) {
        return QPixmap();
    }
    const int modules = std::max(bitmap.width, bitmap.height) + 2;
    // Whole-number division: 21 modules in a box of 102 give 102 / 23 = 4 pixels each, an image 92
    // wide. The minimum of 1 means a larger symbol can exceed the box.
    const int scale = std::max(1, std::min(box.width(), box.height()) / modules);
    QImage image((bitmap.width + 2) * scale, (bitmap.height + 2) * scale,
                 QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (!bitmap.dark(x, y)) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + 1) * scale + dy);
                std::fill_n(line + (x + 1) * scale, scale, uchar(0));
            }
        }
    }
    return QPixmap::fromImage(image);
}
