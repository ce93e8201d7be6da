#pragma once
// A QR symbol as a picture for a window: dark modules on white, scaled to fit a box.
#include "displays/QrSymbol.h"

#include <QPixmap>
#include <QSize>

// `box` fitted by whole pixels per module (never blurred), a one-module white margin around the
// symbol; a null pixmap for an empty bitmap.
QPixmap qrPicture(const QrBitmap& bitmap, QSize box);
