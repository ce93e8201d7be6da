#pragma once
// Loads the PD500 display maker's shared library by its file name (a bare name is looked up
// where the system looks up libraries, a path is taken as it stands) and resolves its 22
// functions. The library stays loaded while the returned object lives.
#include "platform/Pd500Library.h"

#include <memory>
#include <string>

// The library, or nullptr with the reason in `error` when the file or one of the functions is
// missing.
std::unique_ptr<Pd500Library> loadPd500Library(const std::string& fileName, std::string& error);
