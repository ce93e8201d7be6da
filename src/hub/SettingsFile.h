#pragma once
// How the loaders of the program's ini files open them.
#include "platform/IniFile.h"

#include <filesystem>

// The file's keys for a loader. An existing file that cannot be read (a folder in its place, no
// permission, an I/O error) reads as an empty one, so that every key takes its default as with a
// missing file: a record left at zero (no card timeout, printing and the journal off, port 0)
// would stop every payment. The failure is written to the debug log as an error naming the file,
// and `readable` is false; otherwise it is true.
IniFile readSettingsFile(const std::filesystem::path& path, bool& readable);
