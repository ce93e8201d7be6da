#pragma once
// The folder of the running executable: the program keeps its ini files, logs and folders
// (CERT, RB_INFO, Journal) beside itself. Only the program asks for it; core classes take the
// folder as an argument so that tests run in temporary folders.
#include <filesystem>
#include <string>

std::filesystem::path executablePath();
std::filesystem::path executableDir();

// Where a path read from an ini file points. A relative path (a bare file name included) means
// a path under the program's folder `exeDir`: the working directory never matters. An absolute
// path stays as it is, and an empty one (nothing configured) stays empty. Every user of a
// configured path resolves it here, at the moment of use, so the stored text keeps its form.
std::filesystem::path pathInProgramFolder(const std::filesystem::path& exeDir,
                                          const std::string& configured);
