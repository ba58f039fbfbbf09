// Drawings across devices: each device has its own store, controller and sync client, and all of
// them talk to one fake backend whose `price_action.drawings` setting merges a PUT member by
// member. The newer side wins when only one side changed; edits made on both sides since they
// last agreed are merged by id; nothing a device cannot show is lost. Devices whose clocks are
// minutes apart, syncs that cross (another device's whole sync during a PUT), a push crossed
// before its read-back, and merges above the 10,000 limit end with every device and the server
// holding the same drawings.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/fake_ui_preference.h"
#include "drawing_test_fixtures.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_json.h"
#include "chart/drawings/drawings_sync_client.h"
#include "core/endpoints.h"
#include "platform/preferences.h"
#include "platform/test_doubles.h"

#include <QSignalSpy>
#include <QTest>

using namespace drawingtest;
using namespace drawings;

// Named, not anonymous: the hooks of the tests below capture devices.
namespace sync_test {

const QString kPath = QStringLiteral("/users/me/ui-preferences/price_action.drawings");

json::Array entriesOf(const QStringList &entries)
{
    return json::decode(QStringLiteral("[%1]").arg(entries.join(QLatin1Char(','))).toUtf8()).as_array();
}

QStringList idsOf(const json::Value &list)
{
    QStringList out;
    for (const json::Value &e : list.as_array())
        out << json::string(e, QStringLiteral("id")).value_or(QStringLiteral("?"));
    return out;
}

QString trendJson(const QString &id, const QString &tool = QStringLiteral("trendLine"), double price = 100.0)
{
    const QString points = tool == QLatin1String("horizontal") ? QStringLiteral("[[1700000000000,%1]]").arg(price)
                                                               : QStringLiteral("[[1700000000000,%1],[1700000600000,%2]]").arg(price).arg(price + 5);
    return QStringLiteral("{\"id\":\"%1\",\"tool\":\"%2\",\"points\":%3,\"text\":\"\",\"color\":4280723098,\"locked\":false}")
        .arg(id, tool, points);
}

class Device {
public:
    explicit Device(qint64 clockMs = 1000) : nowMs(clockMs)
    {
        controller.setClock([this] { return nowMs * 1000; });
    }
    // The device's document (none: no document) with its time and the version last agreed.
    void seed(std::optional<QStringList> entries, qint64 time, std::optional<QStringList> agreed = std::nullopt)
    {
        if (entries) {
            json::Object document;
            document["version"] = 2;
            document["drawings"] = entriesOf(*entries);
            store.setString(kUserKey, json::encodeText(json::Value(document)));
            store.setInt(modifiedAtKey(kUserKey), time);
        }
        if (agreed) {
            json::Object entry;
            entry["t"] = time;
            entry["drawings"] = entriesOf(*agreed);
            store.setString(syncedKey(kUserKey), json::encodeText(json::Value(entry)));
        }
        load();
    }
    void load() { testsupport::run(controller.loadDrawings(kUserKey, std::nullopt, QStringLiteral("15m"), std::nullopt)); }
    void sync(const QString &symbol = QStringLiteral("btc/usdt"))
    {
        testsupport::run(client.syncOnce(controller, symbol));
        testsupport::run(controller.saveChainDone());
    }
    QStringList ids() const
    {
        QStringList out;
        for (const ChartDrawing &d : controller.drawings())
            out << d.id;
        return out;
    }
    // A new trend line through the controller, as the drawing layer makes one.
    QString draw(double price)
    {
        const auto result = testsupport::run(controller.commitNewDrawing(DrawingTool::TrendLine, {{kT0, price}, {kT0 + 600000, price + 5}}));
        return result == DrawingController::CommitResult::Added ? controller.drawings().back().id : QString();
    }

    qint64 nowMs;
    QString token = QStringLiteral("tok-1");
    platform::MemoryPreferenceStore store;
    DrawingChangeChannel changes;  // each device its own
    DrawingController controller{store, changes};
    api::ApiClient api{[this] { return token; }};
    DrawingsSyncClient client{api};
};

} // namespace sync_test

using namespace sync_test;

class DrawingsSyncTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        f = std::make_unique<testsupport::ScreenFixture>(testsupport::sessionScreen(QSize(640, 480), false));
        m_backend = &f->backend;
        m_doubles = f->doubles;
        api::clearApiBaseUrlOverride();
        m_server = std::make_unique<testsupport::FakeUiPreference>(*m_backend, QStringLiteral("price_action.drawings"));
    }
    void cleanup()
    {
        m_server.reset();
        m_backend = nullptr;
        f.reset();
    }

    // Each side's change against the version both last agreed on.
    void newerSideWins_data()
    {
        QTest::addColumn<QString>("local");      // entries; "-": no document
        QTest::addColumn<qint64>("localTime");
        QTest::addColumn<QString>("agreed");     // "-": never agreed
        QTest::addColumn<QString>("server");     // entries; "-": no entry
        QTest::addColumn<qint64>("serverTime");
        QTest::addColumn<qint64>("pushedTime");  // -1: nothing sent
        QTest::addColumn<QString>("after");      // the device's ids afterwards
        QTest::addColumn<qint64>("timeAfter");
        QTest::newRow("device 1000, server 900: push") << QStringLiteral("a,b") << qint64(1000) << QStringLiteral("a") << QStringLiteral("a") << qint64(900) << qint64(1000) << QStringLiteral("a,b") << qint64(1000);
        QTest::newRow("device 900, server 1000: take") << QStringLiteral("a") << qint64(900) << QStringLiteral("a") << QStringLiteral("a,c") << qint64(1000) << qint64(-1) << QStringLiteral("a,c") << qint64(1000);
        QTest::newRow("equal times, the server changed: take") << QStringLiteral("a") << qint64(1000) << QStringLiteral("a") << QStringLiteral("c") << qint64(1000) << qint64(-1) << QStringLiteral("c") << qint64(1000);
        QTest::newRow("equal times, equal lists: nothing") << QStringLiteral("a") << qint64(1000) << QStringLiteral("a") << QStringLiteral("a") << qint64(1000) << qint64(-1) << QStringLiteral("a") << qint64(1000);
        QTest::newRow("no entry, a document: push") << QStringLiteral("a") << qint64(1000) << QStringLiteral("-") << QStringLiteral("-") << qint64(0) << qint64(1000) << QStringLiteral("a") << qint64(1000);
        QTest::newRow("no entry, no document: nothing") << QStringLiteral("-") << qint64(0) << QStringLiteral("-") << QStringLiteral("-") << qint64(0) << qint64(-1) << QStringLiteral("") << qint64(0);
        QTest::newRow("an entry, no document: take") << QStringLiteral("-") << qint64(0) << QStringLiteral("-") << QStringLiteral("c") << qint64(700) << qint64(-1) << QStringLiteral("c") << qint64(700);
        QTest::newRow("never agreed: both lists kept") << QStringLiteral("a") << qint64(1000) << QStringLiteral("-") << QStringLiteral("b")
                                                       << qint64(900) << qint64(1001) << QStringLiteral("b,a") << qint64(1001);
        QTest::newRow("device behind, changed here only: push above the server")
            << QStringLiteral("a,b") << qint64(500) << QStringLiteral("a") << QStringLiteral("a") << qint64(900) << qint64(901) << QStringLiteral("a,b") << qint64(901);
    }
    void newerSideWins()
    {
        QFETCH(QString, local);
        QFETCH(qint64, localTime);
        QFETCH(QString, agreed);
        QFETCH(QString, server);
        QFETCH(qint64, serverTime);
        QFETCH(qint64, pushedTime);
        QFETCH(QString, after);
        QFETCH(qint64, timeAfter);
        const auto entries = [](const QString &ids) {
            QStringList out;
            for (const QString &id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
                out << lineJson(id);
            return out;
        };
        if (server != QLatin1String("-")) {
            json::Object entry;
            entry["t"] = serverTime;
            entry["drawings"] = entriesOf(entries(server));
            m_server->value["BTCUSDT"] = entry;
        }
        Device device;
        device.seed(local == QLatin1String("-") ? std::nullopt : std::optional<QStringList>(entries(local)), localTime,
                    agreed == QLatin1String("-") ? std::nullopt : std::optional<QStringList>(entries(agreed)));
        const int writes = device.store.writeCount;
        device.sync();
        if (pushedTime < 0) {
            QVERIFY(m_server->puts.empty());
        } else {
            QCOMPARE(m_server->puts.size(), std::size_t(1));
            const json::Value sent = m_server->lastPutEntry(QStringLiteral("BTCUSDT"));
            QCOMPARE(*json::integer(sent, QStringLiteral("t")), pushedTime);
            QCOMPARE(idsOf(sent.at("drawings")).join(QLatin1Char(',')), after);
            QCOMPARE(m_server->puts.back().size(), std::size_t(1));  // only this symbol's member
        }
        QCOMPARE(device.ids().join(QLatin1Char(',')), after);
        QCOMPARE(device.controller.modifiedAtMs(), timeAfter);
        if (QTest::currentDataTag() == QByteArray("equal times, equal lists: nothing"))
            QCOMPARE(device.store.writeCount, writes);
        // Settled: another round sends and writes nothing.
        const std::size_t puts = m_server->puts.size();
        const int settled = device.store.writeCount;
        device.sync();
        QCOMPARE(m_server->puts.size(), puts);
        QCOMPARE(device.store.writeCount, settled);
    }

    void takingTheServerListEmptiesTheHistory()
    {
        Device device;
        device.seed(QStringList{lineJson("a")}, 900, QStringList{lineJson("a")});
        QVERIFY(device.controller.addDrawing(line(QStringLiteral("b"))));
        device.controller.undo();
        QVERIFY(device.controller.canRedo());
        json::Object entry;
        entry["t"] = 5000;
        entry["drawings"] = entriesOf({lineJson("c")});
        m_server->value["BTCUSDT"] = entry;
        device.sync();
        QCOMPARE(device.ids(), QStringList{"c"});
        QVERIFY(!device.controller.canUndo());
        QVERIFY(!device.controller.canRedo());
    }

    void bothDevicesEditedOffline()
    {
        Device laptop(10000), desktop(20000);
        laptop.seed(QStringList{lineJson("base"), lineJson("gone")}, 5000, QStringList{lineJson("base"), lineJson("gone")});
        desktop.seed(QStringList{lineJson("base"), lineJson("gone")}, 5000, QStringList{lineJson("base"), lineJson("gone")});
        laptop.sync();  // the server learns the agreed version
        QCOMPARE(m_server->puts.size(), std::size_t(1));

        // Offline: the laptop adds a drawing and moves "base"; the desktop adds one and deletes "gone".
        QVERIFY(laptop.controller.addDrawing(line(QStringLiteral("fromLaptop"))));
        ChartDrawing moved = laptop.controller.drawings().front();
        moved.points = {{kT0, 150.0}};
        laptop.controller.updateDrawing(moved);
        QVERIFY(desktop.controller.addDrawing(line(QStringLiteral("fromDesktop"))));
        desktop.controller.selectDrawing(QStringLiteral("gone"));
        desktop.controller.deleteSelected();

        desktop.sync();  // only the desktop changed on the server's side: pushed
        laptop.sync();   // both changed: merged, pushed above both times, stored
        desktop.sync();  // takes the merge
        QCOMPARE(laptop.ids(), (QStringList{"base", "fromDesktop", "fromLaptop"}));
        QCOMPARE(desktop.ids(), laptop.ids());
        QCOMPARE(desktop.controller.drawings().front().points.front().price, 150.0);
        QCOMPARE(desktop.controller.modifiedAtMs(), laptop.controller.modifiedAtMs());
        QVERIFY(laptop.controller.modifiedAtMs() > 20000);
        const std::size_t puts = m_server->puts.size();
        laptop.sync();
        desktop.sync();
        QCOMPARE(m_server->puts.size(), puts);
    }

    void deletionAndChangeAcrossDevices()
    {
        Device a, b;
        const QStringList start{lineJson("p"), lineJson("q")};
        a.seed(start, 1000, start);
        b.seed(start, 1000, start);
        a.sync();
        // Deleted on one side and changed on the other: kept, with the change.
        a.controller.selectDrawing(QStringLiteral("q"));
        a.controller.deleteSelected();
        a.controller.selectDrawing(QStringLiteral("p"));
        a.controller.deleteSelected();
        ChartDrawing changed = b.controller.drawings().back();
        changed.points = {{kT0, 42.0}};
        b.controller.updateDrawing(changed);
        a.sync();
        b.sync();
        a.sync();
        QCOMPARE(a.ids(), QStringList{"q"});
        QCOMPARE(b.ids(), QStringList{"q"});
        QCOMPARE(a.controller.drawings().front().points.front().price, 42.0);
    }

    void aDeviceAnHourBehindLosesNothing()
    {
        Device ahead(10000000), behind(10000000 - 3600000);
        ahead.seed(QStringList{}, 1000, QStringList{});
        behind.seed(QStringList{}, 1000, QStringList{});
        QVERIFY(ahead.controller.addDrawing(line(QStringLiteral("ahead"))));
        ahead.sync();
        QVERIFY(behind.controller.addDrawing(line(QStringLiteral("behind"))));  // an older time than the server's
        behind.sync();
        ahead.sync();
        QCOMPARE(ahead.ids(), (QStringList{"ahead", "behind"}));
        QCOMPARE(behind.ids(), ahead.ids());
        // Later the device behind edits again, with a time still below the server's: pushed.
        behind.nowMs += 1000;
        behind.controller.selectDrawing(QStringLiteral("ahead"));
        behind.controller.deleteSelected();
        behind.sync();
        ahead.sync();
        QCOMPARE(ahead.ids(), QStringList{"behind"});
    }

    // Three devices, clocks ten minutes apart, each draw a trend line after the one ahead has
    // synced: three different drawings everywhere.
    void threeDevicesTenMinutesApart()
    {
        const qint64 now = 1700000000000;
        Device ahead(now + 600000), onTime(now), behind(now - 600000);
        for (Device *d : {&ahead, &onTime, &behind})
            d->seed(QStringList{lineJson("base")}, 1000, QStringList{lineJson("base")});
        const QString fromAhead = ahead.draw(100);
        ahead.sync();
        onTime.sync();
        behind.sync();
        const QString fromOnTime = onTime.draw(110);
        const QString fromBehind = behind.draw(120);
        onTime.sync();
        behind.sync();
        ahead.sync();
        onTime.sync();
        const QStringList all = sorted({QStringLiteral("base"), fromAhead, fromOnTime, fromBehind});
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), 4);
        QCOMPARE(sorted(idsOf(m_server->value.at("BTCUSDT").at("drawings"))), all);
        for (Device *d : {&ahead, &onTime, &behind})
            QCOMPARE(sorted(d->ids()), all);
    }

    // One id holding two different drawings on two devices (older versions made ids from the
    // clock): both drawings end on every device, one under a new id; one drawing edited on both
    // devices stays one drawing.
    void oneIdTwoDrawings_data()
    {
        QTest::addColumn<QString>("first");     // the drawing of the id on the first device
        QTest::addColumn<QString>("second");    // on the second
        QTest::addColumn<bool>("inAgreed");     // the id was in the version both agreed on
        QTest::addColumn<int>("drawings");      // how many drawings every device ends with
        const QString id = QStringLiteral("1700000000600001");
        QTest::newRow("different tools") << trendJson(id) << trendJson(id, QStringLiteral("horizontal")) << false << 3;
        QTest::newRow("both made since they agreed") << trendJson(id, QStringLiteral("trendLine"), 100)
                                                     << trendJson(id, QStringLiteral("trendLine"), 130) << false << 3;
        QTest::newRow("a tool changed under an agreed id") << trendJson(id) << trendJson(id, QStringLiteral("horizontal")) << true << 3;
        QTest::newRow("one drawing moved on both") << trendJson(id, QStringLiteral("trendLine"), 100)
                                                   << trendJson(id, QStringLiteral("trendLine"), 130) << true << 2;
    }
    void oneIdTwoDrawings()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, inAgreed);
        QFETCH(int, drawings);
        const QString agreedDrawing = trendJson(QStringLiteral("1700000000600001"), QStringLiteral("trendLine"), 90);
        const QStringList agreed = inAgreed ? QStringList{lineJson("base"), agreedDrawing} : QStringList{lineJson("base")};
        Device one(10000), two(20000);
        one.seed(QStringList{lineJson("base"), first}, 5000, agreed);
        two.seed(QStringList{lineJson("base"), second}, 6000, agreed);
        one.sync();
        two.sync();
        one.sync();
        two.sync();
        const QStringList server = idsOf(m_server->value.at("BTCUSDT").at("drawings"));
        QCOMPARE(server.size(), drawings);
        QCOMPARE(QSet<QString>(server.begin(), server.end()).size(), drawings);
        QCOMPARE(sorted(one.ids()), sorted(server));
        QCOMPARE(sorted(two.ids()), sorted(server));
        if (drawings == 2) {
            // The later edit (the second device's newer document) won.
            QCOMPARE(one.controller.drawings().back().points.front().price, 130.0);
        }
    }

    // Device B's whole sync runs while device A's PUT is on its way: A's PUT replaces B's entry,
    // which did not hold A's drawing; B's next sync sees that A's version never had B's drawing
    // (A's entry does not name it as deleted), merges instead of taking, and both drawings end
    // everywhere. A drawing A really deleted stays deleted.
    void crossingSyncsKeepBothDrawings()
    {
        Device a(10000), b(20000);
        const QStringList start{lineJson("base"), lineJson("old")};
        a.seed(start, 1000, start);
        b.seed(start, 1000, start);
        a.sync();
        QVERIFY(a.controller.addDrawing(line(QStringLiteral("fromA"))));
        a.controller.selectDrawing(QStringLiteral("old"));
        a.controller.deleteSelected();
        QVERIFY(b.controller.addDrawing(line(QStringLiteral("fromB"))));
        bool crossed = false;
        m_server->duringPut = [&] {
            m_server->duringPut = nullptr;
            b.sync();
            crossed = true;
        };
        a.sync();
        QVERIFY(crossed);
        QCOMPARE(sorted(idsOf(m_server->value.at("BTCUSDT").at("drawings"))), (QStringList{"base", "fromA"}));
        b.sync();
        a.sync();
        const QStringList all{"base", "fromA", "fromB"};
        QCOMPARE(sorted(idsOf(m_server->value.at("BTCUSDT").at("drawings"))), all);
        QCOMPARE(sorted(a.ids()), all);
        QCOMPARE(sorted(b.ids()), all);
        const std::size_t puts = m_server->puts.size();
        a.sync();
        b.sync();
        QCOMPARE(m_server->puts.size(), puts);
    }

    // Another device's PUT lands between this device's PUT and its read-back: the stored list
    // is not the one sent, so the device merges and pushes again in the same sync.
    void aPushCrossedBeforeItsReadBack()
    {
        Device a(10000), b(20000);
        const QStringList start{lineJson("base")};
        a.seed(start, 1000, start);
        b.seed(QStringList{lineJson("base"), lineJson("fromB")}, 20000, start);
        a.sync();
        QVERIFY(a.controller.addDrawing(line(QStringLiteral("fromA"))));
        int gets = 0;
        m_server->duringGet = [&] {
            if (++gets != 2)
                return;
            // B computed its push from the version before A's and sends it now.
            m_server->duringGet = nullptr;
            testsupport::run(b.client.pushEntry(QStringLiteral("BTCUSDT"), 20000, entriesOf({lineJson("base"), lineJson("fromB")}), {}));
            b.controller.recordSynced({20000, entriesOf({lineJson("base"), lineJson("fromB")})});
        };
        const std::size_t before = m_server->puts.size();
        a.sync();
        QCOMPARE(m_server->puts.size(), before + 3);  // A, B, A again
        const QStringList all{"base", "fromA", "fromB"};
        QCOMPARE(sorted(idsOf(m_server->value.at("BTCUSDT").at("drawings"))), all);
        QCOMPARE(sorted(a.ids()), all);
        b.sync();
        QCOMPARE(sorted(b.ids()), all);
    }

    // 6,000 drawings on each of two devices: the merge keeps the first 10,000 (the server's
    // 6,000, then 4,000 of this device's), stores, pushes and agrees on exactly those, tells the
    // user once, and later syncs of the symbol go on as usual on both devices.
    void mergeAboveTheLimit()
    {
        Device a(10000), b(20000);
        a.seed(QStringList{}, 1000, QStringList{});
        b.seed(QStringList{}, 1000, QStringList{});
        const auto many = [](const QString &prefix) {
            std::vector<ChartDrawing> out;
            for (int i = 0; i < 6000; ++i) {
                ChartDrawing d = line(prefix + QString::number(i), 100.0 + i % 40);
                d.timeframe = QStringLiteral("1h");
                out.push_back(d);
            }
            return out;
        };
        a.controller.replaceDrawings(many(QStringLiteral("a")));
        b.controller.replaceDrawings(many(QStringLiteral("b")));
        a.sync();
        QSignalSpy trimmed(&b.controller, &DrawingController::drawingsTrimmed);
        b.sync();
        QCOMPARE(trimmed.count(), 1);
        const QStringList server = idsOf(m_server->value.at("BTCUSDT").at("drawings"));
        QCOMPARE(server.size(), 10000);
        QCOMPARE(server.at(5999), QStringLiteral("a5999"));
        QCOMPARE(server.at(6000), QStringLiteral("b0"));
        QCOMPARE(server.back(), QStringLiteral("b3999"));
        QCOMPARE(b.ids(), server);
        QCOMPARE(b.controller.syncedEntry()->drawings.size(), std::size_t(10000));
        a.sync();
        QCOMPARE(a.ids(), server);
        // Syncs of the symbol go on.
        a.nowMs += 1000;
        a.controller.selectDrawing(QStringLiteral("b0"));
        a.controller.deleteSelected();
        a.sync();
        b.sync();
        QCOMPARE(b.ids().size(), 9999);
        QVERIFY(!b.ids().contains(QStringLiteral("b0")));
        QCOMPARE(trimmed.count(), 1);
    }

    // A server list above the limit (left by an older version) is not taken by a device without
    // a document, but a device with one merges it, keeps the first 10,000 and repairs the server.
    void anOversizedServerListIsRepaired()
    {
        QStringList many;
        for (int i = 0; i < 10001; ++i)
            many << lineJson(QString::number(i));
        json::Object entry;
        entry["t"] = 5000;
        entry["drawings"] = entriesOf(many);
        m_server->value["BTCUSDT"] = entry;
        Device device;
        device.seed(QStringList{lineJson("mine")}, 1000, QStringList{});
        QSignalSpy trimmed(&device.controller, &DrawingController::drawingsTrimmed);
        device.sync();
        QCOMPARE(trimmed.count(), 1);
        const QStringList server = idsOf(m_server->value.at("BTCUSDT").at("drawings"));
        QCOMPARE(server.size(), 10000);
        QCOMPARE(server.back(), QStringLiteral("9999"));
        QCOMPARE(device.ids(), server);
        device.sync();
        QCOMPARE(trimmed.count(), 1);
    }

    // The merge by id, side by side: which version of an id survives.
    void mergeRules_data()
    {
        QTest::addColumn<QStringList>("base");
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("server");
        QTest::addColumn<QString>("serverDeleted");  // "-": the server's writer did not say
        QTest::addColumn<QStringList>("after");
        const QStringList bx{lineJson("b"), lineJson("x")};
        QTest::newRow("gone from the server, named deleted") << bx << bx << QStringList{lineJson("b")} << "x" << QStringList{"b"};
        QTest::newRow("gone from the server, not named: never seen there") << bx << bx << QStringList{lineJson("b")} << ""
                                                                           << QStringList{"b", "x"};
        QTest::newRow("gone from an older writer's list") << bx << bx << QStringList{lineJson("b")} << "-" << QStringList{"b"};
        QTest::newRow("deleted here") << bx << QStringList{lineJson("b")} << bx << "" << QStringList{"b"};
        QTest::newRow("named deleted there, moved here: kept") << bx << QStringList{lineJson("b"), lineJson("x", 5)}
                                                               << QStringList{lineJson("b")} << "x" << QStringList{"b", "x"};
        QTest::newRow("one id, two tools") << QStringList{} << QStringList{trendJson("i")} << QStringList{trendJson("i", "horizontal")}
                                           << "" << QStringList{"i", "?"};
    }
    void mergeRules()
    {
        QFETCH(QStringList, base);
        QFETCH(QStringList, local);
        QFETCH(QStringList, server);
        QFETCH(QString, serverDeleted);
        QFETCH(QStringList, after);
        QSet<QString> deleted;
        for (const QString &id : serverDeleted.split(QLatin1Char(','), Qt::SkipEmptyParts))
            deleted.insert(id);
        const json::Array merged = mergeDrawingEntries(entriesOf(base), entriesOf(local), entriesOf(server), true,
                                                       serverDeleted == QLatin1String("-") ? nullptr : &deleted);
        QStringList ids = idsOf(json::Value(merged));
        if (after.contains(QStringLiteral("?"))) {
            QCOMPARE(ids.size(), after.size());
            QVERIFY(!ids.contains(QStringLiteral("?")) && ids.at(0) == after.at(0) && ids.at(1) != after.at(0));
            return;
        }
        QCOMPARE(ids, after);
    }

    void twoSymbolsBothKept()
    {
        Device device;
        device.seed(QStringList{lineJson("btc")}, 1000);
        device.sync();
        const QString ethKey = drawingsStorageKey(QStringLiteral("_trader@example.com"), QStringLiteral("ETH/USDT"));
        testsupport::run(device.controller.loadDrawings(ethKey, std::nullopt, QStringLiteral("15m"), std::nullopt));
        QVERIFY(device.controller.addDrawing(line(QStringLiteral("eth"))));
        device.sync(QStringLiteral("ETH/USDT"));
        QCOMPARE(idsOf(m_server->value.at("BTCUSDT").at("drawings")), QStringList{"btc"});
        QCOMPARE(idsOf(m_server->value.at("ETHUSDT").at("drawings")), QStringList{"eth"});
    }

    void aRewrittenServerCopyIsNoChange()
    {
        Device device;
        device.seed(QStringList{lineJson("a", 65000)}, 1000, QStringList{lineJson("a", 65000)});
        // Same drawing, keys in another order, the price written as a real number.
        m_server->value["BTCUSDT"] = json::decode(
            "{\"drawings\":[{\"locked\":false,\"color\":4280723098,\"text\":\"\",\"points\":[[1.7E12,65000.0]],"
            "\"tool\":\"horizontal\",\"id\":\"a\"}],\"t\":1000}");
        const int writes = device.store.writeCount;
        const int generation = device.controller.loadGeneration();
        device.sync();
        QVERIFY(m_server->puts.empty());
        QCOMPARE(device.store.writeCount, writes);
        QCOMPARE(device.controller.loadGeneration(), generation);
    }

    void entriesOfNewerVersionsSurviveEditsAndPushes()
    {
        const QString future = QStringLiteral("{\"id\":\"77\",\"tool\":\"spiral\",\"points\":[[1,2]]}");
        const QString extra = QStringLiteral("{\"id\":\"e\",\"tool\":\"horizontal\",\"points\":[[1700000000000,5]],\"glow\":2}");
        Device device;
        device.seed(QStringList{lineJson("a"), future, extra}, 1000, QStringList{lineJson("a"), future, extra});
        QCOMPARE(device.ids(), (QStringList{"a", "e"}));
        device.controller.selectDrawing(QStringLiteral("a"));
        device.controller.deleteSelected();
        device.sync();
        const json::Value sent = m_server->lastPutEntry(QStringLiteral("BTCUSDT"));
        QCOMPARE(idsOf(sent.at("drawings")), (QStringList{"e", "77"}));
        QCOMPARE(json::encode(sent.at("drawings").at(1)), json::encode(json::decode(future.toUtf8())));
        QCOMPARE(json::encode(sent.at("drawings").at(0).at("glow")), QByteArray("2"));

        // Another device takes them and keeps them as they came.
        Device other;
        other.seed(std::nullopt, 0);
        other.sync();
        QCOMPARE(other.ids(), QStringList{"e"});
        QCOMPARE(other.controller.keptEntries().size(), std::size_t(1));
    }

    void anEditDuringTheRoundTripDropsTheMerge()
    {
        Device device;
        device.seed(QStringList{lineJson("a")}, 1000, QStringList{lineJson("a")});
        json::Object entry;
        entry["t"] = 5000;
        entry["drawings"] = entriesOf({lineJson("c")});
        m_server->value["BTCUSDT"] = entry;
        m_server->duringGet = [&] {
            m_server->duringGet = nullptr;
            QVERIFY(device.controller.addDrawing(line(QStringLiteral("b"))));
        };
        device.sync();
        QCOMPARE(device.ids(), (QStringList{"a", "b"}));
        QVERIFY(m_server->puts.empty());
        device.sync();  // the next trigger merges
        QCOMPARE(device.ids(), (QStringList{"c", "b"}));
    }

    void oneMergePerDocumentAtATime()
    {
        Device device;
        device.seed(QStringList{lineJson("a")}, 1000);
        bool secondStarted = false;
        m_server->duringGet = [&] {
            m_server->duringGet = nullptr;
            QVERIFY(device.client.isSyncing(kUserKey));
            QCoro::Task<void> second = device.client.syncOnce(device.controller, QStringLiteral("BTCUSDT"));
            secondStarted = true;
        };
        device.sync();
        QVERIFY(secondStarted);
        QCOMPARE(m_server->getCount(), 2);  // the read and the one after the push: the second trigger was dropped
        QCOMPARE(m_server->puts.size(), std::size_t(1));
        QVERIFY(!device.client.isSyncing(kUserKey));
    }

    void serverListsTheDeviceRefuses()
    {
        Device device;
        device.seed(std::nullopt, 0);
        QStringList many;
        for (int i = 0; i < 10001; ++i)
            many << lineJson(QString::number(i));
        json::Object entry;
        entry["t"] = 5000;
        entry["drawings"] = entriesOf(many);
        m_server->value["BTCUSDT"] = entry;
        device.sync();
        QVERIFY(device.ids().isEmpty());
        QVERIFY(!device.controller.hasLocalDocument());
    }

    void malformedServerValues_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a list") << QByteArray("{\"value\":[1]}") << QStringLiteral("Invalid chart drawing preference");
        QTest::newRow("no drawings") << QByteArray("{\"value\":{\"BTCUSDT\":{\"t\":5}}}") << QStringLiteral("Invalid chart drawing entry");
        QTest::newRow("negative time") << QByteArray("{\"value\":{\"BTCUSDT\":{\"t\":-1,\"drawings\":[]}}}")
                                       << QStringLiteral("Invalid chart drawing entry");
    }
    void malformedServerValues()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        m_server.reset();
        testsupport::FakeBackend backend;
        QVERIFY(backend.start());
        endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
        backend.onJson("GET", kPath, 200, reply);
        Device device;
        device.seed(QStringList{lineJson("a")}, 1000);
        const int writes = device.store.writeCount;
        QString caught;
        try {
            testsupport::run(device.client.syncOnce(device.controller, QStringLiteral("BTC/USDT")));
        } catch (const DrawingsFormatError &e) {
            caught = QString::fromUtf8(e.what());
        }
        QCOMPARE(caught, failure);
        QCOMPARE(backend.countOf(kPath), 1);  // the GET only
        QCOMPARE(device.store.writeCount, writes);
        QCOMPARE(device.ids(), QStringList{"a"});
        QVERIFY(!device.client.isSyncing(kUserKey));
    }

    void signedOutSendsNothing()
    {
        Device device;
        device.token.clear();
        device.seed(QStringList{lineJson("a")}, 1000);
        device.sync();
        QCOMPARE(m_server->getCount(), 0);
        QCOMPARE(m_backend->countOf(kPath), 0);
    }

private:
    platform::TestDoubles m_doubles{};
    std::unique_ptr<testsupport::ScreenFixture> f;
    testsupport::FakeBackend *m_backend = nullptr;
    std::unique_ptr<testsupport::FakeUiPreference> m_server;
};

QV_TEST_CLASS(DrawingsSyncTest)
#include "drawings_sync_test.moc"
