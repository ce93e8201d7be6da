#pragma once
// The timeout rule of the hub's two links (TerminalLink.cpp, PrintManagerLink.cpp).

// A wait of 0 or less would let a silent peer hold the main thread for ever: it stands for the
// link's default.
inline int effectiveTimeout(int ms, int fallback) {
    return ms > 0 ? ms : fallback;
}

inline constexpr int defaultTerminalConnectTimeout = 5000;
inline constexpr int defaultTerminalReadTimeout = 5000;
inline constexpr int defaultPrintManagerConnectTimeout = 7000;
inline constexpr int defaultPrintManagerReadTimeout = 15000;
