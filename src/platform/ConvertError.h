#pragma once
// The error of a strict text-to-number conversion: a text that has to hold a number and does
// not. It is no payException: the handler of an operation reports it as an unknown error.
#include "shared/Exceptioncorvane.h"

class EConvertError : public Exception {
public:
    using Exception::Exception;
};
