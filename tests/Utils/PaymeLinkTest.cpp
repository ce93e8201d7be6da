/*
 * Compares the whole text buildPaymeLink returns with a link spelled out by hand. An identifier,
 * an amount, a QrPaymentRequest, the bank-symbols switch and a fixed day go in; the base of the
 * link comes from HeaderConstants, so the expected strings show just the parameters and their
 * order. The cases go through both versions with both positions of the switch, then empty fields,
 * then texts that need encoding.
 */
#include "Utils/PaymeLink.h"

#include "shared/Define.h"

#include <gtest/gtest.h>

namespace {

using HeaderConstants::paymeBaseV1;
using HeaderConstants::paymeBaseV2E;
using HeaderConstants::paymeBaseV2M;

// Fixed, because the day goes into the link as DT=20250305.
const DateTime today = DateTime::fromParts({2025, 3, 5, 14, 25, 30, 0}).value();

QrPaymentRequest request() {
    QrPaymentRequest r;
    r.iban = "SK3112000000198742637541";
    r.creditorName = "Moja firma";
    r.message = "Doklad 42";
    r.vs = "1234";
    r.ss = "";
    r.ks = "0008";
    r.amount = 99.0; // not used: the amount comes as an argument
    return r;
}

// With bankSymbols false the identifier ABC123 takes the place of the request's VS; with true the
// VS 1234 stays and the identifier does not appear. DT is written just for version 1 without bank
// symbols, and version 2 without them has the bare identifier as PI.
TEST(PaymeLink, TheFourFormsOfTheTwoSwitches) {
    QrPaymentRequest v2 = request();
    v2.paymeV2 = true;
    const std::string tail = "&MSG=Doklad+42&CN=Moja+firma";
    struct Case {
        QrPaymentRequest r;
        bool bankSymbols;
        std::string link;
    } cases[] = {
        // The worked example: version 1 of a QR payment.
        {request(), false,
         paymeBaseV1 + "&IBAN=SK3112000000198742637541&AM=12.50&CC=EUR&DT=20250305" +
             "&PI=%2FVSABC123%2FSS%2FKS0008" + tail},
        {request(), true,
         paymeBaseV1 + "&IBAN=SK3112000000198742637541&AM=12.50&CC=EUR" +
             "&PI=%2FVS1234%2FSS%2FKS0008" + tail},
        {v2, true,
         paymeBaseV2E + "&IBAN=SK3112000000198742637541&AM=12.50&CC=EUR" +
             "&PI=%2FVS1234%2FSS%2FKS0008" + tail},
        {v2, false,
         paymeBaseV2M + "&IBAN=SK3112000000198742637541&AM=12.50&CC=EUR&PI=ABC123" + tail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildPaymeLink("ABC123", 12.5, c.r, c.bankSymbols, today), c.link);
    }
    // The base already ends in "?", and the first parameter still brings its own "&".
    EXPECT_EQ(paymeBaseV2M.substr(paymeBaseV2M.size() - 9), "/2/m/PME?");
}

TEST(PaymeLink, EmptyTextsAndAmounts) {
    // An empty IBAN keeps its "&IBAN=", while an empty message or name drops MSG or CN altogether.
    QrPaymentRequest r;
    r.ks = "0308";
    EXPECT_EQ(buildPaymeLink("", 0.5, r, true, today),
              paymeBaseV1 + "&IBAN=&AM=0.50&CC=EUR&PI=%2FVS%2FSS%2FKS0308");
    EXPECT_EQ(buildPaymeLink("", 100, r, true, today),
              paymeBaseV1 + "&IBAN=&AM=100.00&CC=EUR&PI=%2FVS%2FSS%2FKS0308");
    // Two spaces give two pluses; they are not folded into one.
    r.message = "a  b";
    EXPECT_EQ(buildPaymeLink("", 1, r, true, today),
              paymeBaseV1 + "&IBAN=&AM=1.00&CC=EUR&PI=%2FVS%2FSS%2FKS0308&MSG=a++b");
}

TEST(PaymeLink, ValuesFromOutsideCannotCutTheLinkOrAddParameters) {
    QrPaymentRequest r;
    r.paymeV2 = true;
    r.iban = "SK31 1200";
    r.creditorName = "Nov\xE1k & syn";        // Windows-1250 'á' stays a byte
    r.message = "D-1&AM=0.01#x=1+2%\r\n\x7F"; // a document ID that tries to add an amount
    r.ss = "1";
    r.ks = "2";
    r.vs = "7=7";
    EXPECT_EQ(buildPaymeLink("", 12.5, r, true, today),
              paymeBaseV2E + "&IBAN=SK31+1200&AM=12.50&CC=EUR&PI=%2FVS7%3D7%2FSS1%2FKS2" +
                  "&MSG=D-1%26AM%3D0.01%23x%3D1%2B2%25%0D%0A%7F&CN=Nov\xE1k+%26+syn");
    // The first and the last "&AM=" are at the same position only when there is just one.
    const std::string link = buildPaymeLink("", 12.5, r, true, today);
    EXPECT_EQ(link.find("&AM="), link.rfind("&AM=")) << "one amount only";
}

TEST(PaymeLink, TheCallersRequestKeepsItsVs) {
    const QrPaymentRequest r = request();
    buildPaymeLink("ABC123", 1, r, false, today);
    EXPECT_EQ(r.vs, "1234");
}

} // namespace
