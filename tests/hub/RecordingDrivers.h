/*
 * Replaces the hub's two terminal drivers with doubles that write down their calls as text, so a
 * test can compare a whole call, arguments and order included, with one string. Both doubles pass
 * their calls to a shared recorder, which also lets a test change the hub, throw or choose the
 * answer. installRecordingDrivers hands ownership to the hub and gives the test plain pointers for
 * setting up the doubles and reading their records.
 */
#pragma once
// Terminal drivers for facade tests: each call is recorded as "name(arg,arg,...)" and answered
// with `answer` (or by `fail`, which may throw).
#include "hub/TerminalDrivers.h"
#include "hub/UnitDM.h"

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Base of both doubles. A call is first written down, then runs effect, then fail, and last
// returns answer.
class CallRecorder {
public:
    std::vector<std::string> calls;
    bool answer = true;
    // Runs at every call before it answers; a test lets it throw.
    std::function<void()> fail;
    // Runs at every call first: what the call does to the hub, as a driver's answer parser
    // filling the result.
    std::function<void()> effect;

protected:
    // Builds the text from the arguments in their order: record("refund", 10.5, "REF", 5) gives
    // "refund(10.5,REF,5)". Booleans appear as 1 or 0, an empty string leaves nothing between its
    // commas, and doubles have the stream's default six significant digits.
    template <typename... Args> bool record(const char* name, const Args&... args) {
        std::ostringstream text;
        text << name << '(';
        // Empty before the first argument and a comma from then on. Without arguments the fold
        // expands to nothing, which would leave the variable unused.
        [[maybe_unused]] const char* separator = "";
        ((text << separator << args, separator = ","), ...);
        text << ')';
        // Stored before the hooks run, so a call that throws is still on record.
        calls.push_back(text.str());
        // Comes before fail, so a test can have a call change the hub and then throw.
        if (effect) {
            effect();
        }
        if (fail) {
            fail();
        }
        return answer;
    }
};

class RecordingCsob final : public CsobDriver, public CallRecorder {
public:
    // Keeps a reference, so the hub has to outlive this double.
    explicit RecordingCsob(TDM& hub) : hub_(hub) {}

    bool detect() override { return record("detect"); }
    bool purchase(double amount, int transNumber, int flags, const std::string& reference,
                  double amount2, const std::string& text) override {
        return record("purchase", amount, transNumber, flags, reference, amount2, text);
    }
    bool purchaseWithCashback(double amount, int transNumber, int flags,
                              const std::string& reference, double cashback, double amount2,
                              const std::string& text) override {
        return record("purchaseWithCashback", amount, transNumber, flags, reference, cashback,
                      amount2, text);
    }
    bool withdrawal(double amount, int transNumber, int flags, const std::string& reference,
                    const std::string& text) override {
        return record("withdrawal", amount, transNumber, flags, reference, text);
    }
    bool refund(int transNumber, double amount, int flags, const std::string& text) override {
        return record("refund", transNumber, amount, flags, text);
    }
    bool cancel(int transNumber, int flags, double amount, const std::string& authCode) override {
        return record("cancel", transNumber, flags, amount, authCode);
    }
    bool reverseLast(int flags) override { return record("reverseLast", flags); }
    bool subtotalOrClosure(bool subtotal, bool print) override {
        return record("subtotalOrClosure", subtotal, print);
    }
    bool getTransactionCount() override {
        // Set whatever answer says, so the count is there even when the call reports false.
        hub_.result.transCount = 7; // where the real driver leaves the count
        return record("getTransactionCount");
    }
    bool getTransactionData(int recordIndex) override {
        return record("getTransactionData", recordIndex);
    }
    std::string totalsReport(bool print) override {
        // The recorded answer is dropped, as a report is text; fail can still throw from here.
        record("totalsReport", print);
        return "CSOB totals";
    }

private:
    TDM& hub_;
};

// Needs no hub: by itself it changes nothing there, and a test that wants a change sets effect.
class RecordingGp final : public GpDriver, public CallRecorder {
public:
    bool detect() override { return record("detect"); }
    bool doTransaction(int type, int flags, double amount, const std::string& text1,
                       const std::string& text2, const std::string& text3, const std::string& text4,
                       const std::string& text5, double amount2, double amount3) override {
        return record("doTransaction", type, flags, amount, text1, text2, text3, text4, text5,
                      amount2, amount3);
    }
    bool getLastInfo(int typeHint) override { return record("getLastInfo", typeHint); }
    bool subtotalOrClosure(bool subtotal, bool print) override {
        return record("subtotalOrClosure", subtotal, print);
    }
    bool purchase(double amount, const std::string& reference, int flags, double amount2,
                  double amount3) override {
        return record("purchase", amount, reference, flags, amount2, amount3);
    }
    bool purchaseWithCashback(double amount, const std::string& reference, int flags,
                              double amount2, double amount3) override {
        return record("purchaseWithCashback", amount, reference, flags, amount2, amount3);
    }
    bool withdrawal(double amount, int flags) override {
        return record("withdrawal", amount, flags);
    }
    bool refund(double amount, const std::string& reference, int flags) override {
        return record("refund", amount, reference, flags);
    }
    // Returns nothing, so answer has no effect here; only an exception can report a failure.
    void cancel(double amount, const std::string& expiry, const std::string& reference,
                const std::string& date, int flags) override {
        record("cancel", amount, expiry, reference, date, flags);
    }
    void reverseLast(int flags) override { record("reverseLast", flags); }
    QString totalsReport(bool print) override {
        record("totalsReport", print);
        // The č is there to show the conversion to the hub's byte strings, where the facade test
        // expects the single byte 0xE8.
        return QStringLiteral("GP obrat č.");
    }
};

// Pointers without ownership, valid only while the hub keeps these drivers. Resetting or replacing
// one in the hub leaves its pointer dangling.
struct RecordingDrivers {
    RecordingGp* gp;
    RecordingCsob* csob;
};

// Puts a recording double of each driver into the hub in place of its own drivers.
inline RecordingDrivers installRecordingDrivers(TDM& dm) {
    auto gp = std::make_unique<RecordingGp>();
    auto csob = std::make_unique<RecordingCsob>(dm);
    // The pointers are taken before the moves below, after which gp and csob are null.
    const RecordingDrivers installed{gp.get(), csob.get()};
    dm.gpTerminal = std::move(gp);
    dm.csobTerminal = std::move(csob);
    return installed;
}
