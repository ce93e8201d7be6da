#pragma once
// The settings window's access to the QR-service module: every call goes to TDMQ, so the frame
// loads and saves miravo.ini, lists the ports and drives the displays as the program does.
#include "displays/Pd500Display.h"
#include "settings/QrSettingsStore.h"

class TDMQ;

class TdmqSettingsStore final : public QrSettingsStore {
public:
    // The PD500 set-up goes through the maker's library, or `pd500Library` where given.
    explicit TdmqSettingsStore(TDMQ& module, Pd500Display::LibrarySource pd500Library = {});

    QrConfig& config() override;
    bool reloadConfiguration() override;
    bool saveConfiguration() override;
    QStringList listComPorts() const override;
    Pd500Display& pd500() override;
    bool sendToPoleDisplay(const std::string& bytes, bool showError) override;
    bool poleDisplayTest(const std::string& portName) override;
    void startDisplayTimer() override;
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async) override;
    std::string buildPaymeLink(const std::string& qrId, double amount,
                               const QrPaymentRequest& request, bool bankSymbols) override;
    std::string acquireQrId() override;
    CredentialsSettlement settleCredentials() override;
    bool loadCertificate(const std::string& password) override;
    bool tryCertificate(const std::string& authXml, const std::string& password) override;
    QString certDir() const override;
    bool qrWaitRunning() const override;

private:
    TDMQ& module_;
    Pd500Display pd500_; // at the module's PD500 record
};
