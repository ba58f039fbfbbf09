// Older history of the Price / OI chart against the loopback backend's `before_time_ms` pages, on
// a manual clock with scripted pointer events: the drag and scroll rules, the one-second spacing,
// the preconditions, the merge (selection shifted), a full load winning over a page, following
// the newest row, and pages asked as the shown reply was.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_state.h"
#include "ui/after_frame.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;
using Kind = plot::PointerEvent::Kind;
using Device = plot::PointerEvent::Device;

namespace {

// The chart's scroll position as the chart view reports it: a jump reports a change at once.
class FakeScroll : public analytics::PriceOiChartScroll {
public:
    analytics::PriceOiWidgetState *state = nullptr;
    double position = 0;
    double extent = 500;
    double offset() const override { return position; }
    double maxExtent() const override { return extent; }
    void jumpTo(double offset) override { scrollTo(offset); }
    void scrollTo(double offset)
    {
        position = offset;
        state->onPriceOiChartScroll();
    }
};

plot::PointerEvent pointer(Kind kind, int id = 0, Device device = Device::Mouse, Qt::MouseButtons buttons = Qt::LeftButton)
{
    plot::PointerEvent e;
    e.kind = kind;
    e.id = id;
    e.device = device;
    e.buttons = buttons;
    return e;
}

} // namespace

class PriceOiPagingTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;
    std::unique_ptr<analytics::PriceOiWidgetState> state;
    FakeScroll scroll;
    int pageSize = 4;
    bool pageHasMore = true;
    std::shared_ptr<ResponseGate> pageGate;
    std::shared_ptr<ResponseGate> fullGate;

    QList<RecordedRequest> pages() const
    {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : rig->requests())
            if (r.query.hasQueryItem(u"before_time_ms"_qs))
                out << r;
        return out;
    }
    int fullLoads() const { return int(rig->requests().size() - pages().size()); }
    QList<analytics::PriceOiRow> rows() const { return state->analysis()->rows; }
    void start(const json::Array &firstRows = historyRows(6))
    {
        rig->backend.onHandler("GET", kAnalysisPath, [this, firstRows](const RecordedRequest &r) {
            const QString before = r.query.queryItemValue(u"before_time_ms"_qs);
            const QString symbol = r.query.queryItemValue(u"symbol"_qs);
            json::Object reply = objectOf(analysisWithRows(before.isEmpty() ? firstRows : historyRows(pageSize, before.toLongLong() - 300000),
                                                           before.isEmpty() || pageHasMore));
            reply["symbol"] = json::str(symbol.isEmpty() ? u"BTC"_qs : symbol);
            FakeResponse response = FakeResponse::json(200, json::encode(json::Value(reply)));
            response.gate = before.isEmpty() ? fullGate : pageGate;
            return response;
        });
        state = std::make_unique<analytics::PriceOiWidgetState>(rig->services());
        scroll.state = state.get();
        state->attachChartScroll(&scroll);
        state->start({});
        QTRY_VERIFY_WITH_TIMEOUT(state->analysis() && !state->inFlight(), 10000);
    }
    void settlePages(int count)
    {
        QTRY_COMPARE_WITH_TIMEOUT(int(pages().size()), count, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loadingOlder(), 10000);
    }
    // Lets the replies that might come arrive.
    void quiet()
    {
        QTest::qWait(80);
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<PriceOiRig>();
        rig->signIn();
        pageSize = 4;
        pageHasMore = true;
        pageGate.reset();
        fullGate.reset();
        scroll = FakeScroll();
    }
    void cleanup()
    {
        state.reset();
        rig.reset();
    }

    // One page per gesture, after 8 px of pull within 40 px of the oldest end.
    void drags_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<QList<double>>("moves");
        QTest::addColumn<int>("secondPointerFrom");
        QTest::addColumn<int>("pages");
        QTest::newRow("offset 30: 5 then 4") << 30.0 << QList<double>{5, 4, 20, 30} << -1 << 1;
        QTest::newRow("offset 41: nothing") << 41.0 << QList<double>{5, 4, 20} << -1 << 0;
        QTest::newRow("-10 then +15 stands at 5") << 30.0 << QList<double>{-10, 15} << -1 << 0;
        QTest::newRow("a second pointer changes nothing") << 30.0 << QList<double>{5, 4, 20} << 0 << 0;
    }
    void drags()
    {
        QFETCH(double, offset);
        QFETCH(QList<double>, moves);
        QFETCH(int, secondPointerFrom);
        QFETCH(int, pages);
        start();
        scroll.position = offset;
        state->onChartPointerDown(pointer(Kind::Down, 1, Device::Touch, {}));
        for (int i = 0; i < moves.size(); ++i) {
            const int id = secondPointerFrom >= 0 && i >= secondPointerFrom ? 2 : 1;
            state->onChartPointerMove(pointer(Kind::Move, id, Device::Touch, {}), moves[i]);
        }
        quiet();
        QCOMPARE(int(this->pages().size()), pages);
        // The gesture ends; a new one may ask again (a second later).
        state->onChartPointerUp(pointer(Kind::Up, 1, Device::Touch, {}));
        QCOMPARE(state->dragPointer(), std::nullopt);
    }

    // A mouse drags only with its primary button; releasing it mid-drag ends the tracking.
    void mouseButtons()
    {
        start();
        scroll.position = 10;
        state->onChartPointerDown(pointer(Kind::Down, 0, Device::Mouse, Qt::RightButton));
        QCOMPARE(state->dragPointer(), std::nullopt);
        state->onChartPointerDown(pointer(Kind::Down, 0, Device::Mouse, Qt::LeftButton));
        QCOMPARE(state->dragPointer(), std::optional<int>(0));
        state->onChartPointerMove(pointer(Kind::Move, 0, Device::Mouse, Qt::NoButton), 20);
        QCOMPARE(state->dragPointer(), std::nullopt);
        quiet();
        QVERIFY(pages().isEmpty());
        state->onChartPointerDown(pointer(Kind::Down, 0, Device::Mouse, Qt::LeftButton));
        state->onChartPointerMove(pointer(Kind::Move, 0), 9);
        settlePages(1);
    }

    // Scrolling to 40 px or less asks for a page, at most one a second (counted from the send,
    // whatever came of it); the page goes in front as received and the selection follows its row.
    void scrollsAndMerge()
    {
        start();
        state->selectChartRow(5);
        scroll.scrollTo(40);
        settlePages(1);
        QCOMPARE(rows().size(), 10);
        QCOMPARE(state->selectedRowIndex(), std::optional<int>(9));
        const qint64 oldest = json::parseIntLoose(historyRows(6).front().as_object().if_contains("timestamp_ms"));
        QCOMPARE(pages().last().query.queryItemValue(u"before_time_ms"_qs), QString::number(oldest));
        QCOMPARE(rows()[4].timestampMs.value_or(0), oldest);
        scroll.scrollTo(20);
        quiet();
        QCOMPARE(int(pages().size()), 1);
        rig->clock.advance(999);
        scroll.scrollTo(0);
        quiet();
        QCOMPARE(int(pages().size()), 1);
        rig->clock.advance(1);
        scroll.scrollTo(0);
        settlePages(2);
        QCOMPARE(rows().size(), 14);
        // The other members are the last full load's.
        QCOMPARE(state->analysis()->lastUpdated, std::optional<QString>(u"2025-12-17 10:00:14 +08:00"_qs));
        // Further from the oldest end nothing is asked.
        rig->clock.advance(1000);
        scroll.scrollTo(41);
        quiet();
        QCOMPARE(int(pages().size()), 2);
    }

    void selectionShift()
    {
        pageSize = 100;
        start();
        state->selectChartRow(5);
        scroll.scrollTo(0);
        settlePages(1);
        QCOMPARE(state->selectedRowIndex(), std::optional<int>(105));
    }

    // A page without rows ends the paging until a full load says there is more; a failed page
    // changes nothing and the next try waits a second.
    void emptyAndFailedPages()
    {
        pageSize = 0;
        start();
        scroll.scrollTo(0);
        settlePages(1);
        QVERIFY(!state->hasMoreHistory());
        rig->clock.advance(2000);
        scroll.scrollTo(0);
        quiet();
        QCOMPARE(int(pages().size()), 1);
        state->requestLoad();
        QTRY_COMPARE(fullLoads(), 2);
        QTRY_VERIFY(state->hasMoreHistory() && !state->inFlight());
        rig->serve(R"({"error": "down"})", 0, 500);
        scroll.scrollTo(0);
        QTRY_COMPARE(int(rig->requests().size()), 4);
        QTRY_VERIFY(!state->loadingOlder());
        QVERIFY(state->hasMoreHistory());
        QCOMPARE(rows().size(), 6);
        scroll.scrollTo(0);
        quiet();
        QCOMPARE(int(rig->requests().size()), 4);
    }

    // No request without a numeric oldest `timestamp_ms`, and nothing changes.
    void preconditions_data()
    {
        QTest::addColumn<QByteArray>("oldest");
        QTest::newRow("timestamp_ms as a text") << QByteArray(R"("1765964700000")");
        QTest::newRow("no timestamp_ms") << QByteArray("null");
    }
    void preconditions()
    {
        QFETCH(QByteArray, oldest);
        json::Array first = historyRows(3);
        if (oldest == "null")
            first[0].as_object().erase("timestamp_ms");
        else
            first[0].as_object()["timestamp_ms"] = json::decode(oldest);
        start(first);
        scroll.scrollTo(0);
        quiet();
        QVERIFY(pages().isEmpty());
        QCOMPARE(state->lastOlderLoadStart(), std::nullopt);
        QVERIFY(!state->loadingOlder());
    }

    // A full load that ends while a page is on its way wins: the page is dropped.
    void fullLoadDuringAPage()
    {
        start();
        pageGate = std::make_shared<ResponseGate>();
        scroll.scrollTo(0);
        QTRY_COMPARE(int(pages().size()), 1);
        QVERIFY(state->loadingOlder());
        state->requestLoad();
        QTRY_COMPARE(fullLoads(), 2);
        QTRY_VERIFY(!state->inFlight());
        const analytics::PriceOiAnalysis shown = state->analysis();
        pageGate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!state->loadingOlder(), 10000);
        QCOMPARE(state->analysis(), shown);
        QCOMPARE(rows().size(), 6);
    }

    // The chart follows the newest row: after every fresh load, and after loads that keep the
    // history only while the user stays within 24 px of the newest end.
    void followLatest()
    {
        start();
        state->scheduleJumpToLatest();
        QTRY_COMPARE(scroll.position, 500.0);
        QTRY_VERIFY(!state->programmaticJump());
        // The jump itself is no user scroll: it asked for no page and left following on.
        QVERIFY(pages().isEmpty());
        scroll.scrollTo(400);
        QVERIFY(!state->followLatest());
        state->requestLoad(true, true);
        QTRY_COMPARE(fullLoads(), 2);
        QTRY_VERIFY(!state->inFlight());
        state->scheduleJumpToLatest();
        quiet();
        QCOMPARE(scroll.position, 400.0);
        state->requestLoad();
        QTRY_COMPARE(fullLoads(), 3);
        QTRY_VERIFY(!state->inFlight());
        QVERIFY(state->followLatest());
        state->scheduleJumpToLatest();
        QTRY_COMPARE(scroll.position, 500.0);
        scroll.scrollTo(480);
        QVERIFY(state->followLatest());
        state->requestLoad(true, true);
        QTRY_COMPARE(fullLoads(), 4);
        QTRY_VERIFY(!state->inFlight());
        state->scheduleJumpToLatest();
        QTRY_COMPARE(scroll.position, 500.0);
    }

    // A page is asked for the shown reply's coin, also while a change of coin is still loading.
    void pagesOfTheShownReply()
    {
        start();
        QCOMPARE(state->symbol(), u"BTC"_qs);
        fullGate = std::make_shared<ResponseGate>();
        state->selectPriceOiSymbol(u"ETH"_qs);
        QTRY_COMPARE(fullLoads(), 2);
        QCOMPARE(state->symbol(), u"ETH"_qs);
        scroll.scrollTo(0);
        settlePages(1);
        QCOMPARE(pages().last().query.queryItemValue(u"symbol"_qs), u"BTC"_qs);
        QCOMPARE(pages().last().query.queryItemValue(u"window_hours"_qs), u"6"_qs);
        QCOMPARE(rows().size(), 10);
        fullGate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!state->inFlight() && state->analysis() && state->analysis()->symbol == std::optional<QString>(u"ETH"_qs), 10000);
    }
};

QV_TEST_CLASS(PriceOiPagingTest)
#include "price_oi_paging_test.moc"
