#include "support/QrDecode.h"

#include <array>
#include <cstdio>
#include <memory>

std::string decodeQrPicture(const std::filesystem::path& picture) {
    // -Sbinary: the bytes as encoded, without a guess at their character set.
    const std::string command = "zbarimg -q --raw --nodbus -Sbinary '" + picture.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    if (!pipe) {
        return out;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) {
        out.append(buffer.data(), n);
    }
    return out;
}
