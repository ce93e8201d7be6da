/*
 * Asks the X server over a connection of its own, opened and closed within each call, for one root
 * window property; a display that cannot be opened counts as false.
 */
#include "WindowManagerProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool windowManagerRunning(const std::string& display) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, but with type None and no items, hence the further
    // checks.
    const bool found = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &items, &after, &data) == Success &&
                       type == XA_WINDOW && items == 1;
    // Freed whatever `found` says: a property of another type can still leave a buffer here.
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(x);
    return found;
}
