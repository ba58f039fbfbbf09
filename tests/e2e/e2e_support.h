#pragma once
// What the end-to-end probes share: an isolated environment for the program, the failure report,
// and finding a top-level window by title and closing it the way a window manager would.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdio>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

// Windows come and go while a probe walks the tree (menus, pop-ups of drop-downs): an error about
// one that is already gone is not a failure of the run.
inline int ignoreGoneWindow(Display *, XErrorEvent *) { return 0; }

// The viewable window titled `title` at or below `w`, or 0.
inline Window findWindow(Display *d, Window w, const char *title)
{
    XSetErrorHandler(ignoreGoneWindow);
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = QByteArray(name) == title;
        XFree(name);
        if (match) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
                return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = findWindow(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

// Sends WM_DELETE_WINDOW, as a window manager does when the user closes the window.
inline void sendClose(Display *d, Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// The program's environment: X11, its own home and data folders, and no session bus (so no keychain).
inline QProcessEnvironment isolatedEnvironment(const QString &home)
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

// Prints the failure with the program's output, stops the program and gives exit code 1.
inline int fail(const char *what, QProcess &p)
{
    std::fprintf(stderr, "FAIL: %s\n--- program output ---\n%s\n", what, p.readAll().constData());
    p.kill();
    p.waitForFinished(2000);
    return 1;
}

} // namespace e2e
