#pragma once
// A hub aimed at a fake print manager, for the tests of the document hand-over and the hub's
// print-manager commands: boxes and tray hints are recorded, the result is an approved CSOB
// purchase of 12.50 EUR, and the answer folder is a folder of the test's own.
#include "fakes/FakePrintManager.h"
#include "hub/HubFixture.h"
#include "platform/Clock.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"
#include "support/RecordingTray.h"
#include "support/ScriptedMessageBox.h"

#include <functional>
#include <string>
#include <vector>

// Expected texts are written in UTF-8 here; the program's are Windows-1250.
inline std::string ansi(const std::string& utf8) {
    return codepage::utf8To1250(utf8);
}

// A clock whose pauses take no time; `onPause` runs at each with its number (1, 2, ...), so a
// test can let the outside world move on exactly there.
class PauseClock final : public Clock {
public:
    DateTime now() const override { return DateTime(46000.5); }
    std::int64_t tickMs() const override { return tick_; }
    void sleep(std::chrono::milliseconds duration) override {
        pauses.push_back(duration.count());
        tick_ += duration.count();
        if (onPause) {
            onPause(pauses.size());
        }
    }

    std::vector<std::int64_t> pauses;
    std::function<void(std::size_t)> onPause;

private:
    std::int64_t tick_ = 1'000'000;
};

class PrintManagerFixture : public HubFixture {
protected:
    PrintManagerFixture() { std::filesystem::create_directory(answers()); }

    // `ini` adds sections that the base does not have ([timeouts], [csobEcr2]).
    TDM& printingHub(const std::string& ini = "") {
        TDM& dm = makeHub("[program]\ndebug=1\ninfopath=" + (answers() / "info.txt").string() +
                          "\n[terminal]\ntype=2\ncontrol_flag=1\n"
                          "[RB4700]\nactive=1\nhost=127.0.0.1\nport=" +
                          std::to_string(pm.port()) + "\nreadTimeout=5000\n" + ini);
        TransactionResult& r = dm.result;
        r.transType = ttPurchase;
        r.terminalId = "T0012345";
        r.transId = 4711;
        r.card.number = "************1234";
        r.card.aid = "A0000000041010";
        r.card.type = "MASTERCARD";
        r.acceptSts = 1;
        r.pinSts = 1;
        r.respMsg = "SCHVALENE";
        r.authCode = "A1B2C3";
        r.dateText = "05.03.2025 09:07:05";
        r.amount = 12.5;
        return dm;
    }

    std::filesystem::path rbInfo() const { return dir / "RB_INFO"; }
    std::filesystem::path answers() const { return dir / "answers"; }

    // The approved customer slip of the result above, written out independently.
    static std::string approvedSlip() {
        return ansi("\r\n^B======= POTVRDENKA PRE ZÁKAZNÍKA =======^N\r\n"
                    "05.03.2025 09:07:05       TID: T0012345\r\n^B"
                    "^B          Transakcia potvrdená^N\r\n"
                    "^N----------------------------------------\r\n^B"
                    "^B               SCHVALENE\r\n"
                    "            Platba 12.50 EUR^N\r\n"
                    "PAN:   ************1234\r\n"
                    "CARD:  MASTERCARD\r\n"
                    "AID:   A0000000041010\r\n"
                    "PIN:   With PIN\r\n"
                    "Autorizačný kód:   A1B2C3\r\n"
                    "Transakčné číslo:  4711\r\n"
                    "\r========================================\r\n");
    }

    ScriptedMessageBox boxes;
    RecordingTray tray;
    FakePrintManager pm;
};
