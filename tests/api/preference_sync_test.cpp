/*
 * Checks how dashboard preferences are kept the same between a local store and a setting on a fake
 * backend, with clocks and timers moved by hand. A check finds local changes, stamps them with the
 * device's time and marks their keys as pending; a push uploads those keys, and a pull compares
 * times key by key to apply the backend's value or send the local one. What was last known and
 * what is pending lie in the same store under keys that end in the scope. SyncDevice bundles all
 * this for one device, so the second class can run two against one backend.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/fake_ui_preference.h"
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/preference_sync_service.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// 2026-01-01 10:00:00 UTC.
constexpr qint64 kTen = 1767261600000;
// This is the form the service gives the scope that SyncDevice::start passes: trimmed and in lower
// case. Helpers that read the store depend on it, since the scope is part of each stored key.
const QString kScope = QStringLiteral("ann@example.com");
const QString kView = QStringLiteral("dashboard_trend_tracker_view");
const QString kSymbol = QStringLiteral("dashboard_price_oi_symbol");
const QString kLegend = QStringLiteral("dashboard_market_pulse_show_legend");

// JSON written with single quotes, so that the tests stay readable.
json::Value js(const char *text)
{
    // Every single quote is replaced, so the text given here cannot contain an apostrophe.
    return json::decode(QByteArray(text).replace('\'', '"'));
}
// Empty text stands for "no value at all", which the tables need next to the JSON value null.
std::optional<json::Value> jsOrNothing(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return json::decode(QByteArray(text).replace('\'', '"'));
}
// Comparing texts gives readable failures, and "(none)" cannot be confused with a stored null,
// which encodes as "null".
QString text(const std::optional<json::Value> &value) { return value ? json::encodeText(*value) : QStringLiteral("(none)"); }

QString scoped(const QString &key, const QString &scope = kScope) { return key + QLatin1Char('_') + scope; }

// One device: its preference store, its clock, its timers and its service, on its own client.
struct SyncDevice {
    // The lambdas capture this and the timers hold the address of now, so a device must stay where
    // it was built. Reading the token through the lambda lets a test change the session by
    // assigning the member.
    SyncDevice(platform::PreferenceStore &store, QString token, qint64 start = kTen)
        : store(store), token(std::move(token)), now(start), client([this] { return this->token; })
    {
        auto checkTimer = std::make_unique<ManualTimer>(&now);
        auto pushTimer = std::make_unique<ManualTimer>(&now);
        // The plain pointers are taken before ownership of the timers moves into the service.
        check = checkTimer.get();
        push = pushTimer.get();
        sync = std::make_unique<api::PreferenceSyncService>(client, store, [this] { return now; }, std::move(checkTimer),
                                                            std::move(pushTimer));
    }
    // The check goes first, as it may find a change and arm the push timer. Advancing also moves
    // the clock: a change made at kTen + 1000 and found by advancing to kTen + 3000 is stamped
    // with the later time.
    void advanceTo(qint64 t)
    {
        check->advanceTo(t);
        push->advanceTo(t);
    }
    // The spaces and capitals are deliberate: each test that starts with the default also proves
    // that the scope is normalised.
    void start(const QString &scope = QStringLiteral(" Ann@Example.com ")) { run(sync->startPreferenceSync(scope)); }
    void set(const QString &key, json::Value value) { store.setValue(scoped(key), std::move(value)); }
    std::optional<json::Value> get(const QString &key) const { return store.value(scoped(key)); }
    // A scope without a stored list reads as an empty one, so "no entry" and "nothing pending"
    // compare equal.
    QStringList pending(const QString &scope = kScope) const
    {
        return store.getStringList(scoped(QString::fromLatin1(api::kSyncPendingKey), scope)).value_or(QStringList());
    }
    // The meta is stored as JSON text. A null result means that the scope has none, the state
    // before its first successful pull.
    json::Value meta(const QString &scope = kScope) const
    {
        const auto stored = store.getString(scoped(QString::fromLatin1(api::kSyncMetaKey), scope));
        return stored ? json::decode(stored->toUtf8()) : json::Value(nullptr);
    }
    void storeMeta(const json::Value &meta) { store.setString(scoped(QString::fromLatin1(api::kSyncMetaKey)), json::encodeText(meta)); }

    // A reference, so the store has to outlive the device. Both cleanup methods reset their
    // devices first for this reason.
    platform::PreferenceStore &store;
    QString token;
    // Assigning this moves the clock but fires no timer; that takes advanceTo.
    qint64 now;
    api::ApiClient client;
    // Both timers belong to the service, so these pointers are good only as long as sync is.
    ManualTimer *check = nullptr;
    ManualTimer *push = nullptr;
    // Declared last and therefore destroyed first, while the client, the clock and the token that
    // the service uses still exist.
    std::unique_ptr<api::PreferenceSyncService> sync;
};

// QTest::ignoreMessage fails a test when the announced message does not come, so each use also
// proves that the failure was logged. The pattern stops before the cause, which is left open.
const QRegularExpression kPullFailure(QStringLiteral("^Dashboard settings sync \\(pull\\) failed: "));
const QRegularExpression kPushFailure(QStringLiteral("^Dashboard settings sync \\(push\\) failed: "));

} // namespace

class PreferenceSyncTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    FakeBackend *backend = nullptr;
    std::unique_ptr<FakeUiPreference> setting;
    std::unique_ptr<SyncDevice> device;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        const platform::TestDoubles &doubles = f->doubles;
        api::clearApiBaseUrlOverride();
        // Works on the backend inside the fixture, so it is created after the fixture and released
        // before it.
        setting = std::make_unique<FakeUiPreference>(*backend);
        // The preference store belongs to the fixture's doubles, which is why the device is the
        // last thing created and the first to go.
        device = std::make_unique<SyncDevice>(*doubles.preferences, QStringLiteral("tok-1"));
    }

    void cleanup()
    {
        device.reset();
        setting.reset();
        api::clearHooks();
        backend = nullptr;
        f.reset();
    }

    void keysAndTypedValues()
    {
        const QStringList &keys = api::syncedPreferenceKeys();
        // The count and a few positions pin the list, so that a key added, lost or moved by
        // accident shows up here.
        QCOMPARE(keys.size(), 71);
        QCOMPARE(keys.first(), QStringLiteral("dashboard_pinned_widgets"));
        QCOMPARE(keys.indexOf(QStringLiteral("dashboard_chart_colors")), 9);
        QCOMPARE(keys.last(), QStringLiteral("dashboard_trend_tracker_window"));
        // These two have names like the synced ones but must stay on their own device.
        QVERIFY(!api::isSyncedPreferenceKey(QStringLiteral("dashboard_sections")));
        QVERIFY(!api::isSyncedPreferenceKey(QStringLiteral("dashboard_price_candles_shortcuts")));

        // The meta compares these texts, so their form must not move.
        QCOMPARE(api::encodeTypedPreference(js("true")), QStringLiteral("{\"type\":\"b\",\"v\":true}"));
        QCOMPARE(api::encodeTypedPreference(js("12")), QStringLiteral("{\"type\":\"i\",\"v\":12}"));
        QCOMPARE(api::encodeTypedPreference(js("'grid'")), QStringLiteral("{\"type\":\"s\",\"v\":\"grid\"}"));
        // List elements are turned into texts, so the number 3 becomes "3".
        QCOMPARE(api::encodeTypedPreference(js("['BTC/USDT',3]")), QStringLiteral("{\"type\":\"l\",\"v\":[\"BTC/USDT\",\"3\"]}"));
        // A number with a fraction gets the type "d", while 12 above gets "i".
        QCOMPARE(api::typedPreferenceValue(js("2.5"))->type, QStringLiteral("d"));
        // An object, null and an absent value have no typed form. They give nothing instead of a
        // text that could be compared by mistake.
        QVERIFY(!api::encodeTypedPreference(js("{'a':1}")));
        QVERIFY(!api::encodeTypedPreference(js("null")));
        QVERIFY(!api::encodeTypedPreference(std::nullopt));
    }

    // One key, every rule of a pull. `known`: the value and time the meta remembers (no meta at
    // all for the scope when the time is -1).
    void pullRulesOverOneKey_data()
    {
        // In the value columns empty text means absent: no local value, no remembered value, no
        // entry on the backend or no upload. The row title names the rule that decides it.
        QTest::addColumn<QByteArray>("local");
        QTest::addColumn<QByteArray>("known");
        QTest::addColumn<qint64>("knownTime");
        QTest::addColumn<bool>("pendingHere");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<QByteArray>("remote");
        QTest::addColumn<QByteArray>("expectedLocal");
        QTest::addColumn<QByteArray>("expectedUpload");
        QTest::addColumn<int>("expectedRevision");
        QTest::addColumn<bool>("pendingAfter");

        const QByteArray grid2000("{'t':2000,'type':'s','v':'grid'}");
        // The local value equals the remembered one, so nothing changed here, and 2000 is later
        // than 1000. The backend's value is written and the revision goes up by one.
        QTest::newRow("remote newer wins") << QByteArray("'list'") << QByteArray("'list'") << qint64(1000) << false << 200
                                           << grid2000 << QByteArray("'grid'") << QByteArray() << 1 << false;
        QTest::newRow("equal times keep the local value") << QByteArray("'list'") << QByteArray("'list'") << qint64(2000) << false
                                                          << 200 << grid2000 << QByteArray("'list'") << QByteArray() << 0 << false;
        // The upload carries the remembered time 3000 and not the clock's, because sending an old
        // change again must not make it look new.
        QTest::newRow("remote older: the newer one here goes up again")
            << QByteArray("'list'") << QByteArray("'list'") << qint64(3000) << false << 200 << grid2000 << QByteArray("'list'")
            << QByteArray("{'t':3000,'type':'s','v':'list'}") << 0 << false;
        // A pending key is protected even from the much later time 9000. It goes up with its
        // remembered time of 1000.
        QTest::newRow("pending is uploaded, not overwritten")
            << QByteArray("'list'") << QByteArray("'list'") << qint64(1000) << true << 200
            << QByteArray("{'t':9000,'type':'s','v':'grid'}") << QByteArray("'list'")
            << QByteArray("{'t':1000,'type':'s','v':'list'}") << 0 << false;
        // The refused upload leaves the key pending for another try, and the local value is still
        // not overwritten.
        QTest::newRow("pending while uploads fail") << QByteArray("'list'") << QByteArray("'list'") << qint64(1000) << true << 500
                                                    << QByteArray("{'t':9000,'type':'s','v':'grid'}") << QByteArray("'list'")
                                                    << QByteArray() << 0 << true;
        // Without a meta there is no time to compare with, so even the time 1 is enough for the
        // backend's value to win.
        QTest::newRow("first pull applies whatever the time")
            << QByteArray("'list'") << QByteArray() << qint64(-1) << false << 200 << QByteArray("{'t':1,'type':'s','v':'grid'}")
            << QByteArray("'grid'") << QByteArray() << 1 << false;
        // With no remembered time the value is stamped from the device's clock, which stands at
        // kTen.
        QTest::newRow("a value only here is uploaded") << QByteArray("'list'") << QByteArray() << qint64(-1) << false << 200
                                                       << QByteArray() << QByteArray("'list'")
                                                       << QByteArray("{'t':1767261600000,'type':'s','v':'list'}") << 0 << false;
        // A null value with a later time is a removal. The local key disappears, and this counts
        // as a change of revision.
        QTest::newRow("removed on the other device") << QByteArray("'list'") << QByteArray("'list'") << qint64(1000) << false << 200
                                                     << QByteArray("{'t':2000,'type':'s','v':null}") << QByteArray() << QByteArray()
                                                     << 1 << false;
        // The meta knows a value that the store no longer has, so the pull notices a removal made
        // here and stamps it with the current time.
        QTest::newRow("removed here goes up as null")
            << QByteArray() << QByteArray("'list'") << qint64(1000) << false << 200 << QByteArray() << QByteArray()
            << QByteArray("{'t':1767261600000,'type':'s','v':null}") << 0 << false;
        // 12.9 becomes 12: the fraction is cut off, not rounded.
        QTest::newRow("integer truncated") << QByteArray() << QByteArray() << qint64(1000) << false << 200
                                           << QByteArray("{'t':2000,'type':'i','v':12.9}") << QByteArray("12") << QByteArray() << 1
                                           << false;
        QTest::newRow("list elements as texts") << QByteArray() << QByteArray() << qint64(1000) << false << 200
                                                << QByteArray("{'t':2000,'type':'l','v':['BTC/USDT',5]}")
                                                << QByteArray("['BTC/USDT','5']") << QByteArray() << 1 << false;
        // The type says boolean but the value is a text. The entry is passed over, so neither the
        // store nor the revision changes, although its time is later.
        QTest::newRow("type and value that differ write nothing")
            << QByteArray("'list'") << QByteArray("'list'") << qint64(1000) << false << 200
            << QByteArray("{'t':2000,'type':'b','v':'yes'}") << QByteArray("'list'") << QByteArray() << 0 << false;
    }
    void pullRulesOverOneKey()
    {
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, known);
        QFETCH(qint64, knownTime);
        QFETCH(bool, pendingHere);
        QFETCH(int, putStatus);
        QFETCH(QByteArray, remote);
        QFETCH(QByteArray, expectedLocal);
        QFETCH(QByteArray, expectedUpload);
        QFETCH(int, expectedRevision);
        QFETCH(bool, pendingAfter);

        if (const auto value = jsOrNothing(local))
            device->set(kView, *value);
        // Leaving the meta out altogether is what makes the service treat this as the scope's
        // first pull.
        if (knownTime >= 0) {
            json::Object entry;
            entry["t"] = knownTime;
            const auto knownValue = api::encodeTypedPreference(jsOrNothing(known));
            // The value is remembered as encoded text inside a JSON string, since the service
            // detects changes by comparing such texts. A missing value is remembered as null.
            entry["v"] = knownValue ? json::str(*knownValue) : json::Value(nullptr);
            json::Object meta;
            meta[kView.toStdString()] = entry;
            device->storeMeta(meta);
        }
        if (pendingHere)
            device->store.setStringList(scoped(QString::fromLatin1(api::kSyncPendingKey)), {kView});
        if (const auto entry = jsOrNothing(remote))
            setting->value[kView.toStdString()] = *entry;
        setting->putStatus = putStatus;
        if (putStatus != 200)
            QTest::ignoreMessage(QtDebugMsg, kPushFailure);

        // Waits for the whole first pull, including an upload that it leads to, so the checks
        // below need no waiting of their own.
        device->start();

        QCOMPARE(text(device->get(kView)), text(jsOrNothing(expectedLocal)));
        if (expectedUpload.isEmpty()) {
            QCOMPARE(setting->puts.size(), size_t(0));
        } else {
            QCOMPARE(setting->puts.size(), size_t(1));
            QCOMPARE(setting->puts.back().size(), size_t(1));  // only the pending key
            QCOMPARE(text(setting->lastPutEntry(kView)), text(jsOrNothing(expectedUpload)));
        }
        QCOMPARE(device->sync->revision(), expectedRevision);
        QCOMPARE(device->pending(), pendingAfter ? QStringList{kView} : QStringList{});
        QVERIFY(device->check->isActive());  // the 3 s check runs after the first pull
    }

    // Changes are stamped by the 3 s check and uploaded 2 s after the last; a burst gives one upload.
    void changesAreStampedAndUploadedOnce()
    {
        device->start();
        // The first check is due 3 s after the start, counted on the device's own clock.
        QCOMPARE(device->check->deadline(), kTen + 3000);
        device->now = kTen + 1000;
        device->set(kView, js("'grid'"));
        device->advanceTo(kTen + 3000);  // the check stamps the change
        QCOMPARE(device->pending(), QStringList{kView});
        QCOMPARE(device->push->deadline(), kTen + 5000);
        // One millisecond before the deadline nothing may go out. The pump gives a push sent too
        // early the chance to show itself.
        device->advanceTo(kTen + 4999);
        pump();
        QCOMPARE(setting->puts.size(), size_t(0));
        device->advanceTo(kTen + 5000);
        // The timer only starts the upload; the request itself needs the event loop, hence the
        // waiting form of the comparison.
        QTRY_COMPARE(setting->puts.size(), size_t(1));
        // The time is that of the check at kTen + 3000, not of the change at kTen + 1000, because
        // the change is first noticed there.
        QCOMPARE(text(setting->lastPutEntry(kView)), text(js("{'t':1767261603000,'type':'s','v':'grid'}")));
        // The pending mark goes away after the reply has arrived, which can be later than the
        // moment the backend records the upload.
        QTRY_COMPARE(device->pending(), QStringList{});

        // Three changes within one second: one upload 2 s after the last, with only those keys.
        device->now = kTen + 10000;
        device->set(kSymbol, js("'ETH/USDT'"));
        // Called directly so that the changes can lie less than a second apart, closer than the
        // timer would find them.
        run(device->sync->detectLocalPreferenceChanges());
        device->now = kTen + 10400;
        device->set(kLegend, js("false"));
        run(device->sync->detectLocalPreferenceChanges());
        device->now = kTen + 10900;
        device->set(kSymbol, js("'SOL/USDT'"));
        run(device->sync->detectLocalPreferenceChanges());
        // Each detected change starts the 2 s again: the last came at kTen + 10900, so the push is
        // due at kTen + 12900.
        QCOMPARE(device->push->deadline(), kTen + 12900);
        // Only the push timer is moved, so the regular check does not run in between.
        device->push->advanceTo(kTen + 12900);
        QTRY_COMPARE(setting->puts.size(), size_t(2));
        const json::Object &put = setting->puts.back();
        // Three changes touched two keys. The symbol goes up with its last value and time, while
        // the legend keeps the earlier time of its own change.
        QCOMPARE(put.size(), size_t(2));
        QCOMPARE(text(setting->lastPutEntry(kSymbol)), text(js("{'t':1767261610900,'type':'s','v':'SOL/USDT'}")));
        QCOMPARE(text(setting->lastPutEntry(kLegend)), text(js("{'t':1767261610400,'type':'b','v':false}")));
        QTRY_COMPARE(device->pending(), QStringList{});
        // Leaves room for an unwanted third upload before the count is checked again.
        pump(20);
        QCOMPARE(setting->puts.size(), size_t(2));
    }

    // A key changed again while its upload runs stays pending and goes up with the next push.
    void changeDuringUploadStaysPending()
    {
        device->start();
        device->set(kView, js("'grid'"));
        setting->duringPut = [this] {
            setting->duringPut = nullptr;
            // The running upload carries the value stamped kTen. This newer change gets kTen +
            // 500, so the reply to the upload must not clear the mark that the change has set.
            device->now = kTen + 500;
            device->set(kView, js("'cards'"));
            device->sync->detectLocalPreferenceChanges();  // the check while the upload runs
        };
        // With true the changes are uploaded at once instead of after 2 s, and the task ends when
        // the upload is done.
        run(device->sync->detectLocalPreferenceChanges(true));
        QCOMPARE(setting->puts.size(), size_t(1));
        QCOMPARE(text(setting->lastPutEntry(kView)), text(js("{'t':1767261600000,'type':'s','v':'grid'}")));
        QCOMPARE(device->pending(), QStringList{kView});
        // The deadline is read from the timer, so the test does not depend on when exactly the
        // second push was planned.
        device->advanceTo(device->push->deadline());
        QTRY_COMPARE(setting->puts.size(), size_t(2));
        QCOMPARE(text(setting->lastPutEntry(kView)), text(js("{'t':1767261600500,'type':'s','v':'cards'}")));
        QTRY_COMPARE(device->pending(), QStringList{});
    }

    // A foreground return pulls only when the last pull started 30 s ago or more; pulls are single-flight.
    void stalePullsAndSingleFlight()
    {
        device->start();
        QCOMPARE(setting->getCount(), 1);
        QCOMPARE(device->sync->lastPullAt(), std::optional<qint64>(kTen));
        // One millisecond short of 30 s still counts as fresh, and exactly 30 s counts as stale.
        device->now = kTen + 29999;
        QVERIFY(!run(device->sync->pullPreferencesIfStale()));
        QCOMPARE(setting->getCount(), 1);
        device->now = kTen + 30000;
        run(device->sync->pullPreferencesIfStale());
        QCOMPARE(setting->getCount(), 2);

        // The task is kept without being awaited. It already runs up to its first wait, so the
        // second call below finds a pull under way, returns false and sends nothing.
        auto first = device->sync->pullPreferenceSync();
        QVERIFY(device->sync->pulling());  // set before the first wait
        QVERIFY(!run(device->sync->pullPreferenceSync()));
        run(std::move(first));
        // The count rises by one although two pulls were asked for.
        QCOMPARE(setting->getCount(), 3);
        QVERIFY(!device->sync->pulling());
    }

    // A reply that comes after a stop or a new start is dropped: nothing is saved for the old run.
    void replyAfterStopOrRestartSavesNothing_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("stopped") << false;
        QTest::newRow("restarted with another token and scope") << true;
    }
    void replyAfterStopOrRestartSavesNothing()
    {
        QFETCH(bool, restart);
        device->set(kView, js("'list'"));
        // The scope has no meta yet, so this entry would be applied if the reply were not dropped.
        setting->value[kView.toStdString()] = js("{'t':2000,'type':'s','v':'grid'}");
        // The new start happens inside the backend's handling of the GET, where it cannot be
        // awaited. The task is stored here and finished after the first start has returned.
        std::optional<QCoro::Task<void>> restarted;
        setting->duringGet = [&] {
            setting->duringGet = nullptr;
            if (restart) {
                // The token changes before the new start, so that the requests of the new run
                // already carry it.
                device->token = QStringLiteral("tok-2");
                restarted.emplace(device->sync->startPreferenceSync(QStringLiteral("bob@example.com")));
            } else {
                device->sync->stopPreferenceSync();
            }
        };
        device->start();
        if (restarted)
            run(std::move(*restarted));
        // Nothing of the first run was saved under its scope.
        QCOMPARE(text(device->get(kView)), text(js("'list'")));
        // The meta is checked as well, since a stored one would make the scope look as if its
        // first pull had succeeded.
        QVERIFY(device->meta().is_null());
        QCOMPARE(device->sync->isStarted(), restart);
        QCOMPARE(device->check->isActive(), restart);
        if (restart) {
            QCOMPARE(device->sync->scope(), QStringLiteral("bob@example.com"));
            // The new run applies the backend's value under its own scope, while the value under
            // the old scope is still "list".
            QCOMPARE(text(device->store.value(scoped(kView, QStringLiteral("bob@example.com")))), text(js("'grid'")));
            QCOMPARE(backend->requests().back().header("Authorization"), QByteArray("Bearer tok-2"));
        }
    }

    void staysStoppedWithoutTokenOrScope_data()
    {
        QTest::addColumn<QString>("scope");
        QTest::addColumn<QString>("token");
        QTest::newRow("no scope") << QString() << QStringLiteral("tok-1");
        // Only spaces are left empty by trimming, so this must be treated like a missing scope.
        QTest::newRow("blank scope") << QStringLiteral("   ") << QStringLiteral("tok-1");
        QTest::newRow("no token") << QStringLiteral("ann@example.com") << QString();
    }
    void staysStoppedWithoutTokenOrScope()
    {
        QFETCH(QString, scope);
        QFETCH(QString, token);
        device->token = token;  // the session the client is bound to
        // The table cannot hold an absent scope, so a null string stands for it here; the blank
        // text is passed on as it is.
        run(device->sync->startPreferenceSync(scope.isNull() ? std::nullopt : std::optional<QString>(scope)));
        QVERIFY(!device->sync->isStarted());
        QVERIFY(!device->check->isActive());
        QVERIFY(!run(device->sync->pullPreferenceSync()));
        pump(20);
        // The pull asked for on the stopped service was refused before a request was sent.
        QCOMPARE(setting->getCount(), 0);
    }

    // The scope's first pull fails: each check tries it again, and a value changed meanwhile is
    // uploaded rather than replaced by the backend's.
    void failedFirstPullIsRetriedAndKeepsLocalChanges()
    {
        device->set(kView, js("'list'"));
        // This entry is stamped kTen + 2000 and would win in an ordinary first pull. The local
        // change made before the retry has to keep it out.
        setting->value[kView.toStdString()] = js("{'t':1767261602000,'type':'s','v':'cards'}");
        setting->value[kSymbol.toStdString()] = js("{'t':1000,'type':'s','v':'ETH/USDT'}");
        setting->getStatus = 503;
        QTest::ignoreMessage(QtDebugMsg, kPullFailure);
        device->start();
        // The missing meta tells the service that the first pull is still to be done, so a failed
        // pull must not write one.
        QVERIFY(device->meta().is_null());
        QCOMPARE(device->sync->revision(), 0);

        device->now = kTen + 1000;
        device->set(kView, js("'grid'"));  // changed while the scope has no meta yet
        setting->getStatus = 200;
        // One check does two things here: it tries the pull again and stamps the change to "grid"
        // with kTen + 3000.
        device->advanceTo(kTen + 3000);
        QTRY_COMPARE(setting->getCount(), 2);
        QTRY_COMPARE(setting->puts.size(), size_t(1));
        QCOMPARE(text(device->get(kView)), text(js("'grid'")));
        QCOMPARE(text(setting->lastPutEntry(kView)), text(js("{'t':1767261603000,'type':'s','v':'grid'}")));
        QCOMPARE(text(device->get(kSymbol)), text(js("'ETH/USDT'")));  // what the backend alone has is applied
        QTRY_COMPARE(device->pending(), QStringList{});
        // The revision counts the symbol that came from the backend; the view kept its local value
        // and adds nothing.
        QTRY_COMPARE(device->sync->revision(), 1);
        QVERIFY(device->meta().is_object());

        // With the meta in place a tick checks for changes again and pulls no more.
        device->advanceTo(kTen + 6000);
        pump(20);
        QCOMPARE(setting->getCount(), 2);
    }

    // A value changed here while the download runs is not replaced by an older-looking pull.
    void changeDuringDownloadIsKept()
    {
        device->start();
        // This time is 100 s after kTen and so later than the change made below at kTen + 1000.
        // The change still stays, because it was made after the download had begun.
        setting->value[kView.toStdString()] = js("{'t':1767261700000,'type':'s','v':'cards'}");
        setting->duringGet = [this] {
            setting->duringGet = nullptr;
            device->now = kTen + 1000;
            device->set(kView, js("'grid'"));
        };
        // The result is false although the local value was uploaded, so it must not be read as
        // "nothing was sent".
        QVERIFY(!run(device->sync->pullPreferenceSync()));
        QCOMPARE(text(device->get(kView)), text(js("'grid'")));
        QCOMPARE(text(setting->lastPutEntry(kView)), text(js("{'t':1767261601000,'type':'s','v':'grid'}")));
    }

    // An entry whose time is not a number fails the pull before anything is written.
    void malformedEntryFailsThePullWhole()
    {
        device->start();
        const json::Value metaBefore = device->meta();
        // A sound entry stands next to the broken one. Entries written one at a time as they are
        // read could leave the symbol in the store.
        setting->value[kSymbol.toStdString()] = js("{'t':5000,'type':'s','v':'ETH/USDT'}");
        setting->value[kView.toStdString()] = js("{'t':'soon','type':'s','v':'grid'}");
        QTest::ignoreMessage(QtDebugMsg, kPullFailure);
        QVERIFY(!run(device->sync->pullPreferenceSync()));
        QVERIFY(!device->get(kSymbol));
        QVERIFY(!device->get(kView));
        QCOMPARE(device->meta(), metaBefore);
        QCOMPARE(device->sync->revision(), 0);
        // A flag left set after a failure would block all later pulls, as only one may run at a
        // time.
        QVERIFY(!device->sync->pulling());
    }

    void revisionIsQuietAfterDispose()
    {
        int notified = 0;
        connect(device->sync.get(), &api::PreferenceSyncService::revisionChanged, this, [&notified] { ++notified; });
        setting->value[kView.toStdString()] = js("{'t':2000,'type':'s','v':'grid'}");
        device->start();
        // One applied value gives one signal, and the final check shows that the count stays there
        // after dispose.
        QCOMPARE(notified, 1);
        device->sync->dispose();
        QVERIFY(!device->sync->isStarted());
        QVERIFY(!device->check->isActive());
        QVERIFY(!run(device->sync->pullPreferenceSync()));
        QCOMPARE(notified, 1);
    }
};

// Two devices of one user: two services on two preference files, one backend, clocks of their own.
class PreferenceSyncTwoDevicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    FakeBackend *backend = nullptr;
    std::unique_ptr<FakeUiPreference> setting;
    std::unique_ptr<QTemporaryDir> dir;
    // Declared before the devices and after the directory that holds their files; cleanup releases
    // the three in the opposite order.
    std::unique_ptr<platform::JsonFilePreferenceStore> storeA, storeB;
    std::unique_ptr<SyncDevice> a, b;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        api::clearApiBaseUrlOverride();
        setting = std::make_unique<FakeUiPreference>(*backend);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        storeA = std::make_unique<platform::JsonFilePreferenceStore>(dir->filePath(QStringLiteral("a.json")));
        storeB = std::make_unique<platform::JsonFilePreferenceStore>(dir->filePath(QStringLiteral("b.json")));
        // The tokens differ but the scope is the same, so both devices work on the same keys and
        // share one setting.
        a = std::make_unique<SyncDevice>(*storeA, QStringLiteral("tok-a"));
        b = std::make_unique<SyncDevice>(*storeB, QStringLiteral("tok-b"));
        // Both finish their first pull while the setting is empty, so later pulls start from a
        // known state on each side.
        a->start();
        b->start();
    }

    void cleanup()
    {
        a.reset();
        b.reset();
        storeA.reset();
        storeB.reset();
        dir.reset();
        setting.reset();
        api::clearHooks();
        backend = nullptr;
        f.reset();
    }

    void differentKeysBothKept()
    {
        a->now = kTen + 1000;
        a->set(kView, js("'grid'"));
        b->now = kTen + 1500;
        b->set(kLegend, js("true"));
        // Both changes are found at kTen + 3000 and uploaded at kTen + 5000. Each device sends
        // just its own key, so neither upload may wipe out the other's.
        a->advanceTo(kTen + 3000);
        b->advanceTo(kTen + 3000);
        a->advanceTo(kTen + 5000);
        b->advanceTo(kTen + 5000);
        QTRY_COMPARE(setting->puts.size(), size_t(2));
        QVERIFY(run(a->sync->pullPreferenceSync()));
        QVERIFY(run(b->sync->pullPreferenceSync()));
        for (SyncDevice *device : {a.get(), b.get()}) {
            QCOMPARE(text(device->get(kView)), text(js("'grid'")));
            QCOMPARE(text(device->get(kLegend)), text(js("true")));
            // Each device counts the one key it received; its own change does not raise the
            // revision.
            QCOMPARE(device->sync->revision(), 1);
            QCOMPARE(device->pending(), QStringList{});
        }

        // Removing it on one device removes it on the other.
        a->now = kTen + 8000;
        // The key is removed straight from the store, as the service has to find out by comparing
        // with its meta.
        storeA->remove(scoped(kView));
        run(a->sync->detectLocalPreferenceChanges(true));
        // The removal goes up as an entry with a time and a null value. Dropping the entry would
        // leave the other device unable to tell a removal from a key that was not set.
        QCOMPARE(text(setting->lastPutEntry(kView)), text(js("{'t':1767261608000,'type':'s','v':null}")));
        b->now = kTen + 9000;
        QVERIFY(run(b->sync->pullPreferenceSync()));
        QVERIFY(!b->get(kView));
        QVERIFY(b->get(kLegend));

        // What reached the files is what a restarted device reads.
        storeB->flush();
        platform::JsonFilePreferenceStore reread(dir->filePath(QStringLiteral("b.json")));
        QVERIFY(!reread.value(scoped(kView)));
        QCOMPARE(text(reread.value(scoped(kLegend))), text(js("true")));
    }

    // The key changed at 10:00:05 on A and at 10:00:03 on B: both end with A's value, whichever
    // upload reached the backend last.
    void newerChangeWinsOnBoth_data()
    {
        QTest::addColumn<bool>("olderUploadedLast");
        QTest::newRow("uploads in the order of the changes") << false;
        QTest::newRow("the older change uploaded last") << true;
    }
    void newerChangeWinsOnBoth()
    {
        QFETCH(bool, olderUploadedLast);
        a->now = kTen + 5000;
        a->set(kView, js("'from-a'"));
        b->now = kTen + 3000;
        b->set(kView, js("'from-b'"));
        // The order of the uploads is the reverse of the order of the changes here, which
        // separates "last upload wins" from "latest change wins".
        if (olderUploadedLast) {
            run(a->sync->detectLocalPreferenceChanges(true));
            run(b->sync->detectLocalPreferenceChanges(true));
        } else {
            run(b->sync->detectLocalPreferenceChanges(true));
            run(a->sync->detectLocalPreferenceChanges(true));
        }
        QCOMPARE(setting->puts.size(), size_t(2));
        b->now = a->now = kTen + 10000;
        // If B's entry of 10:00:03 is on the backend, A's pull finds it older than its own
        // 10:00:05 and sends its value again, and B's second pull then receives it. That is why B
        // pulls on both sides of A.
        run(b->sync->pullPreferenceSync());
        run(a->sync->pullPreferenceSync());
        run(b->sync->pullPreferenceSync());
        QCOMPARE(text(a->get(kView)), text(js("'from-a'")));
        QCOMPARE(text(b->get(kView)), text(js("'from-a'")));
        const json::Value *onServer = json::find(setting->value, kView);
        QVERIFY(onServer);
        QCOMPARE(text(*onServer), text(js("{'t':1767261605000,'type':'s','v':'from-a'}")));
        QCOMPARE(a->pending(), QStringList{});
        QCOMPARE(b->pending(), QStringList{});
    }

    // A time far in the future, from the backend or from a device whose clock runs a year ahead,
    // counts as at most a day after the newest time seen: a later change on another device wins
    // once that day has passed, and is not undone.
    void futureTimesCannotPinAKey_data()
    {
        QTest::addColumn<bool>("fromDeviceClock");
        QTest::newRow("server time 9e18") << false;
        QTest::newRow("device clock a year ahead") << true;
    }
    void futureTimesCannotPinAKey()
    {
        QFETCH(bool, fromDeviceClock);
        // One day in milliseconds: 24 * 60 * 60 * 1000.
        constexpr qint64 kDay = 86400000;
        // Declared before the device that refers to it, so it is destroyed after that device.
        platform::JsonFilePreferenceStore storeC(dir->filePath(QStringLiteral("c.json")));
        std::unique_ptr<SyncDevice> ahead;
        if (fromDeviceClock) {
            ahead = std::make_unique<SyncDevice>(storeC, QStringLiteral("tok-c"), kTen + 365 * kDay);
            ahead->start();
            ahead->now += 1000;
            ahead->set(kView, js("'pinned'"));
            run(ahead->sync->detectLocalPreferenceChanges(true));
        } else {
            // The number still fits into qint64, whose largest value is about 9.22e18, so it is
            // read as a valid time and not as a malformed entry.
            setting->value[kView.toStdString()] = js("{'t':9000000000000000000,'type':'s','v':'pinned'}");
        }
        a->now = b->now = kTen + 10000;
        QVERIFY(run(a->sync->pullPreferenceSync()));
        QVERIFY(run(b->sync->pullPreferenceSync()));
        QCOMPARE(text(a->get(kView)), text(js("'pinned'")));
        // The bound is the device's clock plus one day, here 1767348010000.
        QCOMPARE(a->sync->futureTimeBound(), kTen + 10000 + kDay);
        // Stored as the bound, not as the far time.
        const json::Value metaA = a->meta();
        const json::Value *entry = json::find(metaA.as_object(), kView);
        QVERIFY(entry && entry->is_object());
        QCOMPARE(json::encodeText(entry->as_object().at("t")), QString::number(kTen + 10000 + kDay));

        // Two days later B changes the key; A and the device ahead pull.
        b->now = kTen + 2 * kDay;
        b->set(kView, js("'changed-on-b'"));
        run(b->sync->detectLocalPreferenceChanges(true));
        a->now = kTen + 2 * kDay + 5000;
        QVERIFY(run(a->sync->pullPreferenceSync()));
        if (ahead) {
            // The device's clock stays a year ahead of the others, yet its pull must not defend
            // its old value with that time.
            ahead->now += 2 * kDay;
            run(ahead->sync->pullPreferenceSync());
            // The two uploads are the pinned value and B's change; a third would mean that the old
            // value had been sent again.
            QCOMPARE(setting->puts.size(), size_t(2));  // its own far time is not uploaded again
        }
        b->now = a->now = kTen + 2 * kDay + 10000;
        // Both devices pull once more to show that the result is stable and that neither brings
        // the pinned value back.
        run(b->sync->pullPreferenceSync());
        run(a->sync->pullPreferenceSync());
        QCOMPARE(text(a->get(kView)), text(js("'changed-on-b'")));
        QCOMPARE(text(b->get(kView)), text(js("'changed-on-b'")));
        const json::Value *onServer = json::find(setting->value, kView);
        QVERIFY(onServer);
        // The backend keeps B's real time of kTen plus two days, which lies within the bound and
        // is therefore not cut.
        QCOMPARE(text(*onServer), text(js("{'t':1767434400000,'type':'s','v':'changed-on-b'}")));
    }
};

QV_TEST_CLASS(PreferenceSyncTest)
QV_TEST_CLASS(PreferenceSyncTwoDevicesTest)
#include "preference_sync_test.moc"
