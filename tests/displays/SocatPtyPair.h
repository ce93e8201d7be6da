#pragma once
// A pair of linked pseudo-terminals from socat, standing in for a serial cable: what is written
// to device() can be read at peer() with the time it arrived. socat is started here and stopped
// by its process id.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class SocatPtyPair {
public:
    SocatPtyPair();
    ~SocatPtyPair();
    SocatPtyPair(const SocatPtyPair&) = delete;
    SocatPtyPair& operator=(const SocatPtyPair&) = delete;

    // Empty when socat could not be started.
    const std::string& device() const { return device_; }
    const std::string& peer() const { return peer_; }

private:
    pid_t pid_ = -1;
    int stderrFd_ = -1;
    std::string device_;
    std::string peer_;
};

// Reads one end of the pair, keeping the arrival time of every byte.
class PtyReader {
public:
    using Clock = std::chrono::steady_clock;

    explicit PtyReader(const std::string& path);
    ~PtyReader();
    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Reads until the bytes read so far contain `text` or `timeout` passes; true when they do.
    bool readUntilContains(const std::string& text, std::chrono::milliseconds timeout);
    // Reads until nothing has come for `quiet` (or `timeout` passes).
    void readUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

    const std::string& bytes() const { return bytes_; }
    // The arrival time of byte `index`.
    Clock::time_point arrival(std::size_t index) const { return arrivals_[index]; }
    // Milliseconds between the arrivals of two bytes.
    long long gapMs(std::size_t from, std::size_t to) const;

private:
    // Reads what is there within `wait`; false when nothing came.
    bool readSome(std::chrono::milliseconds wait);

    int fd_ = -1;
    std::string bytes_;
    std::vector<Clock::time_point> arrivals_;
};
