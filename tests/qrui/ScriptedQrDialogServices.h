/*
 * Gives the dialog flow a payment module without network, printer or display: test fields decide
 * what each service answers, and the services append what they were asked to plain lists.
 * prepareQr stores the identifier and content that currentQrId and currentQrContent return
 * afterwards, so it has to run before they are read. The on... hooks run in the middle of a
 * service call, which lets a test press buttons or inspect the view at that point. Records pile up
 * until the test clears them.
 */
#pragma once
// The QR payment dialog's services for tests: a module whose identifier, link, result and slip
// outcome the test sets, recording every call.
#include "qrui/QrDialogFlow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class ScriptedServices final : public QrDialogServices {
public:
    // What the module holds; prepareQr sets it from `nextId`.
    std::string qrId;
    std::string qrContent;
    std::string nextId = "QR-1";
    // Returned by paymentState regardless of what onPay answers, so a test that refuses a payment
    // sets this and error itself.
    int state = QR_STATE_OK;
    std::string error;
    bool slipPrinted = true;
    std::string paymeLink = "https://payme.example/own";
    std::function<bool()> onPay = [] {
        return true;
    };
    std::function<void()> onNotify = [] {
    };
    // Run inside prepareQr and the QR to-pay slip, as the events those process would be.
    std::function<void()> onPrepare = [] {
    };
    std::function<void()> onToPaySlip = [] {
    };

    std::vector<std::string> calls;
    QrPaymentRequest paidWith;
    bool paidToPole = false;
    std::vector<QrSlipPayment> paymeSlips;
    // Tray changes and boxes are kept out of calls, so exact comparisons of calls need not mention
    // them.
    std::vector<std::string> tray;
    std::vector<std::pair<QString, QString>> boxes;

    // The new identifier and content are stored before onPrepare runs, so an event inside the hook
    // already finds them. An empty nextId empties both.
    void prepareQr(const QrPaymentRequest& request) override {
        calls.push_back("prepareQr " + std::to_string(request.amount));
        qrId = nextId;
        qrContent = nextId.empty() ? "" : "https://payme.example/" + nextId;
        onPrepare();
    }
    std::string currentQrId() const override { return qrId; }
    std::string currentQrContent() const override { return qrContent; }
    // The request and the display flag are saved before onPay, so they can be examined even if the
    // hook throws.
    bool payByQr(const std::string& id, const QrPaymentRequest& request, bool toPole) override {
        calls.push_back("payByQr " + id);
        paidWith = request;
        paidToPole = toPole;
        return onPay();
    }
    int paymentState() const override { return state; }
    std::string errorText() const override { return error; }
    // Has no result of its own; a test changes state, beforehand or in onNotify, to decide how the
    // re-check ends.
    void notifyPayment(const std::string& id, double amount) override {
        calls.push_back("notifyPayment " + id + " " + std::to_string(amount));
        onNotify();
    }
    void stopWaiting() override { calls.push_back("stopWaiting"); }
    // The answer is always paymeLink; what the request contained can be seen only in the recorded
    // text.
    std::string buildPaymeLink(const QrPaymentRequest& request) override {
        calls.push_back("buildPaymeLink VS" + request.vs + " SS" + request.ss + " KS" + request.ks +
                        (request.paymeV2 ? " v2" : " v1"));
        return paymeLink;
    }
    void qrDisplay(const std::string& link, double amount, const std::string& caption,
                   const std::string& text, int timeMs, bool toPole, bool async) override {
        calls.push_back("qrDisplay " + link + " " + std::to_string(amount) + " " + caption + "|" +
                        text + "|" + std::to_string(timeMs) + (toPole ? " pole" : "") +
                        (async ? " async" : ""));
    }
    void closeDisplayForm() override { calls.push_back("closeDisplayForm"); }
    // Slip of a QR payment: the hook runs before the outcome is returned, and slipPrinted false
    // plays a failed print. The overload below, for PayMe, has neither a hook nor a result.
    bool printToPaySlip(double amount) override {
        calls.push_back("toPaySlip " + std::to_string(amount));
        onToPaySlip();
        return slipPrinted;
    }
    void printToPaySlip(QrSlipPayment payment, double amount) override {
        calls.push_back("paymeSlip " + std::to_string(amount));
        paymeSlips.push_back(payment);
    }
    void printQrResult(double amount, bool confirmed) override {
        calls.push_back("resultSlip " + std::to_string(amount) + (confirmed ? " yes" : " no"));
    }
    void setTrayStatus(const std::string& hint, int index) override {
        tray.push_back(std::to_string(index) + " " + hint);
    }
    void warning(const QString& caption, const QString& text) override {
        boxes.emplace_back(caption, text);
    }
    // A fixed moment, so the date and time on slips can be compared as exact text.
    DateTime now() const override { return *DateTime::fromParts({2025, 3, 5, 14, 25, 30, 0}); }

    // Matches the start of an entry only: "resultSlip" finds a slip with any amount or verdict,
    // while "resultSlip 10.000000 yes" asks for one in particular. It looks through everything
    // since calls was last cleared.
    bool called(const std::string& prefix) const {
        for (const auto& c : calls) {
            if (c.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
};
