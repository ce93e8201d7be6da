#pragma once
// The card terminal's test bench of the settings window: detection at the address being edited
// ("Test" on the "Config" page), any terminal operation by hand ("Send"), and the pages that show
// the hub's current result. Every operation goes through the hub's terminal facade, the same way
// the request files go, under the one-operation guard.
//
// Main thread only.
#include "settings/SettingsForm.h"

#include <functional>
#include <optional>
#include <string>

class TDM;

// The bench's operations, by their item in ComboBoxTrans.
enum BenchOperation : int {
    benchSubtotal = 0,
    benchClosure = 1,
    benchResendInfo = 2,
    benchPurchase = 3,
    benchWithdrawal = 4,
    benchPurchaseCashback = 5,
    benchReversalLast = 6,
    benchCancelation = 7,
    benchRefund = 8,
    benchTransData = 9,
    benchTransCount = 10,
};

// The result pages ("Receive (RECV)", "Subtotal", "Output"), the reference a cancellation sends
// (EditLastIdentifier), the last request, the original date and the terminal ID, from the hub's
// current result and configuration.
void showTerminalResponse(const TDM& hub, SettingsForm& form);

// The operation flags of a bench operation: the control-flag combo's index (the configured flag
// when nothing is selected) plus 4 with "From POS to ECR" checked, as the controls stand.
int benchOperationFlags(const TDM& hub, const SettingsForm& form);

class TerminalBench {
public:
    explicit TerminalBench(TDM& hub);

    // Boxes belong to this window.
    void* owner = nullptr;
    // Enables or disables the "Test" button (BtnConnect).
    std::function<void(bool)> setConnectEnabled;

    // Both operations run on the window's values: the terminal link is aimed at the edited
    // host, port, time-outs and scan interval for the operation only, and put back on the values
    // in force (those loaded or saved) on every way out. A test never leaves the running program
    // on an address the operator was only trying.

    // Detection. Checks the port and time-out fields (a bad one is returned and nothing runs),
    // aims the terminal link at the edited address, opens it and detects the terminal; a
    // detected terminal is asked for its last transaction and the result pages are refreshed.
    // Then the link is closed and aimed back, the guard released and the outcome shown. The
    // button is disabled meanwhile and enabled again, and the link closed, on every way out; an
    // error of the last-transaction query reaches the caller afterwards.
    std::optional<FieldProblem> BtnConnectClick(SettingsForm& form);

    // Send: the ComboBoxTrans operation with the bench's fields. A bad port or time-out field is
    // returned and nothing runs; an amount, transaction ID or record index that does not convert
    // raises EConvertError before anything is sent. Afterwards the result pages are refreshed and
    // the "Output" page shown; an error of the operation reaches the caller and the pages stay as
    // they were.
    std::optional<FieldProblem> ButtonSendPacketClick(SettingsForm& form);

private:
    struct SendInputs;
    void runOperation(SettingsForm& form, const SendInputs& inputs);
    // The terminal link on the window's address and time-outs (fields checked by the caller).
    void aimAtWindow(const SettingsForm& form);

    TDM& hub_;
};
