// Drawings on the device: the document and its growing time in one write, the versions read, a
// damaged document, a failing store, the one-time migration from the per-timeframe keys, the
// Fibonacci defaults, entries of newer versions kept, and two controllers of one document
// reloading each other.
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_json.h"
#include "platform/preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace drawings;

namespace {

const QString kKey = QStringLiteral("price_drawings_v2_trader@example.com_BTCUSDT");
const QString kPrefix = QStringLiteral("price_drawings_v1_trader@example.com_BTCUSDT_");
constexpr double kT0 = 1700000000000.0;

QString lineJson(const QString &id, double price = 100.0)
{
    return QStringLiteral("{\"id\":\"%1\",\"tool\":\"horizontal\",\"points\":[[1700000000000,%2]],\"text\":\"\",\"color\":4280723098,\"locked\":false}")
        .arg(id)
        .arg(price);
}

QString documentJson(int version, const QStringList &entries)
{
    return QStringLiteral("{\"version\":%1,\"drawings\":[%2]}").arg(version).arg(entries.join(QLatin1Char(',')));
}

ChartDrawing line(const QString &id, double price = 100.0)
{
    ChartDrawing d;
    d.id = id;
    d.tool = DrawingTool::Horizontal;
    d.points = {{kT0, price}};
    return d;
}

struct StoreRig {
    platform::MemoryPreferenceStore store;
    qint64 nowMs = 4000;
    std::unique_ptr<DrawingController> make()
    {
        auto c = std::make_unique<DrawingController>(store);
        c->setClock([this] { return nowMs * 1000; });
        return c;
    }
    void load(DrawingController &c, const QString &timeframe = QStringLiteral("15m"), bool legacy = true)
    {
        testsupport::run(c.loadDrawings(kKey, std::nullopt, timeframe, legacy ? std::optional<QString>(kPrefix) : std::nullopt));
    }
    void settle(DrawingController &c) { testsupport::run(c.saveChainDone()); }
    QString document() const { return store.getString(kKey).value_or(QString()); }
    std::optional<qint64> time() const { return store.getInt(modifiedAtKey(kKey)); }
};

QStringList idsOf(const DrawingController &c)
{
    QStringList out;
    for (const ChartDrawing &d : c.drawings())
        out << d.id;
    return out;
}

} // namespace

class DrawingStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysOfADocument()
    {
        QCOMPARE(drawingsStorageKey(QStringLiteral("_trader@example.com"), QStringLiteral("btc/usdt")), kKey);
        QCOMPARE(legacyDrawingsPrefix(QStringLiteral("_trader@example.com"), QStringLiteral("BTC/USDT")), kPrefix);
        QCOMPARE(fibDefaultsStorageKey(QString()), QStringLiteral("price_fib_defaults_v2"));
    }

    void savedTimesOnlyGrow()
    {
        StoreRig rig;
        rig.store.setInt(modifiedAtKey(kKey), 5000);
        rig.store.setString(kKey, documentJson(2, {}));
        auto c = rig.make();
        rig.load(*c);
        QVERIFY(c->addDrawing(line(QStringLiteral("1"))));
        rig.settle(*c);
        QCOMPARE(rig.time(), std::optional<qint64>(5001));
        c->undo();
        c->redo();
        rig.settle(*c);
        QCOMPARE(rig.time(), std::optional<qint64>(5003));
        rig.nowMs = 9000;
        c->undo();
        rig.settle(*c);
        QCOMPARE(rig.time(), std::optional<qint64>(9000));
        // Each save wrote the document and its time together.
        QCOMPARE(rig.store.writeCount, 4);
        QCOMPARE(rig.document(), documentJson(2, {}));
    }

    void versionsRead_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("hasLocal");
        QTest::newRow("version 1") << documentJson(1, {lineJson("a")}) << QStringList{"a"} << true;
        QTest::newRow("version 2") << documentJson(2, {lineJson("a"), lineJson("b")}) << QStringList{"a", "b"} << true;
        QTest::newRow("version 3") << documentJson(3, {lineJson("a")}) << QStringList{} << false;
        QTest::newRow("no drawings array") << QStringLiteral("{\"version\":2}") << QStringList{} << false;
        QTest::newRow("a repeated id keeps its first entry")
            << documentJson(2, {lineJson("a", 1), lineJson("a", 2)}) << QStringList{"a"} << true;
    }
    void versionsRead()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        QFETCH(bool, hasLocal);
        StoreRig rig;
        rig.store.setString(kKey, stored);
        auto c = rig.make();
        rig.load(*c);
        QCOMPARE(idsOf(*c), ids);
        QCOMPARE(c->hasLocalDocument(), hasLocal);
        QVERIFY(!c->storageError());
        QVERIFY(c->addDrawing(line(QStringLiteral("n"))));
        rig.settle(*c);
        QVERIFY(rig.document().startsWith(QStringLiteral("{\"version\":2,\"drawings\":[")));
    }

    void damagedDocumentAndFailingStore()
    {
        StoreRig rig;
        rig.store.setString(kKey, QStringLiteral("{not json"));
        auto c = rig.make();
        rig.load(*c);
        QVERIFY(c->storageError());
        QVERIFY(c->drawings().empty());
        QVERIFY(!c->isLoading());

        rig.store.failWrites = true;
        QVERIFY(c->addDrawing(line(QStringLiteral("1"))));
        rig.settle(*c);
        QVERIFY(c->storageError());
        QCOMPARE(idsOf(*c), QStringList{"1"});  // the drawings in memory stay
        QCOMPARE(rig.document(), QStringLiteral("{not json"));

        rig.store.failWrites = false;
        QSignalSpy changed(c.get(), &DrawingController::changed);
        QVERIFY(c->addDrawing(line(QStringLiteral("2"))));
        rig.settle(*c);
        QVERIFY(!c->storageError());
        QVERIFY(changed.count() >= 2);  // the edit, then the cleared notice
        rig.load(*c);
        QCOMPARE(idsOf(*c), (QStringList{"1", "2"}));
    }

    void migratesLegacyKeysOnce()
    {
        StoreRig rig;
        rig.store.setString(kPrefix + QStringLiteral("1h"), QStringLiteral("{\"drawings\":[%1]}").arg(lineJson("x")));
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << lineJson(QString::number(i));
        rig.store.setString(kPrefix + QStringLiteral("15m"), QStringLiteral("{\"drawings\":[%1]}").arg(many.join(QLatin1Char(','))));
        rig.store.setString(kPrefix + QStringLiteral("abc"), QStringLiteral("{\"drawings\":[%1]}").arg(lineJson("skipped")));
        rig.store.setString(kPrefix + QStringLiteral("4h"), QStringLiteral("[1,2]"));
        auto c = rig.make();
        rig.load(*c);
        QCOMPARE(c->drawings().size(), std::size_t(251));
        QCOMPARE(c->drawings().front().id, QStringLiteral("15m:0"));
        QCOMPARE(c->drawings().front().timeframe, std::optional<QString>(QStringLiteral("15m")));
        QCOMPARE(c->drawings().back().id, QStringLiteral("1h:x"));
        QCOMPARE(c->drawings().back().timeframe, std::optional<QString>(QStringLiteral("1h")));
        QCOMPARE(c->visibleDrawings().size(), std::size_t(250));
        rig.settle(*c);
        QVERIFY(rig.store.contains(kKey));
        QVERIFY(rig.store.contains(kPrefix + QStringLiteral("15m")));  // legacy keys stay

        // The next load reads the new document and migrates nothing again.
        rig.store.setString(kPrefix + QStringLiteral("1d"), QStringLiteral("{\"drawings\":[%1]}").arg(lineJson("late")));
        const int writes = rig.store.writeCount;
        rig.load(*c);
        QCOMPARE(c->drawings().size(), std::size_t(251));
        rig.settle(*c);
        QCOMPARE(rig.store.writeCount, writes);
    }

    void nothingToMigrateSavesNothing()
    {
        StoreRig rig;
        rig.store.setString(kPrefix + QStringLiteral("15m"), QStringLiteral("{\"drawings\":[{\"id\":1}]}"));
        auto c = rig.make();
        rig.load(*c);
        rig.settle(*c);
        QVERIFY(!rig.store.contains(kKey));
        QCOMPARE(rig.store.writeCount, 0);
    }

    void fibonacciDefaults()
    {
        StoreRig rig;
        const QString fibKey = QStringLiteral("price_fib_defaults_v2_trader@example.com");
        rig.store.setString(fibKey, QStringLiteral("{\"baseColor\":4293874512,\"width\":3}"));
        auto c = rig.make();
        testsupport::run(c->loadDrawings(kKey, fibKey, QStringLiteral("15m"), std::nullopt));
        QCOMPARE(c->defaultColor(), 0xFFEF5350u);
        QCOMPARE(c->fibDefaults().width, 3.0);
        QVERIFY(!c->fibDefaults().percent);  // read with the reader's defaults

        rig.store.setString(fibKey, QStringLiteral("not json"));
        testsupport::run(c->loadDrawings(kKey, fibKey, QStringLiteral("15m"), std::nullopt));
        QCOMPARE(c->fibDefaults(), FibSettings{});
        QCOMPARE(c->defaultColor(), 0xFFEF5350u);

        FibSettings options;
        options.background = true;
        testsupport::run(c->saveFibDefaults(options, 0xFF112233));
        const json::Value saved = json::decode(rig.store.getString(fibKey)->toUtf8());
        QCOMPARE(*json::integer(saved, QStringLiteral("baseColor")), qint64(0xFF112233));
        QCOMPARE(*json::boolean(saved, QStringLiteral("background")), true);
    }

    void keepsEntriesItCannotShow()
    {
        StoreRig rig;
        const QString future = QStringLiteral("{\"id\":\"9\",\"tool\":\"spiral\",\"points\":[[1,2]],\"turns\":3}");
        const QString longText = QStringLiteral("{\"id\":\"8\",\"tool\":\"text\",\"points\":[[1700000000000,5]],\"text\":\"%1\"}")
                                     .arg(QString(300, QLatin1Char('a')));
        rig.store.setString(kKey, documentJson(2, {lineJson("a"), future, longText, lineJson("a", 7)}));
        auto c = rig.make();
        rig.load(*c);
        QCOMPARE(idsOf(*c), QStringList{"a"});
        QCOMPARE(c->keptEntries().size(), std::size_t(3));
        QVERIFY(c->addDrawing(line(QStringLiteral("b"))));
        rig.settle(*c);
        const json::Value saved = json::decode(rig.document().toUtf8());
        const json::Array &entries = saved.at("drawings").as_array();
        QCOMPARE(entries.size(), std::size_t(5));
        QCOMPARE(json::encode(entries[2]), json::encode(json::decode(future.toUtf8())));
        QCOMPARE(json::encode(entries[4]), json::encode(json::decode(lineJson("a", 7).toUtf8())));
        // A new id passes the newest of every entry.
        rig.nowMs = 0;
        QCOMPARE(c->newDrawingId(), QStringLiteral("10"));
    }

    void twoControllersReloadEachOther()
    {
        StoreRig rig;
        auto card = rig.make();
        auto page = rig.make();
        rig.load(*card);
        rig.load(*page, QStringLiteral("1h"));
        QVERIFY(card->addDrawing(line(QStringLiteral("1"))));
        QTRY_COMPARE(idsOf(*page), QStringList{"1"});
        QCOMPARE(page->timeframe(), QStringLiteral("1h"));
        QVERIFY(!page->isLoading());

        // A controller never reloads because of its own save.
        const int generation = page->loadGeneration();
        const int cardGeneration = card->loadGeneration();
        QVERIFY(page->addDrawing(line(QStringLiteral("2"))));
        QTRY_COMPARE(idsOf(*card), (QStringList{"1", "2"}));
        QTest::qWait(20);
        QCOMPARE(page->loadGeneration(), generation);
        QCOMPARE(card->loadGeneration(), cardGeneration + 1);

        // Another store with the same key (another device in a test) is left alone.
        platform::MemoryPreferenceStore other;
        DrawingController elsewhere(other);
        testsupport::run(elsewhere.loadDrawings(kKey, std::nullopt, QStringLiteral("15m"), std::nullopt));
        const int elsewhereGeneration = elsewhere.loadGeneration();
        QVERIFY(card->addDrawing(line(QStringLiteral("3"))));
        QTRY_COMPARE(page->drawings().size(), std::size_t(3));
        QCOMPARE(elsewhere.loadGeneration(), elsewhereGeneration);
    }

    void disposedControllerStillWritesQueuedSaves()
    {
        StoreRig rig;
        auto c = rig.make();
        rig.load(*c);
        QVERIFY(c->addDrawing(line(QStringLiteral("1"))));
        c->dispose();
        c.reset();
        QVERIFY(rig.document().contains(QStringLiteral("\"id\":\"1\"")));
    }
};

QV_TEST_CLASS(DrawingStorageTest)
#include "drawing_storage_test.moc"
