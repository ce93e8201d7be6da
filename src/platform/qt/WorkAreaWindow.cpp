#include "platform/qt/WorkAreaWindow.h"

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
class WorkAreaPlacement final : public QObject {
public:
    // `everyShowing`: placed again whenever the window is shown; otherwise only while it stands
    // where it was last placed. `fixedWidth`: the inside's width of a full-height window.
    WorkAreaPlacement(QWidget& window, WindowPlace place, bool everyShowing, int fixedWidth = 0)
        : QObject(&window), window_(window), place_(place), everyShowing_(everyShowing),
          fixedWidth_(fixedWidth) {
        window.installEventFilter(this);
        placeNow();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_) {
            const QEvent::Type type = event->type();
            const bool reframed =
                (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
                frameOf(window_) != placedWith_;
            if ((type == QEvent::Show && everyShowing_) ||
                (reframed && (everyShowing_ || window_.pos() == placedAt_))) {
                placeNow();
            }
        }
        return false;
    }

private:
    void placeNow() {
        const std::optional<QRect> area = primaryWorkArea();
        if (!area) {
            return;
        }
        placedWith_ = frameOf(window_);
        const QSize inside =
            place_ == WindowPlace::fullHeightRight ? QSize(fixedWidth_, 0) : window_.size();
        const QRect outside = placeInWorkArea(place_, *area, inside, placedWith_);
        if (place_ == WindowPlace::fullHeightRight) {
            window_.setFixedSize(outside.size().shrunkBy(placedWith_));
        }
        // A window's position is its frame's.
        placedAt_ = outside.topLeft();
        window_.move(placedAt_);
    }

    QWidget& window_;
    WindowPlace place_;
    bool everyShowing_;
    int fixedWidth_;
    QMargins placedWith_;
    QPoint placedAt_;
};

} // namespace

std::optional<QRect> primaryWorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    return screen->availableGeometry();
}

void keepScreenHighAtRightEdge(QWidget& window, int width) {
    new WorkAreaPlacement(window, WindowPlace::fullHeightRight, true, width);
}

void placeWindowInWorkArea(QWidget& window, WindowPlace place) {
    new WorkAreaPlacement(window, place, false);
}
