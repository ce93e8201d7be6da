/*
 * Works on the form's values alone: updatePrinterControls derives the enabled flags afresh on each
 * call, so a caller needs it again after a click handler has changed the form.
 */
#include "settings/SlipPrinterControls.h"

namespace {

constexpr int externalPrinter = 0; // rgPrinter "Externá"
constexpr int eKasa = 1;           // rgPrinter "eKasa"

} // namespace

SlipPrinterEnabled updatePrinterControls(const SettingsForm& f) {
    SlipPrinterEnabled e;
    e.ComboBoxPrinterPort = f.rgPrinter == externalPrinter;
    e.EditQrPrnPort = f.CheckBoxPrintOnIp;
    e.EditQrPrnIp = f.CheckBoxPrintOnIp;
    e.EditQrPrnFile = f.CheckBoxPrintOnLZ;
    e.ButtonQrRB4700Path = f.CheckBoxPrintOnLZ;
    e.rgPrinter = f.CheckBoxPrinter;
    e.ButtonTestPrinter = f.CheckBoxPrinter;
    return e;
}

void CheckBoxPrintOnIpClick(SettingsForm& f) {
    if (f.CheckBoxPrintOnIp) {
        f.CheckBoxPrintOnLZ = false;
    }
}

void CheckBoxPrintOnLZClick(SettingsForm& f) {
    if (f.CheckBoxPrintOnLZ) {
        f.rgPrinter = eKasa;
        f.CheckBoxPrintOnIp = false;
    } else {
        // Value 0 also makes the next updatePrinterControls enable the serial port list again.
        f.rgPrinter = externalPrinter;
    }
}
