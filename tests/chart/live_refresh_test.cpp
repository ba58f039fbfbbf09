// The live candle refresh against the fake exchange: the forming candle updated in place, the next
// candle appended with its own time stamp, a gap reloaded from the backend and then filled from
// the exchange, the used-weight pause, the back-off when the exchange answers nothing, and no
// request while the chart is out of view or gone.
#include "chart_state_rig.h"
#include "support/test_registry.h"

#include "chart/indicators/indicator_cache.h"
#include "chart/model/live_candle_merge.h"

#include <QTest>

using namespace chart;
using namespace charttest;
using testsupport::FakeResponse;
using testsupport::RecordedRequest;

namespace {

// Open time of the newest candle the fake backend serves. The live replies are placed relative to
// it: the same hour updates that candle, one hour later appends, and further away makes a gap.
constexpr qint64 kLastStoredOpen = kFirstOpenMs + 299 * kHourMs;

// The default close of 101 differs from the 100 that stored() writes, so merging this kline over a
// stored candle is a visible change.
market::Kline kline(qint64 open, double close = 101)
{
    return market::Kline{open, 100, 102, 98, close, 5};
}

// A flat candle at 100 with volume 1. The stamp is passed as text and not derived from the open
// time, so a test can pair an open time with a stamp of another zone or with a malformed one.
CandleRecord stored(qint64 open, const QString &timestamp = QStringLiteral("2023-11-14 22:00:00"))
{
    CandleRecord c;
    c.openTimeMs = open;
    c.openTimeIsNumber = true;
    c.timestamp = timestamp;
    c.open = c.high = c.low = c.close = 100;
    c.volume = 1;
    return c;
}

qint64 utcMs(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

// A loaded chart on the fake backend; its newest stored candle opens at kLastStoredOpen.
struct LiveRig : ChartRig {
    PriceChartState *chart_ = nullptr;
    // The candle reply is set up before the chart is made, so the chart's first load finds it. The
    // wait asks for all 420 candles and an idle chart, since a payload can be there before the
    // older page has been added.
    bool load()
    {
        if (!start())
            return false;
        signIn();
        serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        chart_ = &makeChart();
        return QTest::qWaitFor([&] { return chart_->payload() && chart_->payload()->candleCount() == 420 && !chart_->isLoading(); });
    }
    // The next 3 s tick.
    void tick()
    {
        // Moves the manual clock exactly to the timer's deadline. Only the reply then takes real
        // time, which is why the tests wait with QTRY after a tick.
        testsupport::ManualTimer *t = timers[ChartTimer::LiveRefresh];
        t->advanceTo(t->deadline());
    }
    int klineRequests() const { return exchange.countOf(kKlinesPath); }
};

} // namespace

// Most tests here load a chart on a LiveRig, script the exchange's kline reply, fire ticks by hand
// and look at the published payload and the counted requests. The later ones call the merge, list
// and stamp functions directly, without a chart. Tests that expect nothing to happen wait a short
// real time first, because an unwanted request or change would otherwise go unseen.
class LiveRefreshTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFormingCandleIsUpdatedInPlace()
    {
        LiveRig rig;
        QVERIFY(rig.load());
        rig.exchange.onJson("GET", kKlinesPath, 200, klineRows(2, kLastStoredOpen));
        // Holding the old payload keeps its address in use, so a different pointer later on really
        // means that a new payload was published.
        const CandlePayloadPtr before = rig.chart_->payload();
        rig.tick();
        QTRY_VERIFY(rig.chart_->payload() != before);
        const RecordedRequest asked = rig.exchange.requestsTo(kKlinesPath).back();
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("2"));
        QCOMPARE(asked.query.queryItemValue(QStringLiteral("interval")), QStringLiteral("1h"));
        const CandlePayloadPtr &after = rig.chart_->payload();
        QCOMPARE(after->candleCount(), 420);
        QCOMPARE(after->data()->back().close, 101.0);
        QCOMPARE(after->data()->back().high, 102.0);
        // A field of the backend's reply that has nothing to do with candles must survive the
        // merge into the new payload.
        QCOMPARE(after->text("server_note"), std::optional<QString>(QStringLiteral("kept")));
        QVERIFY(!rig.chart_->liveRefreshBusy());

        // The same values again change nothing.
        const CandlePayloadPtr merged = rig.chart_->payload();
        rig.tick();
        // First the second request has to be seen, then 50 ms are left for its reply to be
        // handled. Comparing straight after the tick would pass before the reply arrived.
        QTRY_COMPARE(rig.klineRequests(), 2);
        QTest::qWait(50);
        QCOMPARE(rig.chart_->payload(), merged);
    }

    void theNextCandleIsAppendedWithItsOwnOpenTime()
    {
        LiveRig rig;
        QVERIFY(rig.load());
        // The two rows end one hour past the stored list: the first matches the last stored
        // candle, the second is new, so 420 becomes 421.
        rig.exchange.onJson("GET", kKlinesPath, 200, klineRows(2, kLastStoredOpen + kHourMs));
        rig.tick();
        QTRY_COMPARE(rig.chart_->payload()->candleCount(), 421);
        const CandleRecord &added = rig.chart_->payload()->data()->back();
        QCOMPARE(added.openTimeMs, kLastStoredOpen + kHourMs);
        // The stamp comes from the new candle's own open time, written in the chart's time zone,
        // not from the moment of the refresh.
        QCOMPARE(added.timestamp, candleTimestampText(kLastStoredOpen + kHourMs, chartTimeZone(QStringLiteral("Asia/Kuala_Lumpur"))));
        QVERIFY(rig.chart_->payload()->text(payloadkey::kLastUpdated).has_value());
    }

    void aGapReloadsFirstAndIsFilledFromTheExchangeTheSecondTime()
    {
        LiveRig rig;
        QVERIFY(rig.load());
        // Far beyond what one fill can cover, so the request has to run into the limit of 1000.
        const qint64 ahead = kLastStoredOpen + 5000 * kHourMs;
        // Answers with as many rows as were asked for, ending at the same candle, so one handler
        // serves both the small live request and the large fill.
        rig.exchange.onHandler("GET", kKlinesPath, [&](const RecordedRequest &r) {
            const int limit = r.query.queryItemValue(QStringLiteral("limit")).toInt();
            return FakeResponse::json(200, klineRows(limit, ahead));
        });
        const int backendLoads = rig.backend.countOf(kCandlesPath);
        rig.tick();
        QTRY_VERIFY(rig.backend.countOf(kCandlesPath) > backendLoads);
        QTRY_VERIFY(!rig.chart_->isLoading());
        QTRY_COMPARE(rig.chart_->payload()->candleCount(), 420);  // the reload and its older page
        // The key joins symbol, timeframe and last stored open time. It is still the same after
        // the reload, which tells the next tick that reloading did not close this gap and the
        // exchange has to fill it.
        QCOMPARE(rig.chart_->liveRefreshKey(), QStringLiteral("BTC/USDT|1h|") + QString::number(kLastStoredOpen));
        // The backend still ends at the same candle: the fill asks for at most 1000 klines.
        QTRY_VERIFY(!rig.chart_->liveRefreshBusy());
        const CandlePayloadPtr reloaded = rig.chart_->payload();
        const int reloads = rig.backend.countOf(kCandlesPath);
        // Must be registered before the tick that logs it. QTest also fails the test if the
        // message never comes, so this checks the log line too.
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Va Zerud: stored candles end at %1 (step %2) but Binance has %3; filling from Binance.")
                                                       .arg(kLastStoredOpen)
                                                       .arg(kHourMs)
                                                       .arg(ahead - kHourMs)));  // the first kline past the gap
        rig.tick();
        QTRY_VERIFY(rig.chart_->payload() != reloaded);
        const RecordedRequest fill = rig.exchange.requestsTo(kKlinesPath).back();
        QCOMPARE(fill.query.queryItemValue(QStringLiteral("limit")), QStringLiteral("1000"));
        // The second tick must not go to the backend again; otherwise a backend that stays behind
        // would be reloaded on tick after tick.
        QCOMPARE(rig.backend.countOf(kCandlesPath), reloads);
        const CandleList &candles = *rig.chart_->payload()->data();
        QCOMPARE(candles.back().openTimeMs, ahead);
        // The stored candles before the first fetched kline stay in front of the 1000.
        QCOMPARE(candles.size(), int(reloaded->data()->size()) + 1000);
        QCOMPARE(candles.at(candles.size() - 1000).openTimeMs, ahead - 999 * kHourMs);
    }

    void aHeavyUsedWeightStillMergesAndPausesTenSeconds()
    {
        LiveRig rig;
        QVERIFY(rig.load());
        FakeResponse heavy = FakeResponse::json(200, klineRows(2, kLastStoredOpen + kHourMs));
        heavy.headers.append(qMakePair(QByteArray("X-MBX-USED-WEIGHT-1M"), QByteArray("1250")));
        rig.exchange.on("GET", kKlinesPath, heavy);
        // The tick moves the clock by 3 s, so this is the time at which the request goes out. The
        // pause is counted from it, not from the arrival of the reply.
        const qint64 sentAt = rig.now + 3000;
        rig.tick();
        QTRY_COMPARE(rig.chart_->payload()->candleCount(), 421);
        QCOMPARE(rig.chart_->backoffUntil(), std::optional<qint64>(sentAt + 10000));
        rig.tick();  // 3 s later: still paused
        QTest::qWait(50);
        QCOMPARE(rig.klineRequests(), 1);
        // At the very end of the pause requests are allowed again.
        rig.timers[ChartTimer::LiveRefresh]->advanceTo(sentAt + 10000);
        QTRY_COMPARE(rig.klineRequests(), 2);
    }

    void noAnswerBacksOffSixSeconds()
    {
        LiveRig rig;
        QVERIFY(rig.load());
        // A failed status counts as no answer. The shorter pause of 6 s also starts at the sending
        // time.
        rig.exchange.onJson("GET", kKlinesPath, 500, "{}");
        const qint64 sentAt = rig.now + 3000;
        rig.tick();
        QTRY_VERIFY(rig.chart_->backoffUntil().has_value());
        QCOMPARE(*rig.chart_->backoffUntil(), sentAt + 6000);
    }

    void nothingIsSentOutOfViewOrAfterDisposal()
    {
        LiveRig rig;
        QVERIFY(rig.load());
        FakeResponse slow = FakeResponse::json(200, klineRows(2, kLastStoredOpen + kHourMs));
        // The delay keeps the reply on its way long enough to see the chart busy and then to
        // destroy it.
        slow.delayMs = 150;
        rig.exchange.on("GET", kKlinesPath, slow);
        bool visible = false;
        // The scope is asked at tick time and captures the flag by reference, so changing the flag
        // below brings the chart back into view without another call.
        rig.chart_->setVisibilityScope([&] { return visible; });
        rig.tick();
        QTest::qWait(50);
        QCOMPARE(rig.klineRequests(), 0);
        visible = true;
        rig.tick();
        QTRY_COMPARE(rig.klineRequests(), 1);
        QVERIFY(rig.chart_->liveRefreshBusy());
        rig.chart.reset();  // gone while the reply is on its way
        // Longer than the 150 ms delay, so the reply arrives with the chart already gone; a
        // handler still reaching for the chart would show up here. From the reset on, rig.chart_
        // must not be used.
        QTest::qWait(300);
    }

    void liveKlinesMerge_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QList<qint64>>("storedOpens");
        QTest::addColumn<QList<qint64>>("klineOpens");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("count");
        const qint64 jan = utcMs(2024, 1, 1), feb = utcMs(2024, 2, 1), mar = utcMs(2024, 3, 1);
        QTest::newRow("month with the stored last one") << "1M" << QList<qint64>{jan, feb} << QList<qint64>{feb, mar} << 1 << 3;
        // March without the stored February gives no merge. Months differ in length, 31 days from
        // January to February and 29 to March in 2024, so a fixed step cannot tell whether March
        // is the next candle.
        QTest::newRow("month alone") << "1M" << QList<qint64>{jan, feb} << QList<qint64>{mar} << 0 << 0;
        QTest::newRow("older than the last") << "1h" << QList<qint64>{0, kHourMs} << QList<qint64>{kHourMs / 2} << 0 << 0;
        // Hour 2 is missing between the stored hour 1 and the kline at hour 3. The outcome differs
        // from the 0 of a reply with nothing to merge, and the list stays empty in both cases.
        QTest::newRow("two steps ahead") << "1h" << QList<qint64>{0, kHourMs} << QList<qint64>{kHourMs, 3 * kHourMs} << 2 << 0;
    }
    void liveKlinesMerge()
    {
        QFETCH(QString, timeframe);
        QFETCH(QList<qint64>, storedOpens);
        QFETCH(QList<qint64>, klineOpens);
        QFETCH(int, outcome);
        QFETCH(int, count);
        std::vector<CandleRecord> candles;
        for (qint64 o : storedOpens)
            candles.push_back(stored(o));
        QList<market::Kline> klines;
        // These klines repeat the values stored() writes. In the first row February is therefore
        // unchanged, and the first changed candle is March at index 2.
        for (qint64 o : klineOpens)
            klines.append(market::Kline{o, 100, 100, 100, 100, 1});
        // The step is the distance of the first two stored candles, so each row needs at least
        // two.
        const qint64 step = storedOpens.at(1) - storedOpens.at(0);
        const LiveCandleMerge merge = mergeLiveKlines(candles, klines, step, isMonthlyTimeframe(timeframe), QTimeZone::utc());
        QCOMPARE(int(merge.outcome), outcome);
        QCOMPARE(int(merge.candles.size()), count);
        if (merge.outcome == LiveCandleMerge::Outcome::merged) {
            // The candles before the first changed one are the stored ones; that one is changed or new.
            QVERIFY(merge.firstChanged >= 0 && merge.firstChanged < count);
            for (int i = 0; i < merge.firstChanged; ++i)
                QVERIFY(merge.candles[size_t(i)] == candles[size_t(i)]);
            const size_t first = size_t(merge.firstChanged);
            QVERIFY(first >= candles.size() || !(merge.candles[first] == candles[first]));
        }
    }

    // Lists made tick after tick, each continuing the one before, hold the columns of a list built
    // whole from the same candles; a list still held by a reader keeps its columns while newer
    // ones are made (the columns of a list nobody reads any more are written again).
    void ticksContinuingTheStoredListKeepItsColumns_data()
    {
        // Each letter is one tick applied to the list left by the tick before, starting from 40
        // candles.
        QTest::addColumn<QString>("steps");  // r: the last candle replaced, a: one appended
        QTest::addColumn<bool>("olderHeld");
        QTest::newRow("replaced, older lists released") << "rrrrr" << false;
        QTest::newRow("replaced, older lists held") << "rrrrr" << true;
        QTest::newRow("appended and replaced, released") << "rarrara" << false;
        QTest::newRow("appended and replaced, held") << "rarrara" << true;
        QTest::newRow("appended only") << "aaaa" << false;
    }
    void ticksContinuingTheStoredListKeepItsColumns()
    {
        QFETCH(QString, steps);
        QFETCH(bool, olderHeld);
        // Returns copies of the columns, so a snapshot cannot change along with the list it was
        // taken from.
        const auto columnsOf = [](const CandleList &list) {
            const indicators::CandleSeries &c = *list.series();
            return std::vector<plot::Series>{c.open, c.high, c.low, c.close, c.volume};
        };
        std::vector<CandleRecord> records;
        for (int i = 0; i < 40; ++i) {
            CandleRecord c = stored(kFirstOpenMs + i * kHourMs);
            c.open = 100 + i;
            c.high = 103 + i;
            c.low = 97 + i;
            c.close = 101 + i;
            c.volume = 5 + i;
            records.push_back(c);
        }
        CandleListPtr list = std::make_shared<const CandleList>(records);
        std::vector<std::pair<CandleListPtr, std::vector<plot::Series>>> held;
        int step = 0;
        for (const QChar kind : steps) {
            ++step;
            std::vector<CandleRecord> next = list->records();
            // Index of the first candle that differs from the previous list: for 40 candles an
            // append gives 40, a replacement 39. The constructor below takes it as the number of
            // leading candles both lists share.
            const int firstChanged = kind == u'a' ? int(next.size()) : int(next.size()) - 1;
            if (kind == u'a') {
                CandleRecord c = stored(next.back().openTimeMs + kHourMs);
                next.push_back(c);
            }
            // Taken after the push_back, which may move the records and would leave an earlier
            // reference dangling. After an append it is the new candle.
            CandleRecord &last = next.back();
            last.close = 90 + 3.5 * step;
            last.high = 120 + step;
            last.low = 80 - step;
            last.volume = 2 * step;
            // The previous list and a copy of its columns are kept before its successor is made;
            // otherwise the assignment below drops the test's only reference to it.
            if (olderHeld)
                held.emplace_back(list, columnsOf(*list));
            list = std::make_shared<const CandleList>(list, next, firstChanged);
            // With older lists held, the new list must know how many leading candles it shares
            // with its predecessor. Without them only the comparison with itself is left, which
            // gives its full size. The -1 makes an unknown answer fail.
            QCOMPARE(list->knownSameLeadingCandles(olderHeld ? *held.back().first : *list).value_or(-1),
                     olderHeld ? firstChanged : list->size());
            QVERIFY2(columnsOf(*list) == columnsOf(CandleList(next)), qPrintable(QStringLiteral("step %1").arg(step)));
            // Checked for all held lists after each tick, because a later tick could also
            // overwrite columns shared with a list several steps back.
            for (const auto &[older, columns] : held)
                QVERIFY2(columnsOf(*older) == columns, qPrintable(QStringLiteral("older list at step %1").arg(step)));
        }
    }

    void anAppendedCandleIsStampedInItsZoneAcrossDaylightSaving()
    {
        // Berlin moves from 02:00 to 03:00 on 31 March 2024: the candle after 01:00 local is 03:00.
        const QTimeZone berlin("Europe/Berlin");
        // Midnight UTC is 01:00 in Berlin. One hour later the offset is two hours, so 01:00 UTC
        // reads 03:00; adding an hour to the previous stamp would give 02:00, a time that does not
        // exist on that day.
        const qint64 last = utcMs(2024, 3, 31, 0);
        const std::vector<CandleRecord> candles{stored(last - kHourMs, QStringLiteral("2024-03-31 00:00:00")),
                                                stored(last, QStringLiteral("2024-03-31 01:00:00"))};
        const LiveCandleMerge merge = mergeLiveKlines(candles, {kline(last), kline(last + kHourMs)}, kHourMs, false, berlin);
        QCOMPARE(merge.outcome, LiveCandleMerge::Outcome::merged);
        QCOMPARE(merge.candles.back().timestamp, QStringLiteral("2024-03-31 03:00:00"));
        QCOMPARE(merge.candles.at(1).close, 101.0);
    }

    void gapFillCounts_data()
    {
        QTest::addColumn<qint64>("last");
        QTest::addColumn<qint64>("ahead");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<int>("count");
        const qint64 q = 15 * 60000;
        // The distance is 4 steps and the count 6, two more than the steps. The same rule gives 2
        // for no distance, while 5000 steps would give 5002 and are cut to 1000.
        QTest::newRow("10:00 to 11:00 on 15m") << qint64(40 * q) << qint64(44 * q) << q << 6;
        QTest::newRow("5000 steps") << qint64(0) << qint64(5000 * q) << q << 1000;
        QTest::newRow("no distance") << qint64(q) << qint64(q) << q << 2;
    }
    void gapFillCounts()
    {
        QFETCH(qint64, last);
        QFETCH(qint64, ahead);
        QFETCH(qint64, step);
        QFETCH(int, count);
        QCOMPARE(gapFillKlineCount(last, ahead, step), count);
    }

    // The refresh time in the candles' zone: now (25 min 7 s after the open) shifted by the stamp's
    // distance from the open time; nothing for a stamp that is no date and time.
    void lastUpdatedFollowsTheStampZone_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<qint64>("openMs");
        QTest::addColumn<QString>("updated");
        const qint64 open = utcMs(2023, 11, 14, 22);
        QTest::newRow("UTC") << QStringLiteral("2023-11-14 22:00:00") << open << QStringLiteral("2023-11-14 22:25:07");
        QTest::newRow("8 h ahead, over midnight") << QStringLiteral("2023-11-15 06:00:00") << open << QStringLiteral("2023-11-15 06:25:07");
        QTest::newRow("5 h behind") << QStringLiteral("2023-11-14 17:00:00") << open << QStringLiteral("2023-11-14 17:25:07");
        // The stamp is 59 minutes ahead of the open time, so 23:25:07 becomes 00:24:07 and the
        // date moves on from 29 February to 1 March.
        QTest::newRow("leap day") << QStringLiteral("2024-02-29 23:59:00") << utcMs(2024, 2, 29, 23) << QStringLiteral("2024-03-01 00:24:07");
        QTest::newRow("no such day") << QStringLiteral("2023-02-30 22:00:00") << open << QString();
        QTest::newRow("no such hour") << QStringLiteral("2023-11-14 24:00:00") << open << QString();
        QTest::newRow("a letter for a digit") << QStringLiteral("2023-11-1x 22:00:00") << open << QString();
        QTest::newRow("a T between date and time") << QStringLiteral("2023-11-14T22:00:00") << open << QString();
        QTest::newRow("without seconds") << QStringLiteral("2023-11-14 22:00") << open << QString();
        QTest::newRow("empty") << QString() << open << QString();
        // An open time of 0 means there is none, so no distance to the stamp can be taken even
        // though the stamp itself is valid.
        QTest::newRow("no open time") << QStringLiteral("2023-11-14 22:00:00") << qint64(0) << QString();
    }
    void lastUpdatedFollowsTheStampZone()
    {
        QFETCH(QString, stamp);
        QFETCH(qint64, openMs);
        QFETCH(QString, updated);
        // The row without an open time still gets an ordinary present moment, so its empty result
        // comes from the missing open time alone.
        const qint64 now = (openMs != 0 ? openMs : utcMs(2023, 11, 14, 22)) + 25 * 60000 + 7000;
        const std::optional<QString> got = liveLastUpdated(stored(openMs, stamp), now);
        // Checked separately because value_or below would make a returned empty string look like
        // no result.
        QCOMPARE(got.has_value(), !updated.isEmpty());
        QCOMPARE(got.value_or(QString()), updated);
    }
};

QV_TEST_CLASS(LiveRefreshTest)
#include "live_refresh_test.moc"
