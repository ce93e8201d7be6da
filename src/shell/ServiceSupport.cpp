#include "shell/ServiceSupport.h"

#include "shared/Define.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

std::string readServiceOrg(const std::filesystem::path& exeDir) {
    std::string text = "\r\n" + HeaderConstants::updateNotice + "\r\n";
    const auto path = exeDir / serviceOrgFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    // Raw bytes, line ends and code page as the file has them. A read error keeps what came
    // before it, as a failed stream does.
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    if (!content.empty()) {
        text += content + "\r\n";
    }
    return text;
}
