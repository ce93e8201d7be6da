/*
 * Passes the settings window's requests on to the QR module and hands the results back unchanged.
 * The store keeps no settings of its own, so the window and the running program work on the same
 * data. Its one own object is the PD500 display, which is built on the module's record. The module
 * is held by reference and must outlive the store.
 */
#include "settings/TdmqSettingsStore.h"

#include "Utils/dmMiravo.h"

#include <utility>

TdmqSettingsStore::TdmqSettingsStore(TDMQ& module, Pd500Display::LibrarySource pd500Library)
    : module_(module), pd500_(module.pd500, std::move(pd500Library)) {}

// A reference, not a copy: what the window writes through it changes the settings in memory,
// before saveConfiguration is called.
QrConfig& TdmqSettingsStore::config() {
    return module_.config();
}

bool TdmqSettingsStore::reloadConfiguration() {
    return module_.reloadConfiguration();
}

bool TdmqSettingsStore::saveConfiguration() {
    return module_.saveConfiguration();
}

// The module fills a list passed by pointer; each call starts from an empty one, so ports of an
// earlier call don't linger.
QStringList TdmqSettingsStore::listComPorts() const {
    QStringList ports;
    module_.listComPorts(&ports);
    return ports;
}

Pd500Display& TdmqSettingsStore::pd500() {
    return pd500_;
}

bool TdmqSettingsStore::sendToPoleDisplay(const std::string& bytes, bool showError) {
    return module_.sendToPoleDisplay(bytes, showError);
}

bool TdmqSettingsStore::poleDisplayTest(const std::string& portName) {
    return module_.poleDisplayTest(portName);
}

void TdmqSettingsStore::startDisplayTimer() {
    module_.startDisplayTimer();
}

void TdmqSettingsStore::qrDisplay(const std::string& link, double amount,
                                  const std::string& caption, const std::string& text, int timeMs,
                                  bool toPole, bool async) {
    module_.qrDisplay(link, amount, caption, text, timeMs, toPole, async);
}

std::string TdmqSettingsStore::buildPaymeLink(const std::string& qrId, double amount,
                                              const QrPaymentRequest& request, bool bankSymbols) {
    return module_.buildPaymeLink(qrId, amount, request, bankSymbols);
}

std::string TdmqSettingsStore::acquireQrId() {
    return module_.acquireQrId();
}

CredentialsSettlement TdmqSettingsStore::settleCredentials() {
    return module_.settleCredentials();
}

bool TdmqSettingsStore::loadCertificate(const std::string& password) {
    return module_.loadCertificate(password);
}

bool TdmqSettingsStore::tryCertificate(const std::string& authXml, const std::string& password) {
    return module_.tryCertificate(authXml, password);
}

QString TdmqSettingsStore::certDir() const {
    return module_.certDir;
}

bool TdmqSettingsStore::qrWaitRunning() const {
    return module_.qrWaitRunning();
}
