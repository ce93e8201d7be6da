#pragma once
// The slip-printer controls of the "Miravo" panel ("Konfigurácia" page): which of them can be
// used given the others, and what a click on one of the channel boxes does to the rest.
#include "settings/SettingsForm.h"

struct SlipPrinterEnabled {
    bool ComboBoxPrinterPort = false;
    bool EditQrPrnPort = false;
    bool EditQrPrnIp = false;
    bool EditQrPrnFile = false;
    bool ButtonQrRB4700Path = false;
    bool rgPrinter = false;
    bool ButtonTestPrinter = false;

    bool operator==(const SlipPrinterEnabled&) const = default;
};

// The serial port only for the external printer ("Externá"), host and port only for printing
// over TCP, the slip file and its browse button only for printing through the file, the printer
// kind and the test print only while QR slips are printed at all.
SlipPrinterEnabled updatePrinterControls(const SettingsForm& form);

// The click handlers of the channel boxes, after the click has changed the box: printing over
// TCP and through the file exclude each other, and the file (which carries the cash register's
// print language) selects "eKasa"; unchecking it selects "Externá" again.
void CheckBoxPrintOnIpClick(SettingsForm& form);
void CheckBoxPrintOnLZClick(SettingsForm& form);
