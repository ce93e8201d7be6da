#pragma once
// Tells whether a web address answers before the program hands it to the system to open.
#include <QString>

// Sends an HTTP HEAD request (following up to 5 redirects; 60 s to connect, a stalled answer is
// given up after 60 s) and returns true when the last response declares a Content-Length,
// whatever its status code. False on any failure (no connection, unknown host, time-out, TLS
// failure, an address that is not http or https) and for a response without a length.
// Blocks the calling thread until the exchange ends.
bool urlExists(const QString& address);
