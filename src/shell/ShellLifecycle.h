#pragma once
// How the program ends, as the shell decides it: the end command's question, the close path
// (the poller stops, both links close, the log says so) and the rule that a quit asked for while
// a terminal operation runs waits until the operation has ended.
#include <QString>

#include <functional>

class TDM;
class PollControl;

// The end command's question ("No" is the default button); true for "Yes".
bool confirmEnd();

// The main window closes outside configuration mode: the poller stops, both links are
// disconnected and "Ukončenie aplikácie" goes to the debug log. `hub` may be nullptr.
void closeMainWindow(TDM* hub, PollControl& poll);

// Quits through `quit` at once, or, while a terminal operation holds the hub's one-operation
// lock, right after it has released it: quitting the event loop would close the operation's open
// boxes without an answer, and the signature box reads any answer but "Yes" as a refusal and
// refunds the payment. `hub` may be nullptr (no hub, no operation).
void requestQuit(TDM* hub, std::function<void()> quit);

// The single-instance box: its text and flags (topmost, system-modal, warning).
extern const QString singleInstanceText;
inline constexpr unsigned singleInstanceFlags = 0x41030;
