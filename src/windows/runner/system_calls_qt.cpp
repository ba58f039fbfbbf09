// The system layer over Qt and the desktop: a top-level widget stands in for a Win32 window and
// turns Qt's events into the window messages the runner handles; the desktop portal's colour-scheme
// setting stands in for the registry's theme value; the store reports that there is no package.
#ifndef _WIN32
#include "windows/runner/system_calls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <mutex>
#include <set>

namespace sys {
namespace {

// Runs the runner's Win32-style window code on Qt widgets. CreateRunnerWindow builds a
// RunnerWindow around the procedure that RegisterRunnerWindowClass stored, so registration has to
// come first. Qt events and posted MessageEvents then both end in RunnerWindow::send, which calls
// that procedure directly. PostWindowMessage and DesktopWatcher reach windows through a
// mutex-guarded set of live ones, which a window leaves as soon as its destruction starts. Window
// sizes cross the interface in physical pixels and are converted to Qt's logical ones by the
// window's or screen's pixel ratio. The rest covers the console, the theme setting, command lines
// and UTF-8 conversion.
const char kUserDataProperty[] = "qv_window_user_data";
const char kDarkTitleBarProperty[] = "qv_dark_title_bar";
const char kConsoleDevice[] = "/dev/tty";
// The system's code for "The process has no package identity."
constexpr std::int32_t kNoPackageIdentity = std::int32_t(0x80073D54u);

// Null while no class is registered, which makes CreateRunnerWindow fail. Each window copies the
// pointer when it is built, so unregistering leaves existing windows with their procedure.
WindowProc g_classProc = nullptr;
std::vector<std::string> g_processArguments;
// When set, replaces the portal query in ReadAppsUseLightTheme.
std::function<std::optional<std::uint32_t>()> g_colorSchemeReader;

// Windows that exist, so that another thread can post to them safely.
std::mutex &liveMutex()
{
    static std::mutex m;
    return m;
}
// Guarded by liveMutex(). A handle is looked up here by value, so a pointer to a window already
// gone is rejected without being dereferenced.
std::set<QWidget *> &liveWindows()
{
    static std::set<QWidget *> s;
    return s;
}

// Both round to the nearest pixel: at a ratio of 1.5, 101 logical becomes 151.5 and so 152
// physical, and 152 physical becomes 101.33 and so 101 logical.
int toPhysical(double logical, double dpr) { return int(std::lround(logical * dpr)); }
int toLogical(int physical, double dpr) { return int(std::lround(physical / dpr)); }

// Carries one window message through Qt's event queue. postEvent takes ownership, so instances are
// created with new and not deleted here.
class MessageEvent : public QEvent {
public:
    MessageEvent(unsigned message, WParam wparam, LParam lparam)
        : QEvent(type()), message(message), wparam(wparam), lparam(lparam)
    {
    }
    static QEvent::Type type()
    {
        // registerEventType hands out a new number on each call; the static keeps a single one, so
        // that RunnerWindow::event can recognise what other code posted.
        static const auto t = QEvent::Type(QEvent::registerEventType());
        return t;
    }
    unsigned message;
    WParam wparam;
    LParam lparam;
};

// What the lparam of kWmNcCreate points to. It lives on CreateRunnerWindow's stack, so
// CreationParameter may be used only while that message is being handled.
struct CreationData {
    void *param;
};

// One top-level window of the runner's class.
class RunnerWindow : public QWidget {
public:
    explicit RunnerWindow(WindowProc proc) : m_proc(proc)
    {
        setAttribute(Qt::WA_QuitOnClose, false);
        std::lock_guard lock(liveMutex());
        liveWindows().insert(this);
    }
    // Covers a window deleted without destroyNative; after destroyNative the second erase does
    // nothing.
    ~RunnerWindow() override { forget(); }

    // Synchronous: the procedure has returned before this does, which lets callers pass pointers
    // to locals in lparam.
    LResult send(unsigned message, WParam wparam = 0, LParam lparam = 0)
    {
        return m_proc ? m_proc(this, message, wparam, lparam) : 0;
    }

    // Needs the native window to exist already, since windowHandle() is null before that and no
    // screen change would be noticed.
    void watchScreen()
    {
        m_dpr = devicePixelRatioF();
        if (QWindow *w = windowHandle())
            QObject::connect(w, &QWindow::screenChanged, this, [this](QScreen *) { onScreenChanged(); });
    }

    void destroyNative()
    {
        if (m_destroyed)
            return;
        // Set before the messages go out, so that a procedure calling DestroyNativeWindow while it
        // handles kWmDestroy returns at the check above instead of recursing.
        m_destroyed = true;
        // From here on PostWindowMessage refuses this window; messages queued earlier are dropped
        // in event().
        forget();
        send(kWmDestroy);
        send(kWmNcDestroy);
        // Cleared only after both messages, whose handlers may still need the user data. Events
        // that Qt delivers later still reach the procedure, but WindowUserData then gives null.
        setProperty(kUserDataProperty, QVariant());
        hide();
        // Deferred because this often runs inside the widget's own event handler, as when
        // closeEvent leads through the procedure to DefaultWindowProc; deleting at once would free
        // an object still in use up the stack.
        deleteLater();
    }

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == MessageEvent::type()) {
            auto *m = static_cast<MessageEvent *>(e);
            // A message queued before destruction can arrive after it; it is swallowed, so the
            // procedure sees nothing posted after kWmNcDestroy.
            if (!m_destroyed)
                send(m->message, m->wparam, m->lparam);
            return true;
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        const double dpr = devicePixelRatioF();
        // Width goes in the low 16 bits and height in the high ones, in physical pixels. At a
        // ratio of 1.5, 800 x 600 logical is 1200 x 900, sent as 0x038404B0. The mask keeps a
        // large width from spilling into the height.
        const auto w = unsigned(toPhysical(width(), dpr)) & 0xFFFFu;
        const auto h = unsigned(toPhysical(height(), dpr)) & 0xFFFFu;
        send(kWmSize, 0, LParam((h << 16) | w));
    }
    void changeEvent(QEvent *e) override
    {
        QWidget::changeEvent(e);
        // Qt sends this event both on gaining and on losing activation, so the current state
        // decides between 1 and 0.
        if (e->type() == QEvent::ActivationChange)
            send(kWmActivate, isActiveWindow() ? 1 : 0, 0);
    }
    void closeEvent(QCloseEvent *e) override
    {
        // The window procedure decides; by default a close destroys the window.
        e->ignore();
        // The event is ignored first because Qt accepts a close by default and would hide the
        // widget even if the procedure chose to keep the window open.
        send(kWmClose);
    }

private:
    void forget()
    {
        std::lock_guard lock(liveMutex());
        liveWindows().erase(this);
    }
    void onScreenChanged()
    {
        const double dpr = devicePixelRatioF();
        // A move between screens of equal ratio changes no pixel size, so no message is sent.
        if (dpr == m_dpr)
            return;
        m_dpr = dpr;
        // 96 dots per inch is a ratio of 1.0, so 1.5 gives 144. Both halves of wparam carry the
        // same value, here 0x00900090.
        const unsigned dpi = unsigned(std::lround(96.0 * dpr));
        const QRect g = geometry();
        // The same logical geometry at the new ratio: a window 800 logical pixels wide gets 1200
        // at 1.5. The right and bottom edges are exclusive, hence x + width rather than
        // QRect::right(), which is one less.
        Rect suggested{toPhysical(g.x(), dpr), toPhysical(g.y(), dpr), toPhysical(g.x() + g.width(), dpr),
                       toPhysical(g.y() + g.height(), dpr)};
        send(kWmDpiChanged, WParam((dpi << 16) | dpi), reinterpret_cast<LParam>(&suggested));
    }

    WindowProc m_proc;
    double m_dpr = 1.0;
    bool m_destroyed = false;
};

// Null for a null handle and for any widget that is not a RunnerWindow, so DestroyNativeWindow
// leaves such widgets alone.
RunnerWindow *runnerWindow(WindowHandle window) { return dynamic_cast<RunnerWindow *>(window); }

void postToAll(unsigned message)
{
    // Holding the lock keeps windows from leaving the set during the loop. postEvent only queues,
    // so no procedure runs under the lock, where a destroyed window's forget() would deadlock.
    std::lock_guard lock(liveMutex());
    for (QWidget *w : liveWindows())
        QCoreApplication::postEvent(w, new MessageEvent(message, 0, 0));
}

// Listens to the desktop: colour-scheme changes and font changes reach every window as messages.
class DesktopWatcher : public QObject {
    Q_OBJECT
public:
    explicit DesktopWatcher(QObject *parent) : QObject(parent)
    {
        // The result is not checked: without a session bus, colour-scheme changes go unnoticed
        // while font changes still arrive.
        QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, this, [] { postToAll(kWmFontChange); });
    }

private Q_SLOTS:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &)
    {
        // The portal emits this signal for its other settings too. The new value is not passed on;
        // the message only says that something changed, and ReadAppsUseLightTheme fetches the
        // current setting.
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            postToAll(kWmDwmColorizationColorChanged);
    }
};

void ensureDesktopWatcher()
{
    // QPointer turns null when the application deletes its child, so a later application object in
    // the same process gets a new watcher.
    static QPointer<DesktopWatcher> watcher;
    if (!watcher && qGuiApp)
        watcher = new DesktopWatcher(qGuiApp);  // lives as long as the application
}

std::optional<std::uint32_t> readPortalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // Blocks the calling thread for at most 1000 ms. A timeout or a missing portal comes back as
    // an error message, which the type check below turns into nothing.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant v = reply.arguments().constFirst();
    // The value arrives wrapped in one or two variants, depending on the portal's version.
    while (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (v.userType() != QMetaType::UInt && v.userType() != QMetaType::Int)
        return std::nullopt;
    return std::uint32_t(v.toUInt());
}

// Both calls throw, so a caller never obtains a StoreContext here and has to handle RuntimeError.
class DesktopPackageRuntime : public PackageRuntime {
public:
    PackageId CurrentPackageId() override { throw noIdentity(); }
    std::unique_ptr<StoreContext> DefaultStoreContext() override { throw noIdentity(); }

private:
    static RuntimeError noIdentity() { return RuntimeError(kNoPackageIdentity, u"The process has no package identity."); }
};

} // namespace

// Records the program's own arguments before the toolkit takes its share of them.
void RecordProcessArguments(int argc, char **argv)
{
    // Copies the strings, so what the toolkit later does to argv has no effect. The first entry
    // becomes the program name in ProcessCommandLine.
    g_processArguments.assign(argv, argv + argc);
}

bool AttachParentConsole()
{
    // The parent's console is inherited: there is one when standard error or output leads somewhere.
    return fcntl(STDERR_FILENO, F_GETFD) != -1 || fcntl(STDOUT_FILENO, F_GETFD) != -1;
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

bool AllocateConsole()
{
    // Only a probe: the open fails when the process has no controlling terminal, and the
    // descriptor is closed again because ReopenOnConsole opens the device itself.
    const int fd = ::open(kConsoleDevice, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// freopen closes the old file even when it fails, so after false the stream must not be written
// to.
bool ReopenOnConsole(std::FILE *stream) { return std::freopen(kConsoleDevice, "w", stream) != nullptr; }

void DuplicateStdoutOnto(int fd) { ::dup2(::fileno(stdout), fd); }

bool InitializeComSingleThreaded() { return true; }
void UninitializeCom() {}
bool InitializeRuntimeMultiThreaded() { return true; }
void UninitializeRuntime() {}

bool RegisterRunnerWindowClass(WindowProc proc)
{
    g_classProc = proc;
    return proc != nullptr;
}

void UnregisterRunnerWindowClass() { g_classProc = nullptr; }

MonitorHandle MonitorNearestTo(Point point)
{
    QScreen *screen = QGuiApplication::screenAt(QPoint(point.x, point.y));
    // A point outside every screen falls back to the primary one; the result is still null when
    // there is no screen at all.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen;
}

WindowHandle CreateRunnerWindow(const WideString &title, int x, int y, int width, int height, void *param)
{
    if (!g_classProc || !qGuiApp)
        return nullptr;
    // Otherwise Qt would end the message loop when the last window closes; here PostQuit decides
    // that.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ensureDesktopWatcher();
    auto *screen = static_cast<QScreen *>(MonitorNearestTo({x, y}));
    const double dpr = screen ? screen->devicePixelRatio() : 1.0;
    auto *window = new RunnerWindow(g_classProc);
    if (screen)
        window->setScreen(screen);
    window->setWindowTitle(QString::fromStdU16String(title));
    // Callers pass physical pixels: a width of 1280 on a screen of ratio 1.25 becomes 1024
    // logical.
    window->setGeometry(toLogical(x, dpr), toLogical(y, dpr), toLogical(width, dpr), toLogical(height, dpr));
    CreationData creation{param};
    // As in Win32, a zero answer to the creation message cancels the window. The procedure still
    // receives kWmDestroy and kWmNcDestroy through destroyNative, so whatever it attached can be
    // released.
    if (!window->send(kWmNcCreate, 0, reinterpret_cast<LParam>(&creation))) {
        window->destroyNative();
        return nullptr;
    }
    (void)window->winId();
    // The winId() call above is made for its side effect of creating the native window, which
    // watchScreen needs.
    window->watchScreen();
    return window;
}

void *CreationParameter(LParam lparam) { return lparam ? reinterpret_cast<CreationData *>(lparam)->param : nullptr; }

void SetWindowUserData(WindowHandle window, void *data)
{
    // Only the pointer is stored; the caller keeps ownership of what it points to.
    if (window)
        window->setProperty(kUserDataProperty, QVariant::fromValue(data));
}

void *WindowUserData(WindowHandle window)
{
    return window ? window->property(kUserDataProperty).value<void *>() : nullptr;
}

bool EnableNonClientDpiScalingIfOffered(WindowHandle)
{
    // The toolkit scales frames and title bars itself.
    return false;
}

LResult DefaultWindowProc(WindowHandle window, unsigned message, WParam, LParam)
{
    switch (message) {
    // Must be non-zero, or CreateRunnerWindow would give up on every window whose procedure passes
    // this message on.
    case kWmNcCreate:
        return 1;
    case kWmClose:
        // Sends kWmDestroy and kWmNcDestroy back into the window's procedure before returning, so
        // the caller must expect re-entry.
        DestroyNativeWindow(window);
        return 0;
    default:
        return 0;
    }
}

void DestroyNativeWindow(WindowHandle window)
{
    if (RunnerWindow *w = runnerWindow(window))
        w->destroyNative();
}

bool ShowWindowNormal(WindowHandle window)
{
    if (!window)
        return false;
    const bool wasVisible = window->isVisible();
    window->showNormal();
    return wasVisible;
}

bool IsWindowVisible(WindowHandle window) { return window && window->isVisible(); }

Rect ClientRect(WindowHandle window)
{
    if (!window)
        return {};
    const double dpr = window->devicePixelRatioF();
    return {0, 0, toPhysical(window->width(), dpr), toPhysical(window->height(), dpr)};
}

void SetParentWindow(WindowHandle child, WindowHandle parent)
{
    if (!child)
        return;
    // With a parent, Qt also takes over ownership and deletes the child along with it; a null
    // parent makes the child a top-level widget.
    child->setParent(parent);
    // A re-parented widget stays hidden until shown; a child window keeps its visibility.
    child->show();
}

void MoveWindowTo(WindowHandle window, const Rect &rect, bool repaint)
{
    if (!window)
        return;
    const double dpr = window->devicePixelRatioF();
    // Position and size are rounded separately, so the size does not depend on where the window
    // is. At 1.5, left 1 and right 5 give a width of 4 / 1.5, rounded to 3, where rounding the
    // edges to 1 and 3 would give 2.
    window->setGeometry(toLogical(rect.left, dpr), toLogical(rect.top, dpr), toLogical(rect.width(), dpr),
                        toLogical(rect.height(), dpr));
    if (repaint)
        window->update();
}

void SetWindowBounds(WindowHandle window, const Rect &rect) { MoveWindowTo(window, rect, false); }

void SetKeyboardFocus(WindowHandle window)
{
    if (!window)
        return;
    // As with a native child window, the focus goes to the control inside it that had it last (the
    // screen's focused field), not to the child window itself, where typed keys would go nowhere.
    QWidget *inner = window->focusWidget();
    // focusWidget() can be null or the window itself; only a real descendant is given the focus in
    // its place.
    if (inner && inner != window && window->isAncestorOf(inner))
        inner->setFocus(Qt::ActiveWindowFocusReason);
    else
        window->setFocus(Qt::ActiveWindowFocusReason);
}

// Returns a copy, because the pointer refers to a local of onScreenChanged that is gone once the
// message has been handled.
Rect SuggestedRect(LParam lparam) { return lparam ? *reinterpret_cast<const Rect *>(lparam) : Rect{}; }

bool PostWindowMessage(WindowHandle window, unsigned message, WParam wparam, LParam lparam)
{
    if (PostRefusedForTesting(message))
        return false;
    // Held across both the check and the post: a window being deleted on its own thread has to
    // wait in forget(), so it cannot disappear between the two. Child widgets are not in the set
    // and are refused.
    std::lock_guard lock(liveMutex());
    if (!window || !liveWindows().count(window))
        return false;
    QCoreApplication::postEvent(window, new MessageEvent(message, wparam, lparam));
    return true;
}

void PostQuit(int exitCode)
{
    // Queued, so that a quit posted before the loop runs still ends it.
    QMetaObject::invokeMethod(qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

int RunMessageLoop() { return QCoreApplication::exec(); }

std::optional<std::uint32_t> AppsUseLightThemeFromColorScheme(std::optional<std::uint32_t> colorScheme)
{
    if (!colorScheme)
        return std::nullopt;
    switch (*colorScheme) {
    case 0:  // no preference: the system's light default
    case 2:
        return 1u;
    case 1:
        return 0u;
    default:
        return std::nullopt;
    }
}

void setColorSchemeReaderForTesting(std::function<std::optional<std::uint32_t>()> reader)
{
    g_colorSchemeReader = std::move(reader);
}

std::optional<std::uint32_t> ReadAppsUseLightTheme()
{
    // A test reader supplies the desktop's number, not the theme value, since the same mapping
    // applies to it: a reader returning 1 (dark) yields 0.
    return AppsUseLightThemeFromColorScheme(g_colorSchemeReader ? g_colorSchemeReader() : readPortalColorScheme());
}

bool SetDarkTitleBar(WindowHandle window, bool dark)
{
    // The window manager draws the title bar; the choice is kept on the window for it and for tests.
    if (!window)
        return false;
    window->setProperty(kDarkTitleBarProperty, dark);
    return true;
}

std::optional<bool> DarkTitleBarOf(WindowHandle window)
{
    if (!window)
        return std::nullopt;
    const QVariant v = window->property(kDarkTitleBarProperty);
    // An invalid variant means the property was never set, which is kept apart from a stored
    // false.
    if (!v.isValid())
        return std::nullopt;
    return v.toBool();
}

std::string ProgramFolder() { return QCoreApplication::applicationDirPath().toStdString(); }

WideString ProcessCommandLine()
{
    // Rebuilt from the program's arguments, quoted by the shell's rules so that splitting gives them back.
    WideString line;
    for (size_t i = 0; i < g_processArguments.size(); ++i) {
        const WideString arg = QString::fromUtf8(g_processArguments[i]).toStdU16String();
        if (i)
            line += u' ';
        // An empty argument must be quoted too, or it would vanish when the line is split.
        const bool plain = !arg.empty() && arg.find_first_of(u" \t\n\v\"") == WideString::npos;
        if (plain) {
            line += arg;
            continue;
        }
        line += u'"';
        // Backslashes are held back until the next character is known, because only those before a
        // quote are doubled.
        size_t backslashes = 0;
        for (char16_t c : arg) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // An embedded quote needs its own escape besides the doubled backslashes: one
            // backslash and a quote are written as three backslashes and a quote, which
            // SplitCommandLine turns back into the original two characters.
            if (c == u'"')
                line.append(backslashes * 2 + 1, u'\\');
            else
                line.append(backslashes, u'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, u'\\');
        line += u'"';
    }
    return line;
}

std::optional<std::vector<WideString>> SplitCommandLine(const WideString &line)
{
    std::vector<WideString> args;
    size_t i = 0;
    const size_t n = line.size();
    auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };

    // The program name: up to the closing quote when quoted, else up to the first blank; no escapes.
    WideString program;
    // An unclosed quote takes the rest of the line. Text right after the closing quote starts the
    // next argument even without a blank: "a b"c d gives a b, then c, then d.
    if (i < n && line[i] == u'"') {
        ++i;
        while (i < n && line[i] != u'"')
            program += line[i++];
        if (i < n)
            ++i;
    } else {
        while (i < n && !isBlank(line[i]))
            program += line[i++];
    }
    // Added even when empty, so the result always has at least one element, also for an empty
    // line.
    args.push_back(std::move(program));

    while (true) {
        while (i < n && isBlank(line[i]))
            ++i;
        // Checked after the blanks are skipped, so that trailing blanks add no empty argument.
        if (i >= n)
            break;
        WideString arg;
        bool quoted = false;
        // Blanks inside quotes belong to the argument, and an unclosed quote runs to the end of
        // the line.
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == u'\\') {
                size_t backslashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++backslashes;
                    ++i;
                }
                // Backslashes are special only in front of a quote: each pair gives one, and an
                // odd one left over makes the quote literal. Three and a quote give one backslash
                // and a quote; those in C:\dir stay as they are.
                if (i < n && line[i] == u'"') {
                    arg.append(backslashes / 2, u'\\');
                    if (backslashes % 2) {
                        arg += u'"';
                        ++i;
                    }
                    // An even count leaves the quote to be read as a delimiter below.
                } else {
                    arg.append(backslashes, u'\\');
                }
                continue;
            }
            if (line[i] == u'"') {
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    // Inside quotes, a doubled quote is one literal quote.
                    arg += u'"';
                    i += 2;
                    continue;
                }
                // A delimiting quote adds no character but may stand anywhere in an argument: a"b
                // c"d gives ab cd, and "" alone gives an empty argument.
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += line[i++];
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::optional<std::string> ConvertWideToUtf8(const WideString &text)
{
    std::string out;
    // Enough for the worst case: a single unit needs at most three bytes, and a surrogate pair
    // needs four for its two units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed by a low one; at the end of the text or before
            // anything else, the whole conversion fails.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            // Each half contributes ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            // The index then moves past the second half, which would otherwise be rejected as a
            // lone low surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (std::uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
        }
        // The shortest form is chosen, six bits to each continuation byte: U+20AC falls in the
        // three-byte range and becomes E2 82 AC, while U+1F600 takes four bytes, F0 9F 98 80.
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

PackageRuntime &systemPackageRuntime()
{
    // Built on first use, which the language makes thread-safe, and shared by all callers; it
    // holds no state.
    static DesktopPackageRuntime runtime;
    return runtime;
}

} // namespace sys

#include "system_calls_qt.moc"
#endif
