/*
 * Drives the data sync service through its whole life inside the test process: the visibility
 * handshake, the periodic cycle, messages from the application, and stopping. The host double
 * stores the handlers the service subscribes, and tests call them through deliver as if the
 * application had sent a message. Time for the service's timers moves only through advance, while
 * HTTP answers from the fake backend arrive in real time, so results are awaited with QTRY macros.
 * Counters for the two jobs and for the announcement requests show how many cycles ran and how far
 * each got.
 */
#include "support/test_registry.h"

#include "support/fake_backend.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "platform/test_doubles.h"
#include "services/data_sync_notification_service/data_sync_service.h"

#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

namespace {

// A host inside the test process: it keeps the subscriptions and what the service sent.
class InProcessTestHost : public services::BackgroundServiceHost {
public:
    std::map<QString, Handler> handlers;
    QStringList sent;
    int stops = 0;
    // Runs inside sendToApplication, so a test that sets it answers the visibility question before
    // the send returns. Left empty, the question stays unanswered.
    std::function<void()> onAsk;

    void subscribe(const QString &method, Handler handler) override { handlers[method] = std::move(handler); }
    void sendToApplication(const QString &method) override
    {
        sent.append(method);
        // The check on onAsk matters because calling an empty std::function throws.
        if (method == QLatin1String("askVisibility") && onAsk)
            onAsk();
    }
    void stopService() override { ++stops; }
    // Calls the stored handler directly on the caller's stack, so whatever it does before its
    // first suspension is done when deliver returns. A method without a subscription is ignored.
    void deliver(const QString &method, const std::optional<json::Value> &arguments = std::nullopt)
    {
        const auto it = handlers.find(method);
        if (it != handlers.end())
            it->second(arguments);
    }
};

json::Value serviceForeground(bool value)
{
    json::Object o;
    o["foreground"] = value;
    return json::Value(o);
}

QCoro::Task<bool> serviceJobCounted(int *count)
{
    // Counts the run when the coroutine body executes, through a pointer that must outlive the
    // task; here it points at members of the test object.
    ++*count;
    co_return false;
}

} // namespace

class DataSyncServiceTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::FakeBackend> backend;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<platform::JsonFilePreferenceStore> prefs;
    platform::MemorySecureStore secure;
    platform::FakeNotifications notifications;
    InProcessTestHost host;
    // Shared by pointer with every ManualTimer made below, so all timers see one clock.
    qint64 clockMs = 0;
    widget_kit::RefreshJitter jitter{[] { return 0.0; }};  // the lowest draw: 24 s
    // Non-owning: the unique_ptr handed out by makeTimer owns each timer. init empties the list
    // before it makes the next service.
    std::vector<testsupport::ManualTimer *> timers;
    int priceRuns = 0;
    int divergenceRuns = 0;
    int forgets = 0;
    std::unique_ptr<services::DataSyncService> service;

    void makeService()
    {
        services::DataSyncService::Setup setup;
        setup.host = &host;
        setup.deps.secureStore = &secure;
        setup.deps.preferences = prefs.get();
        setup.deps.notifications = &notifications;
        // Accepts just the fake backend's address, the same one init writes into the stored
        // session.
        setup.deps.addressAccepted = [this](const QString &url) { return url == backend->baseUrl(); };
        // The nominal period; with the zero draw of the jitter it becomes 24000 ms, which the
        // handshake test checks to the millisecond.
        setup.cyclePeriod = std::chrono::milliseconds(30000);
        setup.jitter = &jitter;
        setup.makeTimer = [this] {
            auto timer = std::make_unique<testsupport::ManualTimer>(&clockMs);
            // The raw pointer has to be taken before the next line moves the timer away.
            timers.push_back(timer.get());
            return std::unique_ptr<timing::OneShotTimer>(std::move(timer));
        };
        setup.priceAlertJob = [this] { return serviceJobCounted(&priceRuns); };
        setup.rsiDivergenceJob = [this] { return serviceJobCounted(&divergenceRuns); };
        setup.forgetAlertLists = [this] { ++forgets; };
        service = std::make_unique<services::DataSyncService>(std::move(setup));
    }
    int announcementRequests() const { return backend->countOf(QStringLiteral("/dashboard/common-announcements")); }
    void advance(qint64 ms)
    {
        clockMs += ms;
        // Iterates over a copy because a timer that fires may lead to makeTimer, which appends to
        // timers and could invalidate the iteration. A timer made during the loop is first
        // advanced by the next call.
        const auto current = timers;
        for (testsupport::ManualTimer *timer : current)
            timer->advanceTo(clockMs);
    }

private Q_SLOTS:
    // The order counts: the backend must be listening before its address goes into the session,
    // and makeService comes last because it takes the preferences pointer.
    void init()
    {
        backend = std::make_unique<testsupport::FakeBackend>();
        QVERIFY(backend->start());
        backend->onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200, "{\"data\": []}");
        dir = std::make_unique<QTemporaryDir>();
        prefs = std::make_unique<platform::JsonFilePreferenceStore>(dir->filePath(QStringLiteral("service_prefs.json")));
        secure.values.clear();
        secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey),
                             QStringLiteral("{\"auth_token\": \"tok1\", \"base_url\": \"%1\"}").arg(backend->baseUrl()));
        // Assigning a new host drops the handlers, the sent messages and the onAsk of the previous
        // test.
        host = InProcessTestHost();
        clockMs = 0;
        timers.clear();
        priceRuns = divergenceRuns = forgets = 0;
        makeService();
    }
    void cleanup()
    {
        // The service goes first because it was given raw pointers to the preferences and other
        // members; the preferences go before the directory that holds their file.
        service.reset();
        prefs.reset();
        dir.reset();
        backend.reset();
    }

    void unansweredHandshakeGoesOnAfterFourRounds()
    {
        // The task is kept and not run to its end, since start waits on timers that this test
        // itself has to move.
        auto started = service->start();
        QCOMPARE(host.sent.count(QStringLiteral("askVisibility")), 1);
        // Questions go out at 0, 500, 1000 and 1500 ms. In round 2, for example, 499 ms still
        // leaves one question and the next millisecond brings the second.
        for (int round = 2; round <= 4; ++round) {
            advance(499);
            QCOMPARE(host.sent.count(QStringLiteral("askVisibility")), round - 1);
            advance(1);
            QTRY_COMPARE(host.sent.count(QStringLiteral("askVisibility")), round);
        }
        QVERIFY(!service->isReady());
        advance(500);  // about 2 s in all
        QTRY_VERIFY(service->isReady());
        // Waiting for the divergence job and then comparing the other counts directly relies on
        // that job being the last step of a cycle.
        QTRY_COMPARE(divergenceRuns, 1);
        QCOMPARE(announcementRequests(), 1);
        QCOMPARE(priceRuns, 1);
        QVERIFY(!service->appInForeground());

        // The periodic cycle runs on the period drawn for the run.
        advance(23999);
        QCOMPARE(announcementRequests(), 1);
        advance(1);
        QTRY_COMPARE(divergenceRuns, 2);
        QCOMPARE(announcementRequests(), 2);
        advance(24000);
        QTRY_COMPARE(divergenceRuns, 3);
    }

    void inFrontOnlyAnnouncementsRun()
    {
        host.onAsk = [this] { host.deliver(QStringLiteral("appVisibility"), serviceForeground(true)); };
        auto started = service->start();
        QTRY_COMPARE(announcementRequests(), 1);
        QVERIFY(service->isReady());
        QVERIFY(service->appInForeground());
        QCOMPARE(host.sent.count(QStringLiteral("askVisibility")), 1);
        // An absence cannot be awaited, so real time passes here to give a wrongly started job the
        // chance to show up.
        QTest::qWait(50);
        QCOMPARE(priceRuns, 0);
        QCOMPARE(divergenceRuns, 0);

        // Leaving the front forgets the alert lists and runs a cycle at once.
        host.deliver(QStringLiteral("appVisibility"), serviceForeground(false));
        // Compared without waiting, so the lists must be forgotten before deliver returns.
        QCOMPARE(forgets, 1);
        QTRY_COMPARE(divergenceRuns, 1);
        QCOMPARE(priceRuns, 1);
        QCOMPARE(announcementRequests(), 2);
    }

    void aCycleAskedForWhileOneRunsIsDropped()
    {
        host.onAsk = [this] { host.deliver(QStringLiteral("appVisibility"), serviceForeground(false)); };
        auto started = service->start();
        QTRY_COMPARE(divergenceRuns, 1);
        testsupport::FakeResponse slow = testsupport::FakeResponse::json(200, "{\"data\": []}");
        // The delay holds the second cycle open at its announcement request, so that updateSession
        // arrives while it is still running.
        slow.delayMs = 200;
        backend->on("GET", QStringLiteral("/dashboard/common-announcements"), slow);
        host.deliver(QStringLiteral("syncNow"));
        host.deliver(QStringLiteral("updateSession"));
        QTRY_COMPARE(divergenceRuns, 2);
        // Outlasts the 200 ms delay, so a cycle that had been queued instead of dropped would have
        // sent a third request by now.
        QTest::qWait(300);
        QCOMPARE(announcementRequests(), 2);
        // The same message with no cycle running does start one, so the drop above came from the
        // overlap.
        host.deliver(QStringLiteral("updateSession"));
        QTRY_COMPARE(divergenceRuns, 3);
    }

    void stoppedServiceDoesNothingMore()
    {
        host.onAsk = [this] { host.deliver(QStringLiteral("appVisibility"), serviceForeground(false)); };
        auto started = service->start();
        QTRY_COMPARE(divergenceRuns, 1);
        host.deliver(QStringLiteral("stopService"));
        // A repeated stop must not reach the host a second time.
        host.deliver(QStringLiteral("stopService"));
        QCOMPARE(host.stops, 1);
        host.deliver(QStringLiteral("syncNow"));
        // More than two periods of 24 s, so a periodic timer left armed would have fired.
        advance(60000);
        QTest::qWait(50);
        QCOMPARE(announcementRequests(), 1);
    }

    // A 401 on the announcements ends the first cycle before the price job, removes the stored
    // session and stops the host.
    void refusedStoredTokenStopsTheService()
    {
        backend->onJson("GET", QStringLiteral("/dashboard/common-announcements"), 401, "{}");
        host.onAsk = [this] { host.deliver(QStringLiteral("appVisibility"), serviceForeground(false)); };
        auto started = service->start();
        QTRY_COMPARE(host.stops, 1);
        QVERIFY(service->isStopped());
        QVERIFY(!secure.values.contains(QString::fromLatin1(services::kDataSyncSessionKey)));
        QCOMPARE(priceRuns, 0);
    }
};

QV_TEST_CLASS(DataSyncServiceTest)
#include "data_sync_service_test.moc"
