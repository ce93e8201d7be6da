/*
 * Pastes from the X clipboard as an ordinary client: it asks the owner to convert the selection,
 * waits for the notification and reads the text from a property on its own window. The window is
 * never mapped and serves only as the address for the reply.
 */
#include "Clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>

std::optional<std::string> clipboardText(const std::string& display,
                                         std::chrono::milliseconds wait) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return std::nullopt;
    }
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(x, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    const Atom property = XInternAtom(x, "LUMIRA_TEST_PASTE", False);
    XConvertSelection(x, clipboard, utf8, property, window, CurrentTime);
    XFlush(x);

    std::optional<std::string> text;
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        // XNextEvent blocks when the queue is empty, so it is called only once an event is
        // pending; otherwise the deadline could be missed.
        if (XPending(x) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        XEvent event;
        XNextEvent(x, &event);
        if (event.type != SelectionNotify || event.xselection.requestor != window) {
            continue;
        }
        // A property of None means the conversion was refused or there is no owner, so the wait
        // ends early without text.
        if (event.xselection.property != None) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long left = 0;
            unsigned char* data = nullptr;
            // The length counts 32-bit units, so 1 << 20 allows 4 MiB.
            if (XGetWindowProperty(x, window, property, 0, 1 << 20, True, AnyPropertyType, &type,
                                   &format, &items, &left, &data) == Success &&
                data != nullptr) {
                text = std::string(reinterpret_cast<const char*>(data), items);
                XFree(data);
            }
        }
        break;
    }
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    return text;
}
