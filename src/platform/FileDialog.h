#pragma once
// The open-file dialog as the logic asks for it: a title, the filter list, the filter shown
// first, the folder it opens in and a proposed file name. The logic decides what the dialog
// offers and what a chosen file changes; the Qt implementation only shows it. Until the program
// installs its own, every dialog is cancelled, so core code never waits for an invisible dialog.
#include <QString>

#include <optional>

struct OpenFileRequest {
    QString title;
    // Qt's form: "Name (*.ext);;Other (*.a *.b)".
    QString filter;
    int filterIndex = 1; // 1-based, the filter preselected
    QString initialDir;  // the folder the dialog opens in
    QString fileName;    // proposed file name, may be empty
};

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // The chosen file's full name, or nothing when the operator cancelled. `owner` is the window
    // the dialog belongs to, or nullptr.
    virtual std::optional<QString> openFile(void* owner, const OpenFileRequest& request) = 0;
};

FileDialogService& fileDialogService();
// Installs `service` (not owned) and returns the previous one; nullptr restores the default.
FileDialogService* setFileDialogService(FileDialogService* service);

// The folder a dialog opens in: the request's when it is an existing folder, else the program's
// folder (a configured path that is gone or was never set).
QString openFileFolder(const OpenFileRequest& request, const QString& programFolder);
