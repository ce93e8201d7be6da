#pragma once
// Service support: who services this installation, from "service.org" beside the program, under
// the program's notice that recommends regular updates.
#include <filesystem>
#include <string>

// "service.org" and "servisna_podpora.exe", both beside the program.
inline constexpr const char* serviceOrgFileName = "service.org";
inline constexpr const char* supportToolFileName = "servisna_podpora.exe";

// The text of the service-support box (8-bit): CR LF, the update notice, CR LF, then the whole
// of `exeDir`/service.org byte for byte followed by CR LF when the file gave at least one byte.
// A missing, empty or unreadable file adds nothing. Read anew at every call; never fails.
std::string readServiceOrg(const std::filesystem::path& exeDir);
