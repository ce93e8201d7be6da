/*
 * Finds an outside program in a list of folders and starts it detached. startFirstProgram joins
 * each candidate's name to each folder and lets startProgram check and launch it. The folders must
 * be absolute, as those from programSearchFolders are: a relative one only yields NotInstalled.
 */
#include "shell/ProgramStart.h"

#include "common/DebugLog.h"
#include "shared/Define.h"

#include <QProcess>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

ProgramStart startProgram(const std::filesystem::path& program, const QStringList& arguments) {
    struct stat info {};
    // stat follows symbolic links, so a link to a program counts as the program; a stat failure of
    // any kind counts as not installed.
    if (!program.is_absolute() || ::stat(program.c_str(), &info) != 0) {
        return ProgramStart::NotInstalled;
    }
    // The file type is tested too, because access grants X_OK on a folder the user may enter.
    if (!S_ISREG(info.st_mode) || ::access(program.c_str(), X_OK) != 0) {
        return ProgramStart::NoPermission;
    }
    const QString path = QString::fromStdString(program.string());
    if (!QProcess::startDetached(path, arguments)) {
        writeLog("Cannot start " + program.string(), HeaderConstants::LOG_ERROR);
        return ProgramStart::Failed;
    }
    writeLog("Started " + program.string(), HeaderConstants::LOG_INFO);
    return ProgramStart::Started;
}

std::vector<std::filesystem::path> programSearchFolders() {
    std::vector<std::filesystem::path> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        for (;;) {
            const auto colon = rest.find(':');
            // With no colon left, substr takes the whole rest. An empty entry, as in
            // "/bin::/usr/bin", is not absolute and drops out.
            const std::filesystem::path folder(std::string(rest.substr(0, colon)));
            // A relative entry would make the program depend on the current folder.
            if (folder.is_absolute()) {
                folders.push_back(folder);
            }
            if (colon == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(colon + 1);
        }
    }
    if (folders.empty()) {
        folders = {"/usr/local/bin", "/usr/bin", "/bin"};
    }
    return folders;
}

ProgramStart startFirstProgram(const std::vector<ProgramCandidate>& candidates,
                               const std::vector<std::filesystem::path>& folders) {
    bool refused = false;
    for (const ProgramCandidate& candidate : candidates) {
        for (const auto& folder : folders) {
            const ProgramStart outcome = startProgram(folder / candidate.name, candidate.arguments);
            // A launch the system refused ends the search as well; only missing or forbidden files
            // lead on to the next folder or candidate.
            if (outcome == ProgramStart::Started || outcome == ProgramStart::Failed) {
                return outcome;
            }
            refused = refused || outcome == ProgramStart::NoPermission;
        }
    }
    return refused ? ProgramStart::NoPermission : ProgramStart::NotInstalled;
}
