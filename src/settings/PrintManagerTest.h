#pragma once
// The print-manager test of the settings window ("Test" on the "RB4700 - LZ3900" panel): the
// link aimed at the host and port as they stand in the edits, the answer file's folder, the
// identity query and the information query, each outcome reported in the "RB4700 info" box.
//
// Main thread only.
#include "settings/SettingsForm.h"

#include <optional>

class TDM;

class PrintManagerTest {
public:
    explicit PrintManagerTest(TDM& hub);

    // Boxes belong to this window.
    void* owner = nullptr;

    // Checks the port field first (a bad one is returned and the link is not touched). Aims the
    // print-manager link at EditRbHost:EditRbPort for the test only, connects, checks that the
    // folder of EditInfoRb exists (a relative path lies in the program's folder), asks the
    // identity (8 bytes, which must hold the saved [RB4700] identif unless it is empty) and the
    // information (up to byte 03, shown in MemoReceipt). The link is closed, aimed back at the
    // host, port and time-outs in force and the guard released on every way out, before the
    // outcome is shown: "Tlačový manažér detekovaný" / "Zariadenie LZ3900 detekované" (by
    // CheckBoxRB4700), or the failure's text (-2021 for the folder and the identity, the link's
    // -2000 and -2003 texts). Other errors reach the caller.
    std::optional<FieldProblem> BtnRbTestClick(SettingsForm& form);

private:
    // Raises the outcome as a payException, success included (code PAY_INFO_OK).
    [[noreturn]] void run(SettingsForm& form);

    TDM& hub_;
};
