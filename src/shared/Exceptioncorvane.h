#pragma once
// The one error type of the program. Every operation that must stop with an error the operator
// or the cash register is to see raises a payException with a message and a code; the outermost
// handler of the operation turns it into an answer, a log record and a box or balloon.
#include <QString>

#include <cstdint>
#include <exception>
#include <string>

// Error codes carried by payException.
constexpr std::int16_t PAY_ERR_CONNECT_TIMEOUT = -2000;
constexpr std::int16_t PAY_ERR_TCP_WRITE = -2002;
constexpr std::int16_t PAY_ERR_TCP_READ = -2003;
constexpr std::int16_t PAY_ERR_NO_TERMINAL = -2004;
constexpr std::int16_t PAY_ERR_BAD_REQUEST = -2010;
constexpr std::int16_t PAY_ERR_APP_UNDETECTED = -2020;
constexpr std::int16_t PAY_ERR_DEVICE_TEST = -2021;
constexpr std::int16_t PAY_ERR_OPERATOR_ABORT = -2031;
// Not an error: a success text of the settings test bench, raised so that the bench's single
// handler shows it in the same box as a failure.
constexpr std::int16_t PAY_INFO_OK = 1;
// Codes that only appear in answers to the cash register, never in a payException.
constexpr std::int16_t PAY_ANSWER_NOT_APPROVED = -2030;
constexpr std::int16_t PAY_ANSWER_UNKNOWN_ERROR = -2100;

// The base of the program's exceptions: a Unicode message and an integer help context.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message, int helpContext = 0);

    const QString& message() const { return message_; }
    int helpContext() const { return helpContext_; }
    // The message in UTF-8.
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    int helpContext_;
    std::string utf8_;
};

class payException : public Exception {
public:
    payException(const QString& message, std::int16_t code);
    // An 8-bit message in Windows-1250 (the texts of terminals, files and the program's own
    // 8-bit constants). Plain ASCII literals may be passed as they are.
    payException(const std::string& ansiMessage, std::int16_t code);
    payException(const char* ansiMessage, std::int16_t code);

    std::int16_t getCode() const { return code; }
    // The message in Windows-1250, for logs and answer files.
    std::string messageAnsi() const;

private:
    std::int16_t code;
};

// The message of any exception in Windows-1250, for logs, boxes and messages that carry it on: the
// program's own exceptions by their message, any other by what().
std::string ansiMessageOf(const std::exception& error);
