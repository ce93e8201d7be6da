#pragma once
// The PayMe payment link: the QR content of every QR and PayMe payment. One of three bases
// (HeaderConstants::paymeBaseV1 / V2M / V2E) followed by "&key=value" parameters in a fixed
// order: IBAN, AM, CC, DT (version 1 of a QR payment only), PI, MSG and CN (when not empty).
//
// The values come from the cash register (document ID), the settings (IBAN, firm name, symbols)
// and the QR service (identifier), so they are encoded before they go in: '&', '=', '+', '%',
// '#' and the control bytes 00-1F and 7F as "%XX" (upper-case hex), a blank as '+'; every other
// byte stays as it is. A firm "Novák & syn" or a document ID holding "&AM=" can thus neither cut
// the link nor add a second amount. The link's own markers "%2FVS", "%2FSS", "%2FKS" are
// written as they are.
#include "Utils/QrPayment.h"
#include "platform/DateTime.h"

#include <string>

// The link for a payment of `amount` EUR. With bankSymbols the reference is built from the
// request's VS, SS and KS; without, `qrId` takes the place of the VS (version 1) or is the
// whole reference (version 2). `today` gives DT. The request is a copy: the caller's stays.
std::string buildPaymeLink(const std::string& qrId, double amount, QrPaymentRequest request,
                           bool bankSymbols, DateTime today);

// One value as the link carries it (see above).
std::string paymeValue(const std::string& value);
