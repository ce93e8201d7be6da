#pragma once
// The tray menu as the commands see it: the items that have a command of their own, which items a
// command disables while it runs, and what a command asks of the windows. The main window owns
// the menu and the windows; it implements TrayWindows and forwards each item's click to
// TrayCommands.
#include <string>
#include <vector>

// The menu items the tray commands and the information window disable. Their names
// (commandItemName) are the names of the main window's menu items.
enum class TrayCommandItem {
    TrayMnuSales,
    LastTransaction,
    VytlaobratyterminaluPos,
    VytlauzvierkuterminluPos,
    VytlaobratterminluLz,
    VytlauzvierkuterminluLz,
    PrintMerchant,
    PrintCustomer,
    LastStorno,
    Cancelation,
    VrateniePlatby,
    PripojTerminal,
    TrayMnuInfo,
    ZiadostVrateniePlatby,
    getStsAuthSrv1,
};

// "TrayMnuSales", "LastTransaction", ...
const char* commandItemName(TrayCommandItem item);

// The items the command of `command` disables while it runs (its own item first), and enables
// again when it ends, however it ends.
std::vector<TrayCommandItem> disabledWhileRunning(TrayCommandItem command);

class TrayWindows;

// Disables a command's items (disabledWhileRunning) for the command's lifetime: enabled again
// however the command ends.
class DisabledItems {
public:
    DisabledItems(TrayWindows& windows, TrayCommandItem command);
    ~DisabledItems();
    DisabledItems(const DisabledItems&) = delete;
    DisabledItems& operator=(const DisabledItems&) = delete;

private:
    TrayWindows& windows_;
    std::vector<TrayCommandItem> items_;
};

// The windows and the main window's state the commands use. Texts are 8-bit (Windows-1250); the
// windows convert them and show them as plain text.
class TrayWindows {
public:
    virtual ~TrayWindows() = default;

    virtual void setItemEnabled(TrayCommandItem item, bool enabled) = 0;
    // The three windows below return when the operator closes them. They block no other window:
    // the tray menu opens beside them, so a command may run while another waits in one of them
    // (the disabled items, dialogOpen and the operation guard keep it from running twice).
    // The terminal report window: cleared, filled with `text`, titled `caption`.
    virtual void showTerminalReport(const std::string& caption, const std::string& text) = 0;
    // The storno/refund window in `mode` (0 storno, 1 refund).
    virtual void showCancelation(int mode) = 0;
    // The information window with `caption` and its report (lines end in CR LF).
    virtual void showInformation(const std::string& caption, const std::string& report) = 0;
    // Re-arms the request-file poller the way the main window arms it: interval [timeouts] scan,
    // enabled per [program] prnEnable (never while the settings window is open).
    virtual void armPoller() = 0;

protected:
    TrayWindows() = default;
    TrayWindows(const TrayWindows&) = default;
    TrayWindows& operator=(const TrayWindows&) = default;
};
