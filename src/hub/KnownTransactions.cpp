/*
 * Turns transaction identities into one line of text and back, and checks the shape of a terminal
 * time. Both texts of an identity travel as hexadecimal digits, so their own bytes cannot be
 * mistaken for separators. Reading is all or nothing: one bad item refuses the line.
 */
#include "hub/KnownTransactions.h"

#include "common/Hex.h"

#include <algorithm>

bool isTerminalTimeText(std::string_view text) {
    return text.size() == 14 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string identitiesText(const std::vector<TransactionIdentity>& identities) {
    std::string text;
    for (const TransactionIdentity& identity : identities) {
        if (!text.empty()) {
            text += ',';
        }
        // A dateText of "20" with a seqNumber of "7" appends "3230.37".
        text += hexEncode(identity.dateText, HexCase::Upper);
        text += '.';
        text += hexEncode(identity.seqNumber, HexCase::Upper);
    }
    return text;
}

std::optional<std::vector<TransactionIdentity>> identitiesFromText(std::string_view text) {
    std::vector<TransactionIdentity> identities;
    if (text.empty()) {
        return identities;
    }
    for (std::size_t start = 0;;) {
        // The last item has no comma after it, so npos is cut down to the text's end. A trailing
        // comma yields an empty item, refused below for lack of a dot.
        const std::size_t end = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, end - start);
        const std::size_t dot = item.find('.');
        // Tested before the item is added: sixteen pass, a seventeenth refuses the line.
        if (dot == std::string_view::npos ||
            identities.size() == KnownTransactions::maxIdentities) {
            return std::nullopt;
        }
        const std::optional<std::string> date = hexDecode(item.substr(0, dot));
        const std::optional<std::string> seq = hexDecode(item.substr(dot + 1));
        if (!date || !seq || date->empty()) {
            return std::nullopt;
        }
        identities.push_back({*date, *seq});
        if (end == text.size()) {
            return identities;
        }
        start = end + 1;
    }
}
