#include "hub/OperationGuard.h"

#include "platform/MessageBox.h"

#include <utility>

namespace {

bool held = false;
std::function<void()>& pendingAction() {
    static std::function<void()> action;
    return action;
}

} // namespace

const char* const operationBusyText = "Prebieha iná operácia s terminálom.\r\nSkúste to neskôr.";

OperationGuard::OperationGuard() {
    if (!held) {
        held = true;
        acquired_ = true;
    }
}

OperationGuard::~OperationGuard() {
    release();
}

void OperationGuard::release() {
    if (!acquired_) {
        return;
    }
    acquired_ = false;
    held = false;
    if (pendingAction()) {
        auto action = std::exchange(pendingAction(), nullptr);
        action();
    }
}

bool OperationGuard::busy() {
    return held;
}

void OperationGuard::whenFree(std::function<void()> action) {
    if (!held) {
        if (action) {
            action();
        }
        return;
    }
    pendingAction() = std::move(action);
}

void showOperationBusyBox() {
    messageBoxService().show(nullptr, QString::fromUtf8("Platobný terminál"),
                             QString::fromUtf8(operationBusyText),
                             MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}
