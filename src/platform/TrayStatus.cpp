/*
 * Tray calls go through current, which points at the do-nothing silentTray until another service
 * is installed and is never null, so the functions below use it unchecked.
 */
#include "platform/TrayStatus.h"

namespace {

class SilentTray final : public TrayStatusService {
public:
    void setTrayImage(int) override {}
    void setTrayHint(const std::string&) override {}
    void showTrayBalloon(const std::string&, const std::string&) override {}
};

SilentTray silentTray;
TrayStatusService* current = &silentTray;

} // namespace

TrayStatusService& trayStatusService() {
    return *current;
}

TrayStatusService* setTrayStatusService(TrayStatusService* service) {
    TrayStatusService* previous = current;
    current = service != nullptr ? service : &silentTray;
    // The built-in service is reported as nullptr, so handing the result back to this function
    // restores it.
    return previous == &silentTray ? nullptr : previous;
}

void setTrayStatus(const std::string& hint, int index) {
    trayStatusService().setTrayImage(index);
    trayStatusService().setTrayHint(hint);
}

void showBalloon(const std::string& title, const std::string& text, bool force, bool showNotify) {
    if (!force && !showNotify) {
        return;
    }
    trayStatusService().showTrayBalloon(title, text);
}
