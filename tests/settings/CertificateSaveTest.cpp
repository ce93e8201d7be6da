// A Save of renewed client credentials through the settings window's logic, with the program's
// QR-service module and hub, real certificates and real files: the credentials file and its
// password go in force together or not at all, whatever fails or kills the program on the way.
// After each Save the program starts again over the folder the Save left.
#include "Utils/QrServiceFixture.h"
#include "common/Scrambler.h"
#include "hub/UnitDM.h"
#include "settings/SettingsModel.h"
#include "settings/TdmqSettingsStore.h"
#include "support/FakeClock.h"
#include "support/FaultyFiles.h"
#include "support/ScriptedFileDialog.h"

#include <sys/resource.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string oldRegister = "POKL-88812345678";
const std::string renewedRegister = "POKL-88899999999";

// Writes past `bytes` into any file fail, as on a full disk (EFBIG, with SIGXFSZ ignored),
// for the object's lifetime.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

class CertificateSaveTest : public QrServiceFixture {
protected:
    CertificateSaveTest() { installation.scrambleKey = parseScrambleKey("0123456789abcdef"); }

    // The program as it starts over the first credentials (miravo.ini without a password: the
    // installation's, which opens them), with the settings window shown; its files change
    // through `files`.
    void start(Files& files = systemFiles()) {
        stop();
        std::filesystem::remove(pending());
        writeFileBytes(credentialsFile(), certs.clientAuthXml);
        writeFileBytes(dir / "config_pay.ini", "[program]\r\nprnEnable=0\r\n");
        makeModule(clock, files);
        ASSERT_EQ(module->credentials().cashRegisterId, oldRegister);
        hub_.emplace(dir.path(), clock, installation);
        hub_->setFiles(files);
        store_.emplace(*module);
        model_.emplace(*hub_, *store_);
        model_->loadSettings(form);
    }
    // The operator chooses `authXml` with "...", loads it with `password`, and saves; the text
    // of the Save's box.
    QString saveRenewed(const std::string& authXml, const std::string& password) {
        writeFileBytes(dir / "stiahnute.xml", authXml);
        dialogs.answers.push_back(QString::fromStdString((dir / "stiahnute.xml").string()));
        model_->certificate().ButtonCertClick(form);
        form.EditPassword = QString::fromStdString(password);
        model_->certificate().ButtonLoadCertifClick(form);
        EXPECT_EQ(boxes.shown().back().text, QString::fromUtf8("Klientský certifikát načítaný."));
        EXPECT_FALSE(model_->ButtonSaveConfigClick(form).badField);
        return boxes.shown().back().text;
    }
    void stop() {
        model_.reset();
        store_.reset();
        hub_.reset();
        module.reset();
    }
    // The program ends and starts again over what is on the disk.
    const ClientCredentials& nextStart(Files& files = systemFiles()) {
        stop();
        module = std::make_unique<TDMQ>(dir.path(), clock, installation, files);
        return module->credentials();
    }

    std::filesystem::path credentialsFile() const { return dir / "CERT" / "clientAuthData.xml"; }
    std::filesystem::path pending() const { return dir / "CERT" / "clientAuthData.xml.pending"; }

    FakeClock clock;
    ScriptedFileDialog dialogs;
    SettingsForm form;

private:
    std::optional<TDM> hub_;
    std::optional<TdmqSettingsStore> store_;
    std::optional<SettingsModel> model_;
};

// The disk refuses miravo.ini halfway through the Save (full once the file grows by the bank
// message typed with the certificate, a key written after the password): neither the password
// nor the file goes in force, the box says the certificate in force stays, and the next start
// opens it.
TEST_F(CertificateSaveTest, ADiskThatRefusesMiravoIniHalfwayKeepsTheOldCredentialsAndPassword) {
    start();
    const std::string before = readFileBytes(dir / "miravo.ini");
    // Room for the credentials file and config_pay.ini, not for miravo.ini with the message.
    const rlim_t room = certs.renewedAuthXml.size() + 512;
    form.EditBankMsg = QString(static_cast<int>(room), u'm');
    QString box;
    {
        const FileSizeLimit full(room);
        box = saveRenewed(certs.renewedAuthXml, certs.renewedPassword);
    }
    EXPECT_TRUE(box.contains(QString::fromUtf8("platí doterajší"))) << box.toStdString();
    EXPECT_EQ(module->credentials().cashRegisterId, oldRegister);
    EXPECT_EQ(readFileBytes(dir / "miravo.ini"), before) << "no key of the Save in the file";

    const ClientCredentials& next = nextStart();
    EXPECT_TRUE(next.loaded);
    EXPECT_EQ(next.cashRegisterId, oldRegister);
}

// Every step of a Save that changes the disk fails in turn (before or after its work: a folder
// whose sync fails after the rename), and the program dies at every step. The next start always
// loads working credentials: those the Save's box said are in force; after a kill, the new ones
// once miravo.ini was replaced, the old ones before. Also for a renewed certificate that keeps
// the old password, whose pending file the stored password opens before the Save is done.
TEST_F(CertificateSaveTest, EveryFailureAndKillLeavesCredentialsThatOpenAndThatTheBoxNamed) {
    const struct Renewal {
        const char* name;
        const std::string& authXml;
        const std::string& password;
    } renewals[] = {
        {"renewed under its own password", certs.renewedAuthXml, certs.renewedPassword},
        {"renewed under the old password", certs.renewedSamePasswordAuthXml, certs.password},
    };
    for (const Renewal& renewal : renewals) {
        SCOPED_TRACE(renewal.name);
        FaultyFiles clean;
        start(clean);
        const QString cleanBox = saveRenewed(renewal.authXml, renewal.password);
        EXPECT_EQ(cleanBox, QString::fromUtf8("Konfigurácia programu uložená."));
        EXPECT_EQ(nextStart().cashRegisterId, renewedRegister);
        const std::vector<std::string> steps = clean.steps;
        std::size_t iniStep = steps.size();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (steps[i] == "replace miravo.ini") {
                iniStep = i;
            }
        }
        ASSERT_LT(iniStep, steps.size()) << "miravo.ini is replaced once";

        for (std::size_t step = 0; step <= steps.size(); ++step) {
            for (const auto fault : {FaultyFiles::Fault::Refuse, FaultyFiles::Fault::FailAfter,
                                     FaultyFiles::Fault::Die}) {
                const bool beyond = step == steps.size();
                const bool undoable = !beyond && (steps[step].rfind("replace", 0) == 0 ||
                                                  steps[step].rfind("sync", 0) == 0);
                if ((beyond && fault != FaultyFiles::Fault::Die) ||
                    (fault == FaultyFiles::Fault::FailAfter && !undoable)) {
                    continue;
                }
                SCOPED_TRACE("step " + std::to_string(step) + " " +
                             (beyond ? std::string("(none)") : steps[step]) + ", fault " +
                             std::to_string(static_cast<int>(fault)));
                FaultyFiles files;
                files.faultAt(step, fault);
                start(files);
                const QString box = saveRenewed(renewal.authXml, renewal.password);
                std::string expected;
                if (fault == FaultyFiles::Fault::Die) {
                    expected = step > iniStep ? renewedRegister : oldRegister;
                } else {
                    const bool oldInForce = box.contains(QString::fromUtf8("platí doterajší"));
                    expected = oldInForce ? oldRegister : renewedRegister;
                    EXPECT_TRUE(module->credentials().loaded);
                    EXPECT_EQ(module->credentials().cashRegisterId, expected)
                        << "this run uses what the box named: " << box.toStdString();
                }
                const ClientCredentials& next = nextStart();
                EXPECT_TRUE(next.loaded) << box.toStdString();
                EXPECT_EQ(next.cashRegisterId, expected) << box.toStdString();
                EXPECT_FALSE(std::filesystem::exists(pending())) << "settled at the start";
            }
        }
    }
}

// A start that cannot rename the saved credentials file into place loads it where it is; the
// next start that can finishes the Save.
TEST_F(CertificateSaveTest, AStartThatCannotFinishTheSaveUsesTheSavedFileWhereItIs) {
    const std::string move = "move clientAuthData.xml.pending";
    FaultyFiles killed;
    killed.faultAt(move, FaultyFiles::Fault::Die);
    start(killed);
    saveRenewed(certs.renewedAuthXml, certs.renewedPassword);
    ASSERT_TRUE(std::filesystem::exists(pending()));

    FaultyFiles refusing;
    refusing.faultAt(move, FaultyFiles::Fault::Refuse);
    EXPECT_EQ(nextStart(refusing).cashRegisterId, renewedRegister);
    EXPECT_TRUE(std::filesystem::exists(pending()));
    EXPECT_TRUE(readFileBytes(credentialsFile()) == certs.clientAuthXml);

    EXPECT_EQ(nextStart().cashRegisterId, renewedRegister);
    EXPECT_FALSE(std::filesystem::exists(pending()));
    EXPECT_TRUE(readFileBytes(credentialsFile()) == certs.renewedAuthXml);
}

} // namespace
