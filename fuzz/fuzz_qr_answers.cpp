// The QR service's answers and notifications on arbitrary text: the flattener and the reading of
// a payment notification. Besides not crashing: a lookup finds the first entry of its key and
// nothing when the key is absent; a text that does not flatten raises, and as a notification it
// never leaves the payment confirmed; a notification is confirmed only when its hash is the one
// of the payment in progress, its status ACCC and its currency EUR; every failure code carries
// its text.
#include "FuzzSupport.h"

#include "Utils/JsonFlattener.h"
#include "Utils/dmMiravo.h"
#include "platform/Clock.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

#include <QString>

#include <cstdint>
#include <string>

namespace {

TDMQ& module() {
    static TDMQ dmq(fuzzFolder(), systemClock(), InstallationSettings{});
    return dmq;
}

void checkFlattener(const std::string& text) {
    JsonFlattener flattener;
    bool wellFormed = true;
    int count = -1;
    try {
        count = flattener.flattenJson(codepage::ansiToQString(text));
    } catch (const Exception&) {
        wellFormed = false;
    }
    const auto entries = flattener.entries();
    if (!wellFormed) {
        return;
    }
    FUZZ_CHECK(count == static_cast<int>(entries.size()));
    for (const JsonEntry& entry : entries) {
        FUZZ_CHECK(entry.inArray == (entry.arrayNumber > 0));
        FUZZ_CHECK(entry.inArray || entry.arrayName.isEmpty());
    }
    if (entries.empty() || entries.front().key.isEmpty()) {
        return;
    }
    // The first entry's key finds the first entry with that key.
    const std::string key = codepage::qStringToAnsi(entries.front().key);
    if (codepage::ansiToQString(key) != entries.front().key) {
        return; // a character the code page lacks: the key cannot be asked for
    }
    std::string found = "unset";
    FUZZ_CHECK(flattener.jsonLookup(text, key, &found, nullptr, nullptr, nullptr, true));
    FUZZ_CHECK(found == codepage::qStringToAnsi(entries.front().text));
    std::string none = "unset";
    FUZZ_CHECK(
        !flattener.jsonLookup(text, "\x01no such key", &none, nullptr, nullptr, nullptr, true));
    FUZZ_CHECK(none == "unset");
}

void checkNotification(const std::string& payload) {
    TDMQ& q = module();
    q.paymentState = QR_STATE_OK;
    q.errorText.clear();
    q.iban = "SK8975000000000012345671";
    const PaymentNotification n = q.parseMqttAnswer(payload, "QR-7f3a9c", 25.0);
    const int state = q.paymentState.load();
    FUZZ_CHECK(state == QR_STATE_OK || state == QR_ERR_BAD_DATA || state == QR_ERR_CHECKSUM);
    FUZZ_CHECK(q.errorText == qrStateText(state));
    if (state == QR_STATE_OK) {
        FUZZ_CHECK(n.dataIntegrityHash ==
                   "d81132b91eb2f6618b3a5826f49e6f3b9cc17766033517f20054710b8197a1bb");
        FUZZ_CHECK(n.transactionStatus == "ACCC" && n.currency == "EUR");
    }
    JsonFlattener flattener;
    try {
        flattener.flattenJson(codepage::ansiToQString(payload));
    } catch (const Exception&) {
        FUZZ_CHECK(state == QR_ERR_BAD_DATA); // a broken text confirms nothing
    }
    // An earlier failure is never overwritten.
    q.paymentState = QR_ERR_NO_NOTIFICATION;
    q.errorText = qrStateText(QR_ERR_NO_NOTIFICATION);
    q.parseMqttAnswer(payload, "QR-7f3a9c", 25.0);
    FUZZ_CHECK(q.paymentState.load() == QR_ERR_NO_NOTIFICATION);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkFlattener(text);
    checkNotification(text);
    return 0;
}
