#include "shared/CodePage.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace codepage {
namespace {

enum class OnInvalid { Question, KeepByteAsLatin1 };

// One iconv pass. iconv stops at the first unconvertible character; we put a replacement in
// its place and carry on, so a single odd character never drops the rest of a text.
std::string convert(std::string_view in, const char* from, const char* to, OnInvalid onInvalid,
                    bool fromUtf8) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    std::string out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[512];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            break;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ or EINVAL: one bad character (or a truncated one at the end).
        size_t skip = 1;
        if (fromUtf8) {
            // Skip the whole malformed or unmappable UTF-8 sequence so it yields one '?'.
            auto lead = static_cast<unsigned char>(*src);
            size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            size_t n = 1;
            while (n < len && n < srcLeft && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) {
                ++n;
            }
            skip = n;
        }
        if (onInvalid == OnInvalid::KeepByteAsLatin1) {
            auto byte = static_cast<unsigned char>(*src);
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        } else {
            out.push_back('?');
        }
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string utf8To1250(std::string_view utf8) {
    return convert(utf8, "UTF-8", "CP1250", OnInvalid::Question, true);
}

std::string cp1250ToUtf8(std::string_view ansi) {
    return convert(ansi, "CP1250", "UTF-8", OnInvalid::KeepByteAsLatin1, false);
}

std::string cp1250To852(std::string_view ansi) {
    return convert(ansi, "CP1250", "CP852", OnInvalid::Question, false);
}

QString ansiToQString(std::string_view ansi) {
    std::string utf8 = cp1250ToUtf8(ansi);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string qStringToAnsi(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return utf8To1250(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

} // namespace codepage
