#pragma once
// Service support: who services this installation, from "service.org" beside the program, under
// the program's notice that recommends regular updates.
#include <cstddef>
#include <filesystem>
#include <string>

// "service.org" and "servisna_podpora.exe", both beside the program.
inline constexpr const char* serviceOrgFileName = "service.org";
inline constexpr const char* supportToolFileName = "servisna_podpora.exe";

// The most of service.org that is shown: a few lines of contact data, in a box.
inline constexpr std::size_t maxServiceOrgSize = 64 * 1024;

// The text of the service-support box (8-bit): CR LF, the update notice, CR LF, then the whole
// of `exeDir`/service.org byte for byte followed by CR LF when the file gave at least one byte.
// A missing, empty or unreadable file adds nothing, and so does anything but a regular file
// (a link is followed to what it names) and a file longer than maxServiceOrgSize. Read anew at
// every call; never waits on a special file; never fails.
std::string readServiceOrg(const std::filesystem::path& exeDir);
