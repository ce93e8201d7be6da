/*
 * Each guard copies one link's settings from the hub's configuration when it is made and
 * configures the link with those copies when it is destroyed. Make it before aiming the link
 * elsewhere, and let the hub outlive it, since the guard holds only a reference.
 */
#include "hub/LinkAimBack.h"

#include "common/DebugLog.h"
#include "hub/UnitDM.h"
#include "shared/Define.h"
#include "shared/Exceptioncorvane.h"

#include <exception>
#include <utility>

namespace {

// A destructor must not throw: a link that cannot be aimed back is logged.
void logNotAimedBack(const std::string& prefix, const char* link, const std::string& host,
                     const std::exception& error) {
    // An empty prefix gives "The terminal link ...", while "QR slip: " gives "QR slip: the
    // print-manager link ...".
    writeLog((prefix.empty() ? std::string("The ") : prefix + "the ") + link +
                 " link could not be aimed back at " + host + ": " + ansiMessageOf(error),
             HeaderConstants::LOG_ERROR);
}

} // namespace

TerminalLinkAimBack::TerminalLinkAimBack(TDM& hub)
    : hub_(hub), host_(hub.config().host), port_(hub.config().port),
      connectTimeout_(hub.config().connectTimeout), readTimeout_(hub.config().readTimeout),
      scan_(hub.config().scan) {}

// Guards in one scope are destroyed in reverse order, so the one made first has the last word on
// the link's settings.
TerminalLinkAimBack::~TerminalLinkAimBack() {
    try {
        hub_.configureTerminalLink(host_, port_, connectTimeout_, readTimeout_, scan_);
    } catch (const std::exception& error) {
        logNotAimedBack(std::string(), "terminal", host_, error);
    }
}

PrintManagerLinkAimBack::PrintManagerLinkAimBack(TDM& hub, std::string logPrefix)
    : hub_(hub), logPrefix_(std::move(logPrefix)), host_(hub.config().pmHost),
      port_(hub.config().pmPort), connectTimeout_(hub.config().pmConnectTimeout),
      readTimeout_(hub.config().pmReadTimeout), info_(hub.config().info) {}

PrintManagerLinkAimBack::~PrintManagerLinkAimBack() {
    try {
        hub_.configurePrintManagerLink(host_, port_, connectTimeout_, readTimeout_, info_);
    } catch (const std::exception& error) {
        logNotAimedBack(logPrefix_, "print-manager", host_, error);
    }
}
