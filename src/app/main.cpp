// Lumira: payment middleware beside the cash register.
#include "hub/InstallationSettings.h"
#include "platform/ExeDir.h"
#include "shared/Define.h"

#include <cstdio>
#include <utility>

int main() {
    std::printf("Lumira %s\n", HeaderConstants::programVersion.c_str());

    // Read once, before either ini file is loaded: both loaders take their built-in secrets
    // from here.
    InstallationSettings installation = readInstallationSettings(executableDir());
    for (const auto& problem : installation.problems) {
        std::fprintf(stderr, "installation settings: %s\n", problem.c_str());
    }
    setInstallationSettings(std::move(installation));
    return 0;
}
