/*
 * Builds the program's exceptions so that one error can be read as UTF-16, UTF-8 or Windows-1250;
 * the 8-bit constructors delegate to the QString one.
 */
#include "shared/Exceptioncorvane.h"

#include "shared/CodePage.h"

Exception::Exception(const QString& message, int helpContext)
    : message_(message), helpContext_(helpContext), utf8_(message.toUtf8().toStdString()) {}

// The help context is the code sign-extended: -2004 stays -2004, never 63532.
payException::payException(const QString& message, std::int16_t errorCode)
    : Exception(message, static_cast<int>(errorCode)), code(errorCode) {}

payException::payException(const std::string& ansiMessage, std::int16_t errorCode)
    : payException(codepage::ansiToQString(ansiMessage), errorCode) {}

// A null pointer becomes an empty message, since std::string must not be built from null.
payException::payException(const char* ansiMessage, std::int16_t errorCode)
    : payException(std::string(ansiMessage != nullptr ? ansiMessage : ""), errorCode) {}

std::string payException::messageAnsi() const {
    return codepage::qStringToAnsi(message());
}

std::string ansiMessageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const Exception*>(&error)) {
        // Converts from message(), because what() of these classes holds UTF-8, not Windows-1250.
        return codepage::qStringToAnsi(own->message());
    }
    return error.what();
}
