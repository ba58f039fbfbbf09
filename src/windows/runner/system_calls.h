#pragma once
// The runner's view of the operating system: each Win32, COM, registry, DWM and Windows Runtime
// call the runner makes, behind one small interface. On Windows these are the real calls; elsewhere
// they map to Qt and the desktop's own facilities (system_calls_qt.cpp).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#define QV_CALLBACK CALLBACK
#define QV_WIDE(text) L##text
#else
class QWidget;
#define QV_CALLBACK
#define QV_WIDE(text) u##text
#endif

namespace sys {

#ifdef _WIN32
using WindowHandle = HWND;
using MonitorHandle = HMONITOR;
using WParam = WPARAM;
using LParam = LPARAM;
using LResult = LRESULT;
using WideChar = wchar_t;
#else
using WindowHandle = QWidget *;  // a top-level or child widget
using MonitorHandle = void *;    // a QScreen
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;
using WideChar = char16_t;
#endif
using WideString = std::basic_string<WideChar>;
using WindowProc = LResult(QV_CALLBACK *)(WindowHandle window, unsigned message, WParam wparam, LParam lparam);

// Window messages the runner handles, with their system numbers.
inline constexpr unsigned kWmDestroy = 0x0002;
inline constexpr unsigned kWmSize = 0x0005;
inline constexpr unsigned kWmActivate = 0x0006;
inline constexpr unsigned kWmClose = 0x0010;
inline constexpr unsigned kWmFontChange = 0x001D;
inline constexpr unsigned kWmNcCreate = 0x0081;
inline constexpr unsigned kWmNcDestroy = 0x0082;
inline constexpr unsigned kWmDpiChanged = 0x02E0;
inline constexpr unsigned kWmDwmColorizationColorChanged = 0x0320;
inline constexpr unsigned kWmApp = 0x8000;

struct Point {
    int x = 0;
    int y = 0;
};
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// --- Console ---------------------------------------------------------------------------------
// Attaches to the console of the parent process; false when it has none.
bool AttachParentConsole();
bool IsDebuggerAttached();
bool AllocateConsole();
// Reopens `stream` for writing on the console; false when that fails.
bool ReopenOnConsole(std::FILE *stream);
// Makes descriptor `fd` a duplicate of standard output's descriptor.
void DuplicateStdoutOnto(int fd);

// --- COM and the Windows Runtime ---------------------------------------------------------------
bool InitializeComSingleThreaded();
void UninitializeCom();
bool InitializeRuntimeMultiThreaded();
void UninitializeRuntime();

// --- Window class and windows ---------------------------------------------------------------
// Registers the runner's window class: redraw on size changes, arrow cursor, icon 101, no menu,
// no background brush, no extra bytes, `proc` as the window procedure.
bool RegisterRunnerWindowClass(WindowProc proc);
void UnregisterRunnerWindowClass();

MonitorHandle MonitorNearestTo(Point point);
// Creates a hidden overlapped top-level window of the runner's class; `param` arrives with the
// creation message. Coordinates are physical pixels. Null when it fails.
WindowHandle CreateRunnerWindow(const WideString &title, int x, int y, int width, int height, void *param);
// The creation parameter carried by the creation message's lparam.
void *CreationParameter(LParam lparam);
void SetWindowUserData(WindowHandle window, void *data);
void *WindowUserData(WindowHandle window);
// Calls "EnableNonClientDpiScaling" when the system offers it; false when it does not.
bool EnableNonClientDpiScalingIfOffered(WindowHandle window);
LResult DefaultWindowProc(WindowHandle window, unsigned message, WParam wparam, LParam lparam);
void DestroyNativeWindow(WindowHandle window);
// Shows the window in its normal state; true when it was visible before.
bool ShowWindowNormal(WindowHandle window);
bool IsWindowVisible(WindowHandle window);
Rect ClientRect(WindowHandle window);
void SetParentWindow(WindowHandle child, WindowHandle parent);
void MoveWindowTo(WindowHandle window, const Rect &rect, bool repaint);
// Moves and sizes without changing the Z order and without activating.
void SetWindowBounds(WindowHandle window, const Rect &rect);
void SetKeyboardFocus(WindowHandle window);
// The rectangle that a DPI-change message suggests (its lparam).
Rect SuggestedRect(LParam lparam);
// Thread-safe: queues a message for the window's thread; false when the window no longer exists.
bool PostWindowMessage(WindowHandle window, unsigned message, WParam wparam, LParam lparam);
void PostQuit(int exitCode);
// Runs the thread's message loop until the quit message; returns its exit code.
int RunMessageLoop();

// --- Theme -----------------------------------------------------------------------------------
// The current user's "AppsUseLightTheme" value; nothing when it cannot be read.
std::optional<std::uint32_t> ReadAppsUseLightTheme();
// The window's immersive dark mode attribute (DWM attribute 20); false when the system refused it
// (a system without the attribute keeps its default title bar).
bool SetDarkTitleBar(WindowHandle window, bool dark);

// --- Command line and text -------------------------------------------------------------------
WideString ProcessCommandLine();
// The folder that holds the running program, as UTF-8.
std::string ProgramFolder();
// Splits a command line by the shell's rules; nothing when it cannot be split.
std::optional<std::vector<WideString>> SplitCommandLine(const WideString &commandLine);
// UTF-8 of `text`; nothing when it is not valid UTF-16.
std::optional<std::string> ConvertWideToUtf8(const WideString &text);

// --- Threads ---------------------------------------------------------------------------------
// Starts a detached thread running `body`; false when no thread could be started.
bool StartDetachedThread(std::function<void()> body);

// --- Package identity and the store ----------------------------------------------------------
struct PackageVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};
struct PackageId {
    PackageVersion version;
    WideString familyName;
};

// A Windows Runtime failure: its HRESULT and message.
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(std::int32_t code, WideString message)
        : std::runtime_error("runtime error"), m_code(code), m_message(std::move(message))
    {
    }
    std::int32_t code() const { return m_code; }
    const WideString &message() const { return m_message; }

private:
    std::int32_t m_code;
    WideString m_message;
};

class StoreContext {
public:
    virtual ~StoreContext() = default;
    virtual void InitializeWithWindow(WindowHandle window) = 0;
    // Waits for the app's and optional packages' updates; the package of each.
    virtual std::vector<PackageId> AppAndOptionalStorePackageUpdates() = 0;
};

class PackageRuntime {
public:
    virtual ~PackageRuntime() = default;
    // The identity of the running package; throws RuntimeError without one.
    virtual PackageId CurrentPackageId() = 0;
    virtual std::unique_ptr<StoreContext> DefaultStoreContext() = 0;
};
PackageRuntime &packageRuntime();
PackageRuntime &systemPackageRuntime();

// Stand-ins for tests: null restores the system's own.
void setPackageRuntimeForTesting(PackageRuntime *runtime);
void setThreadStarterForTesting(std::function<bool(std::function<void()>)> starter);
// Consulted by PostWindowMessage before it posts: a post of a message for which `refuse` answers true
// fails as a post to a full queue does. Null posts every message.
void setPostRefusalForTesting(std::function<bool(unsigned message)> refuse);
// True when the stand-in set above refuses a post of `message`.
bool PostRefusedForTesting(unsigned message);

#ifndef _WIN32
// Keeps the program's own arguments (call before the toolkit takes its share of them).
void RecordProcessArguments(int argc, char **argv);
// The desktop's colour-scheme setting (0 no preference, 1 dark, 2 light) as the
// "AppsUseLightTheme" value: 0 for dark, 1 otherwise; nothing for an unknown or unread setting.
std::optional<std::uint32_t> AppsUseLightThemeFromColorScheme(std::optional<std::uint32_t> colorScheme);
void setColorSchemeReaderForTesting(std::function<std::optional<std::uint32_t>()> reader);
// Whether the window's title bar was last set dark; nothing when it was never set.
std::optional<bool> DarkTitleBarOf(WindowHandle window);
#endif

} // namespace sys
