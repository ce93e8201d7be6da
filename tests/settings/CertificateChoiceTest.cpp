// The certificate buttons of the settings window against the real QR-service module (through the
// program's TdmqSettingsStore) and client certificates made at test time: what "..." and
// "Načítaj" hold for Save, and that nothing of it is in force before.
#include "settings/CertificateChoice.h"

#include "Utils/QrServiceFixture.h"
#include "common/ClientCredentials.h"
#include "common/Scrambler.h"
#include "settings/TdmqSettingsStore.h"
#include "shared/Exceptioncorvane.h"
#include "support/ScriptedFileDialog.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

class CertificateChoiceTest : public QrServiceFixture {
protected:
    CertificateChoice& choice() {
        if (!choice_) {
            store_.emplace(makeModule());
            choice_.emplace(QString::fromStdString(dir.path().string()), *store_, systemFiles());
        }
        return *choice_;
    }
    std::filesystem::path target() const { return dir / "CERT" / "clientAuthData.xml"; }
    // The operator picks `file` with "...".
    void choose(const std::filesystem::path& file) {
        dialogs.answers.push_back(QString::fromStdString(file.string()));
        choice().ButtonCertClick(form);
    }
    void load(const std::string& password) {
        form.EditPassword = QString::fromStdString(password);
        choice().ButtonLoadCertifClick(form);
    }
    QString lastBox() const {
        return boxes.shown().empty() ? QString() : boxes.shown().back().text;
    }

    ScriptedFileDialog dialogs;
    SettingsForm form;

private:
    std::optional<TdmqSettingsStore> store_;
    std::optional<CertificateChoice> choice_;
};

const QString loadedText = QString::fromUtf8("Klientský certifikát načítaný.");
const QString notLoadedText = QString::fromUtf8("Klientský certifikát nenačítaný.");

TEST_F(CertificateChoiceTest, AChosenFileIsHeldAndTheCredentialsFileStaysAsItIs) {
    choice();
    const auto chosen = dir / "stiahnute.xml";
    writeFileBytes(chosen, certs.renewedAuthXml);
    choose(chosen);

    EXPECT_EQ(form.EditCertPath, QString::fromStdString(chosen.string()));
    EXPECT_EQ(choice().chosenName(), QString::fromStdString(chosen.string()));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title,
              QString::fromUtf8("Vyberte súbor s autentifikačnými údajmi."));
    EXPECT_EQ(dialogs.requests[0].initialDir,
              QString::fromStdString(dir.path().string()) + QStringLiteral("/CERT"));
    EXPECT_EQ(dialogs.requests[0]
                  .filter.split(QStringLiteral(";;"))
                  .at(dialogs.requests[0].filterIndex - 1),
              QStringLiteral("XML Files (*.xml)"));
    EXPECT_TRUE(readFileBytes(target()) == certs.clientAuthXml);

    // Held as read when chosen: the file taken away afterwards still loads.
    std::filesystem::remove(chosen);
    load(certs.renewedPassword);
    EXPECT_EQ(lastBox(), loadedText);
}

TEST_F(CertificateChoiceTest, TheCredentialsFileItselfIsNotHeldHoweverItIsNamed) {
    choice();
    for (const auto& name : {target(), dir / "CERT" / ".." / "CERT" / "clientAuthData.xml"}) {
        writeFileBytes(dir / "other.xml", certs.renewedAuthXml);
        choose(dir / "other.xml");
        choose(name);
        EXPECT_TRUE(choice().chosenName().isEmpty()) << name;
        EXPECT_EQ(form.EditCertPath, QString::fromStdString(name.string()));
        // "Načítaj" tries the credentials file in place.
        load(certs.password);
        EXPECT_EQ(lastBox(), loadedText) << name;
    }
}

TEST_F(CertificateChoiceTest, AFileThatCannotBeReadFailsAndHoldsNothing) {
    choice();
    writeFileBytes(dir / "other.xml", certs.renewedAuthXml);
    choose(dir / "other.xml");
    const auto missing = dir / "missing.xml";
    dialogs.answers.push_back(QString::fromStdString(missing.string()));
    try {
        choice().ButtonCertClick(form);
        ADD_FAILURE() << "no Exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QString::fromStdString(missing.string())));
    }
    EXPECT_EQ(form.EditCertPath, QString::fromStdString(missing.string()));
    EXPECT_TRUE(choice().chosenName().isEmpty()) << "the earlier choice is not kept behind it";

    // A cancelled dialog changes nothing.
    choose(dir / "other.xml");
    choice().ButtonCertClick(form);
    EXPECT_EQ(choice().chosenName(), QString::fromStdString((dir / "other.xml").string()));
}

// A chosen file is read within maxAuthXmlSize, as the loader reads the credentials file: a longer
// one is refused by the bytes read (a link to a file of the kernel's reports a size of 0 and goes
// on for gigabytes); one of exactly that size is held whole.
TEST_F(CertificateChoiceTest, AChosenFileIsReadOnlyUpToTheCredentialsFilesBound) {
    choice();
    // Valid credentials padded to the bound inside a comment before the closing tag: a file cut
    // anywhere in the padding is no longer well-formed.
    const std::string closing = "</ClientAuthData>\r\n";
    std::string exact =
        certs.renewedAuthXml.substr(0, certs.renewedAuthXml.size() - closing.size());
    exact += "<!--";
    exact += std::string(maxAuthXmlSize - exact.size() - 3 - closing.size(), 'x');
    exact += "-->" + closing;
    ASSERT_EQ(exact.size(), maxAuthXmlSize);
    writeFileBytes(dir / "exact.xml", exact);
    writeFileBytes(dir / "longer.xml", exact + " ");
    std::filesystem::create_symlink("/proc/self/pagemap", dir / "pagemap.xml");
    for (const char* name : {"longer.xml", "pagemap.xml"}) {
        SCOPED_TRACE(name);
        dialogs.answers.push_back(QString::fromStdString((dir / name).string()));
        EXPECT_THROW(choice().ButtonCertClick(form), Exception);
        EXPECT_TRUE(choice().chosenName().isEmpty());
    }
    choose(dir / "exact.xml");
    load(certs.renewedPassword);
    EXPECT_EQ(lastBox(), loadedText);
    EXPECT_TRUE(readFileBytes(target()) == certs.clientAuthXml);
}

// "Načítaj" says whether the chosen file opens with the typed password, and changes nothing in
// force: not the credentials loaded, not the QR items' flag, not client.p12, not the password.
TEST_F(CertificateChoiceTest, LoadTriesTheFileWithThePasswordAndChangesNothingInForce) {
    installation.certPassword = certs.password;
    choice();
    ASSERT_TRUE(module->credentials().loaded);
    const std::string p12 = readFileBytes(dir / "CERT" / "client.p12");
    const std::string oldId = module->credentials().cashRegisterId;
    writeFileBytes(dir / "novy.xml", certs.renewedAuthXml);
    choose(dir / "novy.xml");

    load("zle-heslo");
    EXPECT_EQ(lastBox(), notLoadedText);
    EXPECT_EQ(boxes.shown().back().flags, 0x40030u);
    load(certs.password); // the password in force opens the file in force, not this one
    EXPECT_EQ(lastBox(), notLoadedText);
    load(certs.renewedPassword);
    EXPECT_EQ(lastBox(), loadedText);
    EXPECT_EQ(boxes.shown().back().flags, 0x40040u);
    EXPECT_EQ(boxes.shown().back().caption, QString::fromUtf8("Načítanie certifikátu"));

    EXPECT_TRUE(module->credentials().loaded);
    EXPECT_TRUE(module->credentials().pkcs12Data == certs.pkcs12);
    EXPECT_EQ(module->credentials().cashRegisterId, oldId);
    EXPECT_TRUE(module->config().certLoaded);
    EXPECT_EQ(module->config().authSrv.psw, certs.password);
    EXPECT_TRUE(readFileBytes(dir / "CERT" / "client.p12") == p12);
    EXPECT_TRUE(readFileBytes(target()) == certs.clientAuthXml);
    EXPECT_EQ(log().find(certs.renewedPassword), std::string::npos);
}

// Without the credentials file nothing is tried, and a password that an earlier Load held is
// dropped: the last Load says which password Save writes.
TEST_F(CertificateChoiceTest, WithoutTheCredentialsFileNothingIsTriedAndNoPasswordHeld) {
    installation.certPassword = "stare-heslo"; // the saved password does not open the file
    choice();
    const std::string inForce = module->config().authSrv.psw;
    ASSERT_NE(inForce, certs.password);
    load(certs.password);
    ASSERT_EQ(lastBox(), loadedText);

    std::filesystem::remove(target());
    load(certs.password);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(lastBox(), notLoadedText);
    QStringList problems;
    choice().beginSave(problems);
    EXPECT_EQ(module->config().authSrv.psw, inForce);
}

// Save's two steps around the write of miravo.ini: the chosen file is staged beside the one in
// force, whole and owner-only, and takes its place only once miravo.ini holds its password; when
// miravo.ini was not written it goes, and the file in force stays byte for byte.
TEST_F(CertificateChoiceTest, SaveStagesTheFileAndPutsItInForceOnlyWithItsPassword) {
    installation.scrambleKey = parseScrambleKey("0123456789abcdef");
    choice();
    ::chmod(target().c_str(), 0644);
    const auto pending = dir / "CERT" / "clientAuthData.xml.pending";
    const auto mode = [](const std::filesystem::path& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
        return st.st_mode & 0777;
    };
    writeFileBytes(dir / "novy.xml", certs.renewedAuthXml);
    choose(dir / "novy.xml");
    load(certs.renewedPassword);

    QStringList problems;
    choice().beginSave(problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(readFileBytes(target()) == certs.clientAuthXml);
    EXPECT_TRUE(readFileBytes(pending) == certs.renewedAuthXml);
    EXPECT_EQ(mode(pending), 0600u);
    EXPECT_EQ(module->config().authSrv.psw, certs.renewedPassword);

    choice().endSave(false, problems);
    EXPECT_EQ(problems.size(), 1);
    EXPECT_FALSE(std::filesystem::exists(pending));
    EXPECT_TRUE(readFileBytes(target()) == certs.clientAuthXml) << "byte for byte";
    EXPECT_EQ(module->config().authSrv.psw, certs.password);
    EXPECT_TRUE(module->credentials().pkcs12Data == certs.pkcs12);
    EXPECT_EQ(choice().chosenName(), QString::fromStdString((dir / "novy.xml").string()))
        << "still held for the next Save";

    problems.clear();
    choice().beginSave(problems);
    ASSERT_TRUE(module->saveConfiguration());
    choice().endSave(true, problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_TRUE(readFileBytes(target()) == certs.renewedAuthXml);
    EXPECT_EQ(mode(target()), 0600u);
    EXPECT_TRUE(module->credentials().pkcs12Data == certs.renewedPkcs12);
    EXPECT_TRUE(readFileBytes(dir / "CERT" / "client.p12") == certs.renewedPkcs12);
    EXPECT_TRUE(choice().chosenName().isEmpty());
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "CERT")) {
        leftovers += entry.path().filename().string().rfind("clientAuthData.xml.", 0) == 0;
    }
    EXPECT_EQ(leftovers, 0u);
}

} // namespace
