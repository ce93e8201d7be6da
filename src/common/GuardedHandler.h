#pragma once
// No exception may leave a Qt slot: a handler's error is logged and shown in the program's
// error box (owned by `owner`, or by no window), and the event loop goes on.
#include <functional>

void runGuarded(void* owner, const std::function<void()>& handler);
