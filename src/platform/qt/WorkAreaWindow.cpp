#include "platform/qt/ScreenHighWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace {

// The frame around the window's inside: none before the window manager has framed it.
QMargins frameOf(const QWidget& window) {
    const QRect inside = window.geometry();
    const QRect outside = window.frameGeometry();
    return {inside.left() - outside.left(), inside.top() - outside.top(),
            outside.right() - inside.right(), outside.bottom() - inside.bottom()};
}

// Lives as the window's child and watches it.
class ScreenHighPlacement final : public QObject {
public:
    ScreenHighPlacement(QWidget& window, int width)
        : QObject(&window), window_(window), width_(width) {
        window.installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            const QEvent::Type type = event->type();
            if (type == QEvent::Show || ((type == QEvent::Move || type == QEvent::Resize) &&
                                         frameOf(window_) != placedWith_)) {
                place();
            }
        }
        return false;
    }

private:
    void place() {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) {
            return;
        }
        const QRect area = screen->availableGeometry();
        placedWith_ = frameOf(window_);
        window_.setFixedSize(width_, area.height() - placedWith_.top() - placedWith_.bottom());
        // A window's position is its frame's.
        window_.move(area.right() + 1 - placedWith_.right() - width_ - placedWith_.left(),
                     area.top());
    }

    QWidget& window_;
    int width_;
    QMargins placedWith_;
};

} // namespace

void keepScreenHighAtRightEdge(QWidget& window, int width) {
    new ScreenHighPlacement(window, width);
}
