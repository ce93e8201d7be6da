#pragma once
// The serial port of the pole display as its worker uses it: open at a device and rate, write
// bytes, wait until they have left the machine, close. The worker owns one port object and uses
// it from its own thread only.
#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

// A failure of the port. `serialPort` marks the failures of the port itself (it does not exist,
// another application holds it, a write did not finish in time), which the operator sees as
// "does not exist or is held"; anything else carries its own message.
class PolePortError : public std::runtime_error {
public:
    PolePortError(bool serialPort, const std::string& message)
        : std::runtime_error(message), serialPort_(serialPort) {}
    bool serialPort() const { return serialPort_; }

private:
    bool serialPort_;
};

class PolePort {
public:
    virtual ~PolePort() = default;
    // Opens `device` (a name such as "ttyUSB0" or a path such as "/dev/pts/3") at `baud`, 8 data
    // bits, no parity, one stop bit. Throws PolePortError.
    virtual void open(const std::string& device, int baud) = 0;
    // Hands `bytes` (any byte, zero included) to the device within `timeoutMs`. Throws
    // PolePortError; a write that does not finish in time is a failure, never a success.
    virtual void write(const std::string& bytes, int timeoutMs) = 0;
    // Waits until everything written has been sent, at most `timeoutMs`. Throws PolePortError.
    virtual void drain(int timeoutMs) = 0;
    // Closes the port when it is open; never throws.
    virtual void close() = 0;
};

// The time a write of `count` bytes may take: 500 ms per byte plus 2000 ms, the write time-outs
// the display's port has always had.
inline int poleWriteTimeoutMs(std::size_t count) {
    constexpr std::size_t perByte = 500;
    constexpr std::size_t constant = 2000;
    constexpr std::size_t limit = 600'000; // ten minutes: beyond any display text
    const std::size_t total =
        count > (limit - constant) / perByte ? limit : count * perByte + constant;
    return static_cast<int>(total);
}

// The port on Qt SerialPort. Waits give up early once `abort` is set (the worker is asked to end),
// so that a stalled device cannot hold up the program's exit.
std::unique_ptr<PolePort> makeSerialPolePort(const std::atomic<bool>& abort);
