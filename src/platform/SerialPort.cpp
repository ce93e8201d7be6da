#include "platform/SerialPort.h"

#include "shared/CodePage.h"

#include <QSerialPort>

#include <chrono>
#include <cstdint>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

std::string errorText(const std::string& device, const QSerialPort& port) {
    return "Serial port " + device + ": " + codepage::qStringToAnsi(port.errorString());
}

} // namespace

SystemSerialPort::SystemSerialPort() : port_(std::make_unique<QSerialPort>()) {}

SystemSerialPort::~SystemSerialPort() {
    close();
}

void SystemSerialPort::open(const std::string& device, const SerialPortSettings& settings) {
    close();
    settings_ = settings;
    device_ = device;
    if (device.empty()) {
        return;
    }
    port_->setPortName(codepage::ansiToQString(device));
    port_->setBaudRate(settings.baudRate);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(settings.hardwareFlowControl ? QSerialPort::HardwareControl
                                                       : QSerialPort::NoFlowControl);
    // Qt refuses a device another program holds (its lock file, exclusive mode).
    if (!port_->open(QIODevice::WriteOnly)) {
        const std::string reason = errorText(device, *port_);
        port_->clearError();
        throw SerialPortError(reason);
    }
    // A pseudo-terminal (and some adapters) has no modem lines: the calls fail there, and the
    // device works all the same.
    port_->setDataTerminalReady(settings.dtr);
    if (!settings.hardwareFlowControl) {
        port_->setRequestToSend(settings.rts);
    }
    port_->clearError();
}

bool SystemSerialPort::isOpen() const {
    return port_->isOpen();
}

void SystemSerialPort::write(const std::string& bytes) {
    if (!isOpen()) {
        throw SerialPortError("Serial port " + device_ + ": not open");
    }
    if (bytes.empty()) {
        return;
    }
    const auto budget =
        std::chrono::milliseconds(static_cast<std::int64_t>(settings_.writeTimeoutPerByte) *
                                      static_cast<std::int64_t>(bytes.size()) +
                                  settings_.writeTimeoutFixed);
    const auto deadline = Steady::now() + budget;
    const auto remainingMs = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now())
            .count();
    };
    const auto timedOut = [this] {
        return SerialPortError("Serial port " + device_ + ": write timed out");
    };
    writeFailed_ = true; // until every byte has left

    if (port_->write(bytes.data(), static_cast<qint64>(bytes.size())) !=
        static_cast<qint64>(bytes.size())) {
        throw SerialPortError(errorText(device_, *port_));
    }
    // Qt's wait returns after each chunk it hands to the system, not when its buffer is empty.
    while (port_->bytesToWrite() > 0) {
        const auto left = remainingMs();
        if (left <= 0) {
            throw timedOut();
        }
        if (!port_->waitForBytesWritten(static_cast<int>(left)) && port_->bytesToWrite() > 0) {
            if (port_->error() == QSerialPort::TimeoutError) {
                throw timedOut();
            }
            throw SerialPortError(errorText(device_, *port_));
        }
    }
    // The bytes are in the system's queue of the device; wait until it has sent them.
    const int fd = static_cast<int>(port_->handle());
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) {
            break;
        }
        if (remainingMs() <= 0) {
            throw timedOut();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // What is left sits in the device's own buffer and leaves at the line speed; only a
    // handshake line held low could stop it, so that case is not waited for.
    if (!settings_.hardwareFlowControl) {
        ::tcdrain(fd);
    }
    writeFailed_ = false;
}

void SystemSerialPort::close() noexcept {
    if (!port_->isOpen()) {
        return;
    }
    // Bytes a failed write left queued are dropped: the system would otherwise keep the close
    // waiting until they are sent. Only then: the flush also drops what a pseudo-terminal's
    // peer has not read yet.
    if (writeFailed_) {
        port_->clear(QSerialPort::Output);
    }
    writeFailed_ = false;
    port_->close();
    port_->clearError();
}
