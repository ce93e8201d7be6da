/*
 * Checks how installation.ini is turned into settings: each test writes the file into a temporary
 * folder of its own and reads it back with readInstallationSettings. Values that are absent or
 * unusable come back unset or as a default, and what went wrong is listed in problems rather than
 * thrown. The last test runs the shell script that creates the file and reads its output with the
 * same function.
 */
#include "hub/InstallationSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// Section and key names match in either case, CRLF line ends are accepted and the blanks around a
// value are dropped.
TEST(InstallationSettings, ReadsTheSecuritySection) {
    TempDir dir;
    writeFileBytes(dir / "installation.ini", "[Security]\r\nSettings_Password= abcdefg \r\n"
                                             "cert_password=12345678901234567\r\n"
                                             "scramble_key=00112233445566FF\r\n");
    const auto settings = readInstallationSettings(dir.path());
    EXPECT_EQ(settings.settingsPassword, "abcdefg");
    EXPECT_EQ(settings.certPassword, "12345678901234567");
    EXPECT_EQ(settings.scrambleKey, parseScrambleKey("00112233445566ff"));
    // Needed beside the comparison above, which would also hold if both keys were unset.
    EXPECT_TRUE(settings.scrambleKey);
    EXPECT_TRUE(settings.problems.empty());
}

// A missing [PD500] section and an empty library line both give the default name; a path is taken
// as written, without its surrounding blanks.
TEST(InstallationSettings, TheDisplayLibraryHasADefaultName) {
    TempDir dir;
    writeFileBytes(dir / "installation.ini", "[security]\nscramble_key=00112233445566FF\n");
    EXPECT_EQ(readInstallationSettings(dir.path()).pd500Library, "libTPD500DLL.so");
    writeFileBytes(dir / "installation.ini", "[PD500]\nLibrary = /opt/pd500/libpd500.so \n");
    EXPECT_EQ(readInstallationSettings(dir.path()).pd500Library, "/opt/pd500/libpd500.so");
    writeFileBytes(dir / "installation.ini", "[pd500]\nlibrary=\n");
    EXPECT_EQ(readInstallationSettings(dir.path()).pd500Library, "libTPD500DLL.so");
}

// Ten hex digits instead of the sixteen of the accepted key: the key stays unset and the one
// problem names the setting.
TEST(InstallationSettings, AMalformedScrambleKeyIsReported) {
    TempDir dir;
    writeFileBytes(dir / "installation.ini", "[security]\nscramble_key=0011223344\n");
    const auto settings = readInstallationSettings(dir.path());
    EXPECT_FALSE(settings.scrambleKey);
    ASSERT_EQ(settings.problems.size(), 1u);
    EXPECT_NE(settings.problems[0].find("scramble_key"), std::string::npos);
}

TEST(InstallationSettings, EmptyOrMissingValuesAreUnset) {
    TempDir dir;
    writeFileBytes(dir / "installation.ini", "[security]\nsettings_password=\n");
    const auto settings = readInstallationSettings(dir.path());
    EXPECT_FALSE(settings.settingsPassword) << "an empty value must not become a password";
    EXPECT_FALSE(settings.certPassword);
    EXPECT_FALSE(settings.scrambleKey);

    // With no file at all the values are unset too, but here the missing file itself is the
    // reported problem.
    TempDir empty;
    const auto none = readInstallationSettings(empty.path());
    EXPECT_FALSE(none.settingsPassword);
    EXPECT_FALSE(none.certPassword);
    ASSERT_EQ(none.problems.size(), 1u);
    EXPECT_NE(none.problems[0].find("installation.ini"), std::string::npos);
}

TEST(InstallationSettings, AnUnreadableFileIsReportedNotThrown) {
    TempDir dir;
    // A directory of that name exists but cannot be read as a file, whatever rights the test
    // process has.
    std::filesystem::create_directory(dir / "installation.ini");
    const auto settings = readInstallationSettings(dir.path());
    EXPECT_FALSE(settings.settingsPassword);
    ASSERT_EQ(settings.problems.size(), 1u);
    EXPECT_NE(settings.problems[0].find("installation.ini"), std::string::npos);
}

TEST(InstallationSettings, TheScriptCreatesAFileTheProgramReads) {
    const char* source = std::getenv("LUMIRA_SOURCE_DIR");
    if (source == nullptr) {
        GTEST_SKIP() << "LUMIRA_SOURCE_DIR is not set";
    }
    TempDir dir;
    const std::string command = std::string(source) + "/scripts/make-installation-ini.sh '" +
                                dir.path().string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto first = readInstallationSettings(dir.path());
    // Asserted, not expected, because both values are dereferenced below.
    ASSERT_TRUE(first.settingsPassword);
    ASSERT_TRUE(first.certPassword);
    EXPECT_TRUE(first.scrambleKey);
    EXPECT_TRUE(first.problems.empty());
    EXPECT_TRUE(std::regex_match(*first.settingsPassword, std::regex("[a-z]{7}")));
    EXPECT_TRUE(std::regex_match(*first.certPassword, std::regex("[0-9]{17}")));
    // Exactly mode 0600, as the file holds passwords: a bit more or less fails the test.
    EXPECT_EQ(std::filesystem::status(dir / "installation.ini").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A second run keeps the file as it is.
    const std::string before = readFileBytes(dir / "installation.ini");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFileBytes(dir / "installation.ini"), before);
}

} // namespace
