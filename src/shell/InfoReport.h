#pragma once
// The information window's report: the system, the program, the QR-service output, the card
// terminal link, the file locations, the print-manager link and the terminal's turnover, one
// entry per line, from the settings in memory. And the four desktop tools its buttons start.
#include "shell/ProgramStart.h"

#include <filesystem>
#include <string>
#include <vector>

struct PayConfig;
struct QrConfig;

// The application's title, as the program sets it at start.
inline constexpr const char* applicationTitle = "Lumira";

// The platform's one-line description of the operating system (name, version, kernel).
std::string operatingSystemDescription();

// The folder part of a path with '/' as the separator: the text up to its last '/', that '/'
// dropped unless it is the first character or follows another '/' ("/a/b/x.txt" -> "/a/b",
// "/x.txt" -> "/"); empty when the path has no '/'.
std::string folderOfPath(const std::string& path);

// The 37 entries of the report, 8-bit (Windows-1250); an entry may hold CR LF line breaks.
// `turnover` is the terminal's turnover text, taken unchanged as the last entry.
std::vector<std::string> infoReportEntries(const PayConfig& config, const QrConfig& qr,
                                           const std::string& osDescription,
                                           const std::string& turnover);
// The entries joined into the window's text, each ending in CR LF.
std::string infoReportText(const std::vector<std::string>& entries);

// The window's caption: "Info " and the program's file name.
std::string infoCaption(const std::filesystem::path& programPath);

// The desktop tools of the window's four buttons.
enum class InfoTool {
    Startup,           // "Startup": the all-users autostart folder
    Network,           // "Network": the network connections
    SystemInformation, // "MS Info": a system-information tool
    SystemSettings,    // "System": the system settings
};

// The programs that can serve a tool, in the order they are tried.
std::vector<ProgramCandidate> infoToolPrograms(InfoTool tool);

// A button's click: starts the tool from `folders`. Only the system-information tool reports
// a failure: not installed, or not allowed to run, each in its error box.
void startInfoTool(InfoTool tool, const std::vector<std::filesystem::path>& folders);
