#pragma once
// The result file: how the cash register learns the outcome of the last terminal operation. One
// compact JSON object, members in byte order of their keys, rewritten after every terminal
// operation and every request error (TDM::writeResultJson).
#include "hub/TransactionResult.h"

#include <string>

// The document for `result`. For a terminal type other than GP (1) or CSOB (2) it is only
// {"version": "1.0.0"}. `termConnected` is the terminal link's state at the time of writing.
std::string resultJsonText(const TransactionResult& result, int terminalType, bool termConnected);
