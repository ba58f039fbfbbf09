#pragma once
// A reusable top-level window: class registration, DPI scaling, light or dark title bar, sizing and
// focus of one child window, and exit on close. It knows nothing of the engine.
#include "windows/runner/system_calls.h"

#include <string>

// The title bar follows the user's app theme; nothing changes when the theme cannot be read.
void ApplySystemTheme(sys::WindowHandle window);

class Win32Window {
public:
    struct Point {
        int x;
        int y;
    };
    struct Size {
        int width;
        int height;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the hidden window with `title` at `origin` with `size` in logical pixels, scaled to the
    // DPI of the nearest monitor. False when any step fails.
    bool CreateScaledWindow(const sys::WideString &title, Point origin, Size size);
    // Shows the window in its normal state; true when it was visible before.
    bool ShowNormal();
    void SetExitOnClose(bool exitOnClose);
    // Makes `child` the content of the window.
    void EmbedChildWindow(sys::WindowHandle child);
    sys::Rect ClientArea() const;
    sys::WindowHandle WindowHandle() const;
    // Destroys the window and, after the last window, unregisters the window class.
    void TearDownWindow();

    static sys::LResult QV_CALLBACK StaticWindowProc(sys::WindowHandle window, unsigned message, sys::WParam wparam,
                                                     sys::LParam lparam);
    // Windows that exist as objects (for the class's lifetime).
    static int LiveWindowCount();

protected:
    virtual sys::LResult HandleMessage(sys::WindowHandle window, unsigned message, sys::WParam wparam,
                                       sys::LParam lparam);
    // Called once the window exists; false stops its creation.
    virtual bool OnCreate();
    // Called when the window is being torn down.
    virtual void OnDestroyed();

    sys::WindowHandle ChildContent() const { return m_child; }

private:
    bool m_exitOnClose = false;
    sys::WindowHandle m_window = nullptr;
    sys::WindowHandle m_child = nullptr;
};
