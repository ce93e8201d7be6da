#pragma once
// The test print of the slip-printer controls ("Test" on the "Miravo" panel): the controls are
// taken into the in-memory [QR_CODE] settings as they stand (not saved), a QR payment identifier
// of 0.50 EUR is obtained from the service and its to-pay slip goes to the target those controls
// chose, exactly as a real QR payment's slip would.
//
// The busy guard is held from the identifier request to the end of the printing (the slip may
// use the print-manager link), and only then: the controls are taken and the IBAN checked
// without it, and a box of the test itself is shown after it is released. Found held, the
// shell's busy box says so and no identifier is requested and nothing printed.
//
// Main thread only; blocks while it waits for the service and the printer.
#include "settings/SettingsForm.h"
#include "settings/SettingsModel.h"

class OperationLock;
class QrSlipPrinter;
class TDM;
class TDMQ;

class TestPrint {
public:
    TestPrint(TDM& hub, QrSettingsStore& store, TDMQ& qr, QrSlipPrinter& printer);

    // The window the boxes belong to.
    void* owner = nullptr;

    // The test print of the controls in `form`.
    void ButtonTestPrinterClick(const SettingsForm& form);

private:
    void showBox(const char* captionUtf8, const char* textUtf8) const;

    SettingsModel model_;
    TDMQ& qr_;
    QrSlipPrinter& printer_;
    OperationLock& operations_; // the hub's: a slip to the print manager uses its link
};
