/*
 * Runs the whole background announcements job against a fake backend, with an in-memory secure
 * store, a preference file in a temporary folder and recorded notifications. A test stores a
 * session record, scripts the backend's answer, runs the job with deps() and then compares the
 * notifications, the stored keys and the session record. The preferences carry the seen keys from
 * one run to the next, so several tests run the job twice. The job's result tells the service
 * whether to stop: true when there is no session or its token was refused.
 */
#include "support/test_registry.h"

#include "support/fake_backend.h"
#include "support/widget_helpers.h"

#include "platform/preferences.h"
#include "platform/test_doubles.h"
#include "services/data_sync_notification_service/announcements_job.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The job gets this as its current time, so the ages of the items do not depend on the real clock.
const QDateTime kJobNow(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);

QByteArray announcementsBody(const QList<QPair<QString, QDateTime>> &items)
{
    json::Array data;
    for (const auto &item : items) {
        json::Object o;
        o["alert_key"] = json::str(item.first);
        // For a UTC time Qt::ISODate ends in Z, so the job reads the same instant in any local
        // time zone.
        o["timestamp"] = json::str(item.second.toString(Qt::ISODate));
        data.push_back(json::Value(o));
    }
    json::Object body;
    body["data"] = json::Value(data);
    return json::encode(json::Value(body));
}

} // namespace

class DataSyncAnnouncementsTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<testsupport::FakeBackend> backend;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<platform::JsonFilePreferenceStore> prefs;
    // A plain member that lives through all tests, unlike the objects around it; init() therefore
    // has to empty it.
    platform::MemorySecureStore secure;
    std::unique_ptr<platform::FakeNotifications> notifications;

    // Writes the address with a trailing slash, while addressAccepted in deps() compares with the
    // bare base URL. The job gets through only if it strips the slash before the check.
    void storeSession(const QString &token, const QString &locale = QStringLiteral("en"))
    {
        secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey),
                             QStringLiteral("{\"auth_token\": \"%1\", \"base_url\": \"%2/\", \"binance_url\": \"https://fapi.example\", \"locale\": \"%3\"}")
                                 .arg(token, backend->baseUrl(), locale));
    }
    // The result holds raw pointers to the fixture's members and a lambda using this, so a job
    // must have ended before cleanup() releases them.
    services::DataSyncDeps deps()
    {
        services::DataSyncDeps d;
        d.secureStore = &secure;
        d.preferences = prefs.get();
        d.notifications = notifications.get();
        d.now = [] { return kJobNow; };
        d.addressAccepted = [this](const QString &url) { return url == backend->baseUrl(); };
        d.notificationTitle = QStringLiteral("Va Zerud");
        return d;
    }
    QStringList storedKeys() const
    {
        return prefs->getStringList(QString::fromLatin1(services::kSeenAlertKeysKey)).value_or(QStringList());
    }

private Q_SLOTS:
    void init()
    {
        backend = std::make_unique<testsupport::FakeBackend>();
        QVERIFY(backend->start());
        dir = std::make_unique<QTemporaryDir>();
        // Starts from a file that does not exist yet, so every test begins as a first run with no
        // seen keys.
        prefs = std::make_unique<platform::JsonFilePreferenceStore>(dir->filePath(QStringLiteral("prefs.json")));
        secure.values.clear();
        notifications = std::make_unique<platform::FakeNotifications>();
    }
    void cleanup()
    {
        // The store goes before the folder that holds its file.
        prefs.reset();
        dir.reset();
        backend.reset();
        notifications.reset();
    }

    // Without the initialised flag the job takes its first-run path: all keys are recorded, but
    // only fresh items are notified. k3 is 90 s old and is shown, k5 at 180 s is too old, and the
    // other eight are a day old.
    void firstRunNotifiesOnlyTheLastTwoMinutes()
    {
        storeSession(QStringLiteral("tok1"));
        QList<QPair<QString, QDateTime>> items;
        for (int i = 1; i <= 10; ++i) {
            QDateTime at = kJobNow.addDays(-1);
            if (i == 3)
                at = kJobNow.addSecs(-90);
            if (i == 5)
                at = kJobNow.addSecs(-180);
            items.append({QStringLiteral("k%1").arg(i), at});
        }
        backend->onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200, announcementsBody(items));

        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), false);
        QCOMPARE(notifications->shown.size(), 1);
        QCOMPARE(notifications->shown.at(0).payload, QStringLiteral("k3"));
        QCOMPARE(notifications->shown.at(0).title, QStringLiteral("Va Zerud"));
        QCOMPARE(notifications->shown.at(0).body, QStringLiteral("A new application alert is available."));
        // Only the sign is fixed here, not the value, so a test does not depend on how the id is
        // formed.
        QVERIFY(notifications->shown.at(0).id >= 0);
        QCOMPARE(storedKeys().size(), 10);
        QCOMPARE(storedKeys().first(), QStringLiteral("k1"));
        QCOMPARE(prefs->getBool(QString::fromLatin1(services::kSeenInitializedKey)), std::optional<bool>(true));

        const auto request = backend->requestsTo(QStringLiteral("/dashboard/common-announcements")).first();
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok1"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("window_minutes")), QStringLiteral("10"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("timezone")), QStringLiteral("UTC"));

        // The same answer again: the flag is set now and all ten keys are known, so the count
        // stays at 1 even though k3 is still fresh.
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), false);
        QCOMPARE(notifications->shown.size(), 1);
    }

    void laterRunsNotifyEveryNewKey()
    {
        storeSession(QStringLiteral("tok1"), QStringLiteral("zh-Hant-TW"));
        // Setting the flag by hand takes the job past its first run. From then on age no longer
        // matters: an item three days old is notified if its key is new.
        prefs->setBool(QString::fromLatin1(services::kSeenInitializedKey), true);
        prefs->setStringList(QString::fromLatin1(services::kSeenAlertKeysKey), {QStringLiteral("old"), QStringLiteral("a")});
        prefs->flush();
        const QDateTime longAgo = kJobNow.addDays(-3);
        backend->onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                        announcementsBody({{QStringLiteral("b"), longAgo}, {QStringLiteral("a"), longAgo}}));

        // In front: recorded, not notified.
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), false)), false);
        QCOMPARE(notifications->shown.size(), 0);
        // The batch b, a goes in front of the stored old, a, and the repeated a is kept once. The
        // new key b is recorded although nothing was shown, so it cannot be notified later.
        QCOMPARE(storedKeys(), (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("old")}));

        backend->onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                        announcementsBody({{QStringLiteral("c"), longAgo}, {QStringLiteral("b"), longAgo}}));
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), false);
        QCOMPARE(notifications->shown.size(), 1);
        // b was recorded by the run in front, so c is the only new key.
        QCOMPARE(notifications->shown.at(0).payload, QStringLiteral("c"));
        // The record's locale zh-Hant-TW selects the traditional Chinese text.
        QCOMPARE(notifications->shown.at(0).body, QStringLiteral("有新的應用程式提醒。"));
        QCOMPARE(storedKeys(), (QStringList{QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("old")}));
    }

    // A refusal stops the service and removes the record only if the record still holds the
    // refused token. If another token was stored during the request, the refusal says nothing
    // about it, so the record stays and the result is false.
    void refusedSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("replacedMeanwhile");
        QTest::addColumn<bool>("stops");
        QTest::newRow("401, stored token") << 401 << false << true;
        QTest::newRow("403, stored token") << 403 << false << true;
        QTest::newRow("401 after a new token") << 401 << true << false;
    }
    void refusedSession()
    {
        QFETCH(int, status);
        QFETCH(bool, replacedMeanwhile);
        QFETCH(bool, stops);
        storeSession(QStringLiteral("tok1"));
        backend->onHandler("GET", QStringLiteral("/dashboard/common-announcements"),
                           [this, status, replacedMeanwhile](const testsupport::RecordedRequest &) {
                               // The handler runs after the job has sent tok1 and before it sees
                               // the status, which is just the moment a new login would have to
                               // hit.
                               if (replacedMeanwhile)
                                   storeSession(QStringLiteral("tok2"));
                               return testsupport::FakeResponse::json(status, "{}");
                           });
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), stops);
        QCOMPARE(secure.values.contains(QString::fromLatin1(services::kDataSyncSessionKey)), !stops);
    }

    void sessionProblemsSendNothing()
    {
        // Served so that a request sent by mistake would get a normal answer; it would then show
        // in the count at the end, which covers all three cases.
        backend->onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200, "{\"data\": []}");
        // No record: the service is to stop.
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), true);
        // A record whose address fails the start-up check never receives the token.
        secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey),
                             QStringLiteral("{\"auth_token\": \"tok1\", \"base_url\": \"http://localhost:1\"}"));
        // The record itself stays usable, so only this run ends and the service goes on. The
        // address differs from the fake backend's, which makes addressAccepted return false.
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), false);
        // An unreadable record ends the job quietly.
        secure.values.insert(QString::fromLatin1(services::kDataSyncSessionKey), QStringLiteral("{broken"));
        QCOMPARE(testsupport::run(services::backgroundAnnouncementsJob(deps(), true)), false);
        QCOMPARE(backend->requests().size(), size_t(0));
        // None of these runs may set the flag, or the next good run would treat old announcements
        // as new and notify them all.
        QVERIFY(!prefs->contains(QString::fromLatin1(services::kSeenInitializedKey)));
    }
};

QV_TEST_CLASS(DataSyncAnnouncementsTest)
#include "announcements_job_test.moc"
