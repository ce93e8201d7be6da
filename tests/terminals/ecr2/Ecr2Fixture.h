#pragma once
// A hub aimed at a fake GP terminal (ECR2), with the hub's own ECR2 driver, scripted message
// boxes answering No, and a result file in a temporary folder. The link's reads wait 2 s and an
// answer 4 s, so a fake terminal slowed down by a loaded machine still answers in time (an
// exchange that goes well never waits a read out); tests whose point is a wait running out use
// shortWaits().
#include "common/DebugLog.h"
#include "fakes/FakeEcr2Terminal.h"
#include "hub/UnitDM.h"
#include "platform/ExeDir.h"
#include "shared/CodePage.h"
#include "support/DriverSupport.h"
#include "support/ScriptedMessageBox.h"
#include "support/TempDir.h"
#include "terminals/ecr2/GpTerminal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace ecr2test {

using Step = FakeEcr2Terminal::Step;

inline const std::string terminalId = "T1234567";

inline std::string ansi(const char* utf8) {
    return codepage::utf8To1250(utf8);
}

// The frame of a request text as the terminal must receive it: STX, the text, ETX and the XOR
// of everything after STX (computed here, not by the driver).
inline std::string wire(const std::string& text) {
    std::string frame = "\x02" + text + "\x03";
    unsigned char sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i) {
        sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(frame[i]));
    }
    return frame + static_cast<char>(sum);
}

class Ecr2 : public ::testing::Test {
protected:
    Ecr2() {
        PayConfig& c = hub.config();
        c.type = 1; // GP
        c.terminalId = terminalId;
        c.protocol = "v116r02";
        c.outputPath = (dir / "out.json").string();
        shortWaits(false);
        // The terminal's clock agrees with the hub's, which stands at 10:00:00: its transactions
        // are dated a minute or so later (10:01:01 for sequence number 101).
        terminal.stampWith("20250115100");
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
    std::string debugLog() const {
        const auto file = debugLogPath(dir.path() / executablePath().filename());
        return std::filesystem::exists(file) ? readFileBytes(file) : std::string();
    }
    // The request texts the terminal received (frames without STX, ETX and checksum).
    std::vector<std::string> requestTexts() const {
        std::vector<std::string> texts;
        for (const std::string& frame : terminal.frames()) {
            texts.push_back(frame.substr(1, frame.size() - 3));
        }
        return texts;
    }

    static constexpr int patientReadMs = 2000;
    static constexpr int shortReadMs = 250;

    FakeEcr2Terminal terminal{terminalId};
    TempDir dir;
    DriverClock clock;
    ScriptedMessageBox boxes{IDNO};
    TDM hub{dir.path(), clock, InstallationSettings{}};
    // The hub's own ECR2 driver: the facade's operations reach the same object.
    GpTerminal& gp = ownDriver(hub);

private:
    static GpTerminal& ownDriver(TDM& dm) {
        auto* driver = dynamic_cast<GpTerminal*>(dm.gpTerminal.get());
        if (driver == nullptr) {
            throw std::logic_error("the hub built no ECR2 driver");
        }
        return *driver;
    }
};

} // namespace ecr2test
