/*
 * Holds the dialog service in use, starting with one that cancels at once, and picks the folder a
 * dialog opens in.
 */
#include "platform/FileDialog.h"

#include <QFileInfo>

namespace {

class CancellingFileDialog final : public FileDialogService {
public:
    std::optional<QString> openFile(void*, const OpenFileRequest&) override { return std::nullopt; }
};

CancellingFileDialog cancelling;
FileDialogService* current = &cancelling;

} // namespace

FileDialogService& fileDialogService() {
    return *current;
}

FileDialogService* setFileDialogService(FileDialogService* service) {
    // The built-in service is reported as nullptr, so passing the result back restores it.
    FileDialogService* previous = current == &cancelling ? nullptr : current;
    current = service != nullptr ? service : &cancelling;
    return previous;
}

QString openFileFolder(const OpenFileRequest& request, const QString& programFolder) {
    // A path that names a file instead of a folder falls back too.
    if (!request.initialDir.isEmpty() && QFileInfo(request.initialDir).isDir()) {
        return request.initialDir;
    }
    return programFolder;
}
