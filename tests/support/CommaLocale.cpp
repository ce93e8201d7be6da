/*
 * Generates a locale with localedef in a temporary folder and switches LC_NUMERIC to it through
 * LOCPATH. The constructor saves the old locale and LOCPATH before it changes either, and the
 * destructor restores both, also after a failed switch. Both settings belong to the whole process.
 */
#include "support/CommaLocale.h"

#include "support/ChildWait.h"

#include <clocale>
#include <cstdlib>
#include <vector>

CommaLocale::CommaLocale() {
    writeFileBytes(folder_ / "comma.def", "LC_NUMERIC\n"
                                          "decimal_point \",\"\n"
                                          "thousands_sep \".\"\n"
                                          "grouping 3\n"
                                          "END LC_NUMERIC\n");
    // -c: the definition holds LC_NUMERIC alone, which localedef warns about (exit code 1)
    // while still writing the category we need.
    const std::vector<std::string> command{"localedef",
                                           "-c",
                                           "-i",
                                           (folder_ / "comma.def").string(),
                                           "-f",
                                           "UTF-8",
                                           (folder_ / "comma").string()};
    (void)runCommand(command, std::chrono::minutes(2));

    // The text is copied because setenv below may invalidate the pointer; the flag tells an unset
    // variable from an empty one.
    if (const char* locPath = std::getenv("LOCPATH")) {
        hadLocPath_ = true;
        previousLocPath_ = locPath;
    }
    // A null locale only asks for the current name.
    previousLocale_ = std::setlocale(LC_NUMERIC, nullptr);
    // Must precede setlocale, which looks for "comma" in this folder.
    setenv("LOCPATH", folder_.path().c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "comma") == nullptr) {
        error_ = "cannot switch to a locale made with localedef in " + folder_.path().string();
        return;
    }
    if (std::localeconv()->decimal_point != std::string(",")) {
        error_ = "the generated locale has no decimal comma";
        return;
    }
    active_ = true;
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_NUMERIC, previousLocale_.c_str());
    if (hadLocPath_) {
        setenv("LOCPATH", previousLocPath_.c_str(), 1);
    } else {
        unsetenv("LOCPATH");
    }
}
