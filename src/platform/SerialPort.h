#pragma once
// Serial devices (slip printer, pole display): a small interface so that the logic can be tested
// with doubles, and its implementation on Qt SerialPort. A port name is a system name or a path
// ("ttyUSB0", "/dev/ttyS0"; a pseudo-terminal is given by its path, as the system does not list
// those). Main thread only; every wait is bounded.
#include <memory>
#include <stdexcept>
#include <string>

class QSerialPort;

// What a device expects. Always 8 data bits, no parity, 1 stop bit.
struct SerialPortSettings {
    int baudRate = 9600;
    bool hardwareFlowControl = false; // RTS/CTS
    bool dtr = false;                 // the DTR line after opening
    bool rts = false;                 // the RTS line after opening (without flow control)
    // How long a write may take until the last byte has left: perByte * bytes + fixed, ms.
    int writeTimeoutPerByte = 0;
    int writeTimeoutFixed = 2000;
};

// A failure of the port itself (missing, held by another program, a write that did not finish).
class SerialPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Opens `device` (Windows-1250 setting text) with the settings, closing an open port first.
    // An empty name opens nothing: the port stays closed, which is no error. A device that
    // cannot be opened throws SerialPortError. Failing modem-line calls are ignored (a
    // pseudo-terminal has no lines).
    virtual void open(const std::string& device, const SerialPortSettings& settings) = 0;
    virtual bool isOpen() const = 0;
    // Writes all bytes and returns once they have left the device: the port's buffer is empty
    // and the system's output queue of the device is drained. Throws SerialPortError when the
    // port is closed or the write timeout of the settings runs out first.
    virtual void write(const std::string& bytes) = 0;
    // Closes the port; nothing happens when it is closed.
    virtual void close() noexcept = 0;
};

// The port on this machine, through Qt SerialPort.
class SystemSerialPort final : public SerialPort {
public:
    SystemSerialPort();
    ~SystemSerialPort() override;
    SystemSerialPort(const SystemSerialPort&) = delete;
    SystemSerialPort& operator=(const SystemSerialPort&) = delete;

    void open(const std::string& device, const SerialPortSettings& settings) override;
    bool isOpen() const override;
    void write(const std::string& bytes) override;
    void close() noexcept override;

private:
    std::unique_ptr<QSerialPort> port_;
    SerialPortSettings settings_;
    std::string device_;
    bool writeFailed_ = false; // bytes of the last write may still be queued
};
