/*
 * Asks an X server about windows through short-lived Xlib connections, so no state is kept between
 * calls. The work area and the frame's extents are both read through cardinalProperty, and the
 * framed rectangle combines those extents with the window's own position and size. A display that
 * cannot be opened gives an empty result or false.
 */
#include "WindowProperties.h"

#include "Processes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

std::vector<long> cardinalProperty(const std::string& display, const std::string& windowId,
                                   const std::string& property) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return {};
    }
    const Window window =
        windowId.empty() ? DefaultRootWindow(x) : static_cast<Window>(std::stoul(windowId));
    std::vector<long> values;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    // Reads at most 64 values from the start of the property. Success also covers a property that
    // is missing or has another type, so type and format are checked before copying.
    if (XGetWindowProperty(x, window, XInternAtom(x, property.c_str(), False), 0, 64, False,
                           XA_CARDINAL, &type, &format, &items, &left, &data) == Success &&
        data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        if (type == XA_CARDINAL && format == 32) {
            const auto* numbers = reinterpret_cast<const long*>(data);
            values.assign(numbers, numbers + items);
        }
        XFree(data);
    }
    XCloseDisplay(x);
    return values;
}

std::optional<ScreenRect> windowOnScreen(const std::string& display, const std::string& windowId) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return std::nullopt;
    }
    const auto window = static_cast<Window>(std::stoul(windowId));
    std::optional<ScreenRect> rect;
    XWindowAttributes attributes;
    int left = 0;
    int top = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, which may be the frame, so the
    // window's corner (0, 0) is translated to root coordinates instead.
    if (XGetWindowAttributes(x, window, &attributes) != 0 &&
        XTranslateCoordinates(x, window, DefaultRootWindow(x), 0, 0, &left, &top, &child) != 0) {
        rect = ScreenRect{left, top, attributes.width, attributes.height};
    }
    XCloseDisplay(x);
    return rect;
}

std::optional<ScreenRect> workArea(const std::string& display) {
    const std::vector<long> area = cardinalProperty(display, "", "_NET_WORKAREA");
    // The property holds four numbers per desktop: two desktops give eight, and the first four are
    // used.
    if (area.size() < 4) {
        return std::nullopt;
    }
    return ScreenRect{area[0], area[1], area[2], area[3]};
}

std::optional<ScreenRect> framedWindowOnScreen(const std::string& display,
                                               const std::string& windowId,
                                               std::chrono::milliseconds patience) {
    std::vector<long> frame; // left, right, top, bottom
    eventually(
        [&] {
            frame = cardinalProperty(display, windowId, "_NET_FRAME_EXTENTS");
            return frame.size() == 4;
        },
        patience);
    const std::optional<ScreenRect> inside = windowOnScreen(display, windowId);
    // The wait's result is not looked at; this size test catches extents that never came.
    if (!inside || frame.size() != 4) {
        return std::nullopt;
    }
    // Extents 2, 2, 24, 2 around a 400x270 inside at (100, 100) give a 404x296 rectangle at (98,
    // 76).
    return ScreenRect{inside->x - frame[0], inside->y - frame[2],
                      inside->width + frame[0] + frame[1], inside->height + frame[2] + frame[3]};
}

bool askWindowToClose(const std::string& display, const std::string& windowId) {
    Display* x = XOpenDisplay(display.c_str());
    if (x == nullptr) {
        return false;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(std::stoul(windowId));
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty mask the event goes to the client that created the window. True means the
    // request was sent, not that the window has closed.
    const bool sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}
