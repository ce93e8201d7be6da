#pragma once
// What the QR windows share: fixed-size top-level windows with a title, the system menu and a
// close button, kept above the other windows (they sit beside the cash register's own window).
#include <QFont>
#include <QWidget>

inline constexpr Qt::WindowFlags qrWindowFlags =
    Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

// The status and recent-payments windows' font.
inline void setQrWindowFont(QWidget& window) {
    QFont segoe(QStringLiteral("Segoe UI"));
    segoe.setPointSize(9);
    window.setFont(segoe);
}
