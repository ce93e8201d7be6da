#pragma once
// The tray menu: its items (names, captions, tree) and the rule that decides, each time the menu
// opens, which items are enabled and visible. The window builds the menu from the table and
// applies the rule's answer; everything that decides is here.
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class TDM;
struct QrConfig;

// Every item of the tray menu, in display order (submenu items follow their submenu).
enum class TrayItem : std::size_t {
    ServisnaPodpora,
    TrayMnuInfo,
    N4,
    QrPlatba,
    MnuMiravo,
    Overenieplatby1,
    PoslednePlatby,
    ZiadostVrateniePlatby,
    getStsAuthSrv1,
    PlatobnyTerminal,
    LastStorno,
    Cancelation,
    VrateniePlatby,
    LastTransaction,
    TrayMnuSales,
    PrintTerminal,
    VytlaobratyterminaluPos,
    VytlauzvierkuterminluPos,
    PrintPrinter,
    VytlaobratterminluLz,
    PrintMerchant,
    PrintCustomer,
    VytlauzvierkuterminluLz,
    PripojTerminal,
    N3,
    TryMnuEnd,
    TrayMnuConfig,
    count
};
inline constexpr std::size_t trayItemCount = static_cast<std::size_t>(TrayItem::count);

struct TrayItemInfo {
    TrayItem item;
    const char* name;               // the item's name, also its object name in the window
    const char* caption;            // UTF-8; empty for a separator
    std::optional<TrayItem> parent; // the submenu it belongs to
    bool separator;
    bool submenu;
};
// The menu in display order.
const std::array<TrayItemInfo, trayItemCount>& trayMenuItems();
const TrayItemInfo& trayItemInfo(TrayItem item);

// What the rule reads, at the moment the menu opens.
struct TrayMenuInputs {
    bool refundLast = false; // [program] refundLast
    double amount = 0;       // amount of the current transaction result
    bool dialogOpen = false; // the storno/refund dialog is open
    bool cancel = false;     // [program] cancel
    bool refund = false;     // [program] refund
    // The print manager answers (TDM::checkPrinter without force and error dialog). Asked once.
    std::function<bool()> printerOk;
    // The printable merchant and customer receipt texts of the current result; built only when
    // the printer is ok.
    std::function<std::string()> sellerText;
    std::function<std::string()> customerText;
    bool qrEnable = false;   // [QR_CODE] QR_ENABLE
    bool certLoaded = false; // the client certificate is loaded
    bool printOnPrn = false; // [QR_CODE] PRINTONPRN
    int terminalType = 0;    // [terminal] type
};

// The rule's answer: for each item, the enabled and visible states it sets; an item (or a state)
// the rule does not touch keeps what it had.
struct TrayItemState {
    std::optional<bool> enabled;
    std::optional<bool> visible;
};
using TrayMenuState = std::array<TrayItemState, trayItemCount>;

TrayMenuState trayMenuRule(const TrayMenuInputs& inputs);

// The inputs from the hub and the QR settings. The print manager is asked through
// `checkPrinter`, except while another terminal operation holds the busy guard: then the printer
// counts as not ok (its link is in use).
TrayMenuInputs trayMenuInputs(TDM& hub, const QrConfig& qr, bool dialogOpen,
                              std::function<bool()> checkPrinter);
