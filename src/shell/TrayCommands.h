#pragma once
// The commands of the tray menu that work the card terminal, and service support. Each click
// handler of the main window forwards to the method of the same name here; the windows it opens
// and the menu it disables are reached through TrayWindows, the print manager through
// PrinterAccess, the terminal through the hub's facade.
//
// Every command disables its items (disabledWhileRunning) while it runs and enables them again
// however it ends. A command holds the one-operation guard only while it uses the terminal or the
// print manager, and across a question that lies between two such uses (the storno confirmation:
// a request processed meanwhile would become the "last" transaction the answer reverses); never
// while the operator reads a report, a window or a closing box. A command that finds the guard
// held shows the busy box and does nothing. Errors the command does not handle (those that the
// program's error box shows) reach the caller after the items are enabled again.
//
// Main thread only.
#include "shell/TrayMenu.h"

#include <filesystem>
#include <string>

class OperationGuard;
class PrinterAccess;
class TDM;
struct QrConfig;

// "Chyba detekcie tlačiarne alebo tlačového manažéra" (UTF-8): the caption of the print-manager
// boxes of the main window.
extern const char* const printerBoxCaption;

// The maker's firm name in the service-support box's caption.
extern const char* const makerFirmName;

// The terminal's address as the report window and the connection text show it: host, " : ",
// port in decimal.
std::string terminalAddressText(const TDM& hub);

class TrayCommands {
public:
    // `programPath`: the running program (its file name titles the information window);
    // `qrSettings` the QR settings the information window reports.
    TrayCommands(TDM& hub, const QrConfig& qrSettings, PrinterAccess& printer, TrayWindows& windows,
                 std::filesystem::path programPath);

    // "Zobraz obraty Terminálu": the terminal's turnover in the report window.
    void TrayMnuSalesClick();
    // "Zobraz poslednú transakciu": the last card slip, asked of the terminal when none is held.
    void LastTransactionClick();
    // The turnover / the closure printed by the terminal.
    void VytlaobratyterminaluPosClick();
    void VytlauzvierkuterminluPosClick();
    // The turnover / the closure printed through the print manager (after its identity check).
    void VytlaobratterminluLzClick();
    void VytlauzvierkuterminluLzClick();
    // A copy of the last card slip for the merchant / the customer through the print manager.
    void PrintMerchantClick();
    void PrintCustomerClick();
    // "Storno poslednej transakcie".
    void LastStornoClick();
    // The storno/refund window in storno (0) / refund (1) mode, then the journal.
    void CancelationClick();
    void VrateniePlatbyClick();
    // "Vyhľadaj + Pripoj  Terminál".
    void PripojTerminalClick();
    // "Info nastavenia programu": the information window with a fresh report.
    void TrayMnuInfoClick();
    // "Servisná podpora": the service organisation's box, then its remote-support program.
    void ServisnaPodporaClick();

    // The storno/refund window is shown by CancelationClick or VrateniePlatbyClick; the menu's
    // rules leave both items disabled meanwhile.
    bool dialogOpen() const { return dialogOpen_; }

private:
    void printTotalsCommand(TrayCommandItem item, bool subtotal, bool onTerminal, bool checkFirst);
    void printTotals(bool subtotal, bool onTerminal, OperationGuard& guard);
    void printCopyCommand(TrayCommandItem item, bool merchantCopy);
    bool printTerminalSlip(bool merchantCopy, OperationGuard& guard);
    void cancelationCommand(TrayCommandItem item, int mode);
    TDM& hub_;
    const QrConfig& qrSettings_;
    PrinterAccess& printer_;
    TrayWindows& windows_;
    std::filesystem::path programPath_;
    bool dialogOpen_ = false;
};
