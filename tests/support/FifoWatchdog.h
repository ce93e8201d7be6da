#pragma once
// For tests where code that must never wait on a FIFO runs on the test's own thread, among
// threads of fakes (so it cannot be moved into a child): should it wait after all, the watchdog
// opens the FIFOs' other ends once its patience has run out, so the waiting open returns and the
// test ends and fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

class FifoWatchdog {
public:
    FifoWatchdog(std::vector<std::filesystem::path> fifos, std::chrono::seconds patience)
        : fifos_(std::move(fifos)), patience_(patience), thread_([this] { run(); }) {}
    ~FifoWatchdog() { stop(); }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Stops watching; true when something waited on one of the FIFOs and had to be released.
    bool stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
        return released_;
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        if (changed_.wait_for(lock, patience_, [this] { return stopping_; })) {
            return;
        }
        // A released writer that finds the reader gone again must get an error, not SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
        released_ = true;
        do {
            lock.unlock();
            releaseAll();
            lock.lock();
        } while (
            !changed_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; }));
    }

    // Both ends, for a moment: a waiting writer finds a reader, a waiting reader a writer (and
    // then the end of the data).
    void releaseAll() const {
        for (const auto& fifo : fifos_) {
            const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader < 0) {
                continue;
            }
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            char buffer[4096];
            while (::read(reader, buffer, sizeof buffer) > 0) {
            }
            if (writer >= 0) {
                ::close(writer);
            }
            ::close(reader);
        }
    }

    std::vector<std::filesystem::path> fifos_;
    std::chrono::seconds patience_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool released_ = false;
    std::thread thread_;
};
