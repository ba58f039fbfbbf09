/*
 * Drives the store update channel of a real host window against a fake package store. A call goes
 * through the method channel to a worker, which asks the fake for the installed package and the
 * offered updates; the result is posted back to the window and answers the caller. The fake's
 * fields decide what a check finds or where it fails, and they are set before the call is made.
 * Test hooks can also stop the worker from starting or refuse the posted result.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "runner/runner_test_app.h"

#include "core/json.h"
#include "platform/method_channel.h"
#include "windows/runner/host_window.h"
#include "windows/runner/store_update_channel.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace testsupport;

namespace {

// A store with a given installed package and offered updates; the failure says where it breaks.
class FakePackageRuntime : public sys::PackageRuntime {
public:
    // RuntimeInQuery throws the runtime's own error with a message, OtherInQuery a plain
    // std::bad_alloc; the channel answers the two with different texts.
    enum class Failure { None, RuntimeInQuery, OtherInQuery };
    // Left empty, it makes CurrentPackageId throw. This field, updates and failure are not atomic,
    // so set them before invoking a check that reads them on a worker.
    std::optional<sys::PackageId> current;
    std::vector<sys::PackageId> updates;
    Failure failure = Failure::None;
    // Atomic because a worker writes it while the test's thread may read it.
    std::atomic<sys::WindowHandle> initializedWith = nullptr;
    // The checks inside the store now, and the most seen at once.
    std::atomic<int> inside = 0;
    std::atomic<int> mostInside = 0;
    // While set, a check waits inside the store until it is cleared.
    std::atomic<bool> holdChecks = false;

    // Counts the caller in, holds it as long as the test wants, then counts it out. The count
    // covers this call alone, not the later update query.
    sys::PackageId CurrentPackageId() override
    {
        const int now = ++inside;
        // Raises the maximum without a lock. When another thread changes mostInside first, the
        // exchange fails and reloads seen, and the loop ends once seen is at least now. With now 2
        // and seen 1 it stores 2.
        for (int seen = mostInside; now > seen && !mostInside.compare_exchange_weak(seen, now);) {
        }
        // A test that sets holdChecks must clear it again, or the worker spins here for good.
        while (holdChecks)
            std::this_thread::yield();
        // Leaves before the throw below, so a check without a package identity does not stay
        // counted.
        --inside;
        if (!current)
            throw sys::RuntimeError(std::int32_t(0x80073D54u), u"The process has no package identity.");
        return *current;
    }
    std::unique_ptr<sys::StoreContext> DefaultStoreContext() override { return std::make_unique<Context>(this); }

private:
    // Keeps no state of its own: it reads and writes the fake that made it, which must therefore
    // outlive it.
    class Context : public sys::StoreContext {
    public:
        explicit Context(FakePackageRuntime *runtime) : m_runtime(runtime) {}
        void InitializeWithWindow(sys::WindowHandle window) override { m_runtime->initializedWith = window; }
        std::vector<sys::PackageId> AppAndOptionalStorePackageUpdates() override
        {
            if (m_runtime->failure == Failure::RuntimeInQuery)
                throw sys::RuntimeError(std::int32_t(0x80072EE7u), u"The server name could not be resolved.");
            if (m_runtime->failure == Failure::OtherInQuery)
                throw std::bad_alloc();
            return m_runtime->updates;
        }

    private:
        FakePackageRuntime *m_runtime;
    };
};

// Missing parts become 0, so "2.0" gives 2.0.0.0. Each part must fit 16 bits, since the cast would
// wrap 65536 to 0.
sys::PackageId package(const QString &family, const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    sys::PackageVersion v{std::uint16_t(parts.value(0).toUInt()), std::uint16_t(parts.value(1).toUInt()),
                          std::uint16_t(parts.value(2).toUInt()), std::uint16_t(parts.value(3).toUInt())};
    return {v, family.toStdU16String()};
}

const QString kFamily = QStringLiteral("Quorvane.Desktop_8wekyb3d8bbwe");

// "success <json>", "error <code>: <message>" or "not implemented".
QString describe(const platform::MethodResult &r)
{
    if (auto *s = std::get_if<platform::MethodSuccess>(&r))
        return QStringLiteral("success ") + QString::fromUtf8(json::encode(s->result));
    // The arg overload with several strings replaces all markers in one pass, so a percent sign in
    // the message is left alone. The suffix makes unexpected details show up as a mismatch.
    if (auto *e = std::get_if<platform::MethodError>(&r))
        return QStringLiteral("error %1: %2%3").arg(e->code, e->message, e->details ? QStringLiteral(" +details") : QString());
    return QStringLiteral("not implemented");
}

// Returns the finished result, so the local channel lives until the answer is there.
platform::MethodResult call(const QString &method)
{
    const platform::MethodChannel channel(QStringLiteral("app/store_update"));
    return run(channel.invoke(method));
}

} // namespace

class StoreUpdateChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test row, so no row sees the fake store or window of another. The fake
    // store and the test application must be in place before the window is created, because its
    // engine starts the application that is installed at that time.
    void init()
    {
        m_runtime = std::make_unique<FakePackageRuntime>();
        sys::setPackageRuntimeForTesting(m_runtime.get());
        RunnerTestApp::install();
        m_window = std::make_unique<HostWindow>(EngineProjectFromDataFolder("/nowhere"));
        QVERIFY(m_window->CreateScaledWindow(QV_WIDE("Quorvane"), {10, 10}, {1280, 720}));
        QVERIFY(HasStoreUpdateChannel());
    }
    // Takes things down in reverse: the window goes first, and its channel with it, while the fake
    // store still exists. The hooks are cleared here and not in the tests, because a failed
    // comparison returns early from a test. The store pointer is reset before the object behind it
    // is freed.
    void cleanup()
    {
        m_window.reset();
        QVERIFY(!HasStoreUpdateChannel());
        RunnerTestApp::uninstall();
        sys::setThreadStarterForTesting(nullptr);
        sys::setPostRefusalForTesting(nullptr);
        sys::setPackageRuntimeForTesting(nullptr);
        m_runtime.reset();
    }

    void answersCheck_data()
    {
        QTest::addColumn<QString>("installed");  // empty: no package identity
        QTest::addColumn<QStringList>("offered"); // "family version"
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("answer");
        const QString same = kFamily + QStringLiteral(" ");
        const int none = int(FakePackageRuntime::Failure::None);
        QTest::newRow("no update")
            << "1.4.2.0" << QStringList{} << none
            << "success {\"available\":false,\"installedVersion\":\"1.4.2.0\",\"latestVersion\":\"\"}";
        QTest::newRow("update of this package")
            << "1.4.2.0" << QStringList{same + "1.5.0.0"} << none
            << "success {\"available\":true,\"installedVersion\":\"1.4.2.0\",\"latestVersion\":\"1.5.0.0\"}";
        // An update for another family does not count, even with a higher version.
        QTest::newRow("optional package only")
            << "1.4.2.0" << QStringList{"Quorvane.Extras_8wekyb3d8bbwe 9.0.0.0"} << none
            << "success {\"available\":false,\"installedVersion\":\"1.4.2.0\",\"latestVersion\":\"\"}";
        // Families are compared exactly, with case.
        QTest::newRow("family differs only in case")
            << "1.4.2.0" << QStringList{"quorvane.desktop_8wekyb3d8bbwe 1.5.0.0"} << none
            << "success {\"available\":false,\"installedVersion\":\"1.4.2.0\",\"latestVersion\":\"\"}";
        QTest::newRow("later of two matches wins")
            << "1.4.2.0" << QStringList{same + "1.6.0.0", "Quorvane.Extras_8wekyb3d8bbwe 2.0.0.0", same + "1.5.3.65535"}
            << none << "success {\"available\":true,\"installedVersion\":\"1.4.2.0\",\"latestVersion\":\"1.5.3.65535\"}";
        QTest::newRow("no package identity")
            << "" << QStringList{} << none << "error store_unavailable: The process has no package identity.";
        QTest::newRow("store query fails")
            << "1.4.2.0" << QStringList{} << int(FakePackageRuntime::Failure::RuntimeInQuery)
            << "error store_unavailable: The server name could not be resolved.";
        // An exception other than the runtime's own is answered with a fixed text instead of its
        // message.
        QTest::newRow("other failure")
            << "1.4.2.0" << QStringList{} << int(FakePackageRuntime::Failure::OtherInQuery)
            << "error store_unavailable: Microsoft Store check failed";
    }
    void answersCheck()
    {
        QFETCH(QString, installed);
        QFETCH(QStringList, offered);
        QFETCH(int, failure);
        QFETCH(QString, answer);
        if (!installed.isEmpty())
            m_runtime->current = package(kFamily, installed);
        // Splits at the first blank: the part before it is the family, the rest the version.
        for (const QString &o : offered)
            m_runtime->updates.push_back(package(o.section(QLatin1Char(' '), 0, 0), o.section(QLatin1Char(' '), 1)));
        m_runtime->failure = FakePackageRuntime::Failure(failure);

        QCOMPARE(describe(call(QStringLiteral("check"))), answer);
        // Not asked of the row without an identity, where the check fails on reading the installed
        // package and need not have reached the store context.
        if (!installed.isEmpty())
            QCOMPARE(m_runtime->initializedWith.load(), m_window->WindowHandle());
    }

    // The method name must match "check" in full and in case; the answer is then "not implemented"
    // and not an error.
    void otherMethodsAreNotImplemented_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("longer name") << "checkNow";
        QTest::newRow("other case") << "Check";
        QTest::newRow("empty") << "";
        QTest::newRow("other") << "install";
    }
    void otherMethodsAreNotImplemented()
    {
        QFETCH(QString, method);
        QCOMPARE(describe(call(method)), QStringLiteral("not implemented"));
    }

    void checksAreIndependent()
    {
        m_runtime->current = package(kFamily, QStringLiteral("2.0.2.21"));
        const platform::MethodChannel channel(QStringLiteral("app/store_update"));
        // Both calls are made before either answer is awaited, so one must not replace or swallow
        // the other's reply.
        auto first = channel.invoke(QStringLiteral("check"));
        auto second = channel.invoke(QStringLiteral("check"));
        const QString expected = "success {\"available\":false,\"installedVersion\":\"2.0.2.21\",\"latestVersion\":\"\"}";
        QCOMPARE(describe(run(std::move(first))), expected);
        QCOMPARE(describe(run(std::move(second))), expected);
    }

    // A second check waits for the first to leave the store instead of entering beside it.
    void checksTakeTurns()
    {
        m_runtime->current = package(kFamily, QStringLiteral("2.0.2.21"));
        // Set before the first call, so that its worker cannot slip through the store before the
        // second call is made.
        m_runtime->holdChecks = true;
        const platform::MethodChannel channel(QStringLiteral("app/store_update"));
        auto first = channel.invoke(QStringLiteral("check"));
        auto second = channel.invoke(QStringLiteral("check"));
        // The worker enters in its own time, so wait until one is known to be held inside.
        QTRY_COMPARE(m_runtime->inside.load(), 1);
        QTest::qWait(50);  // room for a second worker to come in, were it let
        QCOMPARE(m_runtime->mostInside.load(), 1);
        // Must come before the answers are awaited, as the held worker cannot finish otherwise.
        m_runtime->holdChecks = false;
        const QString expected = "success {\"available\":false,\"installedVersion\":\"2.0.2.21\",\"latestVersion\":\"\"}";
        QCOMPARE(describe(run(std::move(first))), expected);
        QCOMPARE(describe(run(std::move(second))), expected);
        // Asked again at the end, because the second check enters only after the release and could
        // have overlapped then.
        QCOMPARE(m_runtime->mostInside.load(), 1);
    }

    // Without a worker the caller still gets its answer, at once.
    void answersWhenNoWorkerStarts()
    {
        m_runtime->current = package(kFamily, QStringLiteral("1.4.2.0"));
        // Returning false reports that no thread was started, and the work passed in is dropped.
        // The caller gets the same fixed text as for an unexpected failure.
        sys::setThreadStarterForTesting([](std::function<void()>) { return false; });
        QCOMPARE(describe(call(QStringLiteral("check"))),
                 QStringLiteral("error store_unavailable: Microsoft Store check failed"));
    }

    // A worker whose result cannot be posted to the window (a full queue) still gets its caller an
    // answer on the window's thread: the post is tried again, or the window's next message answers it.
    void answersWhenThePostIsRefused_data()
    {
        QTest::addColumn<int>("refusals"); // posts of the result refused; -1: all of them
        QTest::newRow("refused once, posted again") << 1;
        QTest::newRow("refused for good, next message") << -1;
    }
    void answersWhenThePostIsRefused()
    {
        QFETCH(int, refusals);
        m_runtime->current = package(kFamily, QStringLiteral("1.4.2.0"));
        // Shared with the hook, which stays installed until cleanup and so outlives this
        // function's locals. Atomic because posts may come from a worker.
        auto attempts = std::make_shared<std::atomic<int>>(0);
        sys::setPostRefusalForTesting([attempts, refusals](unsigned message) {
            // Counts result messages alone and lets others pass. With refusals 1 the first attempt
            // is refused (1 <= 1) and the second passes (2 <= 1 is false). With -1 the count still
            // rises, which the wait below needs, and the second condition refuses every attempt.
            return message == WM_STORE_UPDATE_RESULT && (++*attempts <= refusals || refusals < 0);
        });
        const platform::MethodChannel channel(QStringLiteral("app/store_update"));
        auto check = channel.invoke(QStringLiteral("check"));
        if (refusals < 0) {
            // Wait for a refusal first, so the message sent next arrives when a result has already
            // been turned away.
            QTRY_VERIFY(*attempts >= 1);
            // An unrelated message, which the hook lets through; handling it gives the window its
            // chance to answer the check.
            QVERIFY(sys::PostWindowMessage(m_window->WindowHandle(), sys::kWmApp + 0x7F, 0, 0));
        }
        QCOMPARE(describe(run(std::move(check))),
                 "success {\"available\":false,\"installedVersion\":\"1.4.2.0\",\"latestVersion\":\"\"}");
    }

    void formatsPackageVersion()
    {
        QCOMPARE(FormatPackageVersion({1, 4, 2, 0}), std::string("1.4.2.0"));
        // 65535 is the largest value a 16-bit part can hold, and parts are written without
        // padding.
        QCOMPARE(FormatPackageVersion({65535, 0, 10, 7}), std::string("65535.0.10.7"));
    }

private:
    // Declared before the window, so that even without cleanup the window would be destroyed
    // first.
    std::unique_ptr<FakePackageRuntime> m_runtime;
    std::unique_ptr<HostWindow> m_window;
};

// A Q_OBJECT class defined in a source file needs its moc output included after the class, as done
// below.
QV_TEST_CLASS(StoreUpdateChannelTest)
#include "store_update_channel_test.moc"
