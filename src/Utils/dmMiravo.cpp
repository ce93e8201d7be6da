/*
 * Sets up and ties together the QR payment module: settings, client credentials, MQTT event
 * draining and the customer displays. Construction fixes the paths, registers the drain source
 * with the event pump, then reads the settings, settles which credentials file counts and loads it
 * with the password just read. Later calls work on that shared state, so a changed configuration
 * or certificate is seen by the next caller of tlsIdentity() or caBundlePath(). Display calls are
 * passed on to an installed object, or dropped without one.
 */
#include "Utils/dmMiravo.h"

#include "Utils/PaymeLink.h"
#include "common/ClientCredentials.h"
#include "common/DebugLog.h"
#include "common/TextHelpers.h"
#include "hub/Qrconfig.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "shared/CodePage.h"
#include "shared/Define.h"

#include <QSerialPortInfo>

#include <stdexcept>
#include <system_error>

using HeaderConstants::LOG_ERROR;
using HeaderConstants::LOG_INFO;

namespace {

// An id from the certificate names MQTT topics and a REST path: it must be one level of a topic
// (no '/', no wildcard), not "." or "..", and hold no control byte.
bool isSafeCertificateId(const std::string& id) {
    if (id.empty() || id.find_first_not_of('.') == std::string::npos) {
        return false;
    }
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '+' || c == '#' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The module that exists, if any: there is one at a time.
TDMQ* liveModule = nullptr;

} // namespace

// Throws before liveModule is touched, and the destructor of a half-built object does not run, so
// the first module stays registered. Being a member of TDMQ, the registration is also undone when
// the rest of that constructor throws.
TDMQ::Registration::Registration(TDMQ* module) : module_(module) {
    if (liveModule != nullptr) {
        throw std::logic_error("TDMQ: a second QR-service module while one exists");
    }
    liveModule = module;
}

TDMQ::Registration::~Registration() {
    if (liveModule == module_) {
        liveModule = nullptr;
    }
}

TDMQ::TDMQ(const std::filesystem::path& exeDir, Clock& clock,
           const InstallationSettings& installation, Files& files)
    : registration_(this), installation_(installation), clock_(clock), files_(files),
      exeDir_(exeDir) {
    // The library name comes from the installation and is set once here; applyConfiguration later
    // fills in only port and baud.
    pd500.library = installation.pd500Library;
    const std::filesystem::path cert = exeDir / "CERT";
    certDir = QString::fromStdString(cert.string()) + QLatin1Char('/');
    // The error_code overloads keep a folder that cannot be read or created from ending the
    // start-up with a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(cert, ec)) {
        std::filesystem::create_directories(cert, ec);
    }
    // iniPath and certDir must be set before DataModuleCreate() at the end, which reads the
    // settings and looks for the credentials through them.
    iniPath = (exeDir / qrConfigFileName).string();
    credentialsFile_ = CredentialsFile(cert, files_).inForce();
    mqttLogFile_ = exeDir / "nop_Logger.txt";
    drainHandle_ = addPendingEventSource([this] { drainMqttEvents(); });
    DataModuleCreate();
}

// The drain source captured this module, so it has to leave the pump before the members are
// destroyed.
TDMQ::~TDMQ() {
    DataModuleDestroy();
    removePendingEventSource(drainHandle_);
}

void TDMQ::DataModuleCreate() {
    // The order matters: the settings supply the password, settling picks the credentials file,
    // and only then can the load use both.
    applyConfiguration(iniPath);
    // A Save the program did not live to finish: its credentials file and password go in force
    // together, or neither does.
    settleCredentials();
    loadCertificate(config_.authSrv.psw);
}

void TDMQ::DataModuleDestroy() noexcept {
    try {
        mqttDisconnect();
    } catch (...) {
        // Destruction goes on: the connection is stopped below.
    }
    mqtt_.stop();
    mqttOpen_ = false;
}

bool TDMQ::applyConfiguration(const std::string& path) {
    const bool ok = loadQrConfig(config_, path, installation_);
    // The snapshot is what saveConfiguration() later compares with to find unchanged keys. It is
    // taken whatever the loader returned.
    asRead_ = ReadQrConfig{path, config_};
    const int level = config_.nopSrv.log;
    // An out-of-range level switches the log off instead of being clamped: 7 gives 0, not 5.
    mqttLogLevel_ = level >= 1 && level <= 5 ? level : 0;
    pd500.port = config_.pd500.port;
    pd500.baud = config_.pd500.baud;
    return ok;
}

bool TDMQ::saveConfiguration() {
    // The snapshot serves only if it was read from iniPath. After applyConfiguration() on another
    // path it describes that other file, so no baseline is passed.
    return saveQrConfig(config_, iniPath, installation_,
                        asRead_ && asRead_->path == iniPath ? &asRead_->config : nullptr, files_);
}

CredentialsSettlement TDMQ::settleCredentials() {
    // The callback lets the settling try a candidate file with a password under the same checks as
    // a real load, without disturbing the credentials in use.
    CredentialsSettlement settled =
        CredentialsFile(certDir.toStdString(), files_)
            .settle(iniPath, installation_,
                    [this](const std::string& bytes, const std::string& password) {
                        return tryCertificate(bytes, password);
                    });
    // Taken over for every outcome, since the file in force may still bear its pending name;
    // loadCertificate() reads whatever stands here.
    credentialsFile_ = settled.file;
    // An error can accompany any outcome, so it is appended as ": reason" to whichever line is
    // logged.
    const std::string failed = settled.error.empty() ? std::string() : ": " + settled.error;
    switch (settled.how) {
    case CredentialsSettled::NothingPending:
        break;
    case CredentialsSettled::Finished:
        writeLog("Client credentials: the saved credentials file is in force" + failed, LOG_INFO);
        break;
    case CredentialsSettled::PendingInForce:
        writeLog("Client credentials: the saved credentials file is in force, still as " +
                     settled.file.string() + failed,
                 LOG_ERROR);
        break;
    case CredentialsSettled::Dropped:
        writeLog("Client credentials: a staged file that miravo.ini does not name was removed" +
                     failed,
                 LOG_INFO);
        break;
    case CredentialsSettled::Undecided:
        writeLog("Client credentials: a pending credentials file is left for later" + failed,
                 LOG_ERROR);
        break;
    }
    return settled;
}

bool TDMQ::loadCertificate(const std::string& password) {
    const std::filesystem::path dir = certDir.toStdString();
    // The ids are checked only after the file has opened; a refusal there also clears the loaded
    // flag of credentials_.
    if (!loadClientCredentials(credentials_, credentialsFile_, password, true) ||
        !usableIds(credentials_)) {
        return false;
    }
    config_.certLoaded = true;
    // The container itself (password-protected); owner-only like every file that holds a secret.
    writeTextFile(dir / HeaderConstants::clientP12Name.toStdString(), credentials_.pkcs12Data,
                  true);
    // The load counts as done even if client.p12 could not be written, because tlsIdentity() takes
    // the certificate and key from memory.
    return true;
}

bool TDMQ::tryCertificate(const std::string& authXml, const std::string& password) const {
    // Opened into a local object that is dropped on return, so credentials_ is never touched.
    ClientCredentials trial;
    return openClientCredentials(trial, authXml, password, true) && usableIds(trial);
}

bool TDMQ::usableIds(ClientCredentials& credentials) {
    if (isSafeCertificateId(credentials.vatId) && isSafeCertificateId(credentials.cashRegisterId)) {
        return true;
    }
    // The ids become MQTT topic levels and a REST path: a certificate that cannot name them
    // safely is not used.
    credentials.loaded = false;
    // The brackets make an empty id or stray blanks visible in the log.
    writeLog("* loadCertificate() - the certificate's VAT or POKL id cannot be used: [" +
                 credentials.vatId + "] [" + credentials.cashRegisterId + "]",
             LOG_ERROR);
    showMessageBox(nullptr, codepage::utf8To1250("Certifikát ku QR platbám"),
                   codepage::utf8To1250("Certifikát nemá platný identifikátor VAT a POKL "
                                        "(prázdny, len bodky, alebo obsahuje znak '/', '+', "
                                        "'#' či riadiaci znak). Certifikát nie je načítaný."),
                   MB_ICONWARNING | MB_TOPMOST);
    return false;
}

std::string TDMQ::caBundlePath() const {
    return codepage::qStringToAnsi(certDir + (config_.isProduct
                                                  ? HeaderConstants::caBundleProdName
                                                  : HeaderConstants::caBundleTestName));
}

bool TDMQ::listComPorts(QStringList* list) const {
    if (list == nullptr) {
        return false;
    }
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        list->append(port.portName());
    }
    // Sorting and removing duplicates covers the whole list, including entries the caller had
    // already put in.
    list->sort();
    list->removeDuplicates();
    return true;
}

TlsIdentity TDMQ::tlsIdentity() const {
    return TlsIdentity{credentials_.certPem, credentials_.keyPem, caBundlePath()};
}

void TDMQ::setState(int code, const std::string& text) {
    // The text is set before the atomic code is stored, so whoever sees the new code finds its
    // text already in place.
    errorText = code == QR_STATE_OK ? std::string() : text;
    paymentState.store(code);
}

void TDMQ::processMessages() {
    // MQTT events are drained in here too, so the notification queue and the connection state may
    // have changed when this returns.
    eventPump().processPendingEvents();
}

void TDMQ::sleepMs(int ms) {
    clock_.sleep(std::chrono::milliseconds(ms));
}

bool TDMQ::isValidQrId(const std::string& id) {
    // "." and ".." would be taken as steps in a URL path; longer runs of dots are refused with
    // them.
    if (id.empty() || id.size() > 128 || id.find_first_not_of('.') == std::string::npos) {
        return false;
    }
    for (const char c : id) {
        // These are the characters a URL carries without percent-encoding, and none of them is an
        // MQTT separator or wildcard.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '~' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::string TDMQ::buildPaymeLink(const std::string& id, double value, QrPaymentRequest request,
                                 bool bankSymbols) const {
    // The leading :: is needed because this member hides the free function of the same name.
    return ::buildPaymeLink(id, value, std::move(request), bankSymbols, clock_.now());
}

// ---- Customer displays ----

void TDMQ::setCustomerDisplays(CustomerDisplays* displays) {
    // Only the pointer is kept: the displays must outlive their use here, or be taken out with
    // nullptr first.
    displays_ = displays;
}

void TDMQ::qrDisplay(const std::string& link, double value, const std::string& caption,
                     const std::string& text, int timeMs, bool toPole, bool async) {
    if (displays_ != nullptr) {
        displays_->qrDisplay(link, value, caption, text, timeMs, toPole, async);
    }
}

void TDMQ::showOnDspThread(const std::string& lines, const std::string& qrPart, int durationMs,
                           bool enabled) {
    if (displays_ != nullptr) {
        displays_->showOnDspThread(lines, qrPart, durationMs, enabled);
    }
}

void TDMQ::showOnDisplayForm(const std::string& line1, const std::string& line2, int timeMs) {
    if (displays_ != nullptr) {
        displays_->showOnDisplayForm(line1, line2, timeMs);
    }
}

void TDMQ::closeDisplayForm() {
    if (displays_ != nullptr) {
        displays_->closeDisplayForm();
    }
}

void TDMQ::startDisplayTimer() {
    if (displays_ != nullptr) {
        displays_->startDisplayTimer();
    }
}

bool TDMQ::sendToPoleDisplay(const std::string& bytes, bool showError) {
    // False means either that no display is installed or that the display reported failure; the
    // caller cannot tell which.
    return displays_ != nullptr && displays_->sendToPoleDisplay(bytes, showError);
}

bool TDMQ::poleDisplayTest(const std::string& portName) {
    return displays_ != nullptr && displays_->poleDisplayTest(portName);
}
