#pragma once
// A hub in a temporary program folder with both ini files, the QR side's ini reached through a
// store that can be made to fail, scripted message boxes and file dialogs, for the tests of the
// settings window's logic.
#include "displays/Pd500Display.h"
#include "displays/RecordingPd500Library.h"
#include "hub/CredentialsFile.h"
#include "hub/HubFixture.h"
#include "hub/Qrconfig.h"
#include "platform/FileDialog.h"
#include "settings/SettingsModel.h"
#include "support/ScriptedFileDialog.h"
#include "support/ScriptedMessageBox.h"

#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// miravo.ini through loadQrConfig / saveQrConfig, as the QR module reads and writes it.
class FileQrStore final : public QrSettingsStore {
public:
    FileQrStore(std::string path, const InstallationSettings& installation)
        : path_(std::move(path)), installation_(installation) {}

    QrConfig& config() override { return settings; }
    bool reloadConfiguration() override {
        ++reloads;
        if (failReload) {
            return false;
        }
        const bool read = loadQrConfig(settings, path_, installation_);
        asRead = settings;
        return read;
    }
    bool saveConfiguration() override {
        ++saves;
        return !failSave &&
               saveQrConfig(settings, path_, installation_, asRead ? &*asRead : nullptr);
    }
    QStringList listComPorts() const override { return ports; }

    // The devices and service calls: recorded, one line each.
    Pd500Display& pd500() override { return display; }
    bool sendToPoleDisplay(const std::string& bytes, bool showError) override {
        calls.push_back("send " + bytes + (showError ? " box" : ""));
        return true;
    }
    bool poleDisplayTest(const std::string& portName) override {
        calls.push_back("test " + portName);
        return true;
    }
    void startDisplayTimer() override { calls.push_back("timer"); }
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async) override {
        calls.push_back("qrDisplay " + link + " " + std::to_string(amount) + " " + caption + "|" +
                        text + "|" + std::to_string(timeMs) + (toPole ? " pole" : "") +
                        (async ? " async" : ""));
    }
    std::string buildPaymeLink(const std::string& id, double amount,
                               const QrPaymentRequest& request, bool bankSymbols) override {
        calls.push_back("link " + id + " " + std::to_string(amount) + " " + request.iban + " " +
                        request.creditorName + " " + request.message + " " + request.vs + " " +
                        request.ss + " " + request.ks + (request.paymeV2 ? " v2" : " v1") +
                        (bankSymbols ? " symbols" : ""));
        return "LINK";
    }
    bool qrWaitRunning() const override { return false; }
    std::string acquireQrId() override {
        calls.push_back("acquireQrId");
        return qrId;
    }
    // A credentials file opens with the password `opens` names for its bytes.
    bool tryCertificate(const std::string& authXml, const std::string& password) override {
        calls.push_back("tryCertificate");
        return opensWith(authXml, password);
    }
    CredentialsSettlement settleCredentials() override {
        CredentialsSettlement settled =
            CredentialsFile(cert.toStdString(), systemFiles())
                .settle(path_, installation_,
                        [this](const std::string& bytes, const std::string& password) {
                            return opensWith(bytes, password);
                        });
        inForce = settled.file;
        return settled;
    }
    bool loadCertificate(const std::string& password) override {
        calls.push_back("loadCertificate");
        const auto file = inForce.empty()
                              ? std::filesystem::path(cert.toStdString()) / "clientAuthData.xml"
                              : inForce;
        const std::string bytes = std::filesystem::exists(file) ? readFileBytes(file) : "";
        if (!tryCertificate(bytes, password)) {
            return false;
        }
        loaded = bytes;
        return true;
    }
    QString certDir() const override { return cert; }

    QrConfig settings;
    std::optional<QrConfig> asRead; // as the last reload read the file
    RecordingPd500Library library;
    Pd500Port pd500Port;
    Pd500Display display{pd500Port, [this] {
                             return &library;
                         }};
    std::vector<std::string> calls;
    std::string qrId = "QRID42";
    std::map<std::string, std::string> opens;
    std::string loaded;            // the credentials file's bytes the last load put in force
    std::filesystem::path inForce; // the credentials file the last settle left in force
    QString cert;                  // the CERT folder, with a trailing separator

    QStringList ports{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    bool failReload = false;
    bool failSave = false;
    int reloads = 0;
    int saves = 0;

private:
    bool opensWith(const std::string& authXml, const std::string& password) const {
        const auto it = opens.find(authXml);
        return it != opens.end() && it->second == password;
    }

    std::string path_;
    InstallationSettings installation_;
};

class SettingsFixture : public HubFixture {
protected:
    SettingsFixture() { installation.scrambleKey = parseScrambleKey("0123456789abcdef"); }

    // The hub from this config_pay.ini, miravo.ini with this text, and the model over both.
    SettingsModel& makeSettings(const std::string& payIni, const std::string& qrIni = "") {
        makeHub(payIni);
        writeFileBytes(qrIniPath(), qrIni);
        store.emplace(qrIniPath().string(), installation);
        store->reloadConfiguration();
        store->reloads = 0;
        model.emplace(*hub, *store);
        return *model;
    }

    std::filesystem::path payIniPath() const { return dir / "config_pay.ini"; }
    std::filesystem::path qrIniPath() const { return dir / "miravo.ini"; }

    QStringList captions() const {
        QStringList list;
        for (const ShownBox& box : boxes.shown()) {
            list << box.caption;
        }
        return list;
    }

    ScriptedMessageBox boxes;
    ScriptedFileDialog dialogs;
    std::optional<FileQrStore> store;
    std::optional<SettingsModel> model;
};
