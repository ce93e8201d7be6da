/*
 * Keeps operations from overlapping through one flag: a guard sets it if it was clear, and only
 * that guard clears it again, then runs the action put off in the meantime.
 */
#include "hub/OperationGuard.h"

#include "platform/MessageBox.h"

#include <utility>

const char* const operationBusyText = "Prebieha iná operácia s terminálom.\r\nSkúste to neskôr.";

void OperationLock::whenFree(std::function<void()> action) {
    if (!held_) {
        if (action) {
            action();
        }
        return;
    }
    pending_ = std::move(action);
}

OperationGuard::OperationGuard(OperationLock& lock) : lock_(lock) {
    if (!lock_.held_) {
        lock_.held_ = true;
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
    lock_.held_ = false;
    if (lock_.pending_) {
        // The flag is clear and the slot emptied before the call, so the action runs once and may
        // itself take the lock or put off another action.
        auto action = std::exchange(lock_.pending_, nullptr);
        action();
    }
}

void showOperationBusyBox() {
    messageBoxService().show(nullptr, QString::fromUtf8("Platobný terminál"),
                             QString::fromUtf8(operationBusyText),
                             MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}
