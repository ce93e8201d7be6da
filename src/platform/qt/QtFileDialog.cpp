/*
 * Builds a Qt file dialog from a request, runs it modally and returns the chosen path or nothing.
 * The setup is a function of its own, finished before the dialog runs, so the same widgets can be
 * looked at without running it. The dialog lives on the stack and does not outlast the call.
 */
#include "platform/qt/QtFileDialog.h"

#include "platform/ExeDir.h"

#include <QFileDialog>
#include <QListView>

void prepareOpenFileDialog(QFileDialog& dialog, const OpenFileRequest& request) {
    // Needed for the rest: the labels and the sidebar lookup below work on Qt's own widgets, which
    // a native dialog does not show.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Hľadať v:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Názov súboru:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Typ súborov:"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Otvoriť"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Zrušiť"));

    const QStringList filters = request.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    dialog.setNameFilters(filters);
    // The index counts from 1: with three filters, 2 selects filters.at(1), while 0 or 4 leaves
    // the dialog's own choice.
    if (request.filterIndex >= 1 && request.filterIndex <= filters.size()) {
        dialog.selectNameFilter(filters.at(request.filterIndex - 1));
    }
    dialog.setDirectory(openFileFolder(request, QString::fromStdString(executableDir().string())));
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    // Qt's list of places starts narrower than their Slovak names ("Počítač"): never narrower
    // than its widest entry.
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth());
    }
}

std::optional<QString> QtFileDialog::openFile(void* owner, const OpenFileRequest& request) {
    QFileDialog dialog(static_cast<QWidget*>(owner));
    prepareOpenFileDialog(dialog, request);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QFileInfo(chosen.first()).absoluteFilePath();
}
