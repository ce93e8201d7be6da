#pragma once
// What the settings window needs of the QR-service module (TDMQ): reading and writing miravo.ini
// through it, so that it applies what it derives from the settings, the machine's serial ports,
// and the devices and service calls of the display, bank and certificate buttons.
// TdmqSettingsStore is the program's one over TDMQ; tests put in their own.
#include "Utils/QrPayment.h"
#include "hub/CredentialsFile.h"

#include <QString>
#include <QStringList>

#include <string>

class Pd500Display;
struct QrConfig;

// The box text of a settings button refused while the QR flow waits (as the tray's server
// check says it).
inline QString qrPaymentRunningText() {
    return QStringLiteral("Prebieha QR platba.\r\nSkúste to neskôr.");
}

class QrSettingsStore {
public:
    virtual ~QrSettingsStore() = default;
    // The QR settings in memory (the module's).
    virtual QrConfig& config() = 0;
    // Reads miravo.ini into config(); false when the file exists but cannot be read.
    virtual bool reloadConfiguration() = 0;
    // Writes config() to miravo.ini; false when it was not written completely.
    virtual bool saveConfiguration() = 0;
    // The machine's serial ports, sorted.
    virtual QStringList listComPorts() const = 0;

    // The PD500 display's set-up driver.
    virtual Pd500Display& pd500() = 0;
    // One write to the pole display at [PD500] PORT; a failure box when `showError` is set.
    virtual bool sendToPoleDisplay(const std::string& bytes, bool showError) = 0;
    // The pole display's test picture at `portName`.
    virtual bool poleDisplayTest(const std::string& portName) = 0;
    // The on-screen display window's close timer, then a payment on the customer displays.
    virtual void startDisplayTimer() = 0;
    virtual void qrDisplay(const std::string& link, double amount, const std::string& caption,
                           const std::string& text, int timeMs, bool toPole, bool async) = 0;
    // The PayMe link of a payment.
    virtual std::string buildPaymeLink(const std::string& qrId, double amount,
                                       const QrPaymentRequest& request, bool bankSymbols) = 0;
    // A new payment identifier from the QR service; empty when none was obtained.
    virtual std::string acquireQrId() = 0;
    // Finishes or undoes, by what miravo.ini holds, the change of the credentials file that a
    // Save left pending (see hub/CredentialsFile.h); the loads that follow read the file in force.
    virtual CredentialsSettlement settleCredentials() = 0;
    // Loads the credentials file in force with `password` into the credentials in force; true
    // when loaded.
    virtual bool loadCertificate(const std::string& password) = 0;
    // Whether the bytes of a credentials file open with `password` as a load would take them;
    // nothing in force changes.
    virtual bool tryCertificate(const std::string& authXml, const std::string& password) = 0;
    // The CERT folder beside the program, with a trailing separator.
    virtual QString certDir() const = 0;
    // The QR flow waits for a payment, an identifier or a re-check (TDMQ::qrWaitRunning): the
    // settings window then runs nested in that wait and must not use the service's session or
    // its current payment.
    virtual bool qrWaitRunning() const = 0;
};
