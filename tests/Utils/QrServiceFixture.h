/*
 * Gives each test a QR-service module that runs against real files and local peers. The
 * constructor prepares the time zone, the certificate folder, the log context and a map of
 * settings; the test changes the map and asks for its peers, and makeModule then writes miravo.ini
 * and builds the module from it. Settings or peers that come after makeModule do not reach that
 * module. What the module does is read back from the recorded display calls, the debug log and the
 * files in the folder.
 */
#pragma once
// A QR-service module in a temporary program folder: the test certificates in CERT, miravo.ini
// from the fixture's settings, a debug log with the debug switch on, recording customer displays,
// and the peers a test asks for (the HTTPS fake of the REST API, a mosquitto broker).
#include "Utils/dmMiravo.h"
#include "common/DebugLog.h"
#include "fakes/HttpsFake.h"
#include "fakes/MosquittoBroker.h"
#include "fakes/QrCertificates.h"
#include "hub/InstallationSettings.h"
#include "hub/Qrconfig.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the flow asked of the displays, one line per call.
class RecordingDisplays final : public CustomerDisplays {
public:
    // The last argument has no name and is not recorded, so the calls list cannot tell its value.
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool) override {
        // std::to_string writes six decimals, so an amount of 25.0 is recorded as 25.000000.
        calls.push_back("qrDisplay " + link + " " + std::to_string(amount) + " " + caption + "|" +
                        text + "|" + std::to_string(timeMs) + (toPole ? " pole" : ""));
    }
    void showOnDspThread(const std::string& lines, const std::string& qrPart, int durationMs,
                         bool enabled) override {
        calls.push_back("pole " + lines + "|" + qrPart + "|" + std::to_string(durationMs) +
                        (enabled ? " on" : " off"));
    }
    void showOnDisplayForm(const std::string& line1, const std::string& line2,
                           int timeMs) override {
        calls.push_back("form " + line1 + "|" + line2 + "|" + std::to_string(timeMs));
    }
    void closeDisplayForm() override { calls.push_back("close"); }
    void startDisplayTimer() override { calls.push_back("timer"); }
    bool sendToPoleDisplay(const std::string& bytes, bool showError) override {
        calls.push_back("send " + bytes + (showError ? " box" : ""));
        return true;
    }
    bool poleDisplayTest(const std::string& portName) override {
        calls.push_back("test " + portName);
        return true;
    }

    std::vector<std::string> calls;
};

class QrServiceFixture : public ::testing::Test {
protected:
    QrServiceFixture() : certs(qrCertificates()) {
        const char* tz = std::getenv("TZ");
        // Copied into a string, because setenv may invalidate the pointer from getenv; the
        // optional keeps an unset TZ apart from an empty one.
        savedTz_ = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
        // Bratislava is one hour ahead of UTC in winter and two in summer, so expected local times
        // hold on any machine: 14:25:30Z on 5 March is 15:25:30.
        setenv("TZ", "Europe/Bratislava", 1);
        tzset();
        installation.certPassword = certs.password;
        std::filesystem::create_directories(dir / "CERT");
        writeFileBytes(dir / "CERT" / "clientAuthData.xml", certs.clientAuthXml);
        writeFileBytes(dir / "CERT" / "dastrel-ca-bundle.pem", readFileBytes(certs.caPem));
        LogContext context;
        context.programPath = dir / "lumira";
        context.exeDir = dir.path();
        context.debugEnabled = [] {
            return true;
        };
        setLogContext(std::move(context));
        settings = {
            {"QR_CODE", {{"IS_PRODUCT", "0"}}},
            {"AUTHSRV", {{"READ_TIM", "3000"}, {"CONN_TIM", "3000"}}},
            {"NOPSRV",
             {{"HOST", "localhost"},
              {"CONN_TIM", "5000"},
              {"BANK_TIM", "8000"},
              {"LOG", "5"},
              {"KEEP_TIM", "30"},
              {"RECON_TIM", "0"},
              {"GET_ID", "0"},
              {"CLOSE", "0"}}},
            {"BANK", {{"IBAN", "SK0000000000000000000000"}}},
        };
    }
    ~QrServiceFixture() override {
        // Members are destroyed in reverse order of declaration, so without this the broker and
        // the HTTPS fake would go before the module that is connected to them. It also ends before
        // the log context and the time zone are put back.
        module.reset();
        clearLogContext();
        if (savedTz_) {
            setenv("TZ", savedTz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

    // Started at the first call; later calls return the same server with the answers already set.
    HttpsFake& rest() {
        if (!rest_) {
            rest_ = std::make_unique<HttpsFake>(certs.serverCert, certs.serverKey, certs.caPem);
        }
        return *rest_;
    }
    MosquittoBroker& broker() {
        if (!broker_) {
            broker_ = std::make_unique<MosquittoBroker>();
        }
        return *broker_;
    }

    // The module, built from the settings (the REST base and the broker port of the peers made
    // so far), changing its files through `files`.
    TDMQ& makeModule(Clock& clock = systemClock(), Files& files = systemFiles()) {
        // The old module ends before the file is rewritten, so two never share the folder. A
        // reference from an earlier makeModule is dangling from here on.
        module.reset();
        // A fake that exists overrides a HOST set by the test. Without one the test's HOST stays,
        // and if there is none either, a local port stands in so that no real service is called.
        if (rest_) {
            settings["AUTHSRV"]["HOST"] = rest_->apiBase();
        } else if (!settings["AUTHSRV"].count("HOST")) {
            settings["AUTHSRV"]["HOST"] = "https://localhost:1/api/v1/";
        }
        if (broker_) {
            settings["NOPSRV"]["PORT"] = std::to_string(broker_->port());
        }
        std::string ini;
        for (const auto& [section, keys] : settings) {
            ini += "[" + section + "]\r\n";
            for (const auto& [key, value] : keys) {
                ini += key + "=" + value + "\r\n";
            }
        }
        writeFileBytes(dir / "miravo.ini", ini);
        module = std::make_unique<TDMQ>(dir.path(), clock, installation, files);
        // The module gets a pointer; the fixture keeps the recorder, which is declared before the
        // module and so outlives it.
        module->setCustomerDisplays(&displays);
        return *module;
    }

    std::string log() const {
        const auto file = debugLogPath(dir / "lumira");
        // No log file yet reads as empty text, so a test can search the result without checking
        // first.
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }

    // The topic prefix of the test certificate.
    static constexpr const char* topicBase = "VAT-SK2020123456/POKL-88812345678";

    const QrCertificates& certs;
    InstallationSettings installation; // what installation.ini gave the module
    TempDir dir;
    ScriptedMessageBox boxes;
    std::map<std::string, std::map<std::string, std::string>> settings;
    RecordingDisplays displays;
    std::unique_ptr<TDMQ> module;

private:
    std::optional<std::string> savedTz_;
    std::unique_ptr<HttpsFake> rest_;
    std::unique_ptr<MosquittoBroker> broker_;
};
