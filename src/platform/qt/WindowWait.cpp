#include "platform/qt/WindowWait.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

// Marks a window that waits; a property of the window itself, so nothing outlives it.
const char* const waitingProperty = "lumiraWaitsUntilClosed";

// Ends the wait when the window is hidden on purpose. A window the window manager minimises is
// hidden spontaneously and stays shown for Qt (isHidden() false): the command keeps waiting.
class EndOfWait final : public QObject {
public:
    EndOfWait(QWidget& window, QEventLoop& loop) : window_(window), loop_(loop) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Hide && window_.isHidden()) {
            loop_.quit();
        }
        return false;
    }

private:
    QWidget& window_;
    QEventLoop& loop_;
};

} // namespace

bool waitsUntilClosed(const QWidget& window) {
    return window.property(waitingProperty).toBool();
}

void showAndWait(QWidget& window) {
    if (waitsUntilClosed(window)) {
        window.raise();
        window.activateWindow();
        return;
    }
    const QPointer<QWidget> alive(&window);
    QEventLoop loop;
    QObject::connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    {
        EndOfWait end(window, loop);
        window.setProperty(waitingProperty, true);
        window.show();
        window.raise();
        window.activateWindow();
        // A window that closed itself while it was being shown has nothing to wait for.
        if (!window.isHidden()) {
            loop.exec();
        }
    }
    if (alive.isNull()) {
        return;
    }
    window.setProperty(waitingProperty, QVariant());
    // The program quits while the window is open (every event loop ends).
    if (window.isVisible()) {
        window.close();
    }
}
