#include "support/RunOpenssl.h"

#include "support/ChildWait.h"

bool runOpenssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    // A key of a few thousand bits takes seconds on a loaded machine, never minutes.
    return succeeded(runCommand(argv, std::chrono::minutes(2)));
}
