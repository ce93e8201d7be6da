#include "platform/qt/WorkAreaWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QMoveEvent>
#include <QPointer>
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

// Lives as the window's child and watches it, and the window system's window that shows it.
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

    QPoint framePlace() const { return standing_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched == &window_) {
            if (type == QEvent::Show) {
                watchWindowSystemWindow();
            } else if (type == QEvent::Hide) {
                shownByWindowManager_ = false;
            }
            // A hidden window is not placed again: the window manager lets go of its frame.
            const bool reframed =
                (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) &&
                window_.isVisible() && frameOf(window_) != placedWith_;
            if ((type == QEvent::Show && everyShowing_) ||
                (reframed && (everyShowing_ || standing_ == placedAt_))) {
                placeNow();
            }
        } else if (watched == shownIn_.data()) {
            if (type == QEvent::Move && event->spontaneous()) {
                reportedInside_ = static_cast<const QMoveEvent*>(event)->pos();
                see();
            } else if (type == QEvent::Expose) {
                // Set before the event is sent: the window manager has mapped the window, which
                // it frames before it maps it.
                shownByWindowManager_ = shownIn_->isExposed();
                see();
            }
        }
        return false;
    }

private:
    void watchWindowSystemWindow() {
        QWindow* handle = window_.windowHandle();
        if (handle != nullptr && handle != shownIn_.data()) {
            shownIn_ = handle;
            reportedInside_.reset();
            handle->installEventFilter(this);
        }
    }

    // Takes the frame's place as the window manager shows it. The place is read from the window
    // system's own report, never from Qt's idea of the geometry: that is the place last asked
    // for until the window system has answered, and before the window manager has framed the
    // window, or after it has let go of it at a close, a frame read with it stands by the title
    // bar off where the window is.
    void see() {
        if (shownByWindowManager_ && reportedInside_) {
            const QMargins frame = shownIn_->frameMargins();
            standing_ = *reportedInside_ - QPoint(frame.left(), frame.top());
        }
    }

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
        // Where it stands until the window system reports the window where the window manager
        // put it.
        standing_ = placedAt_;
        putFrameAt(window_, placedAt_);
    }

    QWidget& window_;
    WindowPlace place_;
    bool everyShowing_;
    int fixedWidth_;
    std::optional<QPoint> saved_;
    QMargins placedWith_;
    QPoint placedAt_;
    // What the operator sees: the frame's place once the window manager has shown the window
    // since it was last shown (the window system's last report of its inside, less the frame);
    // before that, where it was put.
    QPoint standing_;
    QPointer<QWindow> shownIn_;
    bool shownByWindowManager_ = false;
    std::optional<QPoint> reportedInside_;
};

WorkAreaPlacement* placementOf(const QWidget& window) {
    for (QObject* child : window.children()) {
        if (auto* placement = dynamic_cast<WorkAreaPlacement*>(child)) {
            return placement;
        }
    }
    return nullptr;
}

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
    if (WorkAreaPlacement* placement = placementOf(window)) {
        placement->restore(savedTopLeft);
    }
}

std::optional<QPoint> placedFrame(const QWidget& window) {
    if (const WorkAreaPlacement* placement = placementOf(window)) {
        return placement->framePlace();
    }
    return std::nullopt;
}
