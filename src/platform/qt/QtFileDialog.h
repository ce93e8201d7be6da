#pragma once
// The open-file dialog on QFileDialog. Qt's own dialog (not the desktop's) so that it carries
// our Slovak texts (where Qt's own translation has other words) and looks the same everywhere.
#include "platform/FileDialog.h"

class QFileDialog;

class QtFileDialog final : public FileDialogService {
public:
    std::optional<QString> openFile(void* owner, const OpenFileRequest& request) override;
};

// The dialog as openFile shows it, before it runs (the widget tests look at it).
void prepareOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request);
