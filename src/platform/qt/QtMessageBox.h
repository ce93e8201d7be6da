#pragma once
#include "platform/MessageBox.h"

// Message boxes shown with QMessageBox, plain text only.
class QtMessageBox final : public MessageBoxService {
public:
    int show(void* owner, const QString& caption, const QString& text, unsigned flags) override;
};
