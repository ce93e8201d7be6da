/*
 * Carries signals out of handler context into the Qt event loop: the handler writes one byte per
 * signal to a socket pair, and the notifier on the other end makes readSignal emit each number.
 * The descriptors are global because a handler receives no object.
 */
#include "platform/qt/SignalPipe.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int pipeFds[2] = {-1, -1};
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int number) {
    // The write may change errno under the code the signal interrupted.
    const int savedErrno = errno;
    const char byte = static_cast<char>(number);
    // A full pipe drops the byte: a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe(QObject* parent) : QObject(parent) {
    std::signal(SIGIO, SIG_IGN);
    // Non-blocking on both ends: the handler cannot hang, and readSignal's loop ends when empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeFds) != 0) {
        throw std::runtime_error("SignalPipe: socketpair failed");
    }
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalPipe::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : handledSignals) {
        ::sigaction(number, &action, nullptr);
    }
}

SignalPipe::~SignalPipe() {
    // Handlers go first, so none writes to a closed descriptor.
    for (int number : handledSignals) {
        std::signal(number, SIG_DFL);
    }
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SignalPipe::readSignal() {
    char byte = 0;
    while (::read(pipeFds[0], &byte, 1) == 1) {
        emit received(static_cast<unsigned char>(byte));
    }
}
