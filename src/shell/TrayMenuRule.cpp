/*
 * Holds the tray menu as a fixed table and works out, from a snapshot of settings and state, which
 * items are enabled and visible. trayMenuInputs copies the plain values from the hub and the QR
 * settings and wraps the costly questions (printer, receipt texts) in callbacks. trayMenuRule then
 * calls those only as far as it needs them and writes its answers into an array indexed by
 * TrayItem. A state it leaves empty tells the caller to change nothing.
 */
#include "shell/TrayMenuRule.h"

#include "hub/OperationGuard.h"
#include "hub/Qrconfig.h"
#include "hub/ReceiptTexts.h"
#include "hub/UnitDM.h"

#include <utility>

namespace {

using I = TrayItem;

constexpr TrayItemInfo item(I id, const char* name, const char* caption,
                            std::optional<I> parent = std::nullopt) {
    return {id, name, caption, parent, false, false};
}
constexpr TrayItemInfo separator(I id, const char* name) {
    return {id, name, "", std::nullopt, true, false};
}
constexpr TrayItemInfo submenu(I id, const char* name, const char* caption) {
    return {id, name, caption, std::nullopt, false, true};
}

// The rows must stand in the order of the TrayItem enumerators, because trayItemInfo uses the
// enumerator as index: LastStorno is 10 and must be row 10, counted from 0. Swapped rows compile
// and give items the wrong captions; a missing row also compiles and leaves a zeroed entry at the
// end.
const std::array<TrayItemInfo, trayItemCount> items = {{
    item(I::ServisnaPodpora, "ServisnaPodpora", "Servisná podpora"),
    item(I::TrayMnuInfo, "TrayMnuInfo", "Info nastavenia programu"),
    separator(I::N4, "N4"),
    item(I::QrPlatba, "QrPlatba", "Lumira"),
    submenu(I::MnuMiravo, "MnuMiravo", "Miravo"),
    item(I::Overenieplatby1, "Overenieplatby1", "Overenie  poslednej platby", I::MnuMiravo),
    item(I::PoslednePlatby, "PoslednePlatby", "Zobraz posledné platby", I::MnuMiravo),
    item(I::ZiadostVrateniePlatby, "ZiadostVrateniePlatby", "Tlač žiadosti o vrátenie platby",
         I::MnuMiravo),
    item(I::getStsAuthSrv1, "getStsAuthSrv1", "Overenie dostupnosti serverov", I::MnuMiravo),
    submenu(I::PlatobnyTerminal, "PlatobnyTerminal", "Platobný terminál"),
    item(I::LastStorno, "LastStorno", "Storno poslednej transakcie", I::PlatobnyTerminal),
    item(I::Cancelation, "Cancelation", "Storno ľubovoľnej transakcie", I::PlatobnyTerminal),
    item(I::VrateniePlatby, "VrateniePlatby", "Vrátenie platby na účet karty", I::PlatobnyTerminal),
    item(I::LastTransaction, "LastTransaction", "Zobraz poslednú transakciu", I::PlatobnyTerminal),
    item(I::TrayMnuSales, "TrayMnuSales", "Zobraz obraty Terminálu", I::PlatobnyTerminal),
    item(I::PrintTerminal, "PrintTerminal", "-------- [ Tlač na Terminál ] -------- ",
         I::PlatobnyTerminal),
    item(I::VytlaobratyterminaluPos, "VytlaobratyterminaluPos", "Vytlač obraty terminálu",
         I::PlatobnyTerminal),
    item(I::VytlauzvierkuterminluPos, "VytlauzvierkuterminluPos", "Vytlač uzávierku terminálu",
         I::PlatobnyTerminal),
    item(I::PrintPrinter, "PrintPrinter", "-------- [ Tlač na Tlačiareň ] --------",
         I::PlatobnyTerminal),
    item(I::VytlaobratterminluLz, "VytlaobratterminluLz", "Vytlač obraty terminálu",
         I::PlatobnyTerminal),
    item(I::PrintMerchant, "PrintMerchant", "Vytlač potvrdenie pre Predajcu", I::PlatobnyTerminal),
    item(I::PrintCustomer, "PrintCustomer", "Vytlač potvrdenie pre Zákazníka", I::PlatobnyTerminal),
    item(I::VytlauzvierkuterminluLz, "VytlauzvierkuterminluLz", "Vytlač uzávierku terminálu",
         I::PlatobnyTerminal),
    item(I::PripojTerminal, "PripojTerminal", "Vyhľadaj + Pripoj  Terminál"),
    separator(I::N3, "N3"),
    item(I::TryMnuEnd, "TryMnuEnd", "Ukončenie programu"),
    item(I::TrayMnuConfig, "TrayMnuConfig", "Konfigurácia programu"),
}};

} // namespace

const std::array<TrayItemInfo, trayItemCount>& trayMenuItems() {
    return items;
}

// The id must be a real item; TrayItem::count would index one past the last row.
const TrayItemInfo& trayItemInfo(TrayItem id) {
    return items[static_cast<std::size_t>(id)];
}

TrayMenuState trayMenuRule(const TrayMenuInputs& in) {
    TrayMenuState state;
    // The reference return type matters: the assignments below must write into `state`, not into a
    // copy.
    auto at = [&state](I id) -> TrayItemState& {
        return state[static_cast<std::size_t>(id)];
    };

    // Needs both the setting and a current amount: with refundLast on, 12.50 enables the item and
    // 0 disables it.
    at(I::LastStorno).enabled = in.refundLast && in.amount != 0;
    // While the dialog is open both states stay empty, so the menu keeps what it has. Writing the
    // settings here could enable items that DisabledItems has switched off for the running
    // command.
    if (!in.dialogOpen) {
        at(I::Cancelation).enabled = in.cancel;
        at(I::VrateniePlatby).enabled = in.refund;
    }
    // One answer serves the four printer items below. An unset callback counts as not ok instead
    // of throwing std::bad_function_call.
    const bool printerOk = in.printerOk && in.printerOk();
    at(I::VytlauzvierkuterminluLz).enabled = printerOk;
    at(I::VytlaobratterminluLz).enabled = printerOk;
    // The order of the && operands keeps the receipt from being built when there is no printer to
    // print it on.
    at(I::PrintMerchant).enabled = printerOk && in.sellerText && !in.sellerText().empty();
    at(I::PrintCustomer).enabled = printerOk && in.customerText && !in.customerText().empty();
    for (I qr : {I::QrPlatba, I::MnuMiravo}) {
        // The settings decide whether the item shows, the certificate whether it can be used: QR
        // enabled without a certificate gives a visible, greyed item.
        at(qr).visible = in.qrEnable;
        at(qr).enabled = in.certLoaded;
    }
    at(I::ZiadostVrateniePlatby).enabled = in.printOnPrn;
    const bool terminal = in.terminalType != 0;
    for (I id :
         {I::PlatobnyTerminal, I::LastTransaction, I::TrayMnuSales, I::Cancelation, I::LastStorno,
          I::VrateniePlatby, I::PrintTerminal, I::VytlaobratyterminaluPos,
          I::VytlauzvierkuterminluPos, I::PrintPrinter, I::VytlaobratterminluLz,
          I::VytlauzvierkuterminluLz, I::PrintMerchant, I::PrintCustomer, I::PripojTerminal}) {
        // Visibility is set apart from the enabled state: with type 0 and a working printer,
        // PrintMerchant may be enabled yet hidden.
        at(id).visible = terminal;
    }
    return state;
}

TrayMenuInputs trayMenuInputs(TDM& hub, const QrConfig& qr, bool dialogOpen,
                              std::function<bool()> checkPrinter) {
    // The callbacks capture the hub by reference, so it must outlive these inputs, and they read
    // the hub when they are called, not when they are built.
    TrayMenuInputs in;
    const PayConfig& config = hub.config();
    in.refundLast = config.refundLast;
    in.amount = hub.result.amount;
    in.dialogOpen = dialogOpen;
    in.cancel = config.cancel;
    in.refund = config.refund;
    in.printerOk = [&hub, check = std::move(checkPrinter)] {
        if (hub.operations().busy() || !check) {
            return false;
        }
        // Held until check() has returned, so the query counts as an operation of its own. It
        // comes after the busy() test, which must see only other operations.
        OperationGuard guard(hub.operations());
        return check();
    };
    in.sellerText = [&hub] {
        return sellerReceiptText(hub);
    };
    in.customerText = [&hub] {
        return customerReceiptText(hub);
    };
    in.qrEnable = qr.qrCode.qrEnable;
    in.certLoaded = qr.certLoaded;
    in.printOnPrn = qr.qrCode.printOnPrn;
    in.terminalType = config.type;
    return in;
}
