#pragma once
// The transactions the program has read from an ECR2 terminal. The recovery of a lost answer
// takes a queried transaction for the request's own only when it is newer than every one of them
// that had been read before the request went out: later, by the terminal's own clock, than the
// newest, and none of them by identity. The ECR2 driver keeps them beside the program, and the
// running record keeps them as they stood when its request went out, so that the check after a
// restart compares with those, never with what a later answer added.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What tells one terminal transaction from another: its raw timestamp and sequence number, the
// terminal's bytes as it sent them.
struct TransactionIdentity {
    std::string dateText;
    std::string seqNumber;
    bool operator==(const TransactionIdentity&) const = default;
};

struct KnownTransactions {
    // The identities kept: the newest time alone already refuses every older transaction, the
    // identities are the second test.
    static constexpr std::size_t maxIdentities = 16;

    // The newest terminal time among them ("yyyymmddhhmmss", see isTerminalTimeText); empty
    // while none carried one.
    std::string newestTime;
    // The identities, the one read last at the end; at most maxIdentities.
    std::vector<TransactionIdentity> identities;

    bool empty() const { return newestTime.empty() && identities.empty(); }
    bool operator==(const KnownTransactions&) const = default;
};

// Fourteen decimal digits, the form of a terminal time ("yyyymmddhhmmss"); whether they name a
// real moment is the reader's to check.
bool isTerminalTimeText(std::string_view text);

// The identities as one line: each as its two texts in hexadecimal digits joined by '.', the
// identities separated by ','. The empty text for none.
std::string identitiesText(const std::vector<TransactionIdentity>& identities);
// Back from such a line; nothing for any other text, or for more than maxIdentities, or for an
// identity without a timestamp.
std::optional<std::vector<TransactionIdentity>> identitiesFromText(std::string_view text);
