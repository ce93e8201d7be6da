#pragma once
// The settings frame offscreen over the real hub and QR-service module, in a temporary program
// folder holding the ini files a test gives: built, shown and loaded as the program does it, with
// scripted boxes from then on (startupBoxes take what the module's start reports).
#include "settings/windows/globalPay.h"

#include "Utils/dmMiravo.h"
#include "hub/InstallationSettings.h"
#include "hub/UnitDM.h"
#include "settings/TdmqSettingsStore.h"
#include "support/FakeClock.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

class SettingsFrameOverFiles : public ::testing::Test {
protected:
    ~SettingsFrameOverFiles() override {
        boxes.reset();
        frame.reset();
        store.reset();
        hub.reset();
        module.reset();
    }

    void openFrame(const std::string& payIni, const std::string& qrIni,
                   const std::string& installationIni) {
        writeFileBytes(dir / "config_pay.ini", payIni);
        writeFileBytes(dir / "miravo.ini", qrIni);
        writeFileBytes(dir / "installation.ini", installationIni);
        const InstallationSettings installation = readInstallationSettings(dir.path());
        module = std::make_unique<TDMQ>(dir.path(), clock, installation);
        hub = std::make_unique<TDM>(dir.path(), clock, installation);
        store = std::make_unique<TdmqSettingsStore>(*module);
        frame = std::make_unique<TFrameGlobalPay>(*hub, *store);
        frame->resize(900, 700);
        frame->show();
        frame->loadSettings();
        boxes.emplace();
    }

    std::string file(const char* name) const { return readFileBytes(dir / name); }

    template <class W> W* control(const char* name) const {
        W* w = frame->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The operator replaces the edit's text by typing.
    void type(const char* edit, const std::string& text) const {
        auto* e = control<QLineEdit>(edit);
        e->selectAll();
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    void click(const char* button) const { control<QPushButton>(button)->click(); }

    TempDir dir;
    FakeClock clock;
    ScriptedMessageBox startupBoxes; // what the start of the module reports
    std::optional<ScriptedMessageBox> boxes;
    std::unique_ptr<TDMQ> module;
    std::unique_ptr<TDM> hub;
    std::unique_ptr<TdmqSettingsStore> store;
    std::unique_ptr<TFrameGlobalPay> frame;
};
