/*
 * Checks that the hub's terminal operations reach the driver of the configured type with the right
 * arguments and pass its answer back. A table of routes lists the expected call and answer of each
 * operation for both drivers and for no driver, and three tests run through it: with drivers,
 * without a terminal type and with the drivers removed. The other tests cover which errors are
 * shown or passed on, and how protocol versions and the terminal id depend on the type.
 */
#include "hub/HubFixture.h"
#include "hub/RecordingDrivers.h"
#include "shared/Exceptioncorvane.h"
#include "support/ScriptedMessageBox.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class TerminalFacade : public HubFixture {
protected:
    // A hub of this terminal type with recording drivers of both kinds; [terminal] control_flag
    // 1 plus 4 from posToEcr.
    TDM& hubOfType(int type) {
        TDM& dm = makeHub("[terminal]\ntype=" + std::to_string(type) +
                          "\ncontrol_flag=1\n[program]\nposToEcr=1\n");
        // Points gp and csob at the doubles of the newest hub, so pointers kept from an earlier
        // call must not be used.
        const RecordingDrivers drivers = installRecordingDrivers(dm);
        gp = drivers.gp;
        csob = drivers.csob;
        return dm;
    }

    RecordingGp* gp = nullptr;
    RecordingCsob* csob = nullptr;
};

// Turns a yes or no into text, so it can be compared in the same way as a count or a report.
std::string shown(bool value) {
    return value ? "true" : "false";
}

// One facade operation: what it calls on each driver ("" = nothing) and what it answers; "=" is
// the driver's answer passed on.
struct Route {
    const char* name;
    std::function<std::string(TDM&)> call;
    std::string gpCall;
    std::string gpAnswer;
    std::string csobCall;
    std::string csobAnswer;
    // For detectTerminal this is only a description and is not compared, because its answer
    // differs between NONE and an unknown type.
    std::string noDriverAnswer;
};

// The arguments differ so that a swap shows up. Of 2.25 and 1.75, a GP purchase gets both and a
// CSOB purchase only 1.75. The last transaction is record 0 for CSOB. For GP, getTransactionData
// becomes a doTransaction call in which the index 5 does not appear.
const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {"detectTerminal", [](TDM& dm) { return shown(dm.detectTerminal()); }, "detect()", "=",
         "detect()", "=", "true (NONE), false (other)"},
        {"subtotalOrClosure", [](TDM& dm) { return shown(dm.subtotalOrClosure(true, false)); },
         "subtotalOrClosure(1,0)", "=", "subtotalOrClosure(1,0)", "=", "false"},
        {"getLastTransaction", [](TDM& dm) { return shown(dm.getLastTransaction(100)); },
         "getLastInfo(100)", "=", "getTransactionData(0)", "=", "false"},
        {"getTransactionData", [](TDM& dm) { return shown(dm.getTransactionData(5)); },
         "doTransaction(4,4,0,,,,,,0,0)", "=", "getTransactionData(5)", "=", "true"},
        {"purchase",
         [](TDM& dm) { return shown(dm.purchase(10.5, 77, 3, "REF", 2.25, 1.75, "TXT")); },
         "purchase(10.5,REF,3,2.25,1.75)", "=", "purchase(10.5,77,3,REF,1.75,TXT)", "=", "false"},
        {"purchaseWithCashback",
         [](TDM& dm) {
             return shown(dm.purchaseWithCashback(10.5, 77, 3, "REF", 2.25, 1.75, "TXT"));
         },
         "purchaseWithCashback(10.5,REF,3,2.25,1.75)", "=",
         "purchaseWithCashback(10.5,77,3,REF,2.25,1.75,TXT)", "=", "false"},
        {"withdrawal",
         [](TDM& dm) { return shown(dm.withdrawal(10.5, 77, 3, "REF", 2.25, 1.75, "TXT")); },
         "withdrawal(10.5,3)", "=", "withdrawal(10.5,77,3,REF,TXT)", "=", "false"},
        // The configured flags (5), never the caller's (9).
        {"refund", [](TDM& dm) { return shown(dm.refund(10.5, "REF", 77, 9, "TXT")); },
         "refund(10.5,REF,5)", "=", "refund(77,10.5,5,TXT)", "=", "false"},
        {"cancelTransaction",
         [](TDM& dm) {
             // GP gets the expiry 2512 ahead of the code and also the date; CSOB gets neither
             // expiry nor date, but the transaction number 77. The operation returns nothing, so
             // an empty text stands for its answer.
             dm.cancelTransaction(10.5, 77, "AUTH", "2512", "20250131");
             return std::string();
         },
         "cancel(10.5,2512,AUTH,20250131,5)", "", "cancel(77,5,10.5,AUTH)", "", ""},
        {"reverseLast",
         [](TDM& dm) {
             // Takes no flags from the caller; the 5 that both drivers see is the configured 1
             // plus 4.
             dm.reverseLast();
             return std::string();
         },
         "reverseLast(5)", "", "reverseLast(5)", "", ""},
        {"totalsReport", [](TDM& dm) { return dm.totalsReport(true); }, "totalsReport(1)",
         "GP obrat \xE8.", "totalsReport(1)", "CSOB totals", ""},
        {"getTransactionCount", [](TDM& dm) { return std::to_string(dm.getTransactionCount()); },
         "", "0", "getTransactionCount()", "7", "0"},
    };
    return table;
}

TEST_F(TerminalFacade, RoutesEachOperationToTheConfiguredDriver) {
    // Collects the message boxes, so the end of the test can show that neither answer raised one.
    ScriptedMessageBox boxes;
    for (const Route& route : routes()) {
        SCOPED_TRACE(route.name);
        // Both answers are tried, as a route that ignored its driver and returned a constant would
        // pass with one of them.
        for (const bool answer : {true, false}) {
            TDM& dm = hubOfType(TerminalType::GP);
            gp->answer = answer;
            EXPECT_EQ(route.call(dm), route.gpAnswer == "=" ? shown(answer) : route.gpAnswer);
            // An empty gpCall has to mean an empty list of calls, not a list holding one empty
            // text.
            EXPECT_EQ(gp->calls, route.gpCall.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{route.gpCall});
            EXPECT_TRUE(csob->calls.empty());

            dm.config().type = TerminalType::CSOB; // read at each call
            csob->answer = answer;
            // The record still holds the GP call from above; without clearing it, the check that
            // GP stays untouched would fail.
            gp->calls.clear();
            EXPECT_EQ(route.call(dm), route.csobAnswer == "=" ? shown(answer) : route.csobAnswer);
            EXPECT_EQ(csob->calls, std::vector<std::string>{route.csobCall});
            EXPECT_TRUE(gp->calls.empty());
        }
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TerminalFacade, WithoutATerminalTypeNoDriverIsCalled) {
    ScriptedMessageBox boxes;
    // The 7 stands for a type that the hub does not know.
    for (const int type : {TerminalType::NONE, 7}) {
        for (const Route& route : routes()) {
            SCOPED_TRACE(std::string(route.name) + " type " + std::to_string(type));
            TDM& dm = hubOfType(type);
            const std::string answer = route.call(dm);
            // Having no terminal counts as detected, while an unknown type does not.
            if (route.name == std::string("detectTerminal")) {
                EXPECT_EQ(answer, shown(type == TerminalType::NONE));
            } else {
                EXPECT_EQ(answer, route.noDriverAnswer);
            }
            EXPECT_TRUE(gp->calls.empty());
            EXPECT_TRUE(csob->calls.empty());
            EXPECT_EQ(dm.terminalId(), "");
        }
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(TerminalFacade, DetectionShowsItsErrorsAndOtherOperationsPassThemOn) {
    ScriptedMessageBox boxes;
    TDM& dm = hubOfType(TerminalType::CSOB);
    // Makes each CSOB call throw after it has been recorded.
    csob->fail = [] {
        throw payException("Connecting timeout.", PAY_ERR_CONNECT_TIMEOUT);
    };

    // Detection catches the payException, shows its text as a warning and answers false.
    EXPECT_FALSE(dm.detectTerminal());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].caption, QStringLiteral("Chyba detekcie platobného terminálu"));
    EXPECT_EQ(boxes.shown()[0].text, "Connecting timeout.");
    EXPECT_EQ(boxes.shown()[0].flags, MB_OK | MB_ICONWARNING);

    // The same error from a purchase reaches the caller unchanged, and no box is added.
    expectPayError([&] { dm.purchase(1, 1, 0, "", 0, 0, ""); }, PAY_ERR_CONNECT_TIMEOUT,
                   "Connecting timeout.");
    // Only a payException is the detection's to show.
    dm.config().type = TerminalType::GP;
    gp->fail = [] {
        throw std::runtime_error("broken");
    };
    // Any other exception leaves detectTerminal too, so the number of boxes stays at one.
    EXPECT_THROW(dm.detectTerminal(), std::runtime_error);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(TerminalFacade, AMissingDriverIsAnErrorNotAnAnswer) {
    ScriptedMessageBox boxes;
    for (const int type : {TerminalType::GP, TerminalType::CSOB}) {
        SCOPED_TRACE(type);
        TDM& dm = hubOfType(type);
        // Destroys both doubles, so gp and csob are dangling from here on and must not be used.
        dm.gpTerminal.reset();
        dm.csobTerminal.reset();
        const std::string message = type == TerminalType::GP
                                        ? "Terminal driver not available: GP (ECR2)"
                                        : "Terminal driver not available: CSOB (PRSK05)";
        for (const Route& route : routes()) {
            SCOPED_TRACE(route.name);
            if (route.name == std::string("detectTerminal")) {
                EXPECT_EQ(route.call(dm), "false");
                // The boxes of both types pile up in one list, so the newest is the one to
                // compare.
                EXPECT_EQ(boxes.shown().back().text, QString::fromStdString(message));
            } else if (route.name == std::string("getTransactionCount") &&
                       type == TerminalType::GP) {
                EXPECT_EQ(route.call(dm), "0") << "GP has no count: no driver needed";
            } else {
                // Even operations that answer true or false without a terminal type must throw
                // here: a configured type with no driver is a fault, not a refusal.
                expectPayError([&] { route.call(dm); }, PAY_ERR_NO_TERMINAL, message);
            }
        }
    }
}

TEST_F(TerminalFacade, ProtocolVersionsAndTerminalId) {
    TDM& dm = hubOfType(TerminalType::GP);
    dm.config().protocol = "01";
    dm.config().protVersion = "1.00";
    dm.config().terminalId = "CONFIGURED";
    dm.result.terminalId = "REPORTED";

    // The version by the kind asked for, whatever type is configured.
    EXPECT_EQ(dm.protocolVersion(1), "01");
    // Kind 1 reads protocol, kind 2 protVersion, and 0 gives an empty text.
    EXPECT_EQ(dm.protocolVersion(2), "1.00");
    EXPECT_EQ(dm.protocolVersion(0), "");
    EXPECT_EQ(dm.terminalId(), "CONFIGURED");

    // Unlike reading, setting goes by the configured type: GP changes protocol and CSOB
    // protVersion, and the other field keeps its value.
    dm.setProtocolVersion("02");
    EXPECT_EQ(dm.config().protocol, "02");
    EXPECT_EQ(dm.config().protVersion, "1.00");

    dm.config().type = TerminalType::CSOB;
    // CSOB takes the id from the current result, where GP uses the configured one.
    EXPECT_EQ(dm.terminalId(), "REPORTED");
    dm.setProtocolVersion("2.00");
    EXPECT_EQ(dm.config().protocol, "02");
    EXPECT_EQ(dm.config().protVersion, "2.00");

    dm.config().type = TerminalType::NONE;
    // With no terminal type neither field is changed.
    dm.setProtocolVersion("9");
    EXPECT_EQ(dm.config().protocol, "02");
    EXPECT_EQ(dm.config().protVersion, "2.00");
}

} // namespace
