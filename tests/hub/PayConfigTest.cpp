/*
 * Checks how config_pay.ini is loaded into a PayConfig, saved from it, and used to decide which
 * settings password is accepted. The fixture gives each test a fresh folder and record; tests
 * write the file by hand, load it, change the record and save it, then look at the record or at
 * the file's bytes. Loading fills gaps with defaults, while saving writes some keys with fixed
 * values and leaves the password out. A load therefore has to come before a save wherever a test
 * relies on the defaults.
 */
#include "hub/PayConfig.h"

#include "platform/IniFile.h"
#include "support/ScopedDebugLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class PayConfigFile : public ::testing::Test {
protected:
    // The default file names are built from exeDir, so it has to be set before the first load.
    PayConfigFile() { config.exeDir = folder(); }

    // Ends in a slash because file names are appended to it directly, as in folder() + "info.txt".
    std::string folder() const { return dir.path().string() + "/"; }
    std::filesystem::path file() const { return dir / "config_pay.ini"; }
    void writeIni(const std::string& text) { writeFileBytes(file(), text); }
    // The argument is the password used when the file has no psw line; std::nullopt means that
    // there is none.
    bool load(const std::optional<std::string>& defaultPsw = std::string("builtin")) {
        return loadPayConfig(config, folder(), defaultPsw);
    }

    TempDir dir;
    PayConfig config;
};

TEST_F(PayConfigFile, DefaultsWithoutAFile) {
    ASSERT_TRUE(load());
    const auto& c = config;
    EXPECT_EQ(c.type, TerminalType::NONE);
    EXPECT_EQ(c.protocol, "v116r02");
    EXPECT_EQ(c.host, "127.0.0.1");
    EXPECT_EQ(c.port, 20008);
    EXPECT_EQ(c.terminalId, "");
    // A missing control_flag counts as 0 and posToEcr, on by default, adds 4. controlFlagZero
    // remembers that the value was 0 before the addition.
    EXPECT_EQ(c.controlFlag, 4);
    EXPECT_TRUE(c.controlFlagZero);
    EXPECT_EQ(c.vsMask, "");
    EXPECT_EQ(c.vsStart, 0);
    EXPECT_EQ(c.vsLength, 0);
    EXPECT_FALSE(c.vsIsNum);
    EXPECT_EQ(c.readTimeout, 5000);
    EXPECT_EQ(c.scan, 500);
    EXPECT_EQ(c.connectTimeout, 5000);
    EXPECT_EQ(c.info, 15000);
    EXPECT_EQ(c.cardTimeout, 120000);
    EXPECT_EQ(c.startTimeout, 2000);
    EXPECT_EQ(c.winTop, -1);
    EXPECT_EQ(c.winLeft, -1);
    EXPECT_EQ(c.inputFile, folder() + "blocek.txt");
    EXPECT_EQ(c.infoPath, folder() + "info.txt");
    EXPECT_EQ(c.outputPath, "") << "the hub applies the result-file fallback";
    EXPECT_EQ(c.pmHost, "127.0.0.1");
    EXPECT_EQ(c.pmPort, 20543);
    EXPECT_EQ(c.pmReadTimeout, 15000);
    EXPECT_EQ(c.pmConnectTimeout, 7000);
    EXPECT_EQ(c.pmIdentif, "PK6100");
    EXPECT_EQ(c.protVersion, "1.00");
    EXPECT_EQ(c.integrator, "KELTI");
    EXPECT_TRUE(c.delAllways);
    EXPECT_TRUE(c.showNotify);
    EXPECT_TRUE(c.journal);
    EXPECT_TRUE(c.prnEnable);
    EXPECT_TRUE(c.posToEcr);
    EXPECT_FALSE(c.debug);
    EXPECT_FALSE(c.refund);
    EXPECT_FALSE(c.refundLast);
    EXPECT_FALSE(c.cancel);
    EXPECT_FALSE(c.pmActive);
    EXPECT_FALSE(c.pmReleaseFile);
    EXPECT_EQ(c.currency, (std::array<bool, 8>{}));
    EXPECT_EQ(c.psw, "builtin");
    EXPECT_FALSE(std::filesystem::exists(file())) << "loading never creates the file";
}

// The loaded flag is the file's number plus 4 when posToEcr is on, so 2 becomes 6, and 3 with
// posToEcr=0 stays 3. The zero mark follows the number before the addition: 0 gives 4 and still
// counts as zero. Text that is no number, such as x, is taken as 0. For the extreme value,
// 2147483647 + 4 wraps to -2147483645, which is INT32_MIN + 3.
TEST_F(PayConfigFile, ControlFlagAndPosToEcr) {
    struct Case {
        const char* lines;
        int controlFlag;
        bool zero;
    } cases[] = {
        {"[terminal]\ncontrol_flag=3\n[program]\nposToEcr=0\n", 3, false},
        {"[terminal]\ncontrol_flag=0\n[program]\nposToEcr=1\n", 4, true},
        {"[terminal]\ncontrol_flag=2\n", 6, false},
        {"[program]\nposToEcr=0\n", 0, true},
        {"[terminal]\ncontrol_flag=x\n[program]\nposToEcr=0\n", 0, true},
        // A hand-written extreme value wraps instead of overflowing.
        {"[terminal]\ncontrol_flag=2147483647\n", INT32_MIN + 3, false},
    };
    for (const auto& c : cases) {
        writeIni(c.lines);
        ASSERT_TRUE(load());
        EXPECT_EQ(config.controlFlag, c.controlFlag) << c.lines;
        EXPECT_EQ(config.controlFlagZero, c.zero) << c.lines;
    }
}

// Text that is no number and an empty value both give the default port, whereas a negative number
// is kept: the loader checks the form, not the range.
TEST_F(PayConfigFile, IntegerForms) {
    struct Case {
        const char* value;
        int port;
    } cases[] = {{"0x4E28", 20008}, {"abc", 20008}, {"", 20008}, {"1234", 1234}, {"-5", -5}};
    for (const auto& c : cases) {
        writeIni(std::string("[terminal]\nport=") + c.value + "\ntype=7\n");
        ASSERT_TRUE(load());
        EXPECT_EQ(config.port, c.port) << c.value;
        EXPECT_EQ(config.type, 7) << "an unknown terminal type is kept as it is";
    }
}

// Every integer form an installed config_pay.ini may hold keeps its meaning: decimal with or
// without a sign, hexadecimal, blanks around it; text that is no whole number gives the default.
TEST_F(PayConfigFile, AFileOfTodaysForms) {
    // 0XFFFFFFFF fits into 32 bits and read as signed is -1, while the decimal 2147483648 is one
    // above the largest signed value and gives the default. Two signs, a lone 0x and a decimal
    // point each make the text no whole number. posToEcr=0 keeps the 4 out of control_flag, so +3
    // is seen as 3.
    writeIni("[terminal]\r\ntype = 1 \r\nport=0x4E28\r\ncontrol_flag=+3\r\n"
             "[timeouts]\r\nread=  +7000\r\nconnect=5000ms\r\nscan=-250\r\n"
             "cardTimeout=2147483648\r\ninfo=0XFFFFFFFF\r\n"
             "[program]\r\nposToEcr=0\r\ndebug=yes\r\nstartTimeout=0x\r\n"
             "[RB4700]\r\nport=+-20543\r\nreadTimeout=12.5\r\n");
    ASSERT_TRUE(load());
    EXPECT_EQ(config.type, 1);
    EXPECT_EQ(config.port, 20008);
    EXPECT_EQ(config.controlFlag, 3);
    EXPECT_EQ(config.readTimeout, 7000);
    EXPECT_EQ(config.connectTimeout, 5000) << "default";
    EXPECT_EQ(config.scan, -250);
    EXPECT_EQ(config.cardTimeout, 120000) << "beyond 32 bits: default";
    EXPECT_EQ(config.info, -1);
    EXPECT_FALSE(config.debug) << "default";
    EXPECT_EQ(config.startTimeout, 2000) << "default";
    EXPECT_EQ(config.pmPort, 20543) << "default";
    EXPECT_EQ(config.pmReadTimeout, 15000) << "default";
}

// For texts only a missing key gives the default; an empty one clears the setting. Integers
// differ, as an empty port gives 20008.
TEST_F(PayConfigFile, EmptyTextsAreValues) {
    writeIni("[program]\ninput_file=\noutput_path=\ninfopath=\n[terminal]\nhost=\n");
    ASSERT_TRUE(load());
    EXPECT_EQ(config.inputFile, "");
    EXPECT_EQ(config.outputPath, "");
    EXPECT_EQ(config.infoPath, "");
    EXPECT_EQ(config.host, "");
}

// The two folders are set apart here: the ini file is looked for in the folder passed in, which
// has none, and the names still follow exeDir.
TEST_F(PayConfigFile, DefaultsOfFileNamesComeFromTheProgramFolder) {
    TempDir other;
    config.exeDir = "/program/";
    ASSERT_TRUE(loadPayConfig(config, other.path().string() + "/", std::nullopt));
    EXPECT_EQ(config.inputFile, "/program/blocek.txt");
    EXPECT_EQ(config.infoPath, "/program/info.txt");
}

// Compares the whole file byte by byte, so a new key, another order or another line end in the
// writer must be matched here. The changed terminal ID shows that values come from the record, not
// from the defaults.
TEST_F(PayConfigFile, NewFileHoldsEveryKeyInWriteOrder) {
    ASSERT_TRUE(load());
    config.terminalId = "TID42";
    ASSERT_TRUE(savePayConfig(config, folder()));
    const std::string f = folder();
    EXPECT_EQ(readFileBytes(file()),
              "[terminal]\r\nprotocol=v116r02\r\nhost=127.0.0.1\r\nport=20008\r\n"
              "control_flag=4\r\ntype=0\r\nvs_mask=\r\nvs_start=0\r\nvs_length=0\r\nvs_isnum=0\r\n"
              "terminal_ID=TID42\r\n"
              "[timeouts]\r\nread=5000\r\nscan=500\r\nconnect=5000\r\ninfo=15000\r\n"
              "cardTimeout=120000\r\n"
              "[program]\r\ndelAllways=1\r\nshowNotify=1\r\ndebug=0\r\njournal=1\r\n"
              "output_path=\r\ninfopath=" +
                  f + "info.txt\r\ninput_file=" + f +
                  "blocek.txt\r\nrefund=0\r\ncancel=0\r\nrefundLast=0\r\nprnEnable=1\r\n"
                  "posToEcr=1\r\nstartTimeout=2000\r\nwinTop=-1\r\nwinLeft=-1\r\n"
                  "[RB4700]\r\nhost=127.0.0.1\r\nport=20543\r\nreadTimeout=15000\r\n"
                  "connectTimeout=7000\r\nactive=0\r\nreleaseFile=0\r\nidentif=PK6100\r\n"
                  "currency_1=0\r\ncurrency_2=0\r\ncurrency_3=0\r\ncurrency_4=0\r\n"
                  "currency_5=0\r\ncurrency_6=0\r\ncurrency_7=0\r\ncurrency_8=0\r\n"
                  "[csobEcr2]\r\nprotVersion=1.00\r\nintegrator=KELTI\r\n");
}

// currency_1 is element 0 of the array. It is held at off: a 1 in the file loads as false, and a
// save writes 0 and also resets the caller's record. The other currencies keep their value.
TEST_F(PayConfigFile, SaveWritesFixedValuesAndTheFlagsAsHeld) {
    writeIni("[RB4700]\ncurrency_1=1\ncurrency_3=1\n[csobEcr2]\nintegrator=XYZ\n");
    ASSERT_TRUE(load());
    EXPECT_FALSE(config.currency[0]);
    EXPECT_TRUE(config.currency[2]);
    EXPECT_EQ(config.integrator, "XYZ") << "used until the next save";

    config.currency[0] = true;
    config.controlFlag = 5;
    ASSERT_TRUE(savePayConfig(config, folder()));
    EXPECT_FALSE(config.currency[0]);
    const IniFile ini(file());
    EXPECT_EQ(ini.value("RB4700", "currency_1"), "0");
    EXPECT_EQ(ini.value("RB4700", "currency_3"), "1");
    EXPECT_EQ(ini.value("csobEcr2", "integrator"), "KELTI");
    // The 5 goes out as held, although posToEcr is on.
    EXPECT_EQ(ini.value("terminal", "control_flag"), "5") << "nothing taken off";
}

TEST_F(PayConfigFile, SettingsPasswordIsReadButNeverWritten) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(savePayConfig(config, folder()));
    EXPECT_FALSE(IniFile(file()).hasKey("program", "psw"));
    ASSERT_TRUE(load(std::string("builtin")));
    EXPECT_EQ(config.psw, "builtin");

    // A line added by hand survives every later save.
    std::string text = readFileBytes(file());
    // The header "[program]" and its CRLF are 11 characters, so the new line lands first in that
    // section.
    text.insert(text.find("[program]\r\n") + 11, "psw=byhand\r\n");
    writeFileBytes(file(), text);
    // The second round reads what the first save wrote, which shows that the line was kept and
    // that the password changed in memory did not reach the file.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(load());
        EXPECT_EQ(config.psw, "byhand");
        config.psw = "changed in memory";
        ASSERT_TRUE(savePayConfig(config, folder()));
    }
    EXPECT_EQ(IniFile(file()).value("program", "psw"), "byhand");
}

// With no password configured nothing is accepted, not even empty input. That differs from an
// empty psw line, which sets an empty password. A psw line in the file takes precedence over the
// one passed in, and the comparison is exact in length and case.
TEST_F(PayConfigFile, OnlyTheConfiguredPasswordOpensTheSettings) {
    ASSERT_TRUE(load(std::nullopt));
    EXPECT_FALSE(config.psw);
    for (const char* typed : {"", "builtin", "x"}) {
        EXPECT_FALSE(settingsPasswordAccepts(config, typed)) << typed;
    }
    writeIni("[program]\npsw=\n");
    ASSERT_TRUE(load(std::nullopt));
    EXPECT_TRUE(settingsPasswordAccepts(config, "")) << "an empty psw line is a password";
    ASSERT_TRUE(load(std::string("abcdefg")));
    EXPECT_FALSE(settingsPasswordAccepts(config, "abcdefg")) << "the file's psw wins";

    // Without the file the password passed in counts again.
    std::filesystem::remove(file());
    ASSERT_TRUE(load(std::string("abcdefg")));
    EXPECT_TRUE(settingsPasswordAccepts(config, "abcdefg"));
    EXPECT_FALSE(settingsPasswordAccepts(config, "abcdef"));
    EXPECT_FALSE(settingsPasswordAccepts(config, "abcdefG"));
}

// The save drops CR and LF from the text, so it stays on one line and is read back as a single
// value. If the breaks were kept, the rest would be read as a psw line of its own.
TEST_F(PayConfigFile, ATerminalIdCannotAddLines) {
    ASSERT_TRUE(load());
    config.terminalId = "T1\r\n[program]\r\npsw=open";
    ASSERT_TRUE(savePayConfig(config, folder()));
    // Loaded without a default password, so that a psw could only come from the file.
    ASSERT_TRUE(load(std::nullopt));
    EXPECT_FALSE(config.psw);
    EXPECT_EQ(config.terminalId, "T1[program]psw=open");
}

// The target folder does not exist; the save reports this by its result and does not create the
// folder.
TEST_F(PayConfigFile, FailuresAnswerFalse) {
    ASSERT_TRUE(load());
    EXPECT_FALSE(savePayConfig(config, folder() + "missing/"));
}

TEST_F(PayConfigFile, AnUnreadableFileGivesEveryDefaultAndIsLogged) {
    ASSERT_TRUE(load());
    // The reference is a load without any file, with the same folder and password as the failing
    // load below.
    const PayConfig defaults = config;

    // The file exists but cannot be read: a half-filled or zeroed record (card timeout 0,
    // printing off, port 0) would stop every payment, the defaults keep the counter working.
    std::filesystem::create_directory(file());
    // Values unlike the defaults, so that the comparison holds only if the failed load resets
    // them, the password included.
    config.port = 1;
    config.cardTimeout = 0;
    config.prnEnable = false;
    config.psw.reset();
    // Opened before the load, whose error record is read from it below.
    const ScopedDebugLog log(dir.path());
    EXPECT_FALSE(load()) << "the caller learns that the file was not read";
    EXPECT_EQ(config, defaults);
    const std::string text = log.text();
    EXPECT_NE(text.find("[ERROR]"), std::string::npos) << text;
    EXPECT_NE(text.find(file().string()), std::string::npos) << "the record names the file";
}

} // namespace
