/*
 * Checks how a set of inputs becomes an enabled and a visible setting for the tray menu items, and
 * how those inputs are read from the hub. The table cases start from one menu with everything on,
 * change an input or two, and compare just the items they list. Separate tests count how often the
 * rule calls its callbacks, pin the item table's order, captions and parents, and show that a busy
 * operation lock makes the printer count as not ok.
 */
#include "shell/TrayMenuRule.h"

#include "hub/HubFixture.h"
#include "hub/OperationGuard.h"
#include "hub/Qrconfig.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using I = TrayItem;

// An empty optional is itself an expectation: the rule must leave that setting undecided. It does
// not mean that the setting goes unchecked.
struct Expect {
    std::optional<bool> enabled;
    std::optional<bool> visible;
};

// The state is indexed by the item's numeric value, so the enumerators must stay numbered from
// zero without gaps.
TrayItemState stateOf(const TrayMenuState& state, I item) {
    return state[static_cast<std::size_t>(item)];
}

// A menu for a configured terminal with everything switched on and a printable result.
TrayMenuInputs allOn() {
    TrayMenuInputs in;
    in.refundLast = true;
    // Must not be zero, since a zero amount disables LastStorno and would spoil the baseline for
    // the other cases.
    in.amount = 12.50;
    in.cancel = true;
    in.refund = true;
    // The printer answer and the receipt texts are callbacks, so the rule decides whether and how
    // often to ask for them.
    in.printerOk = [] {
        return true;
    };
    in.sellerText = [] {
        return std::string("merchant slip");
    };
    in.customerText = [] {
        return std::string("customer slip");
    };
    in.qrEnable = true;
    in.certLoaded = true;
    in.printOnPrn = true;
    // Zero is the value that hides the terminal items; 2 and even an unknown 7 count as a
    // terminal.
    in.terminalType = 2;
    return in;
}

// The name becomes part of the generated test name, so it must be unique in the table and hold
// only characters GoogleTest accepts there. Items missing from the expected map are not compared,
// so a case lists what its change affects plus any neighbours that must stay as they were.
struct RuleCase {
    const char* name;
    std::function<void(TrayMenuInputs&)> change;
    std::map<I, Expect> expected;
};

class TrayMenuRuleCases : public ::testing::TestWithParam<RuleCase> {};

TEST_P(TrayMenuRuleCases, SetsTheItemsItDecides) {
    TrayMenuInputs in = allOn();
    GetParam().change(in);
    const TrayMenuState state = trayMenuRule(in);
    for (const auto& [item, expect] : GetParam().expected) {
        // Adds the item's name to a failure message, because one case checks many items with the
        // same two comparisons.
        SCOPED_TRACE(trayItemInfo(item).name);
        EXPECT_EQ(stateOf(state, item).enabled, expect.enabled);
        EXPECT_EQ(stateOf(state, item).visible, expect.visible);
    }
}

// Short names keep each table entry readable as a pair, enabled first and visible second. For
// example, {T, untouched} demands that the item is enabled and that the rule says nothing about
// its visibility.
const bool T = true;
const bool F = false;
const auto untouched = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, TrayMenuRuleCases,
    ::testing::Values(RuleCase{"AllOn",
                               [](TrayMenuInputs&) {},
                               {{I::LastStorno, {T, T}},
                                {I::Cancelation, {T, T}},
                                {I::VrateniePlatby, {T, T}},
                                {I::VytlaobratterminluLz, {T, T}},
                                {I::PrintMerchant, {T, T}},
                                {I::PrintCustomer, {T, T}},
                                {I::QrPlatba, {T, T}},
                                {I::MnuMiravo, {T, T}},
                                {I::ZiadostVrateniePlatby, {T, untouched}},
                                {I::VytlaobratyterminaluPos, {untouched, T}},
                                {I::PripojTerminal, {untouched, T}},
                                {I::ServisnaPodpora, {untouched, untouched}},
                                {I::TrayMnuInfo, {untouched, untouched}},
                                {I::TryMnuEnd, {untouched, untouched}},
                                {I::TrayMnuConfig, {untouched, untouched}},
                                {I::Overenieplatby1, {untouched, untouched}},
                                {I::getStsAuthSrv1, {untouched, untouched}}}},
                      RuleCase{"NoTerminalHidesTheTerminalItems",
                               [](TrayMenuInputs& in) { in.terminalType = 0; },
                               {{I::PlatobnyTerminal, {untouched, F}},
                                {I::LastTransaction, {untouched, F}},
                                {I::PrintTerminal, {untouched, F}},
                                {I::PrintPrinter, {untouched, F}},
                                {I::PrintCustomer, {T, F}},
                                {I::PripojTerminal, {untouched, F}},
                                {I::QrPlatba, {T, T}}}},
                      RuleCase{"UnknownTypeCountsAsATerminal",
                               [](TrayMenuInputs& in) { in.terminalType = 7; },
                               {{I::PlatobnyTerminal, {untouched, T}}}},
                      RuleCase{"NoResultAmountDisablesLastStorno",
                               [](TrayMenuInputs& in) { in.amount = 0; },
                               {{I::LastStorno, {F, T}}}},
                      RuleCase{"RefundLastOff",
                               [](TrayMenuInputs& in) { in.refundLast = false; },
                               {{I::LastStorno, {F, T}}}},
                      RuleCase{
                          "OpenDialogLeavesCancelAndRefundAlone",
                          [](TrayMenuInputs& in) {
                              // Cancel is switched off as well to show which input wins: without
                              // the dialog it would give Cancelation F, but with the dialog open
                              // the enabled setting must stay undecided.
                              in.dialogOpen = true;
                              in.cancel = false;
                          },
                          {{I::Cancelation, {untouched, T}}, {I::VrateniePlatby, {untouched, T}}}},
                      RuleCase{"CancelAndRefundFollowTheirSwitches",
                               [](TrayMenuInputs& in) {
                                   in.cancel = false;
                                   in.refund = false;
                               },
                               {{I::Cancelation, {F, T}}, {I::VrateniePlatby, {F, T}}}},
                      RuleCase{"PrinterNotOkDisablesThePrintManagerItemsOnly",
                               [](TrayMenuInputs& in) {
                                   // The two Pos print items keep an undecided enabled setting
                                   // here, as they do not depend on the print manager, while the
                                   // Lz items and both receipt copies turn off.
                                   in.printerOk = [] {
                                       return false;
                                   };
                               },
                               {{I::VytlaobratterminluLz, {F, T}},
                                {I::VytlauzvierkuterminluLz, {F, T}},
                                {I::PrintMerchant, {F, T}},
                                {I::PrintCustomer, {F, T}},
                                {I::VytlaobratyterminaluPos, {untouched, T}},
                                {I::VytlauzvierkuterminluPos, {untouched, T}}}},
                      RuleCase{"EmptyReceiptTextDisablesItsCopy",
                               [](TrayMenuInputs& in) {
                                   // Only the merchant text is emptied, so PrintCustomer staying
                                   // enabled proves that each copy is judged by its own text.
                                   in.sellerText = [] {
                                       return std::string();
                                   };
                               },
                               {{I::PrintMerchant, {F, T}}, {I::PrintCustomer, {T, T}}}},
                      RuleCase{"QrOffHidesQrItems",
                               [](TrayMenuInputs& in) { in.qrEnable = false; },
                               {{I::QrPlatba, {T, F}}, {I::MnuMiravo, {T, F}}}},
                      RuleCase{"QrWithoutCertificateShowsThemDisabled",
                               [](TrayMenuInputs& in) { in.certLoaded = false; },
                               {{I::QrPlatba, {F, T}}, {I::MnuMiravo, {F, T}}}},
                      RuleCase{"QrSlipsOff",
                               [](TrayMenuInputs& in) { in.printOnPrn = false; },
                               {{I::ZiadostVrateniePlatby, {F, untouched}}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Several items depend on the printer, yet one menu build must share a single answer. A refused
// printer must also skip both text callbacks, as their result could no longer enable anything.
TEST(TrayMenuRule, AsksThePrinterOnceAndBuildsTextsOnlyWhenItIsOk) {
    TrayMenuInputs in = allOn();
    int asked = 0;
    int built = 0;
    in.printerOk = [&] {
        ++asked;
        return false;
    };
    // Both callbacks get the same counting lambda, so building either text would raise the count.
    in.sellerText = in.customerText = [&] {
        ++built;
        return std::string("x");
    };
    trayMenuRule(in);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(built, 0);
}

TEST(TrayMenuRule, MenuTableHasTheCaptionsAndTree) {
    const auto& items = trayMenuItems();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Position and enumerator value must agree; an item inserted in only one of the two places
        // fails here.
        EXPECT_EQ(static_cast<std::size_t>(items[i].item), i);
    }
    // Captions are compared byte for byte, including the double space here and the trailing space
    // of the next one.
    EXPECT_STREQ(trayItemInfo(I::Overenieplatby1).caption, "Overenie  poslednej platby");
    EXPECT_STREQ(trayItemInfo(I::PrintTerminal).caption, "-------- [ Tlač na Terminál ] -------- ");
    EXPECT_STREQ(trayItemInfo(I::PripojTerminal).caption, "Vyhľadaj + Pripoj  Terminál");
    EXPECT_EQ(trayItemInfo(I::getStsAuthSrv1).parent, I::MnuMiravo);
    EXPECT_EQ(trayItemInfo(I::VytlauzvierkuterminluLz).parent, I::PlatobnyTerminal);
    EXPECT_FALSE(trayItemInfo(I::PripojTerminal).parent.has_value());
    EXPECT_TRUE(trayItemInfo(I::N3).separator);
}

class TrayMenuInputsTest : public HubFixture {};

TEST_F(TrayMenuInputsTest, ReadsTheHubAndCountsABusyPrinterLinkAsNotOk) {
    // Cancel and refund get different values so that mixing up the two settings would show.
    TDM& dm = makeHub("[program]\nrefundLast=1\ncancel=1\nrefund=0\n[terminal]\ntype=2\n");
    dm.result.amount = 12.5;
    QrConfig qr;
    qr.qrCode.qrEnable = true;
    int checks = 0;
    auto check = [&] {
        ++checks;
        // Runs inside the printer callback, so it sees the lock as it stands during the check
        // itself.
        EXPECT_TRUE(dm.operations().busy()); // the exchange holds the guard
        return true;
    };
    TrayMenuInputs in = trayMenuInputs(dm, qr, false, check);
    EXPECT_TRUE(in.refundLast);
    EXPECT_DOUBLE_EQ(in.amount, 12.5);
    EXPECT_TRUE(in.cancel);
    EXPECT_FALSE(in.refund);
    EXPECT_TRUE(in.qrEnable);
    EXPECT_FALSE(in.certLoaded);
    EXPECT_EQ(in.terminalType, 2);
    EXPECT_TRUE(in.printerOk());
    EXPECT_EQ(checks, 1);

    // Holds the lock until the end of the test. The callback must now answer false without running
    // the check, which is why the count stays at 1.
    OperationGuard running(dm.operations());
    EXPECT_FALSE(in.printerOk());
    EXPECT_EQ(checks, 1);
}

} // namespace
