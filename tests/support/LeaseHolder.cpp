#include "support/LeaseHolder.h"

#include "support/ChildWait.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One byte from the child, waiting at most `ms`; 0 when none came.
char byteFrom(int fd, int ms) {
    pollfd readable{fd, POLLIN, 0};
    char byte = 0;
    if (::poll(&readable, 1, ms) == 1 && ::read(fd, &byte, 1) == 1) {
        return byte;
    }
    return 0;
}

} // namespace

LeaseHolder::LeaseHolder(const std::filesystem::path& path) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return;
    }
    const std::string name = path.string();
    child_ = ::fork();
    if (child_ == 0) {
        // Only calls that are safe after a fork in a threaded process.
        ::close(fds[0]);
        sigset_t lease;
        sigemptyset(&lease);
        sigaddset(&lease, SIGIO);
        ::sigprocmask(SIG_BLOCK, &lease, nullptr);
        ::signal(SIGIO, SIG_DFL); // the parent may ignore it; blocked, it is kept for sigwait
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            ::_exit(1);
        }
        for (bool first = true;; first = false) {
            // A lease is refused (EAGAIN) while somebody has the file open for writing.
            int tries = 0;
            while (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
                if (++tries == 3000) {
                    ::_exit(1);
                }
                const timespec pause{0, 10 * 1000 * 1000};
                ::nanosleep(&pause, nullptr);
            }
            if (first) {
                (void)!::write(fds[1], "h", 1);
            }
            const timespec limit{30, 0};
            if (::sigtimedwait(&lease, nullptr, &limit) != SIGIO) {
                ::_exit(0);
            }
            ::fcntl(fd, F_SETLEASE, F_UNLCK);
            (void)!::write(fds[1], "g", 1);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    fromChild_ = fds[0];
    holding_ = child_ > 0 && byteFrom(fromChild_, 10000) == 'h';
}

bool LeaseHolder::gaveBack() {
    return holding_ && byteFrom(fromChild_, 30000) == 'g';
}

LeaseHolder::~LeaseHolder() {
    if (child_ > 0) {
        endChild(child_, std::chrono::seconds(0));
    }
    if (fromChild_ >= 0) {
        ::close(fromChild_);
    }
}
