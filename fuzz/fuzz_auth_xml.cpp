// readAuthXmlData on arbitrary file bytes. It either raises the program's Exception or returns
// the text of "Data"; a returned text, written into a fresh document of the same shape, reads
// back unchanged (after its one lossy step, the ANSI code page, has been taken).
#include "FuzzSupport.h"

#include "common/ClientCredentials.h"
#include "shared/CodePage.h"
#include "shared/Exceptioncorvane.h"

#include <cstdint>
#include <optional>
#include <string>

namespace {

std::optional<std::string> readData(const std::filesystem::path& path) {
    try {
        return readAuthXmlData(path);
    } catch (const Exception& error) {
        FUZZ_CHECK(!error.message().isEmpty());
        return std::nullopt;
    }
}

// The text as XML character data; characters XML cannot carry at all make it unusable.
std::optional<std::string> escaped(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            return std::nullopt;
        }
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;"; // a raw CR would be read as a line end
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = fuzzFolder() / "clientAuthData.xml";
    writeFuzzFile(path, data, size);
    const std::optional<std::string> text = readData(path);
    if (!text) {
        return 0;
    }
    FUZZ_CHECK(readData(path) == text);

    const std::optional<std::string> body = escaped(codepage::cp1250ToUtf8(*text));
    if (!body) {
        return 0;
    }
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Auth><Data>" + *body + "</Data></Auth>\n";
    writeFuzzFile(path, document.data(), document.size());
    FUZZ_CHECK(readData(path) == text);
    return 0;
}
