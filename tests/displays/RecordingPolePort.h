#pragma once
// A pole-display port for tests: records what the worker does with it, stamped with the test
// clock's millisecond counter, and can fail an open or hold a write until the test lets it go.
#include "displays/PoleDisplay.h"
#include "displays/PolePort.h"
#include "platform/Clock.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct PortEvent {
    std::string op;   // "open", "write", "drain", "close"
    std::string data; // open: device and rate; write: the bytes
    std::int64_t atMs = 0;
    friend bool operator==(const PortEvent&, const PortEvent&) = default;
};

class PortRecorder {
public:
    explicit PortRecorder(Clock& clock) : clock_(clock) {}

    // The factory the pole display calls on its worker thread.
    PoleDisplay::PortFactory factory();

    // Fails every open with this error.
    void failOpens(bool serialPort, std::string message) {
        std::lock_guard lock(mutex_);
        openError_ = PolePortError(serialPort, message);
    }
    // Holds the `n`th write (counted from 1) until release().
    void holdWrite(int n) {
        std::lock_guard lock(mutex_);
        holdAt_ = n;
    }
    // Waits (real time, generously) until the held write has begun.
    bool waitUntilHeld() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; });
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holdAt_ = 0;
        }
        changed_.notify_all();
    }
    // Waits until the port has been closed `count` times in all.
    bool waitForCloses(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return closes_ >= count; });
    }
    // The events so far, times relative to the first event.
    std::vector<PortEvent> events() const {
        std::lock_guard lock(mutex_);
        std::vector<PortEvent> copy = events_;
        for (auto& event : copy) {
            event.atMs -= events_.front().atMs;
        }
        return copy;
    }

    // Called by the port on the worker's thread.
    void record(std::string op, std::string data) {
        std::unique_lock lock(mutex_);
        if (op == "open" && openError_) {
            events_.push_back({op, data + " failed", clock_.tickMs()});
            throw *openError_;
        }
        if (op == "write") {
            ++writes_;
            if (writes_ == holdAt_) {
                holding_ = true;
                changed_.notify_all();
                changed_.wait(lock, [&] { return holdAt_ == 0; });
                holding_ = false;
            }
        }
        if (op == "close") {
            ++closes_;
            changed_.notify_all();
        }
        events_.push_back({std::move(op), std::move(data), clock_.tickMs()});
    }

private:
    Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<PortEvent> events_;
    std::optional<PolePortError> openError_;
    int writes_ = 0;
    int holdAt_ = 0;
    bool holding_ = false;
    int closes_ = 0;
};

class RecordingPolePort final : public PolePort {
public:
    explicit RecordingPolePort(PortRecorder& recorder) : recorder_(recorder) {}
    void open(const std::string& device, int baud) override {
        recorder_.record("open", device + " " + std::to_string(baud));
    }
    void write(const std::string& bytes, int) override { recorder_.record("write", bytes); }
    void drain(int) override { recorder_.record("drain", ""); }
    void close() override { recorder_.record("close", ""); }

private:
    PortRecorder& recorder_;
};

inline PoleDisplay::PortFactory PortRecorder::factory() {
    return [this](const std::atomic<bool>&) {
        return std::make_unique<RecordingPolePort>(*this);
    };
}
