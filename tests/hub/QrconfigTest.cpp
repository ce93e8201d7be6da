/*
 * Checks how the QR payment settings travel between memory and an ini file: defaults, conversions,
 * keys that are ignored or never written, the scrambled password and the answers on failure. The
 * tests share a fixture with one QrConfig, one installation record and a temporary directory that
 * starts without a settings file. Most follow the same path: write or save a file, change the
 * memory copy, load again and compare. A second load into the same object shows which values come
 * from the file and which from elsewhere.
 */
#include "hub/Qrconfig.h"

#include "hub/InstallationSettings.h"
#include "platform/IniFile.h"
#include "shared/Define.h"
#include "support/ScopedDebugLog.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>
#include <vector>

namespace {

class QrSettings : public ::testing::Test {
protected:
    // Gives the installation a default certificate password and the key that scrambles a stored
    // one. A test for an installation without them assigns an empty record.
    QrSettings() {
        installation.certPassword = "12345678901234567";
        installation.scrambleKey = parseScrambleKey("0123456789abcdef");
    }

    std::string path() const { return (dir / "miravo.ini").string(); }
    void writeIni(const std::string& text) { writeFileBytes(dir / "miravo.ini", text); }
    // Reads the stored text without going through loadQrConfig, so a test can see what was really
    // written. An absent key gives no value, and a new IniFile on each call sees the latest save.
    std::optional<std::string> fileValue(const char* section, const char* key) const {
        return IniFile(dir / "miravo.ini").value(section, key);
    }

    QrConfig config;
    InstallationSettings installation;
    TempDir dir;
};

// A missing file is an ordinary first start and no error: the load answers true and fills in the
// defaults.
TEST_F(QrSettings, DefaultsWithoutAFile) {
    config.certLoaded = true;
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    const QrConfig& q = config;
    EXPECT_TRUE(q.isProduct);
    EXPECT_TRUE(q.certLoaded) << "not the loader's";
    // Both hosts follow isProduct, which is on when the file does not say otherwise.
    EXPECT_EQ(q.authSrv.host, HeaderConstants::apiBaseProd);
    EXPECT_EQ(q.nopSrv.host, HeaderConstants::mqttHostProd);
    // The addresses are authSrv.host with an ending put straight after it.
    EXPECT_EQ(apiUrlStatus(config), HeaderConstants::apiBaseProd + "status");
    EXPECT_EQ(apiUrlGenerateTransactionId(config),
              HeaderConstants::apiBaseProd + "generateNewTransactionId");
    EXPECT_EQ(apiUrlAllTransactions(config), HeaderConstants::apiBaseProd + "getAllTransactions/");
    EXPECT_EQ(apiUrlTransactionHistory(config),
              HeaderConstants::apiBaseProd + "getTransactionHistory/");
    EXPECT_EQ(q.authSrv.readTim, 7000);
    EXPECT_EQ(q.authSrv.connTim, 7000);
    // With no stored password the installation's default applies.
    EXPECT_EQ(q.authSrv.psw, "12345678901234567");

    const NopSrvSettings& n = q.nopSrv;
    EXPECT_EQ(n.port, 8883);
    EXPECT_EQ(n.readTim, 200);
    EXPECT_EQ(n.connTim, 8000);
    EXPECT_EQ(n.pingTim, 10000);
    EXPECT_EQ(n.bankTim, 85000);
    EXPECT_EQ(n.reconTim, 0);
    EXPECT_EQ(n.keepTim, 30);
    EXPECT_EQ(n.qos, 1u);
    EXPECT_FALSE(n.close);
    EXPECT_EQ(n.log, 3);
    EXPECT_FALSE(n.getId);
    EXPECT_EQ(n.clientId, "KeltiLzQr2025");

    const BankSettings& b = q.bank;
    EXPECT_EQ(b.iban, "");
    EXPECT_EQ(b.vs, "");
    EXPECT_EQ(b.ss, "");
    EXPECT_EQ(b.ks, "0008");
    EXPECT_EQ(b.msg, "Testovacia QR platba");
    EXPECT_EQ(b.vsMask.mask, "");
    EXPECT_EQ(b.vsMask.start, 0);
    EXPECT_EQ(b.vsMask.len, 0);
    EXPECT_EQ(b.firma, "");
    EXPECT_EQ(b.mena, "EUR");
    EXPECT_FALSE(b.window);
    EXPECT_EQ(b.payVer, 1);

    const DspScreenSettings& s = q.dspScreen;
    EXPECT_EQ(s.left, 0);
    EXPECT_EQ(s.top, 0);
    EXPECT_EQ(s.width, 400);
    EXPECT_EQ(s.heigh, 270);
    EXPECT_EQ(s.screen, 0);
    EXPECT_TRUE(s.showWin);

    const Pd500Settings& d = q.pd500;
    EXPECT_FALSE(d.enable);
    EXPECT_EQ(d.port, "");
    EXPECT_EQ(d.baud, 115200);
    EXPECT_EQ(d.bright, 1);
    EXPECT_EQ(d.headStyle, 1);
    EXPECT_EQ(d.dspStyle, 1);
    EXPECT_EQ(d.cp, 1250);
    EXPECT_EQ(d.charset, 14);
    EXPECT_EQ(d.timeStb, 0);
    EXPECT_EQ(d.timeInt, 10);
    EXPECT_EQ(d.lines, 1);
    EXPECT_EQ(d.head, HeaderConstants::qrDefaultHead);
    EXPECT_EQ(d.foot, HeaderConstants::qrDefaultFoot);
    EXPECT_FALSE(d.footScroll);
    EXPECT_EQ(d.line1, HeaderConstants::qrDefaultLine1);
    EXPECT_EQ(d.line2, HeaderConstants::qrDefaultLine2);
    EXPECT_EQ(d.line3, "");
    EXPECT_EQ(d.line4, "");
    EXPECT_EQ(d.celkom, "Celkom EUR");
    EXPECT_EQ(d.lenLine2, 10);
    EXPECT_EQ(d.cbHead, 0xFF0000);
    EXPECT_EQ(d.ctHead, 0xFFFFFF);
    EXPECT_EQ(d.cbBody, 0);
    EXPECT_EQ(d.ctBody, 0xFFFFFF);
    EXPECT_EQ(d.cbFoot, 0xFF0000);
    EXPECT_EQ(d.ctFoot, 0xFFFFFF);
    EXPECT_EQ(d.picts, 0);

    const QrCodeSettings& c = q.qrCode;
    EXPECT_EQ(c.currency, 0);
    EXPECT_TRUE(c.qrEnable);
    EXPECT_TRUE(c.printOnPrn);
    EXPECT_EQ(c.prnPort, "");
    EXPECT_FALSE(c.prnDirect);
    EXPECT_EQ(c.ipPort, 20543);
    EXPECT_EQ(c.ipHost, "127.0.0.1");
    EXPECT_EQ(c.file, "blocek.txt");
    EXPECT_FALSE(c.prnIp);
    EXPECT_FALSE(c.prnFile);
    EXPECT_FALSE(c.ticket);

    // Loading must not create the file; only a save does.
    EXPECT_FALSE(std::filesystem::exists(dir / "miravo.ini"));
}

TEST_F(QrSettings, EnvironmentChoosesTheDefaultHosts) {
    // Just the environment is given, so both hosts have to come from the test constants.
    writeIni("[QR_CODE]\nIS_PRODUCT=0\n");
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.host, HeaderConstants::apiBaseTest);
    EXPECT_EQ(config.nopSrv.host, HeaderConstants::mqttHostTest);

    // A HOST in the file wins over the default of either environment.
    for (const char* product : {"0", "1"}) {
        writeIni(std::string("[QR_CODE]\nIS_PRODUCT=") + product +
                 "\n[AUTHSRV]\nHOST=https://own.example/api/v1\n");
        ASSERT_TRUE(loadQrConfig(config, path(), installation));
        EXPECT_EQ(config.authSrv.host, "https://own.example/api/v1") << product;
        // Nothing adds the separator.
        EXPECT_EQ(apiUrlStatus(config), "https://own.example/api/v1status");
    }
}

TEST_F(QrSettings, QualityOfService) {
    // A number outside 0 to 2 becomes 0, so "3" and "-1" both give 0. Text that is no number, the
    // empty text included, gives the default 1. Hexadecimal is accepted: "0x2" gives 2.
    struct Case {
        const char* value;
        std::uint32_t qos;
    } cases[] = {{"0", 0}, {"2", 2}, {"3", 0}, {"-1", 0}, {"0x2", 2}, {"abc", 1}, {"", 1}};
    for (const auto& c : cases) {
        writeIni(std::string("[NOPSRV]\nQOS=") + c.value + "\n");
        ASSERT_TRUE(loadQrConfig(config, path(), installation));
        EXPECT_EQ(config.nopSrv.qos, c.qos) << c.value;
    }
}

TEST_F(QrSettings, FixedValuesWhateverTheFileSays) {
    // Of these keys only BANK_TIM reaches memory. WINDOW and CLIENT_ID are overruled by fixed
    // values, and TIME_WIN does not affect bankTim.
    writeIni("[BANK]\nWINDOW=1\n[QR_CODE]\nTIME_WIN=1\n[NOPSRV]\nBANK_TIM=9000\nCLIENT_ID=x\n");
    // Changed beforehand to show that a load puts the fixed identifier back and does not merely
    // leave the field alone.
    config.nopSrv.clientId = "changed";
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_FALSE(config.bank.window);
    EXPECT_EQ(config.nopSrv.clientId, "KeltiLzQr2025");
    EXPECT_EQ(config.nopSrv.bankTim, 9000);

    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    // The save writes the fixed value over the 1 that was in the file.
    EXPECT_EQ(fileValue("BANK", "WINDOW"), "0");
    // TIME_WIN is written from bankTim: the file said 1, but BANK_TIM=9000 was loaded, so the save
    // stores 9000 here too.
    EXPECT_EQ(fileValue("QR_CODE", "TIME_WIN"), "9000");
}

TEST_F(QrSettings, DisplayTextsKeepTheirBlanks) {
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    config.pd500.head = "  Two blanks";
    config.pd500.line3 = "under_score ";
    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    // Blanks are stored as underscores, so leading and trailing ones are kept in the file. The
    // conversion is done on the way out and must not touch the settings in memory.
    EXPECT_EQ(fileValue("PD500", "HEAD"), "__Two_blanks");
    EXPECT_EQ(fileValue("PD500", "LINE_3"), "under_score_");
    EXPECT_EQ(config.pd500.head, "  Two blanks") << "memory keeps its blanks";

    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.pd500.head, "  Two blanks");
    // The conversion is not reversible for a real underscore: "under_score " is stored as
    // "under_score_" and comes back as "under score ".
    EXPECT_EQ(config.pd500.line3, "under score ");
    // The default texts went through the same save and load, so they survive only as long as they
    // contain no underscore.
    EXPECT_EQ(config.pd500.foot, HeaderConstants::qrDefaultFoot);
    EXPECT_EQ(config.pd500.line1, HeaderConstants::qrDefaultLine1);
}

TEST_F(QrSettings, CertificatePassword) {
    // The key is present but empty. That differs from a missing key, for which the installation's
    // password would be used.
    writeIni("[AUTHSRV]\nPSW=\n");
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.psw, "") << "an empty stored text is an empty password";

    config.authSrv.psw = "typed secret";
    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    const auto stored = fileValue("AUTHSRV", "PSW");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->empty());
    // Searches the whole file, not just the PSW key, for the plain text.
    EXPECT_EQ(readFileBytes(dir / "miravo.ini").find("typed secret"), std::string::npos);
    // Cleared so that the next load has to restore the password from the scrambled text in the
    // file.
    config.authSrv.psw.clear();
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.psw, "typed secret");
    EXPECT_EQ(config.authSrv.certMark, "") << "no credentials file's mark until a Save sets one";
    // An empty mark writes no key at all, so the file does not gain an empty CERT_SHA256 line.
    EXPECT_FALSE(fileValue("AUTHSRV", "CERT_SHA256"));

    // Sixty-four characters is the length of a SHA-256 digest in hexadecimal.
    config.authSrv.certMark = std::string(64, 'a');
    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    config.authSrv.certMark.clear();
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.certMark, std::string(64, 'a'));

    struct stat st {};
    // The file holds a password, so a save must leave it readable and writable by its owner alone.
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(QrSettings, WithoutAScrambleKeyThePasswordIsNeverWritten) {
    writeIni("[AUTHSRV]\nPSW=kept as it was\n");
    // Removes the scramble key and the default password together.
    installation = {};
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.psw, "") << "cannot be read back without the key";
    config.authSrv.psw = "typed secret";
    config.bank.iban = "SK0000000000000000000000";
    // False here does not mean that nothing was saved: the password was left out, while the other
    // settings were written. Callers must not take it as an untouched file.
    EXPECT_FALSE(saveQrConfig(config, path(), installation));
    // The stored text is left as it was, neither emptied nor replaced by the plain password.
    EXPECT_EQ(fileValue("AUTHSRV", "PSW"), "kept as it was");
    EXPECT_EQ(fileValue("BANK", "IBAN"), "SK0000000000000000000000") << "the rest is saved";

    // Without the file a load falls back to the installation's password, which is empty here as
    // well.
    std::filesystem::remove(dir / "miravo.ini");
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.psw, "") << "no installation default either";
}

TEST_F(QrSettings, HostsAreNeverWritten) {
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    // Edited in memory only. The save leaves the hosts out, so the next load returns to the
    // defaults of the environment.
    config.authSrv.host = "https://edited.example/api/v1/";
    config.nopSrv.host = "edited.example";
    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    EXPECT_FALSE(fileValue("AUTHSRV", "HOST"));
    EXPECT_FALSE(fileValue("NOPSRV", "HOST"));
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    EXPECT_EQ(config.authSrv.host, HeaderConstants::apiBaseProd);
    EXPECT_EQ(config.nopSrv.host, HeaderConstants::mqttHostProd);

    // Hosts written by hand stay in the file through saves.
    std::string text = readFileBytes(dir / "miravo.ini");
    // The 10 is the length of "[NOPSRV]" plus CR LF, so the new line lands directly below its
    // section header. The search relies on the CR LF line ends that a save writes.
    text.insert(text.find("[NOPSRV]\r\n") + 10, "HOST=broker.example\r\n");
    writeIni(text);
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    // This save starts from a file that already has a HOST, and has to keep a key that it does not
    // write itself.
    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    EXPECT_EQ(fileValue("NOPSRV", "HOST"), "broker.example");
}

TEST_F(QrSettings, NewFileHoldsTheKeysInWriteOrder) {
    ASSERT_TRUE(loadQrConfig(config, path(), installation));
    ASSERT_TRUE(saveQrConfig(config, path(), installation));
    std::vector<std::string> lines;
    const std::string text = readFileBytes(dir / "miravo.ini");
    // Cuts the file into lines and keeps the part before '='. A section header has no '=', so find
    // gives npos and the whole line is kept. The loop relies on the last line ending in CR LF too.
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        lines.push_back(line.substr(0, line.find('=')));
        start = end + 2;
    }
    // The order is part of the check, so a key added to the save must be added here in its place.
    // HOST is missing because hosts are not written, and CERT_SHA256 because the mark is empty.
    const std::vector<std::string> expected = {
        "[QR_CODE]",   "IS_PRODUCT", "QR_ENABLE", "PRINTONPRN", "CURRENCY",    "TIME_WIN",
        "PRNPORT",     "PRNDIRECT",  "IPPORT",    "IPHOST",     "FILE",        "PRNIP",
        "PRNFILE",     "TICKET",     "[NOPSRV]",  "PORT",       "READ_TIM",    "CONN_TIM",
        "PING_TIM",    "BANK_TIM",   "RECON_TIM", "KEEP_TIM",   "LOG",         "CLOSE",
        "GET_ID",      "QOS",        "[AUTHSRV]", "READ_TIM",   "CONN_TIM",    "PSW",
        "[DSPSCREEN]", "LEFT",       "TOP",       "WIDTH",      "HEIGH",       "SCREEN",
        "SHOW_WIN",    "[BANK]",     "IBAN",      "VS",         "SS",          "KS",
        "MSG",         "VS_MASK",    "VS_START",  "VS_LEN",     "FIRMA",       "MENA",
        "PAYVER",      "WINDOW",     "[PD500]",   "ENABLE",     "PORT",        "BAUD",
        "BRIGHT",      "HEAD_STYLE", "DSP_STYLE", "CP",         "CHARSET",     "TIME_STB",
        "TIME_INT",    "LINES",      "HEAD",      "FOOT",       "FOOT_SCROLL", "LINE_1",
        "LINE_2",      "LINE_3",     "LINE_4",    "CELKOM",     "CB_HEAD",     "CT_HEAD",
        "CB_BODY",     "CT_BODY",    "CB_FOOT",   "CT_FOOT",    "PICTS",       "LEN_LINE2"};
    EXPECT_EQ(lines, expected);
    // Colours are stored in decimal: 0xFF0000 is 255 * 65536 = 16711680.
    EXPECT_EQ(fileValue("PD500", "CB_HEAD"), "16711680");
    EXPECT_EQ(fileValue("NOPSRV", "QOS"), "1");
}

TEST_F(QrSettings, FailuresAnswerFalse) {
    // The directory "missing" does not exist, so the file cannot be created. The failure comes
    // back as the answer and not as an exception.
    EXPECT_FALSE(saveQrConfig(config, (dir / "missing" / "miravo.ini").string(), installation));
}

TEST_F(QrSettings, AnUnreadableFileGivesTheDefaultsAndIsLogged) {
    // A directory under the file's name: the path exists but cannot be read as a file, unlike the
    // missing file, for which a load answers true.
    std::filesystem::create_directory(dir / "miravo.ini");
    // Values that differ from the defaults, so the checks below can tell a real reset from fields
    // that were left alone.
    config.nopSrv.port = 1;
    config.nopSrv.bankTim = 0;
    config.authSrv.host.clear();
    config.pd500.head.clear();
    // Has to exist before the load, whose error record it is to catch.
    const ScopedDebugLog log(dir.path());
    EXPECT_FALSE(loadQrConfig(config, path(), installation))
        << "the caller learns that the file was not read";
    EXPECT_EQ(config.nopSrv.port, 8883);
    EXPECT_EQ(config.nopSrv.bankTim, 85000);
    EXPECT_EQ(config.authSrv.host, HeaderConstants::apiBaseProd);
    // The installation's password is applied even though the file could not be read.
    EXPECT_EQ(config.authSrv.psw, "12345678901234567");
    EXPECT_EQ(config.pd500.head, HeaderConstants::qrDefaultHead);
    EXPECT_TRUE(config.qrCode.qrEnable);
    const std::string text = log.text();
    EXPECT_NE(text.find("[ERROR]"), std::string::npos) << text;
    EXPECT_NE(text.find(path()), std::string::npos) << "the record names the file";
}

} // namespace
