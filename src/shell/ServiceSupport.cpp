#include "shell/ServiceSupport.h"

#include "platform/OwnFile.h"
#include "shared/Define.h"

std::string readServiceOrg(const std::filesystem::path& exeDir) {
    std::string text = "\r\n" + HeaderConstants::updateNotice + "\r\n";
    // Raw bytes, line ends and code page as the file has them. The installer may link it; what
    // it names must be a regular file (a FIFO would hold the tray for good, a device never
    // ends) of a box's size.
    std::string content;
    std::string error;
    if (readOwnFile(exeDir / serviceOrgFileName, content, error, maxServiceOrgSize,
                    AtLink::Follow) == OwnFileRead::Read &&
        !content.empty()) {
        text += content + "\r\n";
    }
    return text;
}
