#include "displays/PolePort.h"

#include <QSerialPort>

#include <chrono>

#if defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits are cut into slices so that an abort is seen within this time.
constexpr int waitSliceMs = 100;

bool isPortFailure(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::TimeoutError:
        return true;
    default:
        return false;
    }
}

class SerialPolePort final : public PolePort {
public:
    explicit SerialPolePort(const std::atomic<bool>& abort) : abort_(abort) {}
    ~SerialPolePort() override { close(); }

    void open(const std::string& device, int baud) override {
        close();
        // No name is no port. Qt would take it for the device folder itself and fail with the
        // system's text for a folder, where the operator is to see that the port is missing.
        if (device.empty()) {
            throw PolePortError(true, "no port named");
        }
        port_.setPortName(
            QString::fromLocal8Bit(device.data(), static_cast<qsizetype>(device.size())));
        port_.setBaudRate(baud);
        port_.setDataBits(QSerialPort::Data8);
        port_.setParity(QSerialPort::NoParity);
        port_.setStopBits(QSerialPort::OneStop);
        // No hardware flow control: on Linux CTS flow control would stall every write to a
        // display that does not drive CTS.
        port_.setFlowControl(QSerialPort::NoFlowControl);
        if (!port_.open(QIODevice::WriteOnly)) {
            fail();
        }
        // DTR off and RTS on where the device has the lines; pseudo-terminals have neither.
        port_.setDataTerminalReady(false);
        port_.setRequestToSend(true);
        port_.clearError();
    }

    void write(const std::string& bytes, int timeoutMs) override {
        requireOpen();
        if (port_.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size())) {
            fail();
        }
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (port_.bytesToWrite() > 0) {
            if (abort_.load() || SteadyClock::now() >= deadline) {
                throw PolePortError(true, "write timed out");
            }
            if (!port_.waitForBytesWritten(waitSliceMs) && port_.error() != QSerialPort::NoError &&
                port_.error() != QSerialPort::TimeoutError) {
                fail();
            }
            port_.clearError();
        }
    }

    void drain(int timeoutMs) override {
        requireOpen();
#if defined(Q_OS_UNIX)
        // The bytes are with the driver; wait until its output queue is empty.
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int queued = 0;
            if (::ioctl(static_cast<int>(port_.handle()), TIOCOUTQ, &queued) != 0 || queued <= 0) {
                return;
            }
            if (abort_.load() || SteadyClock::now() >= deadline) {
                throw PolePortError(true, "write timed out");
            }
            ::usleep(5'000);
        }
#else
        (void)timeoutMs;
#endif
    }

    void close() override {
        if (port_.isOpen()) {
            port_.close();
        }
        port_.clearError();
    }

private:
    void requireOpen() const {
        if (!port_.isOpen()) {
            throw PolePortError(true, "port not open");
        }
    }

    [[noreturn]] void fail() {
        const auto error = port_.error();
        const std::string message = port_.errorString().toStdString();
        close();
        throw PolePortError(isPortFailure(error), message);
    }

    const std::atomic<bool>& abort_;
    QSerialPort port_;
};

} // namespace

std::unique_ptr<PolePort> makeSerialPolePort(const std::atomic<bool>& abort) {
    return std::make_unique<SerialPolePort>(abort);
}
