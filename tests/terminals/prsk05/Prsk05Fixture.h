#pragma once
// A hub aimed at a fake PRSK05 terminal, with a PRSK05 driver, scripted message boxes answering
// No, and a result file in a temporary folder. The link's reads wait 2 s and an answer 4 s, so a
// fake terminal slowed down by a loaded machine still answers in time (an exchange that goes
// well never waits a read out); tests whose point is a wait running out use shortWaits().
#include "common/DebugLog.h"
#include "fakes/FakePrsk05Terminal.h"
#include "hub/UnitDM.h"
#include "platform/Clock.h"
#include "platform/ExeDir.h"
#include "shared/CodePage.h"
#include "support/DriverSupport.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"
#include "terminals/prsk05/CsobTerminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace prsk05test {

using Step = FakePrsk05Terminal::Step;

// Frames and answers are written with '|' for FS.
inline std::string fs(std::string text) {
    for (char& c : text) {
        if (c == '|') {
            c = 0x1C;
        }
    }
    return text;
}

// The request frame of a class letter and a body written with '|' for FS.
inline std::string wire(char messageClass, const std::string& body) {
    return requestFrame(messageClass, fs(body));
}

inline std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

inline const DateTime startTime = *DateTime::fromParts({2025, 1, 15, 10, 0, 0, 0});

using ::AnsweringBox;
using ::DriverClock;

class Prsk05 : public ::testing::Test {
protected:
    Prsk05() {
        PayConfig& c = hub.config();
        c.type = 2; // CSOB
        c.protVersion = "1.00";
        c.integrator = "KELTI";
        c.outputPath = (dir / "out.json").string();
        shortWaits(false);
    }

    // Short waits: a read gives up after shortReadMs and the answer budget is that one read.
    // Off: the patient waits of the fixture. The link is left disconnected.
    void shortWaits(bool on = true) {
        const int read = on ? shortReadMs : patientReadMs;
        hub.configureTerminalLink("127.0.0.1", terminal.port(), 2000, read, 500);
        hub.config().cardTimeout = on ? shortReadMs : 2 * patientReadMs;
    }

    void script(std::vector<Step> steps) { terminal.script(std::move(steps)); }
    bool resultFileWritten() const { return std::filesystem::exists(dir / "out.json"); }
    std::string resultFile() const { return readFileBytes(dir / "out.json"); }
    // The debug log written so far.
    std::string debugLog() const {
        const auto file = debugLogPath(dir.path() / executablePath().filename());
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }
    std::vector<QString> boxCaptions() const {
        std::vector<QString> captions;
        for (const ShownBox& box : boxes.shown()) {
            captions.push_back(box.caption);
        }
        return captions;
    }

    static constexpr int patientReadMs = 2000;
    static constexpr int shortReadMs = 250;

    FakePrsk05Terminal terminal;
    TempDir dir;
    DriverClock clock;
    ScriptedMessageBox boxes{IDNO};
    TDM hub{dir.path(), clock, InstallationSettings{}};
    // The hub's own PRSK05 driver: the facade's operations reach the same object.
    CsobTerminal& csob = ownDriver(hub);

private:
    static CsobTerminal& ownDriver(TDM& hub) {
        auto* driver = dynamic_cast<CsobTerminal*>(hub.csobTerminal.get());
        if (driver == nullptr) {
            throw std::logic_error("the hub built no PRSK05 driver");
        }
        return *driver;
    }
};

} // namespace prsk05test
