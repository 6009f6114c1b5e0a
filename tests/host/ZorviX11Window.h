/*
 * Finds one window among the children of the X root window and asks it to close. mappedZorviWindow
 * compares title, process id and map state, with windowPid reading the id from the window's
 * property, and sendClose then takes the window found. The functions borrow the Display; a
 * DisplayPtr owns it and closes it.
 */
#pragma once

// The program's top-level window seen through X11, as a window manager sees
// it: found by title and process, and closed with WM_DELETE_WINDOW.

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <optional>

namespace zorvi::test {

struct DisplayCloser {
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

inline std::optional<qint64> windowPid(Display *d, Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    std::optional<qint64> pid;
    // Xlib hands over format 32 items as C longs, 8 bytes each on 64-bit Linux, hence the cast to
    // unsigned long. A window without the property gives no item and so no pid.
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && count == 1 && format == 32)
        pid = qint64(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// The mapped top-level window titled "zorvi" of process `pid`, if any.
inline std::optional<Window> mappedZorviWindow(Display *d, qint64 pid) {
    Window rootReturn, parent, *children = nullptr;
    unsigned int n = 0;
    std::optional<Window> found;
    // Lists direct children only, so a window reparented into a window manager's frame is not
    // found.
    if (!XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &n))
        return found;
    for (unsigned int i = 0; i < n && !found; ++i) {
        char *name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            const bool titled = QByteArray(name) == "zorvi";
            XFree(name);
            XWindowAttributes attributes;
            if (titled && windowPid(d, children[i]) == pid && XGetWindowAttributes(d, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
        }
    }
    if (children)
        XFree(children);
    return found;
}

inline void sendClose(Display *d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

} // namespace zorvi::test
