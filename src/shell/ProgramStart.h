#pragma once
// Starting the outside programs the tray commands offer (the service organisation's remote-support
// program, the desktop tools of the information window). A program is started by its absolute
// path with arguments fixed in our code, never through a shell and never with arguments built
// from data, and only when it is a regular file this user may execute. The started program does
// not inherit our descriptors: every descriptor the program opens is close-on-exec.
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

enum class ProgramStart {
    Started,
    NotInstalled, // no such file
    NoPermission, // the file is no regular file, or this user may not execute it
    Failed,       // the system refused to start it
};

// Starts `program` detached (it keeps running when we end; nobody waits for it) in the current
// folder.
ProgramStart startProgram(const std::filesystem::path& program, const QStringList& arguments = {});

// One program that can do a job, and the fixed arguments that make it do it.
struct ProgramCandidate {
    std::string name; // a file name, looked for in the search folders
    QStringList arguments;
};

// The folders programs are looked for in: the absolute folders of PATH, or /usr/local/bin,
// /usr/bin and /bin when PATH has none.
std::vector<std::filesystem::path> programSearchFolders();

// Starts the first candidate found as a runnable program, trying each candidate in every folder
// in order. Without a runnable one: NoPermission when some candidate exists but cannot be run,
// otherwise NotInstalled.
ProgramStart startFirstProgram(const std::vector<ProgramCandidate>& candidates,
                               const std::vector<std::filesystem::path>& folders);
