/*
 * Exercises the loading of a PKCS#12 container that is stored as Base64 in the `Data` element of
 * an XML file, and the reading of its key, certificate and two identifiers. The suite setup has
 * the openssl tool make keys, certificates and containers and wraps the containers in XML; the
 * tests load those files, or damaged variants of them, and compare the result with what openssl
 * wrote. Several tests load more than once into the same object, because what a later or failed
 * load leaves in place is part of the expected behaviour. A scripted message box records the
 * warnings, so a test can also demand that none appeared.
 */
#include "common/ClientCredentials.h"

#include "common/Base64.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"
#include "support/BoundedChild.h"
#include "support/RunOpenssl.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <memory>
#include <utility>

namespace {

const std::string password = "Heslo-123";

// Files and expected texts of one certificate subject. Both containers are made from the same key
// and certificate, so keyPem and certPem are the expected result whichever of the two is loaded.
struct Fixture {
    std::string keyPem;
    std::string certPem;
    std::filesystem::path p12;       // current format, `password`
    std::filesystem::path legacyP12; // -legacy format, `password`
    std::filesystem::path xml;       // clientAuthData.xml around p12
    std::filesystem::path legacyXml;
};

// The text goes in unescaped, so it must hold no markup of its own. Base64 is fine, as its
// alphabet has neither '<' nor '&'.
std::string xmlAround(const std::string& dataText) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<ClientAuthData>\r\n"
           "  <Name>Pokladna</Name>\r\n  <Data>" +
           dataText + "</Data>\r\n</ClientAuthData>\r\n";
}

std::string base64Of(const std::string& bytes) {
    return base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                        static_cast<unsigned int>(bytes.size()));
}

// Two lifetimes meet here. The static members are filled once and then shared by the tests, which
// read them through fixture() and must not change them. The other members are new for each test,
// since GoogleTest builds a fresh object of this class every time, so `credentials` carries
// nothing over from one test to the next.
class ClientCredentialsTest : public ::testing::Test {
protected:
    // Certificates are made once for the suite: one per subject, keyed by a short name.
    static void SetUpTestSuite() {
        // Held by pointer so that the folder and the map come into being here and go in
        // TearDownTestSuite, not at program start and exit.
        dir_ = new TempDir;
        // The subjects differ in what the common name offers: both markers, both with blanks, one
        // marker alone, or no common name, as "nocn" has just an organization.
        const std::map<std::string, std::string> subjects = {
            {"plain", "/CN=VAT12345 POKL67890"},
            {"blanks", "/CN=VAT 123 POKL 456"},
            {"pokl", "/CN=POKL 77"},
            {"vat", "/CN=VAT 99"},
            {"nocn", "/O=Obchod s.r.o."},
        };
        fixtures_ = new std::map<std::string, Fixture>;
        for (const auto& [name, subject] : subjects) {
            const auto base = dir_->path() / name;
            const std::string key = base.string() + ".key", cert = base.string() + ".crt";
            Fixture f;
            f.p12 = base.string() + ".p12";
            f.legacyP12 = base.string() + "-legacy.p12";
            // "-nodes" leaves the key file unencrypted, so openssl asks for no passphrase and the
            // file can be compared with the loaded key as plain PEM. A failed ASSERT returns from
            // this function at once, and the remaining subjects then have no fixture.
            ASSERT_TRUE(runOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt",
                                    "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key,
                                    "-out", cert, "-subj", subject, "-days", "2"}));
            ASSERT_TRUE(runOpenssl({"pkcs12", "-export", "-inkey", key, "-in", cert, "-passout",
                                    "pass:" + password, "-out", f.p12.string()}));
            // "-legacy" makes openssl encrypt with the older PKCS#12 algorithms, which a reader
            // has to support separately from the current ones.
            ASSERT_TRUE(runOpenssl({"pkcs12", "-export", "-legacy", "-inkey", key, "-in", cert,
                                    "-passout", "pass:" + password, "-out", f.legacyP12.string()}));
            // The tests compare these bytes exactly, so the loader's PEM must match the tool's
            // down to the line ends.
            f.keyPem = readFileBytes(key);
            f.certPem = readFileBytes(cert);
            f.xml = base.string() + ".xml";
            f.legacyXml = base.string() + "-legacy.xml";
            writeFileBytes(f.xml, xmlAround(base64Of(readFileBytes(f.p12))));
            writeFileBytes(f.legacyXml, xmlAround(base64Of(readFileBytes(f.legacyP12))));
            (*fixtures_)[name] = f;
        }
    }

    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
        delete dir_;
        dir_ = nullptr;
    }

    // at() throws for an unknown name, where operator[] would quietly add an empty Fixture to the
    // shared map.
    static const Fixture& fixture(const std::string& name) { return fixtures_->at(name); }

    // An XML file of the test's own in a fresh folder.
    std::filesystem::path xmlFile(const std::string& content) {
        // The counter rises before each use, giving f1.xml, f2.xml and so on, so a file made
        // earlier in the same test is not overwritten.
        const auto path = files_ / ("f" + std::to_string(++count_) + ".xml");
        writeFileBytes(path, content);
        return path;
    }

    static TempDir* dir_;
    static std::map<std::string, Fixture>* fixtures_;
    TempDir files_;
    int count_ = 0;
    ClientCredentials credentials;
};

TempDir* ClientCredentialsTest::dir_ = nullptr;
std::map<std::string, Fixture>* ClientCredentialsTest::fixtures_ = nullptr;

TEST_F(ClientCredentialsTest, LoadsCurrentAndLegacyContainers) {
    ScriptedMessageBox boxes;
    for (const bool legacy : {false, true}) {
        // Both passes expect the same key, certificate and identifiers. Without the reset, values
        // left by the first pass could satisfy the checks of the second.
        credentials.reset();
        const Fixture& f = fixture("plain");
        ASSERT_TRUE(
            loadClientCredentials(credentials, legacy ? f.legacyXml : f.xml, password, true))
            << legacy;
        EXPECT_TRUE(credentials.loaded);
        EXPECT_EQ(credentials.keyPem, f.keyPem);
        EXPECT_EQ(credentials.certPem, f.certPem);
        // This is the check that tells the two passes apart, because the raw container bytes
        // differ between the formats while the contents are the same.
        EXPECT_EQ(credentials.pkcs12Data, readFileBytes(legacy ? f.legacyP12 : f.p12));
        EXPECT_EQ(credentials.vatId, "VAT12345");
        EXPECT_EQ(credentials.cashRegisterId, "POKL67890");
    }
    EXPECT_TRUE(boxes.shown().empty());
}

// "pass:" with nothing after it gives the container an empty password. The second load shows that
// such a container does not open with just any password.
TEST_F(ClientCredentialsTest, EmptyPasswordOpensAContainerMadeWithoutOne) {
    const auto base = files_.path() / "nopass";
    const Fixture& f = fixture("plain");
    writeFileBytes(base.string() + ".key", f.keyPem);
    writeFileBytes(base.string() + ".crt", f.certPem);
    ASSERT_TRUE(
        runOpenssl({"pkcs12", "-export", "-inkey", base.string() + ".key", "-in",
                    base.string() + ".crt", "-passout", "pass:", "-out", base.string() + ".p12"}));
    const auto xml = xmlFile(xmlAround(base64Of(readFileBytes(base.string() + ".p12"))));
    EXPECT_TRUE(loadClientCredentials(credentials, xml, "", true));
    EXPECT_FALSE(loadClientCredentials(credentials, xml, password, true));
}

TEST_F(ClientCredentialsTest, PasswordWithSlovakLettersOpensUtf8AndRawBytesContainers) {
    // The settings hold the password in Windows-1250; the openssl tool in a UTF-8 environment
    // takes it in UTF-8, older tools took the 8-bit bytes as they were.
    const std::string ansiPassword = codepage::utf8To1250("heslo č");
    // The letter is the single byte E8 in Windows-1250 but two bytes in UTF-8. If the conversion
    // gave anything else, the loop below would not be testing the two encodings.
    ASSERT_EQ(ansiPassword, "heslo \xE8");
    const Fixture& f = fixture("plain");
    const auto key = files_.path() / "k.key", cert = files_.path() / "k.crt";
    writeFileBytes(key, f.keyPem);
    writeFileBytes(cert, f.certPem);
    // One password in two encodings: the same ansiPassword has to open both containers, so the
    // loader must cope with either form.
    const std::pair<const char*, std::string> makers[] = {{"UTF-8", "heslo č"},
                                                          {"8-bit", ansiPassword}};
    for (const auto& [name, madeWith] : makers) {
        SCOPED_TRACE(name);
        const auto p12 = files_.path() / "k.p12";
        ASSERT_TRUE(runOpenssl({"pkcs12", "-export", "-inkey", key.string(), "-in", cert.string(),
                                "-passout", "pass:" + madeWith, "-out", p12.string()}));
        const auto xml = xmlFile(xmlAround(base64Of(readFileBytes(p12))));
        EXPECT_TRUE(loadClientCredentials(credentials, xml, ansiPassword, false));
        EXPECT_EQ(credentials.keyPem, f.keyPem);
        // Differs from the real password in the accent alone, so a conversion that reduced the
        // letter to a plain c would be caught here.
        EXPECT_FALSE(
            loadClientCredentials(credentials, xml, codepage::utf8To1250("heslo c"), false));
    }
}

// One object goes through the steps without a reset, so each row depends on those before it.
// "VAT-123" in the second row is left over from "blanks", and the empty VAT id in "nocn" was set
// by "vat". Moving or adding a row changes what the later rows must expect.
TEST_F(ClientCredentialsTest, IdentifiersFollowTheCommonNameAcrossLoads) {
    ScriptedMessageBox boxes;
    struct Step {
        const char* fixture;
        const char* vatId;
        const char* cashRegisterId;
    };
    const Step steps[] = {
        {"blanks", "VAT-123", "POKL-456"}, // blanks become dashes
        {"pokl", "VAT-123", "POKL-77"},    // no "VAT": the VAT id stays
        {"vat", "", "POKL-77"},            // no "POKL": empty VAT id, cash-register id stays
        {"nocn", "", "POKL-77"},           // no common name: both stay, the load succeeds
        {"plain", "VAT12345", "POKL67890"},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(loadClientCredentials(credentials, fixture(step.fixture).xml, password, true))
            << step.fixture;
        EXPECT_EQ(credentials.vatId, step.vatId) << step.fixture;
        EXPECT_EQ(credentials.cashRegisterId, step.cashRegisterId) << step.fixture;
    }
}

// Calls takeIdsFromCommonName directly, so names can be tried without making a certificate for
// each.
TEST_F(ClientCredentialsTest, CommonNameRules) {
    struct Case {
        const char* commonName;
        const char* vatId;
        const char* cashRegisterId;
    };
    // In the second row "SK " is skipped; the part from "VAT" up to the blank before "POKL" is
    // "VAT 1 2" and becomes "VAT-1 2", and the part from "POKL" to the end is "POKL 3 4" and
    // becomes "POKL-3 4". With "POKL" first, as in "POKL1 VAT2", the VAT id is emptied and the
    // rest of the name goes into the cash-register id.
    const Case cases[] = {
        {"VAT 123 POKL 456", "VAT-123", "POKL-456"},
        {"SK VAT 1 2 POKL 3 4", "VAT-1 2", "POKL-3 4"}, // only the first blank changes
        {"POKL5   ", "old-vat", "POKL5-"},              // blank replaced before the trim
        {"POKL1 VAT2", "", "POKL1-VAT2"},               // "POKL" before "VAT"
        {"VAT7", "", "old-pokl"},
        {"vat 1 pokl 2", "old-vat", "old-pokl"}, // markers are case-sensitive
        {"", "old-vat", "old-pokl"},
    };
    for (const Case& c : cases) {
        // Set anew for each case, so the rows are independent. The old values make an identifier
        // that was left alone distinguishable from one that was emptied.
        credentials.vatId = "old-vat";
        credentials.cashRegisterId = "old-pokl";
        takeIdsFromCommonName(credentials, c.commonName);
        EXPECT_EQ(credentials.vatId, c.vatId) << c.commonName;
        EXPECT_EQ(credentials.cashRegisterId, c.cashRegisterId) << c.commonName;
    }
}

TEST_F(ClientCredentialsTest, WrongPasswordFailsQuietlyAndKeepsTheLastKeys) {
    ScriptedMessageBox boxes;
    ASSERT_TRUE(loadClientCredentials(credentials, fixture("plain").xml, password, true));
    // A different subject on purpose: its container, key and identifiers all differ from those of
    // "plain", so the checks below can tell which load each member came from.
    const Fixture& other = fixture("blanks");
    EXPECT_FALSE(loadClientCredentials(credentials, other.xml, "wrong", true));
    EXPECT_FALSE(credentials.loaded);
    // After this failure the members belong to two containers: the raw bytes are from the new
    // file, while key, certificate and identifiers are still those of the last good load. `loaded`
    // is what tells a caller that they do not match.
    EXPECT_EQ(credentials.pkcs12Data, readFileBytes(other.p12));
    EXPECT_EQ(credentials.keyPem, fixture("plain").keyPem);
    EXPECT_EQ(credentials.certPem, fixture("plain").certPem);
    EXPECT_EQ(credentials.vatId, "VAT12345");
    // The load was asked to show errors, yet a wrong password is reported by the return value
    // alone. The warning box is for faults in the file.
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ClientCredentialsTest, LoadingTwiceGivesTheSameMembers) {
    const Fixture& f = fixture("blanks");
    ASSERT_TRUE(loadClientCredentials(credentials, f.legacyXml, password, false));
    const std::string key = credentials.keyPem, cert = credentials.certPem;
    // Loads over members that are already filled. Output appended to the old PEM text instead of
    // replacing it would show up as a doubled key or certificate.
    ASSERT_TRUE(loadClientCredentials(credentials, f.legacyXml, password, false));
    EXPECT_TRUE(credentials.loaded);
    EXPECT_EQ(credentials.keyPem, key);
    EXPECT_EQ(credentials.certPem, cert);
    EXPECT_EQ(credentials.vatId, "VAT-123");
}

TEST_F(ClientCredentialsTest, MissingFileGivesFalseWithoutABox) {
    ScriptedMessageBox boxes;
    // Sets `loaded` to true first, so the check after the failed load proves that it is cleared
    // and was not merely false from the start.
    ASSERT_TRUE(loadClientCredentials(credentials, fixture("plain").xml, password, true));
    EXPECT_FALSE(loadClientCredentials(credentials, files_ / "clientAuthData.xml", password, true));
    EXPECT_FALSE(credentials.loaded);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ClientCredentialsTest, PayloadsThatDoNotOpenFailWithoutABox) {
    ScriptedMessageBox boxes;
    const std::string data = base64Of(readFileBytes(fixture("plain").p12));
    std::string wrapped;
    // Breaks valid Base64 into lines of 64 characters, each with a line feed. Such a payload must
    // be refused, so `Data` has to hold its text in one unbroken line.
    for (std::size_t i = 0; i < data.size(); i += 64) {
        wrapped += data.substr(i, 64) + "\n";
    }
    // The three fail for different reasons: line breaks inside good data, text that is no Base64,
    // and good Base64 whose bytes are no container.
    for (const std::string& text : {wrapped, std::string("not base64 at all"),
                                    base64Of("definitely not a PKCS#12 container")}) {
        EXPECT_FALSE(loadClientCredentials(credentials, xmlFile(xmlAround(text)), password, true));
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(ClientCredentialsTest, FileFaultsShowTheirMessageInAWarningBox) {
    const std::string data = base64Of(readFileBytes(fixture("plain").p12));
    const QString notData = QString::fromUtf8("XML dáta neobsahuje uzol 'Data'");
    const QString damaged = QString::fromUtf8("Poškodený XML súbor s certifikátom");
    struct Case {
        std::string content;
        QString message; // empty: the reader's own wording, not checked
    };
    // The first two rows have no root element. The rows with an empty message have mismatched tags
    // or no `Data` directly under the root. In the rest `Data` is found but does not hold one
    // plain run of text: it is empty or blank, holds CDATA or a nested element, or a comment
    // splits its text in two.
    const Case cases[] = {
        {"", damaged},
        {"<?xml version=\"1.0\"?>\n", damaged},
        {"<a><Data>" + data + "</a>", {}},
        {"<a><data>" + data + "</data></a>", {}},        // other letter case
        {"<a><b><Data>" + data + "</Data></b></a>", {}}, // not a child of the root
        {"<a><Data/></a>", notData},
        {"<a><Data>   </Data></a>", notData},
        {"<a><Data>&#32;&#9;&#x0A;</Data></a>", notData}, // blanks written as references
        {"<a><Data><![CDATA[" + data + "]]></Data></a>", notData},
        {"<a><Data><x>" + data + "</x></Data></a>", notData},
        {"<a><Data>" + data + "<!-- c -->" + data + "</Data></a>", notData},
    };
    for (const Case& c : cases) {
        // Made anew for every case, so the count of one below covers this case alone.
        ScriptedMessageBox boxes;
        const auto path = xmlFile(c.content);
        EXPECT_FALSE(loadClientCredentials(credentials, path, password, true)) << c.content;
        ASSERT_EQ(boxes.shown().size(), 1u) << c.content;
        const ShownBox& box = boxes.shown().front();
        EXPECT_EQ(box.caption, QString::fromUtf8("Načítanie certifikátu pkcs12"));
        EXPECT_EQ(box.flags, MB_OK | MB_ICONWARNING | MB_TOPMOST);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(box.text, c.message) << c.content;
        } else {
            EXPECT_FALSE(box.text.isEmpty());
            // The exact wording is left open, but it must not be the message for a `Data` node
            // that exists without usable text.
            EXPECT_NE(box.text, notData);
        }
        // The same damaged file again, now with showErrors off: the load still fails and the count
        // stays at one.
        EXPECT_FALSE(loadClientCredentials(credentials, path, password, false));
        EXPECT_EQ(boxes.shown().size(), 1u) << "no box without showErrors";
    }
}

// A FIFO in CERT would hold the start (or the settings window) for good, a link to a device that
// never ends would eat the memory: both, and a file past 1 MiB, cannot be read.
TEST_F(ClientCredentialsTest, OnlyARegularFileOfAtMost1MiBIsRead) {
    // Opening a FIFO for reading blocks until some process opens it for writing, and here none
    // does.
    const auto fifo = files_ / "fifo.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto device = files_ / "device.xml";
    std::filesystem::create_symlink("/dev/zero", device);
    // One byte past the limit, the smallest size that must be refused.
    const auto large = xmlFile(std::string(1024 * 1024 + 1, ' '));
    for (const auto& path : {fifo, device, large}) {
        SCOPED_TRACE(path);
        // The time limit turns a read that blocks or does not end into a failed test instead of a
        // hanging run. The outcome travels back as text: "loaded", "read" or the message of the
        // exception.
        const auto outcome = inChildWithin(std::chrono::seconds(10), [&] {
            if (loadClientCredentials(credentials, path, password, false)) {
                return std::string("loaded");
            }
            // loadClientCredentials reports just false, which would not tell why. Calling the
            // reader directly brings out its exception, whose message must be the same for all
            // three files.
            try {
                readAuthXmlData(path);
            } catch (const Exception& error) {
                return error.message().toStdString();
            }
            return std::string("read");
        });
        ASSERT_TRUE(outcome.has_value()) << "waited";
        EXPECT_EQ(*outcome, "Súbor s certifikátom sa nedá prečítať.");
    }
}

TEST_F(ClientCredentialsTest, DataIsTheFirstMatchingChildAndOtherContentIsIgnored) {
    const std::string data = base64Of(readFileBytes(fixture("plain").p12));
    // The second `Data` would not load, so success proves that the first was taken. The declared
    // encoding, a comment, an attribute and a foreign element must not get in the way.
    const auto path = xmlFile("<?xml version=\"1.0\" encoding=\"windows-1250\"?>"
                              "<root a=\"1\"><!-- comment --><Other>x</Other><Data>" +
                              data + "</Data><Data>garbage</Data></root>");
    EXPECT_TRUE(loadClientCredentials(credentials, path, password, true));
}

TEST_F(ClientCredentialsTest, PemWritersGiveEmptyTextForMissingObjects) {
    // A null key or certificate is valid input for the writers and yields an empty string, not an
    // error.
    EXPECT_EQ(privateKeyToPem(nullptr), "");
    EXPECT_EQ(certificateToPem(nullptr), "");
    EXPECT_TRUE(base64DecodeBio("").empty());
    const std::vector<unsigned char> decoded = base64DecodeBio("Zm9vYmFy");
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), "foobar");
}

} // namespace
