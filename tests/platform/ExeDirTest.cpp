/*
 * Pins how a configured path is resolved against the program's folder: a relative one is appended
 * to it, while an absolute or empty one comes back unchanged.
 */
#include "platform/ExeDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathInProgramFolder, RelativePathsLiveUnderTheProgramFolder) {
    struct Case {
        const char* exeDir;
        const char* configured;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/lumira/", "blocek.txt", "/opt/lumira/blocek.txt"}, // a bare name: beside the program
        {"/opt/lumira", "blocek.txt", "/opt/lumira/blocek.txt"},  // with or without the separator
        {"/opt/lumira/", "kasa/blocek.txt", "/opt/lumira/kasa/blocek.txt"},
        {"/opt/lumira/", "./info.txt", "/opt/lumira/./info.txt"},
        {"/opt/lumira/", "../kasa/info.txt", "/opt/lumira/../kasa/info.txt"},
        {"/opt/lumira/", "/srv/kasa/blocek.txt", "/srv/kasa/blocek.txt"}, // absolute: as it is
        {"/opt/lumira/", "", ""},                                         // nothing configured
    };
    for (const Case& c : cases) {
        // Comparing the text also pins that dot parts are not collapsed: "./info.txt" must give
        // "/opt/lumira/./info.txt", not "/opt/lumira/info.txt".
        EXPECT_EQ(pathInProgramFolder(c.exeDir, c.configured).string(), std::string(c.expected))
            << c.exeDir << " + " << c.configured;
    }
}

} // namespace
