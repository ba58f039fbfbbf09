/*
 * Tests the runner's window layer in two Qt test classes. The first drives Win32Window through a
 * small subclass that counts its callbacks; the second drives HostWindow with RunnerTestApp
 * playing the application, from project paths to the first frame and a failed start. Window tests
 * call CreateScaledWindow first and then look at the widget behind WindowHandle(), sending it
 * messages through StaticWindowProc or PostWindowMessage. The colour-scheme reader and the
 * installed application live outside the test objects, so each class resets its own in cleanup().
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "runner/runner_test_app.h"

#include "platform/services.h"
#include "windows/runner/host_window.h"
#include "windows/runner/plugin_registrant.h"
#include "windows/runner/win32_window.h"

#include <QTest>
#include <QWidget>

#include <optional>

using namespace testsupport;

namespace {

// Lets a test choose the outcome of creation and count the callbacks. createResult has to be set
// before CreateScaledWindow, because OnCreate() returns it during that call.
class ProbeWindow : public Win32Window {
public:
    bool createResult = true;
    int created = 0;
    int destroyed = 0;

protected:
    bool OnCreate() override
    {
        ++created;
        return createResult;
    }
    void OnDestroyed() override { ++destroyed; }
};

const sys::WideString kTitle = QV_WIDE("Quorvane");

QRect geometryOf(sys::WindowHandle w) { return w->geometry(); }

} // namespace

class Win32WindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // titleBarFollowsTheme installs a reader that refers to a local variable, so the reader must
    // not outlive that test. Qt Test calls cleanup() after every test function, also after a
    // failed one.
    void cleanup() { sys::setColorSchemeReaderForTesting(nullptr); }

    void createsHiddenScaledWindow()
    {
        ProbeWindow window;
        QVERIFY(window.CreateScaledWindow(kTitle, {10, 10}, {1280, 720}));
        sys::WindowHandle w = window.WindowHandle();
        QVERIFY(w);
        QCOMPARE(window.created, 1);
        QCOMPARE(w->windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(geometryOf(w), QRect(10, 10, 1280, 720));
        QVERIFY(!w->isVisible());
        // The result is the visibility before the call, as with ShowWindow: false the first time,
        // true once the window is on screen.
        QCOMPARE(window.ShowNormal(), false);
        QVERIFY(w->isVisible());
        QCOMPARE(window.ShowNormal(), true);
    }

    void refusedCreationFails()
    {
        ProbeWindow window;
        window.createResult = false;
        QVERIFY(!window.CreateScaledWindow(kTitle, {10, 10}, {1280, 720}));
        QVERIFY(!sys::IsWindowVisible(window.WindowHandle()));
        // A refused creation may leave a handle behind, so only its visibility is checked above;
        // after the teardown the handle must be gone.
        window.TearDownWindow();
        QVERIFY(!window.WindowHandle());
        // A lower bound, so it does not matter whether the refused creation already reported the
        // destruction before TearDownWindow did.
        QVERIFY(window.destroyed >= 1);
    }

    // The child fills the client area when embedded and after every resize, and gets the focus.
    void childFollowsClientArea()
    {
        ProbeWindow window;
        QVERIFY(window.CreateScaledWindow(kTitle, {10, 10}, {640, 480}));
        // Created without a parent. Embedding reparents it, as the check on parentWidget() shows,
        // and from then on Qt deletes it together with the window.
        auto *child = new QWidget;
        child->setFocusPolicy(Qt::StrongFocus);
        window.EmbedChildWindow(child);
        QCOMPARE(child->parentWidget(), window.WindowHandle());
        QCOMPARE(child->geometry(), QRect(0, 0, 640, 480));
        window.ShowNormal();
        // A widget has the focus only while its window is the active one, and activation arrives
        // through the event loop; hence the waiting check below.
        window.WindowHandle()->activateWindow();
        QTRY_VERIFY(child->hasFocus());
        window.WindowHandle()->resize(800, 500);
        QTRY_COMPARE(child->geometry(), QRect(0, 0, 800, 500));
    }

    // A DPI change moves the window to the rectangle the system suggests.
    void dpiChangeTakesSuggestedRect()
    {
        ProbeWindow window;
        QVERIFY(window.CreateScaledWindow(kTitle, {10, 10}, {1280, 720}));
        // The rectangle holds edges, not a size, so right is 15 + 1920. The numbers are the old
        // geometry at 150 %: 144 / 96 = 1.5, 1280 becomes 1920, 720 becomes 1080 and 10 becomes
        // 15.
        sys::Rect suggested{15, 15, 15 + 1920, 15 + 1080};
        // The word parameter carries the DPI of both axes, one in the low and one in the high 16
        // bits.
        QCOMPARE(Win32Window::StaticWindowProc(window.WindowHandle(), sys::kWmDpiChanged, (144u << 16) | 144u,
                                               reinterpret_cast<sys::LParam>(&suggested)),
                 sys::LResult(0));
        QCOMPARE(geometryOf(window.WindowHandle()), QRect(15, 15, 1920, 1080));
    }

    // The title bar follows the colour-scheme setting, also when it changes while the window is open.
    void titleBarFollowsTheme()
    {
        std::optional<std::uint32_t> scheme = 1;
        // The reader captures scheme by reference, so assigning to it later changes the setting
        // the window sees: 1 gives a dark title bar, 2 a light one.
        sys::setColorSchemeReaderForTesting([&scheme] { return scheme; });
        ProbeWindow window;
        QVERIFY(window.CreateScaledWindow(kTitle, {10, 10}, {1280, 720}));
        sys::WindowHandle w = window.WindowHandle();
        QCOMPARE(sys::DarkTitleBarOf(w), std::optional<bool>(true));

        scheme = 2;
        // Posting only queues the message, so the result has to be awaited.
        QVERIFY(sys::PostWindowMessage(w, sys::kWmDwmColorizationColorChanged, 0, 0));
        QTRY_COMPARE(sys::DarkTitleBarOf(w), std::optional<bool>(false));

        // An unreadable setting leaves the title bar as it is.
        scheme.reset();
        // Called directly because the expected value is already in place: after a posted message a
        // waiting check would pass at once, before the message was handled.
        Win32Window::StaticWindowProc(w, sys::kWmDwmColorizationColorChanged, 0, 0);
        QCOMPARE(sys::DarkTitleBarOf(w), std::optional<bool>(false));
    }

    // With no earlier value to keep, a setting that cannot be read at creation must leave the
    // attribute unset, which is different from setting it to false.
    void unreadableThemeKeepsSystemDefault()
    {
        sys::setColorSchemeReaderForTesting([] { return std::optional<std::uint32_t>(); });
        ProbeWindow window;
        QVERIFY(window.CreateScaledWindow(kTitle, {10, 10}, {1280, 720}));
        QCOMPARE(sys::DarkTitleBarOf(window.WindowHandle()), std::optional<bool>());
    }

    // Closing destroys the window: the object forgets it and posting to it fails.
    void closeDestroysWindow()
    {
        ProbeWindow window;
        QVERIFY(window.CreateScaledWindow(kTitle, {10, 10}, {1280, 720}));
        // A QPointer turns null when the widget is deleted. It separates two moments: the window
        // object drops its handle during close(), while the widget itself may be deleted later,
        // when events run.
        QPointer<QWidget> w = window.WindowHandle();
        window.ShowNormal();
        // Taken as a difference, so that closing must add exactly one callback whatever was
        // counted before.
        const int destroyedBefore = window.destroyed;
        w->close();
        QVERIFY(!window.WindowHandle());
        QCOMPARE(window.destroyed, destroyedBefore + 1);
        QVERIFY(!sys::PostWindowMessage(w.data(), sys::kWmApp, 0, 0));
        QTRY_VERIFY(w.isNull());
    }
};

class HostWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Also gives the "library missing" row its condition, since that row needs no application to
    // be installed.
    void cleanup() { RunnerTestApp::uninstall(); }

    void projectLivesInDataFolder()
    {
        const EngineProject p = EngineProjectFromDataFolder("/opt/quorvane");
        QCOMPARE(QString::fromStdString(p.assetsPath), QStringLiteral("/opt/quorvane/data/assets"));
        QCOMPARE(QString::fromStdString(p.icuDataPath), QStringLiteral("/opt/quorvane/data/icudtl.dat"));
        QCOMPARE(QString::fromStdString(p.appLibraryPath), QStringLiteral("/opt/quorvane/data/app.so"));
        QVERIFY(p.entrypointArguments.empty());
    }

    // The runner's plug-ins are the ones the application's platform layer implements, in its order.
    void registersPluginsInOrder()
    {
        QStringList names;
        for (const PluginRegistration &p : RunnerPlugins())
            names << QString::fromLatin1(p.name);
        QCOMPARE(names, platform::pluginNames());
    }

    // The window stays hidden until the engine has drawn its first frame; the application has its
    // arguments, the plug-ins and the view, which fills the window.
    void showsAfterFirstFrame()
    {
        RunnerTestApp &app = RunnerTestApp::install();
        // Has to be installed before the window is created, because creation starts the
        // application. With rootReadyAtStart false the first frame is held back until reportRoot()
        // is called.
        app.rootReadyAtStart = false;
        EngineProject project = EngineProjectFromDataFolder("/nowhere");
        // The space in "b c" shows that arguments are handed over one by one and are not joined
        // and split again.
        project.entrypointArguments = {"a", "b c"};
        HostWindow window(project);
        QVERIFY(window.CreateScaledWindow(QV_WIDE("Quorvane"), {10, 10}, {1280, 720}));
        QVERIFY(app.started);
        sys::WindowHandle w = window.WindowHandle();

        QStringList arguments;
        for (int i = 0; i < app.info.argc; ++i)
            arguments << QString::fromUtf8(app.info.argv[i]);
        QCOMPARE(arguments, (QStringList{"a", "b c"}));
        // The application receives the names as one comma-separated string. SkipEmptyParts turns
        // an empty string into an empty list instead of a list with one empty name.
        QCOMPARE(QString::fromUtf8(app.info.registered_plugins(app.info.engine)).split(QLatin1Char(','), Qt::SkipEmptyParts),
                 platform::pluginNames());
        auto *view = w->findChild<QWidget *>(QStringLiteral("engine-view"));
        QVERIFY(view);
        QCOMPARE(view->geometry(), QRect(0, 0, 1280, 720));

        // Runs the events already queued, so that a show requested too early would come to light
        // before the check.
        QTest::qWait(0);
        QVERIFY(!w->isVisible());
        app.reportRoot();
        QTRY_VERIFY(w->isVisible());
        QCOMPARE(geometryOf(w), QRect(10, 10, 1280, 720));
        saveScreenshot(w, QStringLiteral("runner_host_window"));
    }

    void failsWhenApplicationCannotStart_data()
    {
        QTest::addColumn<bool>("libraryMissing");
        QTest::newRow("library missing") << true;
        QTest::newRow("application refuses to start") << false;
    }
    void failsWhenApplicationCannotStart()
    {
        QFETCH(bool, libraryMissing);
        // The first row installs nothing; the second installs an application whose start returns
        // the non-zero code 2. Both must end in the same state.
        if (!libraryMissing)
            RunnerTestApp::install().startCode = 2;
        HostWindow window(EngineProjectFromDataFolder("/nowhere"));
        QVERIFY(!window.CreateScaledWindow(QV_WIDE("Quorvane"), {10, 10}, {1280, 720}));
        QVERIFY(!sys::IsWindowVisible(window.WindowHandle()));
        // Whether a controller exists after a failed start is left open, but it must not have a
        // view. After the teardown the controller must be gone too.
        QVERIFY(!window.viewController() || !window.viewController()->view());
        window.TearDownWindow();
        QVERIFY(!window.WindowHandle());
        QVERIFY(!window.viewController());
    }
};

// Classes with Q_OBJECT defined in a .cpp file need their moc output included after them, or their
// meta-object code is missing at link time.
QV_TEST_CLASS(Win32WindowTest)
QV_TEST_CLASS(HostWindowTest)
#include "window_test.moc"
