#pragma once
// Switches the process's numeric locale to one with a decimal comma (as a Slovak desktop has)
// for the lifetime of the object, to prove that numbers are read and printed in the C locale.
// The locale is generated with localedef into a temporary folder, so the test needs no locale
// installed on the machine.
#include "support/TempDir.h"

#include <string>

class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when the locale could not be made or switched to; the reason is in error().
    bool active() const { return active_; }
    const std::string& error() const { return error_; }

private:
    TempDir folder_;
    std::string previousLocale_;
    std::string previousLocPath_;
    bool hadLocPath_ = false;
    bool active_ = false;
    std::string error_;
};
