#include "platform/qt/WorkAreaWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The frame around the window's inside: none before the window manager has framed it.
QMargins frameOf(const QWidget& window) {
    const QRect inside = window.geometry();
    const QRect outside = window.frameGeometry();
    return {inside.left() - outside.left(), inside.top() - outside.top(),
            outside.right() - inside.right(), outside.bottom() - inside.bottom()};
}

// Puts the frame's top-left corner at `point`. A window that exists on the screen but has not
// been framed yet would otherwise have its inside put there, and the window manager's frame would
// then grow above and left of it: the frame's place is handed to the window manager as such.
void putFrameAt(QWidget& window, const QPoint& point) {
    window.move(point);
    if (QWindow* handle = window.windowHandle()) {
        handle->setFramePosition(point);
    }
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

    // From now on the window stands at `savedTopLeft` (its frame's), kept in the work area; by
    // its own rule again when that is no place.
    void restore(const QPoint& savedTopLeft) {
        saved_ = savedTopLeft;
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
        std::optional<QRect> outside;
        if (saved_) {
            outside = placeSavedInWorkArea(*saved_, *area, inside, placedWith_);
        }
        if (!outside) {
            outside = placeInWorkArea(place_, *area, inside, placedWith_);
        }
        if (place_ == WindowPlace::fullHeightRight) {
            window_.setFixedSize(outside->size().shrunkBy(placedWith_));
        }
        placedAt_ = outside->topLeft();
        putFrameAt(window_, placedAt_);
    }

    QWidget& window_;
    WindowPlace place_;
    bool everyShowing_;
    int fixedWidth_;
    std::optional<QPoint> saved_;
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

void restoreWindowPlace(QWidget& window, const QPoint& savedTopLeft) {
    for (QObject* child : window.children()) {
        if (auto* placement = dynamic_cast<WorkAreaPlacement*>(child)) {
            placement->restore(savedTopLeft);
            return;
        }
    }
}
