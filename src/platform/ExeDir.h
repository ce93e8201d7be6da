#pragma once
// The folder of the running executable: the program keeps its ini files, logs and folders
// (CERT, RB_INFO, Journal) beside itself. Only the program asks for it; core classes take the
// folder as an argument so that tests run in temporary folders.
#include <filesystem>

std::filesystem::path executablePath();
std::filesystem::path executableDir();
