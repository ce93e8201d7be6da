/*
 * Builds real hubs in a temporary folder with a fake clock and checks what construction, loading
 * and saving the settings, logging and starting a transaction leave behind. The settings file is
 * read while the hub is constructed, so a test writes config_pay.ini first and makes the hub
 * afterwards. Later changes go through the mutable config() and reach the file only by
 * saveConfig(). At most one hub may live at a time, which is why some tests close it in an inner
 * block before going on.
 */
#include "hub/UnitDM.h"

#include "common/DebugLog.h"
#include "hub/InstallationSettings.h"
#include "platform/ExeDir.h"
#include "shared/Define.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

class Hub : public ::testing::Test {
protected:
    // Set before any hub is made, as the hub takes its config().psw from here when the settings
    // file gives none.
    Hub() { installation.settingsPassword = "abcdefg"; }

    // Ends in a slash like config().exeDir, so that file names can be appended directly.
    std::string folder() const { return dir.path().string() + "/"; }
    void writeIni(const std::string& text) { writeFileBytes(dir / "config_pay.ini", text); }

    TempDir dir;
    // Noon on 5 March 2025: the whole part counts days and .5 is half a day.
    FakeClock clock{DateTime(45721.5)};
    InstallationSettings installation;
};

TEST_F(Hub, ConstructionWithoutAFile) {
    {
        TDM hub(dir.path(), clock, installation);
        const PayConfig& c = hub.config();
        EXPECT_EQ(c.exeDir, folder());
        EXPECT_EQ(c.pmInfoDir, folder() + "RB_INFO");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "RB_INFO"));
        EXPECT_EQ(c.inputFile, folder() + "blocek.txt");
        EXPECT_EQ(c.outputPath, folder() + "outCorvane.json");
        EXPECT_EQ(c.psw, "abcdefg") << "the installation's settings password";
        // The constructor creates the RB_INFO folder but leaves a missing settings file missing;
        // the defaults live in memory only. The same is checked again after the hub is gone.
        EXPECT_FALSE(std::filesystem::exists(dir / "config_pay.ini"));

        // Both links are aimed but not connected.
        EXPECT_TRUE(hub.termConfigured);
        EXPECT_TRUE(hub.pmConfigured);
        EXPECT_FALSE(hub.termConnected);
        EXPECT_FALSE(hub.pmConnected);
        const LinkSettings& term = hub.terminalLinkSettings();
        EXPECT_EQ(term.host, "127.0.0.1");
        EXPECT_EQ(term.port, 20008);
        EXPECT_EQ(term.connectTimeout, 5000);
        EXPECT_EQ(term.readTimeout, 5000);
        const LinkSettings& pm = hub.printManagerLinkSettings();
        EXPECT_EQ(pm.host, "127.0.0.1");
        EXPECT_EQ(pm.port, 20543);
        EXPECT_EQ(pm.connectTimeout, 7000);
        EXPECT_EQ(pm.readTimeout, 15000);

        EXPECT_EQ(hub.statusText, "TCP - IP status");
        EXPECT_FALSE(hub.documentPending || hub.docKindA || hub.docKindB || hub.docKindC ||
                     hub.docKindD || hub.docHasCardPayment);
        EXPECT_TRUE(hub.inputDocument.empty());
        EXPECT_EQ(hub.result.transType, ttNone);
        // Both status fields start at 4, the neutral value, which translates to an empty
        // acceptance text and to "None" for the PIN. A zeroed record would not be the same thing.
        EXPECT_EQ(hub.result.acceptSts, 4);
        EXPECT_EQ(hub.result.pinSts, 4);
        EXPECT_EQ(hub.result.close.closeDate, clock.now());
        EXPECT_EQ(hub.lastTransaction.lastType, ttNone);
        EXPECT_EQ(hub.lastTransaction.transId, 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "config_pay.ini")) << "nothing written at exit";
    EXPECT_NO_THROW(TDM(dir.path(), clock, installation)) << "the hub's place is free again";
}

TEST_F(Hub, AnUnreadableFileStartsTheHubWithTheDefaults) {
    // A directory under the file's name exists but cannot be read as a file. Unlike taking away
    // permissions, this also works for a user with full rights.
    std::filesystem::create_directory(dir / "config_pay.ini");
    TDM hub(dir.path(), clock, installation);
    const PayConfig& c = hub.config();
    EXPECT_EQ(c.cardTimeout, 120000);
    EXPECT_TRUE(c.prnEnable);
    EXPECT_TRUE(c.journal);
    EXPECT_TRUE(c.delAllways);
    EXPECT_EQ(c.psw, "abcdefg");
    EXPECT_EQ(hub.terminalLinkSettings().port, 20008);
    EXPECT_EQ(hub.printManagerLinkSettings().port, 20543);
    // Even with the debug switch off, the technician finds why the settings were ignored.
    const std::string log = readFileBytes(debugLogPath(dir / executablePath().filename()));
    EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
    EXPECT_NE(log.find("config_pay.ini"), std::string::npos) << log;
}

TEST_F(Hub, LinksAreConfiguredFromTheFile) {
    // The port 0x1D4C0 is 120000; less 65536 it is 54464, or 0xD4C0. Print manager timeouts of 1
    // and 2 are kept as given, since only zero or negative ones are replaced by defaults.
    writeIni("[terminal]\nhost=10.1.2.3\nport=0x1D4C0\n[timeouts]\nread=900\nconnect=800\n"
             "scan=250\ninfo=3000\n[RB4700]\nhost=10.9.9.9\nport=4000\nreadTimeout=1\n"
             "connectTimeout=2\n");
    TDM hub(dir.path(), clock, installation);
    const LinkSettings& term = hub.terminalLinkSettings();
    EXPECT_EQ(term.host, "10.1.2.3");
    EXPECT_EQ(term.port, 0xD4C0) << "the low 16 bits of the port";
    EXPECT_EQ(term.connectTimeout, 800);
    EXPECT_EQ(term.readTimeout, 900);
    EXPECT_EQ(hub.config().scan, 250);
    const LinkSettings& pm = hub.printManagerLinkSettings();
    EXPECT_EQ(pm.host, "10.9.9.9");
    EXPECT_EQ(pm.port, 4000);
    EXPECT_EQ(pm.connectTimeout, 2);
    EXPECT_EQ(pm.readTimeout, 1);
    EXPECT_EQ(hub.config().info, 3000);
}

TEST_F(Hub, EmptyFileNamesFallBackAfterEveryLoad) {
    // A key that is present but empty differs from a missing one: input_file then becomes
    // file_in.json, while without a settings file it is blocek.txt. The output name is
    // outCorvane.json both ways.
    writeIni("[program]\ninput_file=\noutput_path=\n");
    TDM hub(dir.path(), clock, installation);
    EXPECT_EQ(hub.config().inputFile, folder() + "file_in.json");
    EXPECT_EQ(hub.config().outputPath, folder() + "outCorvane.json");

    // The settings window cleared both fields, saved and reloaded: the poller must not end up
    // watching "" nor the results go nowhere.
    hub.config().inputFile.clear();
    hub.config().outputPath.clear();
    // Saving accepts the empty names, so it is the reload that must put the fallbacks in again,
    // and not only the first load during construction.
    ASSERT_TRUE(hub.saveConfig(hub.config().exeDir));
    ASSERT_TRUE(hub.loadConfig(hub.config().exeDir));
    EXPECT_EQ(hub.config().inputFile, folder() + "file_in.json");
    EXPECT_EQ(hub.config().outputPath, folder() + "outCorvane.json");
}

TEST_F(Hub, SaveAndReloadAddPosToEcrAgain) {
    TDM hub(dir.path(), clock, installation);
    hub.config().controlFlag = 1; // what the settings window stores before saving
    hub.config().controlFlagZero = false;
    ASSERT_TRUE(hub.saveConfig(hub.config().exeDir));
    ASSERT_TRUE(hub.loadConfig(hub.config().exeDir));
    // The round trip raises 1 to 5, a difference of 4. Code that compares the flag after a reload
    // must not expect the number it stored.
    EXPECT_EQ(hub.config().controlFlag, 5);
    EXPECT_FALSE(hub.config().controlFlagZero);
    EXPECT_EQ(hub.config().exeDir, folder()) << "not in the file, kept by the reload";
}

TEST_F(Hub, InfoFolderProblemsDoNotStopTheHub) {
    std::filesystem::create_directory(dir / "RB_INFO");
    // The file inside shows that an existing folder is used as it is, not emptied or created anew.
    writeFileBytes(dir / "RB_INFO" / "info.txt", "kept");
    {
        TDM hub(dir.path(), clock, installation);
        EXPECT_EQ(readFileBytes(dir / "RB_INFO" / "info.txt"), "kept");
    }
    TempDir other;
    // With a regular file in its place the folder cannot be created. The constructor must get past
    // this and still configure the links, which the two checks below show.
    writeFileBytes(other / "RB_INFO", "a file where the folder should be");
    TDM hub(other.path(), clock, installation);
    EXPECT_TRUE(hub.termConfigured);
    EXPECT_EQ(hub.config().port, 20008);
}

TEST_F(Hub, OnlyOneHubAtATime) {
    TDM hub(dir.path(), clock, installation);
    // A different folder, so the refusal is about hubs in the process as a whole and not about two
    // of them sharing one set of files.
    TempDir other;
    EXPECT_THROW(TDM(other.path(), clock, installation), std::logic_error);
    // The second attempt matters: a refused constructor must not give up the place that the living
    // hub holds, or this one would succeed.
    EXPECT_THROW(TDM(other.path(), clock, installation), std::logic_error)
        << "the refused one left it taken";
}

TEST_F(Hub, TheDebugLogFollowsTheHubsSettings) {
    writeIni("[terminal]\ntype=1\nterminal_ID=T77\n[program]\ndebug=0\n");
    std::filesystem::path logFile;
    {
        TDM hub(dir.path(), clock, installation);
        // With debug=0 this record is dropped while the error after it gets through. Switching the
        // flag on through config() takes effect without a reload or a new hub.
        writeLog("skipped without the debug switch", HeaderConstants::LOG_INFO);
        writeLog("failure one", HeaderConstants::LOG_ERROR);
        hub.config().debug = true; // read at every record
        writeLog("now written", HeaderConstants::LOG_INFO);
        // The log is found by its extension, so the test does not depend on the rest of its name.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().extension() == ".dbg") {
                logFile = entry.path();
            }
        }
    }
    ASSERT_FALSE(logFile.empty()) << "the log lies in the program's folder";
    const std::string log = readFileBytes(logFile);
    EXPECT_EQ(log.find("skipped"), std::string::npos);
    EXPECT_NE(log.find(" TID: T77 PrgVer: "), std::string::npos);
    EXPECT_NE(log.find("failure one"), std::string::npos);
    EXPECT_NE(log.find("now written"), std::string::npos);

    // An error record would be written whatever the debug switch says, so an unchanged file shows
    // that the hub's destructor detached the log.
    writeLog("after the hub", HeaderConstants::LOG_ERROR);
    EXPECT_EQ(readFileBytes(logFile), log) << "no context once the hub is gone";
}

TEST_F(Hub, BeginTransactionStartsAFreshRecord) {
    writeIni("[terminal]\nterminal_ID=TID00042\n");
    TDM hub(dir.path(), clock, installation);
    // Set apart from the result record on purpose: it must survive beginTransaction(), since it
    // names the previous operation, while everything in hub.result is replaced.
    hub.lastTransaction = LastTransactionRef{1234, ttPurchase, "AUTH01"};

    // A record full of the previous operation's answer.
    TransactionResult& r = hub.result;
    r.cardInfoValid = r.isLastInfo = true;
    r.errorCode = -2010;
    r.transId = 77;
    r.transCount = 3;
    r.seller.name = "Shop";
    r.card.number = "4111";
    r.card.textH = "H";
    r.terminalId = "OTHER";
    r.origText1 = "x";
    r.origAmount = r.origAmount2 = r.amount = r.amount2 = r.amount3 = 12.5;
    r.acceptSts = 1;
    r.pinSts = 3;
    r.respMsg = r.authCode = r.seqNumber = r.infoMsg = r.infoLine2 = r.cardLabel = "t";
    r.receiptCustomer = r.receiptSeller = r.requestText = r.totalsText = r.dateText = "t";
    r.currencyCode = 203;
    r.recordIndex = 5;
    r.close.billCount = 9;
    r.close.number = "0001";
    r.close.prevDate = DateTime(1.0);

    clock.advance(60'000);
    // The clock was moved first, so that dates stamped by this call differ from those set at
    // construction. Otherwise a date left over from the constructor would pass.
    hub.beginTransaction(ttPurchase);

    const TransactionResult& f = hub.result;
    EXPECT_EQ(f.transType, ttPurchase);
    EXPECT_EQ(f.terminalId, "TID00042");
    EXPECT_FALSE(f.cardInfoValid || f.isLastInfo);
    EXPECT_EQ(f.errorCode, 0);
    EXPECT_EQ(f.transId, 0u);
    EXPECT_EQ(f.transCount, 0);
    EXPECT_EQ(f.acceptSts, 4);
    EXPECT_EQ(f.pinSts, 4);
    EXPECT_EQ(HeaderConstants::acceptMsgText(f.acceptSts), "");
    EXPECT_EQ(HeaderConstants::pinMsgText(f.pinSts), "None");
    // The fresh record has a fixed currency, 978, and neither zero nor the 203 of the previous
    // answer.
    EXPECT_EQ(f.currencyCode, 978);
    EXPECT_EQ(f.recordIndex, 0);
    EXPECT_EQ(f.date, clock.now());
    EXPECT_EQ(f.origDate, clock.now());
    for (double amount : {f.amount, f.amount2, f.amount3, f.origAmount, f.origAmount2}) {
        EXPECT_EQ(amount, 0.0);
    }
    for (const std::string* text :
         {&f.seller.name, &f.card.number, &f.card.textH, &f.respMsg, &f.authCode, &f.seqNumber,
          &f.infoMsg, &f.infoLine2, &f.cardLabel, &f.receiptCustomer, &f.receiptSeller,
          &f.requestText, &f.totalsText, &f.dateText, &f.close.number}) {
        EXPECT_TRUE(text->empty()) << *text;
    }
    EXPECT_TRUE(f.origText1.isEmpty());
    EXPECT_EQ(f.close.billCount, 0);
    // All dates of the closing are set to the current time, prevDate too, which held 1.0 before.
    // None is left at zero, so an unset period cannot be recognised by an empty date.
    for (DateTime t : {f.close.periodDate1, f.close.periodTime1, f.close.periodDate2,
                       f.close.periodTime2, f.close.prevDate, f.close.closeDate}) {
        EXPECT_EQ(t, clock.now());
    }

    EXPECT_EQ(hub.lastTransaction.transId, 1234u);
    EXPECT_EQ(hub.lastTransaction.lastType, ttPurchase);
    EXPECT_EQ(hub.lastTransaction.authCode, "AUTH01");

    // The request-error record: type 99, and the terminal ID the configuration holds now.
    hub.config().terminalId.clear();
    hub.beginTransaction(ttNone);
    EXPECT_EQ(hub.result.transType, ttNone);
    EXPECT_EQ(hub.result.terminalId, "");
}

} // namespace
