#include "support/RunOpenssl.h"

#include "support/RunProgram.h"

bool runOpenssl(const std::vector<std::string>& args) {
    std::vector<std::string> command{"openssl"};
    command.insert(command.end(), args.begin(), args.end());
    // Key generation on a busy machine takes seconds, never minutes.
    return runProgram(command, std::chrono::seconds(120));
}
