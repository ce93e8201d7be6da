// The information window's report and its tool buttons.
#include "shell/InfoReport.h"

#include "hub/PayConfig.h"
#include "hub/Qrconfig.h"
#include "shared/CodePage.h"
#include "shell/TrayDoubles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace traytest;

// The report is compared byte for byte in code page 1250, while this source is UTF-8, so expected
// texts with accented letters pass through here. Pure ASCII texts are the same in both encodings
// and are written directly.
std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// Every value different, so that a value in the wrong entry shows.
PayConfig sampleConfig() {
    PayConfig c;
    // Type 2 makes the protocol line use protVersion ("ver. 1.00"); the protocol value "v116r02"
    // shows up only with type 1, which a later test sets.
    c.type = 2;
    c.terminalId = "T9876543";
    c.protocol = "v116r02";
    c.protVersion = "1.00";
    c.host = "10.0.0.7";
    c.port = 53535;
    c.readTimeout = 1001;
    c.connectTimeout = 1002;
    c.scan = 503;
    // False prints "NIE" in the entry about the receipt on the terminal, true prints "ANO".
    c.controlFlagZero = false;
    c.exeDir = "/opt/lumira/";
    c.inputFile = "/srv/rb/blocek.txt";
    c.outputPath = "/srv/rb/out.json";
    c.pmActive = true;
    c.prnEnable = true;
    c.pmHost = "127.0.0.1";
    c.pmPort = 20543;
    c.pmReadTimeout = 15000;
    c.pmConnectTimeout = 7000;
    c.info = 5000;
    // The report shows only the folder of this path, "/srv/rb/info", without the file name.
    c.infoPath = "/srv/rb/info/info.txt";
    c.pmInfoDir = "/opt/lumira/RB_INFO";
    return c;
}

QrConfig sampleQr() {
    // The switches alternate between on and off as far as possible, since each becomes the "[1]"
    // or "[0]" in front of its line. A swapped pair of neighbours then changes the expected text.
    QrConfig qr;
    qr.qrCode.qrEnable = true;
    qr.isProduct = false;
    qr.pd500.enable = true;
    qr.pd500.port = "/dev/ttyUSB0";
    qr.qrCode.prnDirect = false;
    qr.qrCode.prnPort = "/dev/ttyS1";
    qr.qrCode.prnIp = false;
    qr.qrCode.ipHost = "127.0.0.1";
    qr.qrCode.ipPort = 20543;
    qr.qrCode.prnFile = true;
    qr.qrCode.file = "qr.txt";
    return qr;
}

TEST(InfoReport, TheThirtySevenEntries) {
    // The order counts as much as the texts: the next test picks entries by index. The empty
    // entries and the "\r\n" inside some headings are spacing that belongs to the report, so they
    // must not be trimmed.
    const std::vector<std::string> expected = {
        "Debian 12",
        "[ Program ]",
        "Lumira   ver: 2.3.2.0",
        "\r\n[ Miravo ]",
        ansi("[1] Aktívne"),
        ansi("[0] Produkčné"),
        ansi("[1] Externý displej: /dev/ttyUSB0"),
        ansi("[0] Externá tlačiareň: /dev/ttyS1"),
        ansi("[0] IP komunikácia: 127.0.0.1:20543"),
        ansi("[1] Súbor: qr.txt"),
        ansi("\r\n[ Terminál ]"),
        ansi("[1] Aktívny"),
        "ID: T9876543",
        "Protokol: CSOB PRSK05 ver. 1.00",
        "TCP/IP:\t10.0.0.7",
        "Port:\t53535",
        "Read timeout = 1001 mS",
        "Connect timeout = 1002 mS",
        "Scan timeout = 503 mS",
        ansi("Tlač doklad na termináli: NIE"),
        "",
        ansi("[ Umiestnenie súborov ]\r\n"),
        ansi("Adresár aplikácie:\r\n/opt/lumira/"),
        ansi("Vstupný súbor:\r\n/srv/rb/blocek.txt"),
        ansi("Výstupný súbor:\r\n/srv/rb/out.json"),
        ansi("\r\n[ Tlačový manažér ]\r\n"),
        ansi("[1] Aktívna"),
        "TCP/IP:\t127.0.0.1",
        "Port:\t20543",
        "Read timeout = 15000 mS",
        "Connect timeout = 7000 mS",
        "Wait info timeout = 5000 mS",
        "",
        ansi("Info adresár nadradenej aplikácie:\r\n/srv/rb/info"),
        ansi("Nastav info adresár v aplikácii RB4700 na hodnotu:\r\n/opt/lumira/RB_INFO"),
        ansi("\r\n[ Obraty terminálu ]\r\n"),
        "VISA  debet: 2   12.50\r\nMC  debet: 0   0.00\r\n",
    };
    // The system name and the turnover text are passed in and come back unchanged as the first and
    // last entries, which keeps the result independent of the machine running the test.
    const auto entries = infoReportEntries(sampleConfig(), sampleQr(), "Debian 12",
                                           "VISA  debet: 2   12.50\r\nMC  debet: 0   0.00\r\n");
    ASSERT_EQ(entries.size(), 37u);
    EXPECT_EQ(entries, expected);
    // Every entry gets one "\r\n" after it, the empty one too, and a leading "\r\n" is kept: "a"
    // gives "a\r\n", "\r\nb" gives "\r\nb\r\n" and "" gives "\r\n".
    EXPECT_EQ(infoReportText({"a", "\r\nb", ""}), "a\r\n\r\nb\r\n\r\n");
}

TEST(InfoReport, EntriesThatDependOnTheSettings) {
    PayConfig config = sampleConfig();
    const QrConfig qr = sampleQr();

    // Type 0 turns the terminal's mark to "[0]" but leaves the protocol line as it is for type 2.
    config.type = 0;
    auto entries = infoReportEntries(config, qr, "", "");
    // Spelled as a raw byte instead of through ansi(), so a mistake in the conversion helper
    // cannot hide here. The escape ends at "v", which is no hex digit.
    EXPECT_EQ(entries[11], "[0] Akt\xEDvny");
    EXPECT_EQ(entries[13], "Protokol: CSOB PRSK05 ver. 1.00");
    // An empty turnover text still takes its place, so index 36 exists and the entry count does
    // not depend on the data.
    EXPECT_EQ(entries[36], "");

    config.type = 1;
    config.controlFlagZero = true; // whatever posToEcr added after reading
    // Switching the print manager off changes only the heading at index 25 to the printer's; the
    // mark and address below it stay the same.
    config.pmActive = false;
    entries = infoReportEntries(config, qr, "", "");
    EXPECT_EQ(entries[13], "Protokol: GP ECR2 ver. v116r02");
    EXPECT_EQ(entries[19], ansi("Tlač doklad na termináli: ANO"));
    EXPECT_EQ(entries[25], ansi("\r\n[ Tlačiareň LZ3900 ]\r\n"));
    EXPECT_EQ(entries[26], ansi("[1] Aktívna")) << "the print-manager block stays";
    EXPECT_EQ(entries[27], "TCP/IP:\t127.0.0.1");
}

TEST(InfoReport, FolderOfTheInfoPath) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/b/x.txt", "/a/b"}, {"/x.txt", "/"}, {"/a/b/", "/a/b"},       {"a//x", "a//"},
        {"info.txt", ""},       {"", ""},        {"rel/info.txt", "rel"},
    };
    // The path is cut at its last slash. The root keeps its slash ("/x.txt" gives "/"), a trailing
    // slash leaves the folder itself ("/a/b/" gives "/a/b"), a doubled slash stays whole, and a
    // bare file name gives an empty folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(folderOfPath(c.path), c.folder);
    }
}

TEST(InfoReport, CaptionAndSystemDescription) {
    EXPECT_EQ(infoCaption("/opt/lumira/lumira"), "Info lumira");
    EXPECT_FALSE(operatingSystemDescription().empty());
}

// The tool buttons: only the system-information tool reports a failure, each in its box.
TEST(InfoTools, OnlyTheSystemInformationToolReportsFailures) {
    // The search is limited to this empty folder, so programs installed on the test machine cannot
    // change the outcome.
    TempDir folder;
    RecordingBoxes boxes;
    startInfoTool(InfoTool::Network, {folder.path()});
    startInfoTool(InfoTool::SystemSettings, {folder.path()});
    EXPECT_TRUE(boxes.shown().empty());

    startInfoTool(InfoTool::SystemInformation, {folder.path()});
    // The same call now finds a file it may not run, which must give the permission text and not
    // the "not installed" one.
    writeFileBytes(folder / "hardinfo", "#!/bin/sh\n"); // not executable
    startInfoTool(InfoTool::SystemInformation, {folder.path()});
    ASSERT_EQ(boxes.shown().size(), 2u);
    for (const ShownBox& box : boxes.shown()) {
        EXPECT_EQ(box.caption, QString::fromUtf8("Platobný terminál"));
        EXPECT_EQ(box.flags, MB_CANCELONLY | MB_ICONERROR);
    }
    EXPECT_EQ(boxes.shown()[0].text,
              QString::fromUtf8("Program msinfo32.exe nie je nainštalovaný"));
    EXPECT_EQ(boxes.shown()[1].text,
              QString::fromUtf8("Nemáte oprávnenie na použitie daného programu"));
}

} // namespace
