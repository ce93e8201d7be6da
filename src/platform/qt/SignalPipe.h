#pragma once
// SIGTERM, SIGINT and SIGHUP end the program the way the end command does. A signal handler may
// do next to nothing, so it writes the signal's number into a pipe; the main thread reads it
// through a socket notifier and emits `received`. SIGIO, which the request files' lease probe
// can bring, is ignored from the start. One instance per process.
#include <QObject>

class QSocketNotifier;

class SignalPipe final : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};
