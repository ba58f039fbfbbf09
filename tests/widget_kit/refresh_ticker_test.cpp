/*
 * Tests how periodic refresh ticks are timed, from the random spread of a period and the delay to
 * a timeframe boundary up to the ticker that uses them. The ticker tests run on a ManualClock that
 * supplies both the time and the timers, so days pass at once and tick instants compare exactly;
 * the last test uses Qt's own timers instead. The large table drives one ticker per row through a
 * scripted list of events. The setup's lambdas share the clock, the flags and the tick list with
 * the test body by reference, so those locals must outlive the last tick.
 */
#include "support/manual_timer.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_activity_state.h"
#include "widget_kit/refresh_ticker.h"

#include <QTest>
#include <QWidget>

#include <memory>

using std::chrono::microseconds;
using std::chrono::milliseconds;
using widget_kit::RefreshSchedule;
using widget_kit::RefreshTicker;

// Lets a schedule travel through QVariant, which addColumn and QFETCH need for the "schedule"
// column. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RefreshSchedule)

namespace {

constexpr qint64 kTickerFiveMinutes = 300000;
// A 5m candle close, well after the epoch.
constexpr qint64 kTickerClose = 5000000 * kTickerFiveMinutes;
// The int product 86400000 still fits before it widens to qint64; multiples such as 13 *
// kTickerDay are then computed in 64 bits.
constexpr qint64 kTickerDay = 24 * 3600 * 1000;

// A timer that fires a little before its time, as a coarse Qt timer may.
class EarlyTickerTimer : public timing::OneShotTimer {
public:
    explicit EarlyTickerTimer(std::unique_ptr<timing::OneShotTimer> timer) : m_timer(std::move(timer)) {}
    void start(milliseconds delay, std::function<void()> fired) override
    {
        // A delay of 14000 ms is started as 13997. The clamp keeps delays below 3 ms from turning
        // negative.
        m_timer->start(std::max(milliseconds(0), delay - milliseconds(3)), std::move(fired));
    }
    void cancel() override { m_timer->cancel(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    std::unique_ptr<timing::OneShotTimer> m_timer;
};

} // namespace

class RefreshTickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs the slot of the same name without _data once per row. The rows agree with
    // period * (1 + fraction * (2 * draw - 1)), so a draw of 0 gives the shortest period, 0.5 the
    // period itself, and draws near 1 approach the longest.
    void jitterSpread_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<double>("draw");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("zero stays") << qint64(0) << 0.9 << 0.2 << qint64(0);
        QTest::newRow("negative stays") << qint64(-5) << 0.9 << 0.2 << qint64(-5);
        QTest::newRow("lowest draw of 30 s") << qint64(30000000) << 0.0 << 0.2 << qint64(24000000);
        QTest::newRow("middle draw of 60 s") << qint64(60000000) << 0.5 << 0.2 << qint64(60000000);
        // 1 * 0.8 = 0.8 has to come out as 1, since a period of 0 would make a repeating timer
        // fire without a pause.
        QTest::newRow("1 us never becomes 0") << qint64(1) << 0.0 << 0.2 << qint64(1);
        // 5 * (1 - 0.2 * 0.5) = 4.5, which rounds to 5.
        QTest::newRow("half a microsecond rounds up") << qint64(5) << 0.25 << 0.2 << qint64(5);  // 4.5
        // With the fraction held at 0.9 the lowest draw leaves a tenth of the period, 100 of 1000;
        // an unlimited 3.0 would give a negative one.
        QTest::newRow("fraction above 0.9 is 0.9") << qint64(1000) << 0.0 << 3.0 << qint64(100);
        QTest::newRow("negative fraction is 0") << qint64(1000) << 0.0 << -1.0 << qint64(1000);
    }
    void jitterSpread()
    {
        QFETCH(qint64, period);
        QFETCH(double, draw);
        QFETCH(double, fraction);
        // The injected draw replaces the random generator, which makes each row repeatable.
        widget_kit::RefreshJitter jitter([draw] { return draw; });
        QTEST(qint64(jitter(microseconds(period), fraction).count()), "expected");
    }

    void manyDrawsStayInRange()
    {
        // No draw function and no fraction are passed here; the bounds below are 30 s less and
        // plus 20 percent, with the upper end excluded.
        widget_kit::RefreshJitter jitter;
        const microseconds period(30000000);
        microseconds lowest = period, highest = period;
        for (int i = 0; i < 20000; ++i) {
            const microseconds p = jitter(period);
            QVERIFY(p >= microseconds(24000000) && p < microseconds(36000000));
            lowest = std::min(lowest, p);
            highest = std::max(highest, p);
        }
        // One generator spreads the draws over the whole range.
        QVERIFY(lowest < microseconds(24500000));
        // Each outer half second is 1/24 of the 12 s range, so 20000 even draws practically cannot
        // miss it.
        QVERIFY(highest > microseconds(35500000));
        // Whole milliseconds drop the rest of a millisecond, as a timer does.
        widget_kit::RefreshJitter top([] { return 0.99999; });
        // 60000 * 1.199996 = 71999.76, cut to 71999.
        QCOMPARE(top.spreadMs(milliseconds(60000)).count(), 71999);
        widget_kit::RefreshJitter low([] { return 0.0; });
        // 0.8 ms would be cut to 0, so the result is held at 1 ms or more.
        QCOMPARE(low.spreadMs(milliseconds(1)).count(), 1);
    }

    void boundaryDelay_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("timeframe");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("delay");
        // Boundaries lie at each close plus the offset. At 3 s past the close, the one at 14 s is
        // still ahead: 14000 - 3000 = 11000.
        QTest::newRow("3 s after a close, 14 s grace") << kTickerClose + 3000 << kTickerFiveMinutes << qint64(14000) << qint64(11000);
        QTest::newRow("20 s after a close") << kTickerClose + 20000 << kTickerFiveMinutes << qint64(14000) << qint64(294000);
        // A boundary that is exactly now counts as past, so the wait is a whole timeframe and not
        // 0.
        QTest::newRow("just at the grace's end") << kTickerClose + 14000 << kTickerFiveMinutes << qint64(14000) << kTickerFiveMinutes;
        // The close is 300 ms away, but the delay is raised to the 1 s minimum.
        QTest::newRow("at least 1 s") << kTickerClose - 300 << qint64(60000) << qint64(0) << qint64(1000);
        // 90 s past one close is 30 s past the next, so from 1 s after a close the wait is 30000 -
        // 1000 = 29000.
        QTest::newRow("an offset past a whole timeframe") << kTickerClose + 1000 << qint64(60000) << qint64(90000) << qint64(29000);
        // The epoch was a Thursday, so day 5 is a Tuesday and the next Monday is day 11. Plain
        // multiples of seven days would give Thursdays.
        QTest::newRow("a week starts on Monday") << 5 * kTickerDay << 7 * kTickerDay << qint64(0) << 6 * kTickerDay;
        // The next minute starts at 0, 1000 ms away. Division that truncates toward zero would
        // skip it and find 60000 instead.
        QTest::newRow("before the epoch") << qint64(-1000) << qint64(60000) << qint64(0) << qint64(1000);
    }
    void boundaryDelay()
    {
        QFETCH(qint64, now);
        QFETCH(qint64, timeframe);
        QFETCH(qint64, offset);
        QTEST(qint64(widget_kit::delayToTimeframeBoundary(now, milliseconds(timeframe), milliseconds(offset)).count()),
              "delay");
    }

    // Each option on one clock: the events (milliseconds after the start, then what happens) and
    // the instants of the ticks. The application counts as paused 60 s after it leaves the front.
    void ticks_data()
    {
        QTest::addColumn<RefreshSchedule>("schedule");
        QTest::addColumn<QList<double>>("draws");
        QTest::addColumn<bool>("stopWhilePaused");
        QTest::addColumn<int>("resumeDelay");  // -1: none
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<qint64>("until");
        QTest::addColumn<QList<qint64>>("ticks");

        const RefreshSchedule minute = RefreshSchedule::fixed(milliseconds(60000));
        const RefreshSchedule candles = RefreshSchedule::timeframeBoundary(milliseconds(kTickerFiveMinutes), milliseconds(14000));
        QTest::newRow("fixed period") << minute << QList<double>{} << false << -1 << qint64(0) << QStringList{}
                                      << qint64(200000) << QList<qint64>{60000, 120000, 180000};
        // The draw 0.0 gives 48000 for every period. Had the second draw been used, the second
        // tick would come at 48000 + 69600 = 117600.
        QTest::newRow("jittered once keeps its draw")
            << RefreshSchedule::jitteredOnce(milliseconds(60000)) << QList<double>{0.0, 0.9} << false << -1 << qint64(0)
            << QStringList{} << qint64(150000) << QList<qint64>{48000, 96000, 144000};
        // The draws give periods of 24000, 30000 and 33000, which add up to the expected instants.
        QTest::newRow("jittered at every arming")
            << RefreshSchedule::jitteredEachArming(milliseconds(30000)) << QList<double>{0.0, 0.5, 0.75} << false << -1
            << qint64(0) << QStringList{} << qint64(90000) << QList<qint64>{24000, 54000, 87000};
        // The first arming would have fired at 30000; the restart drops it and draws 0.0, giving
        // 10000 + 24000 = 34000.
        QTest::newRow("restart draws again")
            << RefreshSchedule::jitteredEachArming(milliseconds(30000)) << QList<double>{0.5, 0.0} << false << -1
            << qint64(0) << QStringList{"10000 restart"} << qint64(50000) << QList<qint64>{34000};
        QTest::newRow("boundary: the close that has just passed")
            << candles << QList<double>{} << false << -1 << kTickerClose + 3000 << QStringList{} << qint64(700000)
            << QList<qint64>{11000, 311000, 611000};
        QTest::newRow("boundary: the next close") << candles << QList<double>{} << false << -1 << kTickerClose + 20000
                                                  << QStringList{} << qint64(600000) << QList<qint64>{294000, 594000};
        // The boundary at 314000 falls while the dashboard is hidden. It is skipped but still arms
        // the next one, and showing the dashboard at 320000 brings no catch-up tick.
        QTest::newRow("boundary: a skipped tick keeps the rhythm")
            << candles << QList<double>{} << false << -1 << kTickerClose << QStringList{"100000 hideDashboard", "320000 showDashboard"}
            << qint64(700000) << QList<qint64>{14000, 614000};
        // The follow-up comes at 20000 + 10000 = 30000, and the next tick is the boundary at
        // 314000, not one timeframe after the follow-up.
        QTest::newRow("boundary: a follow-up, then the closes again")
            << candles << QList<double>{} << false << -1 << kTickerClose << QStringList{"20000 followUp:10000"} << qint64(320000)
            << QList<qint64>{14000, 30000, 314000};
        QTest::newRow("boundary: a week") << RefreshSchedule::timeframeBoundary(milliseconds(7 * kTickerDay), milliseconds(0))
                                          << QList<double>{} << false << -1 << 5 * kTickerDay << QStringList{} << 13 * kTickerDay
                                          << QList<qint64>{6 * kTickerDay, 13 * kTickerDay};
        // The pause begins at 10000 + 60000 = 70000, so the tick at 60000 still comes. The timer
        // keeps running through the pause: 120000 is skipped and 180000 keeps the old rhythm.
        QTest::newRow("skipped while paused") << minute << QList<double>{} << false << -1 << qint64(0)
                                              << QStringList{"10000 background", "100000 armed", "150000 foreground"}
                                              << qint64(190000) << QList<qint64>{60000, 180000};
        // Here the pause disarms the timer, and the resume at 100000 starts a full period, hence
        // 160000 rather than 180000.
        QTest::newRow("stopped while paused, armed again on resume")
            << minute << QList<double>{} << true << -1 << qint64(0)
            << QStringList{"10000 background", "80000 idle", "100000 foreground"} << qint64(230000)
            << QList<qint64>{60000, 160000, 220000};
        // The pause at 70000 comes before the first tick at 73000. The resume gives 100000 + 900,
        // and the next period counts from that tick.
        QTest::newRow("stopped while paused, a tick after the resume delay")
            << RefreshSchedule::jitteredEachArming(milliseconds(73000)) << QList<double>{0.5} << true << 900 << qint64(0)
            << QStringList{"10000 background", "100000 foreground"} << qint64(180000) << QList<qint64>{100900, 173900};
        // The resume tick at 151200 replaces the one due at 180000, and the rhythm goes on from
        // there.
        QTest::newRow("a resume delay without stopping")
            << minute << QList<double>{} << false << 1200 << qint64(0) << QStringList{"10000 background", "150000 foreground"}
            << qint64(220000) << QList<qint64>{60000, 151200, 211200};
        QTest::newRow("restart while paused waits for the resume")
            << minute << QList<double>{} << true << -1 << qint64(0)
            << QStringList{"10000 background", "80000 restart", "85000 idle", "100000 foreground"} << qint64(170000)
            << QList<qint64>{60000, 160000};
        // The resume tick at 100500 finds the widget hidden and is skipped, but still arms the
        // next period: 100500 + 60000.
        QTest::newRow("the resume tick is skipped while hidden")
            << minute << QList<double>{} << true << 500 << qint64(0)
            << QStringList{"10000 hideWidget", "20000 background", "100000 foreground", "110000 showWidget"}
            << qint64(170000) << QList<qint64>{160500};
        QTest::newRow("hidden dashboard") << minute << QList<double>{} << false << -1 << qint64(0)
                                          << QStringList{"30000 hideDashboard", "90000 showDashboard"} << qint64(130000)
                                          << QList<qint64>{120000};
        QTest::newRow("hidden widget") << minute << QList<double>{} << false << -1 << qint64(0)
                                       << QStringList{"30000 hideWidget", "90000 showWidget"} << qint64(130000)
                                       << QList<qint64>{120000};
        QTest::newRow("stop, then restart") << minute << QList<double>{} << false << -1 << qint64(0)
                                            << QStringList{"30000 stop", "90000 idle", "100000 restart"} << qint64(200000)
                                            << QList<qint64>{160000};
        QTest::newRow("never after the owner is gone") << minute << QList<double>{} << false << -1 << qint64(0)
                                                       << QStringList{"70000 dropOwner"} << qint64(300000)
                                                       << QList<qint64>{60000};
        // Idle is checked at 150000, after the tick due at 120000, so the row holds whether the
        // ticker disarms when the widget goes or at that next tick.
        QTest::newRow("never after the widget is gone") << minute << QList<double>{} << false << -1 << qint64(0)
                                                        << QStringList{"70000 dropWidget", "150000 idle"} << qint64(300000)
                                                        << QList<qint64>{60000};
    }
    void ticks()
    {
        QFETCH(RefreshSchedule, schedule);
        QFETCH(QList<double>, draws);
        QFETCH(bool, stopWhilePaused);
        QFETCH(int, resumeDelay);
        QFETCH(qint64, start);
        QFETCH(QStringList, events);
        QFETCH(qint64, until);

        testsupport::ManualClock clock;
        clock.now = start;
        // Its timer comes from the same clock, so the 60 s until the pause pass in step with the
        // ticks.
        settings::AppActivityState activity(clock.makeTimer());
        qsizetype nextDraw = 0;
        // Draws are taken in order and the last one repeats. Rows without draws get 0.5, which
        // leaves a period unchanged.
        widget_kit::RefreshJitter jitter([&] { return draws.isEmpty() ? 0.5 : draws[std::min(nextDraw++, draws.size() - 1)]; });
        bool dashboardShown = true;
        auto widget = std::make_unique<QWidget>();
        widget->show();
        // Declared after the clock, activity, jitter and widget, so at the end of the slot the
        // owner is destroyed while those still exist.
        auto owner = std::make_unique<QObject>();
        QList<qint64> ticks;

        widget_kit::RefreshTickerSetup setup;
        setup.schedule = schedule;
        setup.onTick = [&] { ticks.append(clock.now - start); };
        setup.activity = &activity;
        setup.stopWhilePaused = stopWhilePaused;
        // With -1 the option stays unset, which differs from a delay of 0.
        if (resumeDelay >= 0)
            setup.resumeDelay = milliseconds(resumeDelay);
        setup.dashboardVisible = [&] { return dashboardShown; };
        setup.widget = widget.get();
        setup.jitter = &jitter;
        setup.timers = [&clock] { return clock.makeTimer(); };
        setup.clock = [&clock] { return clock.now; };
        auto *ticker = new RefreshTicker(std::move(setup), owner.get());
        // Turns null when the ticker is destroyed, so the idle and armed checks fail cleanly
        // instead of reading a dead object.
        QPointer<RefreshTicker> alive(ticker);

        // Events must be listed in ascending time, as the clock only moves forward. After
        // dropOwner a row must not use stop, restart or followUp, which go through the raw ticker
        // pointer; after dropWidget it must not show or hide the widget.
        for (const QString &event : std::as_const(events)) {
            const qint64 at = event.section(QLatin1Char(' '), 0, 0).toLongLong();
            const QString what = event.section(QLatin1Char(' '), 1);
            // Event times count from the start, so they are turned into a distance from the
            // present instant. Timers due on the way fire before the event is applied.
            clock.advance(start + at - clock.now);
            // An event name that matches no branch fails the row, so a typing error in the table
            // cannot pass unnoticed.
            if (what == QLatin1String("background"))
                activity.setAppForeground(false);
            else if (what == QLatin1String("foreground"))
                activity.setAppForeground(true);
            else if (what == QLatin1String("hideDashboard"))
                dashboardShown = false;
            else if (what == QLatin1String("showDashboard"))
                dashboardShown = true;
            else if (what == QLatin1String("hideWidget"))
                widget->hide();
            else if (what == QLatin1String("showWidget"))
                widget->show();
            else if (what == QLatin1String("stop"))
                ticker->stop();
            else if (what == QLatin1String("restart"))
                ticker->restart();
            else if (what.startsWith(QLatin1String("followUp:")))
                ticker->tickAfter(milliseconds(what.section(QLatin1Char(':'), 1).toLongLong()));
            else if (what == QLatin1String("dropOwner"))
                owner.reset();
            else if (what == QLatin1String("dropWidget"))
                widget.reset();
            else if (what == QLatin1String("idle"))
                QVERIFY2(alive && !alive->isActive(), qPrintable(event));
            else if (what == QLatin1String("armed"))
                QVERIFY2(alive && alive->isActive(), qPrintable(event));
            else
                QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
        }
        // A tick due exactly at the end is included, as the week row expects with its tick at 13
        // days.
        clock.advance(start + until - clock.now);
        QTEST(ticks, "ticks");
    }

    // A timer that fires early ticks once per boundary, not again a second later.
    void anEarlyTimerTicksOncePerBoundary()
    {
        testsupport::ManualClock clock;
        clock.now = kTickerClose;
        QList<qint64> ticks;
        widget_kit::RefreshTickerSetup setup;
        setup.schedule = RefreshSchedule::timeframeBoundary(milliseconds(kTickerFiveMinutes), milliseconds(14000));
        setup.onTick = [&] { ticks.append(clock.now - kTickerClose); };
        setup.timers = [&clock] { return std::make_unique<EarlyTickerTimer>(clock.makeTimer()); };
        setup.clock = [&clock] { return clock.now; };
        RefreshTicker ticker(std::move(setup));
        clock.advance(620000);
        // The tick at 13997 is 3 ms ahead of its boundary. Measuring the next delay from there
        // would find that same boundary again and, with the 1 s minimum, tick twice; the next wait
        // has to aim at 314000.
        QCOMPARE(ticks, (QList<qint64>{13997, 313997, 613997}));
    }

    // A tick may end the ticker's owner: nothing runs on it afterwards.
    void aTickMayEndItsOwner()
    {
        testsupport::ManualClock clock;
        auto owner = std::make_unique<QObject>();
        int ticks = 0;
        widget_kit::RefreshTickerSetup setup;
        setup.schedule = RefreshSchedule::fixed(milliseconds(1000));
        setup.onTick = [&] {
            // Counted before the reset, because destroying the owner may also destroy the function
            // that is running and its captures.
            ++ticks;
            owner.reset();
        };
        setup.timers = [&clock] { return clock.makeTimer(); };
        setup.clock = [&clock] { return clock.now; };
        new RefreshTicker(std::move(setup), owner.get());
        clock.advance(5000);
        QCOMPARE(ticks, 1);
        // No timer may stay armed after the owner has gone, even though the tick that removed it
        // would normally arm the next one.
        QCOMPARE(clock.pending(), 0);
    }

    // On Qt's own timers: ticks come, and none after the owner has gone.
    void qtTimersEndWithTheOwner()
    {
        int ticks = 0;
        auto owner = std::make_unique<QObject>();
        widget_kit::RefreshTickerSetup setup;
        setup.schedule = RefreshSchedule::fixed(milliseconds(5));
        setup.onTick = [&ticks] { ++ticks; };
        // Neither timers nor a clock is set, which selects the Qt timers.
        new RefreshTicker(std::move(setup), owner.get());
        // Waiting for a second tick shows that the timer was armed again after the first.
        QTRY_VERIFY(ticks > 1);
        owner.reset();
        const int seen = ticks;
        // Keeps the event loop running so that a leftover 5 ms timer would get its chance to raise
        // the count.
        testsupport::pump(40);
        QCOMPARE(ticks, seen);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included at the
// end of that same file.
QV_TEST_CLASS(RefreshTickerTest)
#include "refresh_ticker_test.moc"
