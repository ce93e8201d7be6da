#pragma once
// The settings window's access to miravo.ini and the serial ports through the QR-service module:
// Save and loading go through TDMQ so that it applies what it derives from the settings (the
// library log's file and level).
#include "hub/settings/SettingsModel.h"

class TDMQ;

class TdmqSettingsStore final : public QrSettingsStore {
public:
    explicit TdmqSettingsStore(TDMQ& module) : module_(module) {}

    bool reloadConfiguration() override;
    bool saveConfiguration() override;
    QStringList listComPorts() const override;

private:
    TDMQ& module_;
};
