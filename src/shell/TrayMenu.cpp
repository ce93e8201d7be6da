/*
 * Gives each tray command its menu item name and the set of items that must be off while it runs,
 * and ties that set to a scope. DisabledItems asks disabledWhileRunning once, switches the items
 * off through TrayWindows and switches the same items on when it is destroyed. The shared pairs
 * are listed in both directions, so whichever command of a pair starts first blocks the other.
 */
#include "shell/TrayMenu.h"

const char* commandItemName(TrayCommandItem item) {
    switch (item) {
    case TrayCommandItem::TrayMnuSales:
        return "TrayMnuSales";
    case TrayCommandItem::LastTransaction:
        return "LastTransaction";
    case TrayCommandItem::VytlaobratyterminaluPos:
        return "VytlaobratyterminaluPos";
    case TrayCommandItem::VytlauzvierkuterminluPos:
        return "VytlauzvierkuterminluPos";
    case TrayCommandItem::VytlaobratterminluLz:
        return "VytlaobratterminluLz";
    case TrayCommandItem::VytlauzvierkuterminluLz:
        return "VytlauzvierkuterminluLz";
    case TrayCommandItem::PrintMerchant:
        return "PrintMerchant";
    case TrayCommandItem::PrintCustomer:
        return "PrintCustomer";
    case TrayCommandItem::LastStorno:
        return "LastStorno";
    case TrayCommandItem::Cancelation:
        return "Cancelation";
    case TrayCommandItem::VrateniePlatby:
        return "VrateniePlatby";
    case TrayCommandItem::PripojTerminal:
        return "PripojTerminal";
    case TrayCommandItem::TrayMnuInfo:
        return "TrayMnuInfo";
    case TrayCommandItem::ZiadostVrateniePlatby:
        return "ZiadostVrateniePlatby";
    case TrayCommandItem::getStsAuthSrv1:
        return "getStsAuthSrv1";
    }
    // Reached only by a value that is no enumerator. Without a default case the compiler can warn
    // when a new item lacks its name.
    return "";
}

std::vector<TrayCommandItem> disabledWhileRunning(TrayCommandItem command) {
    switch (command) {
    // The two displays both talk to the terminal and both open the report window.
    case TrayCommandItem::TrayMnuSales:
        return {TrayCommandItem::TrayMnuSales, TrayCommandItem::LastTransaction};
    case TrayCommandItem::LastTransaction:
        return {TrayCommandItem::LastTransaction, TrayCommandItem::TrayMnuSales};
    // Storno and refund share the one window.
    case TrayCommandItem::Cancelation:
        return {TrayCommandItem::Cancelation, TrayCommandItem::VrateniePlatby};
    case TrayCommandItem::VrateniePlatby:
        return {TrayCommandItem::VrateniePlatby, TrayCommandItem::Cancelation};
    default:
        // A command with no shared window blocks itself alone: PrintMerchant gives
        // {PrintMerchant}.
        return {command};
    }
}

DisabledItems::DisabledItems(TrayWindows& windows, TrayCommandItem command)
    : windows_(windows), items_(disabledWhileRunning(command)) {
    for (TrayCommandItem item : items_) {
        windows_.setItemEnabled(item, false);
    }
}

DisabledItems::~DisabledItems() {
    // Runs during exception unwinding too. The TrayWindows reference must still be valid here, so
    // it has to outlive this object.
    for (TrayCommandItem item : items_) {
        windows_.setItemEnabled(item, true);
    }
}
