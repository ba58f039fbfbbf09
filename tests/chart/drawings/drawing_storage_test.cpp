// Drawings on the device: the document and its growing time in one write, the versions read, a
// damaged document, a failing store, the one-time migration from the per-timeframe keys, the
// Fibonacci defaults, entries of newer versions kept, two controllers of one document reloading
// each other, two windows of the application on one preference file (two stores on one file, as
// two processes have), writes off the UI thread in order, and the 10,000 limit of a merge.
#include "drawing_test_fixtures.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_json.h"
#include "platform/preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace drawingtest;
using namespace drawings;

namespace {

const QString kPrefix = QStringLiteral("price_drawings_v1_trader@example.com_BTCUSDT_");

QString documentJson(int version, const QStringList &entries)
{
    return QStringLiteral("{\"version\":%1,\"drawings\":[%2]}").arg(version).arg(entries.join(QLatin1Char(',')));
}

struct StoreRig {
    platform::MemoryPreferenceStore store;
    DrawingChangeChannel changes;
    qint64 nowMs = 4000;
    std::unique_ptr<DrawingController> make()
    {
        auto c = std::make_unique<DrawingController>(store, changes);
        c->setClock([this] { return nowMs * 1000; });
        return c;
    }
    void load(DrawingController &c, const QString &timeframe = QStringLiteral("15m"), bool legacy = true)
    {
        testsupport::run(c.loadDrawings(kUserKey, std::nullopt, timeframe, legacy ? std::optional<QString>(kPrefix) : std::nullopt));
    }
    void settle(DrawingController &c) { testsupport::run(c.saveChainDone()); }
    QString document() const { return store.getString(kUserKey).value_or(QString()); }
    std::optional<qint64> time() const { return store.getInt(modifiedAtKey(kUserKey)); }
};

QStringList idsOf(const DrawingController &c)
{
    QStringList out;
    for (const ChartDrawing &d : c.drawings())
        out << d.id;
    return out;
}

// One window of the application: its own preference store on the shared file (its own copy in
// memory, as a second process has), its own change channel and a controller of the document.
struct FileWindow {
    FileWindow(const QString &path, qint64 clockMs) : store(path), nowMs(clockMs)
    {
        controller.setClock([this] { return nowMs * 1000; });
        testsupport::run(controller.loadDrawings(kUserKey, std::nullopt, QStringLiteral("15m"), std::nullopt));
    }
    void settle() { testsupport::run(controller.saveChainDone()); }
    platform::JsonFilePreferenceStore store;
    qint64 nowMs;
    DrawingChangeChannel changes;
    DrawingController controller{store, changes};
};

// The ids a fresh load of the file finds (a third window).
QStringList idsOnFile(const QString &path)
{
    platform::JsonFilePreferenceStore store(path);
    DrawingChangeChannel changes;
    DrawingController c(store, changes);
    testsupport::run(c.loadDrawings(kUserKey, std::nullopt, QStringLiteral("15m"), std::nullopt));
    return idsOf(c);
}

} // namespace

class DrawingStorageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysOfADocument()
    {
        QCOMPARE(drawingsStorageKey(QStringLiteral("_trader@example.com"), QStringLiteral("btc/usdt")), kUserKey);
        QCOMPARE(legacyDrawingsPrefix(QStringLiteral("_trader@example.com"), QStringLiteral("BTC/USDT")), kPrefix);
        QCOMPARE(fibDefaultsStorageKey(QString()), QStringLiteral("price_fib_defaults_v2"));
    }

    void savedTimesOnlyGrow()
    {
        StoreRig rig;
        rig.store.setInt(modifiedAtKey(kUserKey), 5000);
        rig.store.setString(kUserKey, documentJson(2, {}));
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
        // The second drawing of a repeated id gets an id of its own, the same on every load.
        QTest::newRow("a repeated id")
            << documentJson(2, {lineJson("a", 1), lineJson("a", 2)}) << QStringList{"a", "8169924631727853"} << true;
    }
    void versionsRead()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, ids);
        QFETCH(bool, hasLocal);
        StoreRig rig;
        rig.store.setString(kUserKey, stored);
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
        rig.store.setString(kUserKey, QStringLiteral("{not json"));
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
        QVERIFY(rig.store.contains(kUserKey));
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
        QVERIFY(!rig.store.contains(kUserKey));
        QCOMPARE(rig.store.writeCount, 0);
    }

    void fibonacciDefaults()
    {
        StoreRig rig;
        const QString fibKey = QStringLiteral("price_fib_defaults_v2_trader@example.com");
        rig.store.setString(fibKey, QStringLiteral("{\"baseColor\":4293874512,\"width\":3}"));
        auto c = rig.make();
        testsupport::run(c->loadDrawings(kUserKey, fibKey, QStringLiteral("15m"), std::nullopt));
        QCOMPARE(c->defaultColor(), 0xFFEF5350u);
        QCOMPARE(c->fibDefaults().width, 3.0);
        QVERIFY(!c->fibDefaults().percent);  // read with the reader's defaults

        rig.store.setString(fibKey, QStringLiteral("not json"));
        testsupport::run(c->loadDrawings(kUserKey, fibKey, QStringLiteral("15m"), std::nullopt));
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
        rig.store.setString(kUserKey, documentJson(2, {lineJson("a"), future, longText, lineJson("a", 7)}));
        auto c = rig.make();
        rig.load(*c);
        QCOMPARE(idsOf(*c).size(), 2);
        QCOMPARE(idsOf(*c).front(), QStringLiteral("a"));
        QCOMPARE(c->drawings().back().points.front().price, 7.0);
        QCOMPARE(c->keptEntries().size(), std::size_t(2));
        QVERIFY(c->addDrawing(line(QStringLiteral("b"))));
        rig.settle(*c);
        const json::Value saved = json::decode(rig.document().toUtf8());
        const json::Array &entries = saved.at("drawings").as_array();
        QCOMPARE(entries.size(), std::size_t(5));
        QCOMPARE(json::encode(entries[3]), json::encode(json::decode(future.toUtf8())));
        QCOMPARE(json::encode(entries[4]), json::encode(json::decode(longText.toUtf8())));
        // A new id is none of the ids of any entry, those of entries kept unshown included.
        QList<quint64> draws{9, 8, 11};
        c->setIdSource([&draws] { return draws.takeFirst(); });
        QCOMPARE(c->newDrawingId(), QStringLiteral("11"));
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
        DrawingController elsewhere(other, rig.changes);
        testsupport::run(elsewhere.loadDrawings(kUserKey, std::nullopt, QStringLiteral("15m"), std::nullopt));
        const int elsewhereGeneration = elsewhere.loadGeneration();
        QVERIFY(card->addDrawing(line(QStringLiteral("3"))));
        QTRY_COMPARE(page->drawings().size(), std::size_t(3));
        QCOMPARE(elsewhere.loadGeneration(), elsewhereGeneration);
    }

    // Two windows on one file edit the same document; neither write may lose the other's
    // drawings, and a drawing deleted in one is not brought back by the other's older copy.
    void twoWindowsOnOneFile_data()
    {
        QTest::addColumn<QStringList>("start");   // the document both windows load
        QTest::addColumn<QString>("first");       // what the first window does: "+id", "-id" or "~id" (moved)
        QTest::addColumn<QString>("second");      // then the second, from its older copy
        QTest::addColumn<QStringList>("after");   // what a third load, and both windows, hold
        QTest::addColumn<double>("xPrice");      // the price of x afterwards (0: x is gone)
        QTest::addColumn<bool>("together");      // both writes under way at once (the file's lock orders them)
        QTest::newRow("each adds one") << QStringList{} << "+a" << "+b" << QStringList{"a", "b"} << 0.0 << false;
        QTest::newRow("each adds one at the same moment") << QStringList{} << "+a" << "+b" << QStringList{"a", "b"} << 0.0
                                                          << true;
        QTest::newRow("a delete is not undone") << QStringList{"x", "y"} << "-x" << "+z" << QStringList{"y", "z"} << 0.0 << false;
        QTest::newRow("a delete at the same moment is not undone") << QStringList{"x", "y"} << "-x" << "+z"
                                                                   << QStringList{"y", "z"} << 0.0 << true;
        QTest::newRow("deleted there, moved here: kept") << QStringList{"x"} << "-x" << "~x" << QStringList{"x"} << 150.0 << false;
        QTest::newRow("moved in both: the later move") << QStringList{"x"} << "~x" << "~x" << QStringList{"x"} << 150.0 << false;
        QTest::newRow("the second deletes what the first moved") << QStringList{"x", "y"} << "~x" << "-y"
                                                                  << QStringList{"x"} << 120.0 << false;
        QTest::newRow("a document this version cannot read is written over") << QStringList{"x", "y"} << "!"
                                                                               << "+z" << QStringList{"x", "y", "z"} << 100.0 << false;
    }
    void twoWindowsOnOneFile()
    {
        QFETCH(QStringList, start);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, after);
        QFETCH(double, xPrice);
        QFETCH(bool, together);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        {
            platform::JsonFilePreferenceStore seed(path);
            QStringList entries;
            for (const QString &id : start)
                entries << lineJson(id);
            seed.setString(kUserKey, documentJson(2, entries));
            seed.setInt(modifiedAtKey(kUserKey), 1000);
        }
        FileWindow one(path, 5000), two(path, 6000);
        const auto apply = [together](FileWindow &w, const QString &step, double movedTo) {
            const QString id = step.mid(1);
            if (step == QLatin1String("!")) {
                // A newer version's document (another program on the file).
                QVERIFY(w.store.writeValues({{kUserKey, json::str(documentJson(3, {lineJson("v3")}))}}));
                return;
            }
            if (step.startsWith(QLatin1Char('+'))) {
                QVERIFY(w.controller.addDrawing(line(id)));
            } else if (step.startsWith(QLatin1Char('-'))) {
                w.controller.selectDrawing(id);
                w.controller.deleteSelected();
            } else {
                ChartDrawing moved = line(id, movedTo);
                w.controller.updateDrawing(moved);
            }
            if (!together)
                w.settle();
        };
        apply(one, first, 120.0);
        apply(two, second, 150.0);
        one.settle();
        two.settle();
        QVERIFY(!one.controller.storageError() && !two.controller.storageError());
        QCOMPARE(sorted(idsOnFile(path)), after);
        // The window that wrote second shows the merge at once.
        if (together)
            QVERIFY(sorted(idsOf(one.controller)) == after || sorted(idsOf(two.controller)) == after);
        else
            QCOMPARE(sorted(idsOf(two.controller)), after);
        one.store.reload();
        testsupport::run(one.controller.loadDrawings(kUserKey, std::nullopt, QStringLiteral("15m"), std::nullopt));
        QCOMPARE(sorted(idsOf(one.controller)), after);
        if (xPrice > 0.0) {
            for (const ChartDrawing &d : one.controller.drawings())
                if (d.id == QLatin1String("x"))
                    QCOMPARE(d.points.front().price, xPrice);
        }
        QVERIFY(one.controller.modifiedAtMs() > 6000 - 1);
    }

    // Many edits in a row: each returns at once, the writes happen in order off the UI thread,
    // edits that wait together are written once, and the last state is the one on the file.
    void writesInOrderLastStateLands()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        FileWindow w(path, 5000);
        int changes = 0;
        connect(&w.store, &platform::PreferenceStore::changed, this, [&](const QString &key) { changes += key == kUserKey; });
        for (int i = 0; i < 40; ++i) {
            QVERIFY(w.controller.addDrawing(line(QString::number(i), 100.0 + i)));
            w.nowMs += 1;
        }
        for (int i = 0; i < 39; ++i) {
            w.controller.selectDrawing(QString::number(i));
            w.controller.deleteSelected();
        }
        w.settle();
        QCOMPARE(idsOnFile(path), QStringList{"39"});
        QVERIFY(w.store.unwrittenKeys().isEmpty());
        QCOMPARE(platform::JsonFilePreferenceStore(path).getInt(modifiedAtKey(kUserKey)), std::optional<qint64>(w.controller.modifiedAtMs()));
        QTRY_VERIFY(changes > 0);
        QVERIFY2(changes < 79, qPrintable(QString::number(changes)));  // waiting edits were written together
    }

    // Two windows add 6,000 drawings each: the merge keeps the first 10,000 (the first window's
    // 6,000 and 4,000 of the second's), stores them, and tells the user once.
    void mergeAboveTheLimitKeepsTheFirst10000()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("preferences.json"));
        FileWindow one(path, 5000), two(path, 6000);
        const auto many = [](const QString &prefix) {
            std::vector<ChartDrawing> out;
            for (int i = 0; i < 6000; ++i) {
                ChartDrawing d = line(prefix + QString::number(i), 100.0 + i % 50);
                d.timeframe = QStringLiteral("1h");
                out.push_back(d);
            }
            return out;
        };
        one.controller.replaceDrawings(many(QStringLiteral("a")));
        one.settle();
        QSignalSpy trimmed(&two.controller, &DrawingController::drawingsTrimmed);
        two.controller.replaceDrawings(many(QStringLiteral("b")));
        two.settle();
        QCOMPARE(trimmed.count(), 1);
        const QStringList onFile = idsOnFile(path);
        QCOMPARE(onFile.size(), 10000);
        QCOMPARE(onFile.front(), QStringLiteral("a0"));
        QCOMPARE(onFile.at(5999), QStringLiteral("a5999"));
        QCOMPARE(onFile.at(6000), QStringLiteral("b0"));
        QCOMPARE(onFile.back(), QStringLiteral("b3999"));
        QCOMPARE(idsOf(two.controller), onFile);
        // What is stored is the whole document now: the next edit writes without trimming again.
        two.controller.selectDrawing(QStringLiteral("b0"));
        two.controller.deleteSelected();
        two.settle();
        QCOMPARE(trimmed.count(), 1);
        QCOMPARE(idsOnFile(path).size(), 9999);
    }

    // Two drawings under one 19-digit id, as an older version made them next to an 18-digit one:
    // both load as drawings of their own, and deleting one leaves the other.
    void nineteenDigitTwins()
    {
        StoreRig rig;
        const QString twin = QStringLiteral("1000000000000000000");
        rig.store.setString(kUserKey, documentJson(2, {lineJson("999999999999999999", 1), lineJson(twin, 2), lineJson(twin, 3)}));
        auto c = rig.make();
        rig.load(*c);
        const QStringList ids = idsOf(*c);
        QCOMPARE(ids.size(), 3);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 3);
        QCOMPARE(ids.at(1), twin);
        c->selectDrawing(twin);
        c->deleteSelected();
        rig.settle(*c);
        rig.load(*c);
        QCOMPARE(idsOf(*c), (QStringList{"999999999999999999", ids.at(2)}));
        QCOMPARE(c->drawings().back().points.front().price, 3.0);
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
