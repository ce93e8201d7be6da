#pragma once
// The tray icon as the logic sees it: its image, its hint and its balloons. The logic decides
// what is shown and when; the main window's Qt implementation only shows it. Until the program
// installs its own, the service does nothing, so core code runs without a display.
#include <string>

// The image of the tray icon: an index into the icon's five images (2 is not used).
enum TrayIconIndex : int {
    TRAY_IDLE = 0,          // ready; the last operation ended normally
    TRAY_BUSY = 1,          // a request or a QR payment is being processed
    TRAY_ERROR = 3,         // the last operation failed or the terminal is missing
    TRAY_PRINTER_ERROR = 4, // the print manager was not found
};

class TrayStatusService {
public:
    virtual ~TrayStatusService() = default;
    // Texts are 8-bit Windows-1250 and shown as plain text.
    virtual void setTrayImage(int index) = 0;
    virtual void setTrayHint(const std::string& hint) = 0;
    // Shows a balloon with the information icon for 10 s, replacing one that is shown. Whether
    // a balloon is wanted at all is decided by the caller (showBalloon below).
    virtual void showTrayBalloon(const std::string& title, const std::string& text) = 0;
};

// The service in use; the default does nothing.
TrayStatusService& trayStatusService();
// Installs `service` (not owned) and returns the previous one; nullptr restores the default.
TrayStatusService* setTrayStatusService(TrayStatusService* service);

// Sets the image to `index`, then the hint to `hint`.
void setTrayStatus(const std::string& hint, int index);
// A balloon with title and text, shown when `force` is set or `showNotify` (the [program]
// showNotify switch, read by the caller) is on; nothing otherwise.
void showBalloon(const std::string& title, const std::string& text, bool force, bool showNotify);
