/*
 * Ties a native window to a C++ object. Creation passes the object's address to Windows, the
 * static procedure stores it in the window on the first non-client message, and later messages go
 * through it to the virtual HandleMessage. A count of live objects decides when the shared window
 * class is unregistered. Teardown can start from the object or from Windows, so it has to bear
 * being entered twice.
 */
#include "windows/runner/win32_window.h"

#include "engine/engine.h"
#include "windows/runner/utils.h"

namespace {

// Counts objects, not native windows; it is a plain int, so create and destroy the objects on one
// thread.
int g_liveWindows = 0;

// Registers the runner's window class once, until the last window goes.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar &instance()
    {
        // Never deleted, so a window destroyed during program exit can still reach it.
        static WindowClassRegistrar *registrar = new WindowClassRegistrar;
        return *registrar;
    }
    bool Register()
    {
        if (m_registered)
            return true;
        m_registered = sys::RegisterRunnerWindowClass(&Win32Window::StaticWindowProc);
        return m_registered;
    }
    void Unregister()
    {
        sys::UnregisterRunnerWindowClass();
        m_registered = false;
    }

private:
    bool m_registered = false;
};

} // namespace

void ApplySystemTheme(sys::WindowHandle window)
{
    const auto lightTheme = sys::ReadAppsUseLightTheme();
    if (!lightTheme)
        return;
    // Refused on systems without the attribute: the title bar then keeps the system's default.
    (void)sys::SetDarkTitleBar(window, *lightTheme == 0);
}

Win32Window::Win32Window() { ++g_liveWindows; }

Win32Window::~Win32Window()
{
    // Counted down first, so that the teardown of the last object sees zero and unregisters the
    // class.
    --g_liveWindows;
    TearDownWindow();
}

int Win32Window::LiveWindowCount() { return g_liveWindows; }

bool Win32Window::CreateScaledWindow(const sys::WideString &title, Point origin, Size size)
{
    // A second call replaces the earlier window instead of leaving it without an owner.
    TearDownWindow();
    if (!WindowClassRegistrar::instance().Register())
        return false;
    const sys::MonitorHandle monitor = sys::MonitorNearestTo({origin.x, origin.y});
    const unsigned dpi = QvGetDpiForMonitor(monitor);
    // At 144 DPI an origin of (10, 10) and a size of 1280 x 720 become (15, 15) and 1920 x 1080.
    const ScaledBounds b = ScaleForDpi({origin.x, origin.y}, size.width, size.height, dpi);
    const sys::WindowHandle window = sys::CreateRunnerWindow(title, b.x, b.y, b.width, b.height, this);
    if (!window)
        return false;
    ApplySystemTheme(window);
    return OnCreate();
}

bool Win32Window::ShowNormal() { return sys::ShowWindowNormal(m_window); }

void Win32Window::SetExitOnClose(bool exitOnClose) { m_exitOnClose = exitOnClose; }

void Win32Window::EmbedChildWindow(sys::WindowHandle child)
{
    m_child = child;
    sys::SetParentWindow(child, m_window);
    sys::MoveWindowTo(child, ClientArea(), true);
    sys::SetKeyboardFocus(child);
}

sys::Rect Win32Window::ClientArea() const { return sys::ClientRect(m_window); }

sys::WindowHandle Win32Window::WindowHandle() const { return m_window; }

void Win32Window::TearDownWindow()
{
    // Runs even when no window exists, and again when destruction re-enters through the destroy
    // message, so overrides must tolerate repeated calls.
    OnDestroyed();
    if (m_window) {
        const sys::WindowHandle window = m_window;
        // Cleared before the destroy call, which sends its message synchronously; the nested
        // teardown then finds nothing left to destroy.
        m_window = nullptr;
        sys::DestroyNativeWindow(window);
    }
    if (g_liveWindows == 0)
        WindowClassRegistrar::instance().Unregister();
}

sys::LResult QV_CALLBACK Win32Window::StaticWindowProc(sys::WindowHandle window, unsigned message,
                                                       sys::WParam wparam, sys::LParam lparam)
{
    if (message == sys::kWmNcCreate) {
        auto *self = static_cast<Win32Window *>(sys::CreationParameter(lparam));
        sys::SetWindowUserData(window, self);
        sys::EnableNonClientDpiScalingIfOffered(window);
        // Set before CreateRunnerWindow returns, because further messages arrive during creation
        // and their handlers use m_window.
        if (self)
            self->m_window = window;
        return sys::DefaultWindowProc(window, message, wparam, lparam);
    }
    // Messages sent before the pointer is stored find null here and get the default handling.
    if (auto *self = static_cast<Win32Window *>(sys::WindowUserData(window)))
        return self->HandleMessage(window, message, wparam, lparam);
    return sys::DefaultWindowProc(window, message, wparam, lparam);
}

sys::LResult Win32Window::HandleMessage(sys::WindowHandle window, unsigned message, sys::WParam wparam,
                                        sys::LParam lparam)
{
    switch (message) {
    case sys::kWmDestroy:
        m_window = nullptr;
        TearDownWindow();
        if (m_exitOnClose)
            sys::PostQuit(0);
        return 0;
    case sys::kWmDpiChanged:
        // Taking the suggested bounds keeps the window's apparent size on the new monitor; the
        // size message that follows refits the child.
        sys::SetWindowBounds(window, sys::SuggestedRect(lparam));
        return 0;
    case sys::kWmSize:
        if (m_child)
            sys::MoveWindowTo(m_child, ClientArea(), true);
        return 0;
    case sys::kWmActivate:
        if (m_child)
            sys::SetKeyboardFocus(m_child);
        return 0;
    case sys::kWmDwmColorizationColorChanged:
        ApplySystemTheme(m_window);
        return 0;
    default:
        return sys::DefaultWindowProc(m_window, message, wparam, lparam);
    }
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroyed() {}
