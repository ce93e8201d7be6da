/*
 * Runs the queued event sources first, then Qt's pending events, without waiting.
 */
#include "platform/qt/QtEventPump.h"

#include <QCoreApplication>

void QtEventPump::processPendingEvents() {
    runPendingEventSources();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
