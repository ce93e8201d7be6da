#pragma once
// What a widget looks like as drawn: the widget tests compare the colours the style paints.
#include <QColor>
#include <QImage>
#include <QWidget>

// The darkest colour drawn in the widget: on the style's light faces, its text.
inline QColor darkestDrawnColour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < qGray(darkest)) {
                darkest = image.pixel(x, y);
            }
        }
    }
    return QColor(darkest);
}
