#pragma once
// Drives modal windows from inside their own event loop: `whenModal` runs an action once a
// modal widget that `match` accepts is active. The wait is generous (tests run under load), and
// a test that never sees its window fails instead of hanging: the modal widget is then closed.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

inline void whenModal(const std::function<bool(QWidget*)>& match,
                      const std::function<void(QWidget*)>& action, int timeoutMs = 20'000) {
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, match, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && match(modal)) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            return;
        }
        *waited += timer->interval();
        if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected modal window did not appear";
            if (modal != nullptr) {
                modal->close();
            }
        }
    });
    timer->start(10);
}
