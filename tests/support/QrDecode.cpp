#include "support/QrDecode.h"

#include "support/ChildWait.h"

std::string decodeQrPicture(const std::filesystem::path& picture) {
    // -Sbinary: the bytes as encoded, without a guess at their character set.
    return runCommand({"zbarimg", "-q", "--raw", "--nodbus", "-Sbinary", picture.string()},
                      std::chrono::minutes(1))
        .output;
}
