#pragma once
// Drives windows from inside the event loop they run in: `whenModal` runs an action once a
// window that `match` accepts is up, either the active modal widget (a box) or a window a
// command waits on (platform/qt/WindowWait.h). The wait is generous (tests run under load), and a
// test that never sees its window fails instead of hanging: the modal or waiting window is then
// closed.
#include "platform/qt/WindowWait.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// The active modal widget, else the visible windows commands wait on.
inline std::vector<QWidget*> windowsInFront() {
    std::vector<QWidget*> windows;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        windows.push_back(modal);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && waitsUntilClosed(*window)) {
            windows.push_back(window);
        }
    }
    return windows;
}

inline void whenModal(const std::function<bool(QWidget*)>& match,
                      const std::function<void(QWidget*)>& action, int timeoutMs = 20'000) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, match, action, timeoutMs] {
        const std::vector<QWidget*> windows = windowsInFront();
        for (QWidget* window : windows) {
            if (match(window)) {
                timer->stop();
                timer->deleteLater();
                action(window);
                return;
            }
        }
        *waited += timer->interval();
        if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal window did not appear";
            for (QWidget* window : windows) {
                window->close();
            }
        }
    });
    timer->start(10);
}
