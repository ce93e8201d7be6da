/*
 * Maps tray items to fixed text names and lists the items to disable while a given command runs.
 * Both functions are plain switches that keep no state, so they can be called in any order.
 */
#include "hub/tray/TrayMenu.h"

const char* trayItemName(TrayItem item) {
    switch (item) {
    case TrayItem::TrayMnuSales:
        return "TrayMnuSales";
    case TrayItem::LastTransaction:
        return "LastTransaction";
    case TrayItem::VytlaobratyterminaluPos:
        return "VytlaobratyterminaluPos";
    case TrayItem::VytlauzvierkuterminluPos:
        return "VytlauzvierkuterminluPos";
    case TrayItem::VytlaobratterminluLz:
        return "VytlaobratterminluLz";
    case TrayItem::VytlauzvierkuterminluLz:
        return "VytlauzvierkuterminluLz";
    case TrayItem::PrintMerchant:
        return "PrintMerchant";
    case TrayItem::PrintCustomer:
        return "PrintCustomer";
    case TrayItem::LastStorno:
        return "LastStorno";
    case TrayItem::Cancelation:
        return "Cancelation";
    case TrayItem::VrateniePlatby:
        return "VrateniePlatby";
    case TrayItem::PripojTerminal:
        return "PripojTerminal";
    case TrayItem::TrayMnuInfo:
        return "TrayMnuInfo";
    }
    // Reached only by a value outside the cases above. Leaving out a default label lets the
    // compiler warn when a new enumerator has no name.
    return "";
}

// The command itself comes first, then the partner it shares something with.
std::vector<TrayItem> disabledWhileRunning(TrayItem command) {
    switch (command) {
    // The two displays both talk to the terminal and both open the report window.
    case TrayItem::TrayMnuSales:
        return {TrayItem::TrayMnuSales, TrayItem::LastTransaction};
    case TrayItem::LastTransaction:
        return {TrayItem::LastTransaction, TrayItem::TrayMnuSales};
    // Storno and refund share the one window.
    case TrayItem::Cancelation:
        return {TrayItem::Cancelation, TrayItem::VrateniePlatby};
    case TrayItem::VrateniePlatby:
        return {TrayItem::VrateniePlatby, TrayItem::Cancelation};
    // A command with no partner blocks just itself; a new item that shares a window needs its own
    // case.
    default:
        return {command};
    }
}
