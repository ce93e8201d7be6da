#pragma once
// What the terminal facade of the hub asks of the two card-terminal drivers. The hub holds one
// driver of each kind and routes every operation to the one the configuration names; the
// drivers fill the hub's current TransactionResult and raise payException on failures.
//
// Amounts are euro, texts 8-bit (Windows-1250), flags ControlFlag values. The argument order is
// each driver's own, which the facade rearranges into.
#include "hub/KnownTransactions.h"
#include "platform/DateTime.h"

#include <QString>

#include <memory>
#include <optional>
#include <string>

// The PRSK05 driver (CSOB terminals). Every operation that talks to the terminal returns true
// once its exchange has ended, whatever the terminal decided.
class CsobDriver {
public:
    virtual ~CsobDriver() = default;

    // The terminal answers a query of its last transaction.
    virtual bool detect() = 0;
    virtual bool purchase(double amount, int transNumber, int flags, const std::string& reference,
                          double amount2, const std::string& text) = 0;
    virtual bool purchaseWithCashback(double amount, int transNumber, int flags,
                                      const std::string& reference, double cashback, double amount2,
                                      const std::string& text) = 0;
    virtual bool withdrawal(double amount, int transNumber, int flags, const std::string& reference,
                            const std::string& text) = 0;
    virtual bool refund(int transNumber, double amount, int flags, const std::string& text) = 0;
    // authCode: the authorization code of the transaction to cancel.
    virtual bool cancel(int transNumber, int flags, double amount, const std::string& authCode) = 0;
    virtual bool reverseLast(int flags) = 0;
    virtual bool subtotalOrClosure(bool subtotal, bool print) = 0;
    // Leaves the count in TransactionResult::transCount.
    virtual bool getTransactionCount() = 0;
    // Record index 0 is the last transaction.
    virtual bool getTransactionData(int recordIndex) = 0;
    virtual std::string totalsReport(bool print) = 0;

protected:
    CsobDriver() = default;
    CsobDriver(const CsobDriver&) = default;
    CsobDriver& operator=(const CsobDriver&) = default;
};

// The ECR2 driver (GP terminals).
class GpDriver {
public:
    virtual ~GpDriver() = default;

    // ENQ answered by ACK; never raises.
    virtual bool detect() = 0;
    // One exchange of any operation type (TransactionType) with its fields.
    virtual bool doTransaction(int type, int flags, double amount, const std::string& text1,
                               const std::string& text2, const std::string& text3,
                               const std::string& text4, const std::string& text5, double amount2,
                               double amount3) = 0;
    // The terminal's last transaction; typeHint ttInferred lets the answer tell its type.
    virtual bool getLastInfo(int typeHint) = 0;
    virtual bool subtotalOrClosure(bool subtotal, bool print) = 0;
    virtual bool purchase(double amount, const std::string& reference, int flags, double amount2,
                          double amount3) = 0;
    virtual bool purchaseWithCashback(double amount, const std::string& reference, int flags,
                                      double amount2, double amount3) = 0;
    virtual bool withdrawal(double amount, int flags) = 0;
    virtual bool refund(double amount, const std::string& reference, int flags) = 0;
    // expiry "YYMM", reference: the cancelled transaction's sequence number, date "yyyymmdd".
    virtual void cancel(double amount, const std::string& expiry, const std::string& reference,
                        const std::string& date, int flags) = 0;
    virtual void reverseLast(int flags) = 0;
    virtual QString totalsReport(bool print) = 0;
    // After a restart: true when the terminal's last transaction is the payment (`type`,
    // `amount`) a killed run had sent at `sent` (local time; unknown for a record that did not
    // keep it), newer than the transactions `known` before it went out (what knownTransactions
    // gave then; nothing for a record that did not keep them: the driver's own knowledge
    // stands in); its result is then in the hub's result (the caller writes the result file
    // where the register still waits for it).
    virtual bool recoverInterruptedPayment(int /*type*/, double /*amount*/,
                                           std::optional<DateTime> /*sent*/,
                                           const std::optional<KnownTransactions>& /*known*/) {
        return false;
    }
    // The terminal's transactions read so far, which the check after a restart compares with
    // (see recoverInterruptedPayment); nothing from a driver that keeps none.
    virtual std::optional<KnownTransactions> knownTransactions() const { return std::nullopt; }

protected:
    GpDriver() = default;
    GpDriver(const GpDriver&) = default;
    GpDriver& operator=(const GpDriver&) = default;
};

class TDM;

// The drivers are made by their own code, which the hub never includes: the hub knows them only
// through the two interfaces above.
std::unique_ptr<CsobDriver> makeCsobDriver(TDM& hub);
std::unique_ptr<GpDriver> makeGpDriver(TDM& hub);
