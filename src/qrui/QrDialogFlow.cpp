/*
 * Runs a payment from the button press to its result and keeps the state the window shows.
 * paymentClick copies the boxes into request_, picks a new QR payment, a re-check or PayMe, and
 * finishes through commonEnd, which sets the buttons for the next step. Services may process
 * events meanwhile, so busy_ blocks a second payment and a Cancel is only noted in
 * cancelRequested_, which the running payment tests between its steps. newPaymentMode_ decides
 * whether the next QR click starts afresh or checks the last identifier again. Changes to state_
 * reach the window only through present().
 */
#include "qrui/QrDialogFlow.h"

#include "common/CLocaleFormat.h"
#include "hub/Qrconfig.h"
#include "platform/TrayStatus.h"
#include "shared/CodePage.h"

#include <algorithm>
#include <cstdio>

namespace {

// The decimal mark counts too: "12345.67" just fits.
constexpr std::size_t amountBoxLength = 8;
// What one tick adds to the bar, which counts milliseconds; it has to match the interval of the
// window's timer.
constexpr int timerStepMs = 1000;
constexpr int paymeDisplayMs = 30000;

const QString readyCaption = QStringLiteral("Spracuj platbu");
const QString recheckCaption = QStringLiteral("Over platbu");
const QString confirmedText = QStringLiteral("QR platba potvrdená");

} // namespace

// Also accepts unfinished input, since it judges the text while it is typed: "" and "." pass.
// "12,50" becomes "12.50"; "1.234" is refused at its third decimal and "1.2.3" at its second mark.
std::optional<std::string> acceptedAmountText(const std::string& typed) {
    if (typed.size() > amountBoxLength) {
        return std::nullopt;
    }
    std::string text;
    bool mark = false;
    int decimals = 0;
    for (const char c : typed) {
        if (c == '.' || c == ',') {
            if (mark) {
                return std::nullopt;
            }
            mark = true;
            text += '.';
        } else if (c >= '0' && c <= '9') {
            if (mark && ++decimals > 2) {
                return std::nullopt;
            }
            text += c;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

double amountBoxValue(const std::string& text) {
    const std::optional<std::string> accepted = acceptedAmountText(text);
    if (!accepted || accepted->empty() || *accepted == ".") {
        return 0.0;
    }
    return clocale::parseDouble(*accepted).value_or(0.0);
}

QrDialogFlow::QrDialogFlow(const QrConfig& config, QrDialogView& view, QrDialogServices& services)
    : config_(config), view_(view), services_(services) {}

void QrDialogFlow::setStatus(const QString& text, StatusColour colour) {
    state_.status = text;
    state_.statusColour = colour;
}

void QrDialogFlow::formShow() {
    shown_ = true;
    request_ = QrPaymentRequest{};
    request_.vs = config_.bank.vs;
    request_.ss = config_.bank.ss;
    request_.ks = config_.bank.ks;
    request_.iban = config_.bank.iban;
    request_.message = config_.bank.msg;
    request_.amount = 0;
    request_.creditorName = config_.bank.firma;
    request_.paymeV2 = true;
    view_.resetBoxes(request_);

    state_.barPosition = 0;
    state_.barMaximum = config_.nopSrv.bankTim;
    state_.status.clear();
    newPaymentMode_ = true;
    state_.cancelEnabled = false;
    state_.payCaption = readyCaption;
    state_.qrIdText.clear();
    state_.bankBoxesEnabled = false;
    present();
    view_.focusAmount();
}

// busy_ is left alone: a payment still waiting inside paymentClick ends later through commonEnd.
void QrDialogFlow::formClose() {
    state_.timerRunning = false;
    present();
    services_.closeDisplayForm();
    shown_ = false;
}

bool QrDialogFlow::enterPressed() {
    // While a payment runs its button stays off: a second payment would start inside the wait
    // of the first.
    if (!busy_ && amountBoxValue(view_.input().amountText) > 0) {
        state_.payEnabled = true;
        present();
    }
    return true;
}

void QrDialogFlow::checkBoxQrClick(bool checked) {
    state_.bankBoxesEnabled = !checked;
    present();
}

void QrDialogFlow::paymentClick() {
    if (busy_) {
        return;
    }
    paymentConfirmed_ = false;
    state_.barPosition = 0;
    const QrDialogInput in = view_.input();
    request_.iban = in.iban;
    request_.vs = in.vs;
    request_.ss = in.ss;
    request_.ks = in.ks;
    request_.message = in.message;
    request_.amount = amountBoxValue(in.amountText);
    request_.creditorName = config_.bank.firma;
    request_.paymeV2 = in.paymeVersion != 0;
    // Written as a negation so that a value that is not a number is refused as well. This way out
    // skips commonEnd, so the mode and the captions stay as they were.
    if (!(request_.amount > 0)) {
        present();
        view_.focusAmount();
        return;
    }

    busy_ = true;
    try {
        if (in.qrMode && newPaymentMode_) {
            newQrPayment();
        } else if (in.qrMode) {
            recheck();
        } else {
            payme();
        }
    } catch (...) {
        // The dialog must not stay busy with its buttons off: the error box follows (the
        // window's handler guard shows it).
        state_.timerRunning = false;
        commonEnd();
        throw;
    }
    commonEnd();
}

void QrDialogFlow::newQrPayment() {
    state_.cancelEnabled = true;
    state_.payEnabled = false;
    cancelRequested_ = false;
    // The verdict of the previous payment must not stand beside the new one.
    setStatus(QString(), StatusColour::windowText);
    present();

    services_.prepareQr(request_);
    // Fetching the identifier processes events, so Cancel can come before the wait has begun;
    // the wait would set its flag again and ignore it for the whole waiting time.
    if (cancelRequested_) {
        endCancelled();
        return;
    }
    const std::string qrId = services_.currentQrId();
    // newPaymentMode_ is still true here, so commonEnd offers a new payment: without an identifier
    // there is nothing to check again. A failed slip below ends the same way.
    if (qrId.empty()) {
        services_.warning(QStringLiteral("Nepodarilo sa získať identifikátor QR platby"),
                          QStringLiteral("- API server nedostupný\r\n- neplatný (nesprávny) "
                                         "certifikát"));
        return;
    }
    // Kept beyond this payment: recheck takes the identifier from here.
    state_.qrIdText = qrId;
    present();
    view_.showQrSymbol(services_.currentQrContent());

    const bool printed = services_.printToPaySlip(request_.amount);
    services_.setTrayStatus("Prebieha spracovanie QR platby", TRAY_BUSY);
    if (!printed) {
        return;
    }
    if (cancelRequested_) {
        endCancelled();
        return;
    }

    // The bar runs only during the wait for the bank. timerTick may stop it earlier when it is
    // full, which does not end the wait.
    state_.timerRunning = true;
    setStatus(QStringLiteral("Overujem QR platbu..."), StatusColour::windowText);
    present();
    paymentConfirmed_ = services_.payByQr(qrId, request_, config_.pd500.enable);
    state_.timerRunning = false;

    if (paymentConfirmed_) {
        newPaymentMode_ = true;
        setStatus(confirmedText, StatusColour::green);
        state_.barPosition = state_.barMaximum;
        present();
    } else {
        // commonEnd combines this with cancelRequested_: a refused payment leads to the re-check,
        // a cancelled one back to a new payment. Only the refused one gets the warning and a
        // result slip marked as not confirmed.
        newPaymentMode_ = false;
        setStatus(cancelRequested_ ? QString() : QStringLiteral("QR platba zamietnutá"),
                  StatusColour::red);
        state_.barPosition = 0;
        present();
        if (!cancelRequested_) {
            services_.warning(
                QStringLiteral("Nepodarilo sa overiť QR platbu"),
                QStringLiteral("ErrorCode: ") + QString::number(services_.paymentState()) +
                    QStringLiteral(" - ") + codepage::ansiToQString(services_.errorText()));
        }
    }
    // A Cancel that came after the notification does not undo the payment: a confirmed one
    // always gets its result slip.
    if (!cancelRequested_ || paymentConfirmed_) {
        services_.printQrResult(request_.amount, paymentConfirmed_);
    }
}

void QrDialogFlow::endCancelled() {
    // Does not lead to a re-check, because cancelRequested_ is set whenever this runs and
    // commonEnd then switches back to a new payment.
    newPaymentMode_ = false;
    setStatus(QString(), StatusColour::red);
    state_.barPosition = 0;
    present();
}

void QrDialogFlow::recheck() {
    state_.payEnabled = false;
    state_.cancelEnabled = false;
    state_.status = QStringLiteral("Čakajte...");
    present();
    services_.notifyPayment(state_.qrIdText, request_.amount);
    // Only a negative state counts as refused; 0 and above is taken as confirmed. After a refusal
    // no slip is printed and the mode stays, so the operator can check again.
    if (services_.paymentState() < 0) {
        setStatus(QStringLiteral("QR platba zamietnutá Over platbu"), StatusColour::red);
        newPaymentMode_ = false;
        present();
        return;
    }
    setStatus(confirmedText, StatusColour::green);
    present();
    services_.printQrResult(request_.amount, true);
    // Set after the slip: if printing throws, the dialog stays in re-check mode.
    newPaymentMode_ = true;
}

void QrDialogFlow::payme() {
    // Not stopped in this method, since no confirmation is awaited: the bar goes on filling after
    // commonEnd until it is full, or until Cancel or closing the dialog stops it.
    state_.timerRunning = true;
    state_.cancelEnabled = true;
    state_.payEnabled = false;
    newPaymentMode_ = false;
    const std::string link = services_.buildPaymeLink(request_);
    setStatus(QStringLiteral("Payme platba"), StatusColour::windowText);
    present();
    view_.showQrSymbol(link);
    services_.qrDisplay(link, request_.amount, config_.pd500.celkom, std::string(), paymeDisplayMs,
                        config_.pd500.enable, false);

    // The slip describes this payment: its own link and document ID, no service identifier,
    // made now. The QR service's current payment is left as it is (the status window, the
    // re-check and the refund slip read it).
    QrSlipPayment payment;
    payment.qrContent = link;
    payment.documentId = request_.message;
    payment.iban = request_.iban;
    payment.amount = request_.amount;
    // Read once, so date and time belong to the same moment even around midnight. The fields are
    // padded with zeros: 9:05:07 gives "09:05:07".
    const DateTimeParts p = services_.now().parts();
    char date[32];
    char time[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", p.day, p.month, p.year);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    payment.qrIdDate = date;
    payment.qrIdTime = time;
    services_.printToPaySlip(payment, request_.amount);
    services_.setTrayStatus("Prebieha spracovanie payme platby", TRAY_BUSY);
}

void QrDialogFlow::commonEnd() {
    services_.setTrayStatus(codepage::utf8To1250("Platba ukončená"), TRAY_IDLE);
    // Ready means the next click starts a new payment. Otherwise the button offers the re-check,
    // and Cancel stays enabled as the way to give the old payment up.
    const bool ready = newPaymentMode_ || cancelRequested_;
    if (ready) {
        newPaymentMode_ = true;
        state_.payCaption = readyCaption;
        state_.cancelEnabled = false;
    } else {
        state_.payCaption = recheckCaption;
        newPaymentMode_ = false;
        state_.cancelEnabled = true;
    }
    state_.payEnabled = true;
    busy_ = false;
    present();
    if (ready) {
        view_.focusAmount();
    }
}

void QrDialogFlow::cancelClick() {
    services_.stopWaiting();
    if (!view_.input().qrMode) {
        services_.closeDisplayForm();
        state_.timerRunning = false;
        state_.barPosition = 0;
    }
    // While a payment runs, only the request is noted; the buttons are left to commonEnd once the
    // payment has unwound. When idle, Cancel itself leaves the re-check mode.
    if (busy_) {
        cancelRequested_ = true;
    } else {
        newPaymentMode_ = true;
        cancelRequested_ = false;
        state_.payCaption = readyCaption;
        state_.payEnabled = true;
        state_.cancelEnabled = false;
    }
    state_.status.clear();
    present();
    view_.focusAmount();
}

void QrDialogFlow::timerTick() {
    if (!state_.timerRunning) {
        return;
    }
    // Capped at the maximum: with 2500 the bar goes 1000, 2000, 2500 and stops at the third tick.
    // The payment button comes back here only when no payment is running.
    state_.barPosition = std::min(state_.barPosition + timerStepMs, state_.barMaximum);
    if (state_.barPosition >= state_.barMaximum) {
        if (!busy_) {
            state_.payEnabled = true;
        }
        state_.timerRunning = false;
    }
    present();
}
