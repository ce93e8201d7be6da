#include "settings/PrintManagerTest.h"

#include "hub/LinkAimBack.h"
#include "hub/OperationGuard.h"
#include "hub/UnitDM.h"
#include "platform/MessageBox.h"
#include "settings/SettingsChecks.h"
#include "settings/SettingsModel.h"
#include "shared/CodePage.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <QFileInfo>

namespace {

// The print manager's information answer ends with this byte.
constexpr char ETX = 0x03;

[[noreturn]] void outcome(const char* utf8, std::int16_t code) {
    throw payException(QString::fromUtf8(utf8), code);
}

} // namespace

PrintManagerTest::PrintManagerTest(TDM& hub) : hub_(hub) {}

std::optional<FieldProblem> PrintManagerTest::BtnRbTestClick(SettingsForm& f) {
    if (auto bad = firstBadField(f, printManagerTestFields())) {
        return bad;
    }
    QString report;
    {
        OperationGuard guard(hub_.operations());
        if (!guard.acquired()) {
            showOperationBusyBox();
            return std::nullopt;
        }
        // The test runs on the window's host and port; the register's documents go on to the
        // print manager in force, whatever the test found.
        const PrintManagerLinkAimBack aimBack(hub_);
        // Closed on every way out: a connection left open would be the one the next document
        // goes to, with the test's unread answers in front of its own.
        struct Closer {
            TDM& hub;
            ~Closer() { hub.disconnectPrintManager(); }
        };
        const Closer closer{hub_};
        try {
            run(f);
        } catch (const payException& result) {
            report = result.message();
        }
    }
    messageBoxService().show(owner, QStringLiteral("RB4700 info"), report,
                             MB_OK | MB_ICONINFORMATION);
    return std::nullopt;
}

void PrintManagerTest::run(SettingsForm& f) {
    hub_.retargetPrintManagerLink(codepage::qStringToAnsi(f.EditRbHost), fieldInt(f.EditRbPort));
    hub_.ensureConnected(hub_.IdTCPClientRb);

    const QString infoPath = settingsPath(hub_, f.EditInfoRb);
    if (infoPath.isEmpty() || !QFileInfo(QFileInfo(infoPath).absolutePath()).isDir()) {
        outcome("Adresár na vytvorenie súboru info.txt neexistuje", PAY_ERR_DEVICE_TEST);
    }

    hub_.printManagerSend(HeaderConstants::emptyFrameI);
    const std::string identity = hub_.printManagerRead(8);
    // The saved identity, not the edit: the test checks what the program will expect.
    const std::string& expected = hub_.config().pmIdentif;
    if (!expected.empty() && identity.find(expected) == std::string::npos) {
        outcome(f.CheckBoxRB4700 ? "Tlačový manažér nenájdený" : "Zariadenie LZ3900 nenájdené",
                PAY_ERR_DEVICE_TEST);
    }

    f.MemoReceipt.clear();
    hub_.printManagerSend(HeaderConstants::emptyFrameIUpper);
    f.MemoReceipt = codepage::ansiToQString(hub_.printManagerReadUntil(ETX, false, false));
    hub_.disconnectPrintManager();
    outcome(f.CheckBoxRB4700 ? "Tlačový manažér detekovaný" : "Zariadenie LZ3900 detekované",
            PAY_INFO_OK);
}
