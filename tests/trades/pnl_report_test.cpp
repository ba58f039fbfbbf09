/*
 * Checks the daily profit and loss report from the JSON reader to the finished screen. The reader
 * and the closed trades' texts are tried alone, with rows of replies and expected strings. The
 * screen tests run in a signed-in session with a fixed clock, over a fake backend whose reply for
 * the report path each test may replace. They click the range chips, then compare the queries sent
 * and what the window shows. Loads are asynchronous, so a test waits for the screen's state before
 * it reads any figures.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/pnl/closed_trades_view.h"
#include "trades/pnl/daily_pnl_report_screen.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/date_time_pickers.h"
#include "ui/widgets/painted_text.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

using namespace testsupport;

namespace {

const QString kReportPath = QStringLiteral("/trading/pnl-report");
// 2025-03-09 07:03 in Kuala Lumpur.
const qint64 kReportNowMs = QDateTime(QDate(2025, 3, 8), QTime(23, 3), QTimeZone::utc()).toMSecsSinceEpoch();

// The default reply for the screen tests: it ends on 2025-03-09 and holds two readable trades and
// one text entry.
QByteArray rangeReport() { return FakeBackend::fixture(QStringLiteral("trades/pnl_report_range.json")); }
// The start is fixed and the end is the caller's, so a test can tell by the visible month which
// reply the screen took.
QByteArray emptyReport(const char *end) { return QByteArray(R"({"start":"2025-01-01","end":")") + end + R"(","days":[],"trades":[]})"; }

} // namespace

// A single object serves all tests. What must not leak from one to the next is renewed in init,
// which Qt Test calls before each test and each data row.
class PnlReportTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // Filled by the callback that openReport hands to the screen, one "key|title" text for each
    // opened day.
    QStringList openedDays;

    // Returns right after the push, while the report may still be loading; callers wait for the
    // state they need. A special reply has to be set before this call, or the first load gets the
    // default one.
    trades::DailyPnlReportScreen *openReport()
    {
        trades::PnlReportServices services{&f->context->session, &f->context->backend, {}};
        services.openDayTrades = [this](QWidget *, const QString &key, const QString &title) { openedDays << key + QLatin1Char('|') + title; };
        auto *screen = new trades::DailyPnlReportScreen(services, false);
        root->navigator()->push(screen, QStringLiteral("pnl-report"));
        return screen;
    }
    // The figures are painted by their own widget and are no QLabel, hence the separate lookup by
    // object name.
    QString figure(const char *key) { return require<ui::PaintedText>(window(), QString::fromLatin1(key))->text(); }
    QToolButton *chip(const QString &key) { return require<QToolButton>(window(), key); }

private Q_SLOTS:
    void init()
    {
        openedDays.clear();
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        start.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        // Fixes "now" at 23:03 UTC on 8 March, which is already 9 March in the session's time
        // zone. A screen that took today from UTC would be a day off in customRange.
        f->context->session.setClock([] { return kReportNowMs; });
        f->backend.onJson("GET", kReportPath, 200, rangeReport());
        // Signing in may send requests of its own; with those dropped, the first recorded one is
        // the screen's first load.
        f->backend.clearRequests();
    }
    void cleanup() { f.reset(); }

    void closedTradeTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("leverage");
        QTest::addColumn<QString>("prices");
        QTest::addColumn<QString>("exit");
        QTest::addColumn<QString>("pnl");
        QTest::addColumn<QString>("roi");
        // The points are the price move, 68000.00 - 67000.50 = 999.50, and the exit reason follows
        // the time after a dot.
        QTest::newRow("long, isolated, points, reason")
            << 0 << "BTC" << "Long" << "10x Isolated" << QString::fromUtf8("67000.50 → 68000.00  ·  Points 999.50")
            << QString::fromUtf8("2025-03-01 10:00:00  ·  tp") << "+40.00" << "ROI +14.92%";
        // What the trade lacks is left out, with no dot or label behind: no points, no reason and
        // an empty ROI text. The leverage falls back to 1x. The price rose by 27.50, a loss for a
        // short.
        QTest::newRow("short, no leverage, no roi") << 1 << "ETH" << "Short" << "1x Cross" << QString::fromUtf8("3100.00 → 3127.50")
                                                    << "2025-03-08 22:15:00" << "-27.50" << "";
    }
    void closedTradeTexts()
    {
        QFETCH(int, row);
        QFETCH(QString, symbol);
        QFETCH(QString, side);
        QFETCH(QString, leverage);
        QFETCH(QString, prices);
        QFETCH(QString, exit);
        QFETCH(QString, pnl);
        QFETCH(QString, roi);
        const trades::DailyPnlReport report = trades::readDailyPnlReportReply(json::decode(rangeReport()).as_object());
        trades::ClosedTradesModel model;
        model.setTrades(report.trades);
        // Also guards the next step: a failed comparison leaves the test, so tradeAt is not asked
        // for a row that isn't there.
        QCOMPARE(model.rowCount(), 2);  // the text entry is skipped
        // The labels are passed in by position, so the function needs no translations: long,
        // short, isolated, cross, points, ROI. Swapping two would change the texts without a
        // compile error.
        const trades::ClosedTradeText t = trades::closedTradeTextOf(
            model.tradeAt(row), {QStringLiteral("Long"), QStringLiteral("Short"), QStringLiteral("Isolated"),
                                 QStringLiteral("Cross"), QStringLiteral("Points"), QStringLiteral("ROI")});
        QCOMPARE(t.symbol, symbol);
        QCOMPARE(t.side, side);
        QCOMPARE(t.leverage, leverage);
        QCOMPARE(t.prices, prices);
        QCOMPARE(t.exit, exit);
        QCOMPARE(t.pnlText, pnl);
        QCOMPARE(t.roiText, roi);
    }

    // The report's reader: totals that are missing or no map read as zeros and "0" texts, a null
    // profit factor as none, a day's or a trade's entry that is no map is skipped, a null day
    // count as 0 and a decimal one truncated, a trade's null leverage as "1", its null points
    // and ROI as none.
    void dailyReportReader_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("totals");  // trades|wins|losses|pnl|profit factor ("none")
        QTest::addColumn<QString>("days");    // key:trades:pnl ("none") of each entry
        QTest::addColumn<QString>("trades");  // symbol:leverage:points:roi of each trade
        // Numbers and number texts may be mixed: wins "3" and pnl "12.5" read like plain numbers.
        // The day's 2.9 trades become 2, cut and not rounded to 3.
        QTest::newRow("full") << QByteArray(R"({"start":"2025-03-01","totals":{"trades":4,"wins":"3","losses":1,"pnl":"12.5",
            "profit_factor":2},"days":[{"date":"2025-03-02","trades":2.9,"pnl":1}],
            "trades":[{"symbol":"BTC/USDT","leverage":10,"points":3,"roi_percent":"5"}]})")
                              << "4|3|1|12.5|2" << "2025-03-02:2:1" << "BTC/USDT:10:yes:5";
        // A day whose date is null is kept with an empty key, and its null PnL counts as 0.
        QTest::newRow("nulls") << QByteArray(R"({"totals":{"trades":null,"pnl":null,"profit_factor":null},
            "days":[{"date":null,"trades":null,"pnl":null}],"trades":[{"symbol":null,"leverage":null,"points":null,
            "roi_percent":null}]})")
                               << "0|0|0|0|none" << ":0:0" << ":1:no:none";
        // Totals given as a list read as zeros, the day "x" is skipped, and trades given as a map
        // yield no trades. The PnL "soon" is none, unlike null, which gives 0; the missing trade
        // count is 0.
        QTest::newRow("wrong types") << QByteArray(R"({"totals":[1],"days":["x",{"date":"2025-03-03","pnl":"soon"}],
            "trades":{"symbol":"ETH"}})")
                                     << "0|0|0|0|none" << "2025-03-03:0:none" << "";
    }
    void dailyReportReader()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, totals);
        QFETCH(QString, days);
        // This local shares its name with the namespace. The trades:: uses below still compile,
        // because a name before :: is looked up among namespaces and types only.
        QFETCH(QString, trades);
        const trades::DailyPnlReport report = trades::readDailyPnlReportReply(json::decode(reply).as_object());
        const trades::PnlReportTotals &t = report.totals;
        // Turns an empty optional into "none", so a missing value can't be mistaken for 0 in the
        // joined texts. QString::number writes doubles without trailing zeros, so 2.0 appears as
        // "2".
        const auto number = [](std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("none"); };
        QCOMPARE(QStringList({t.trades, t.wins, t.losses, QString::number(t.pnl), number(t.profitFactor)}).join(u'|'), totals);
        QStringList dayTexts;
        for (const trades::PnlReportEntry &day : report.days)
            dayTexts << day.key + u':' + QString::number(day.trades) + u':' + number(day.pnl);
        QCOMPARE(dayTexts.join(u','), days);
        QStringList tradeTexts;
        for (const trades::ClosedTrade &trade : report.trades)
            tradeTexts << trade.symbol + u':' + trade.leverage + u':' + (trade.points ? "yes" : "no") + u':' + number(trade.roi);
        QCOMPARE(tradeTexts.join(u','), trades);
    }

    // 30 days first, the totals and the closed trades; screenshots at two widths.
    void showsTheReport()
    {
        trades::DailyPnlReportScreen *screen = openReport();
        QTRY_VERIFY(screen->report().has_value());
        // The first load sends a day count and no dates; start and end appear for a custom range
        // only.
        const RecordedRequest first = f->backend.requestsTo(kReportPath).first();
        QCOMPARE(first.query.toString(QUrl::FullyDecoded), QStringLiteral("days=30&timezone=Asia/Kuala_Lumpur"));
        QCOMPARE(first.header("Authorization"), QByteArray("Bearer tk"));
        QVERIFY(chip(QStringLiteral("pnl_range_30"))->isChecked());
        QCOMPARE(chip(QStringLiteral("pnl_range_30"))->text(), QStringLiteral("30D"));
        // The figures agree with each other: the two trades give 40.00 - 27.50 = 12.50, and 12.50
        // of 700.00 is 1.79%.
        QCOMPARE(figure(trades::DailyPnlReportScreen::kTotalValue), QStringLiteral("+12.50 USDT"));
        QCOMPARE(figure(trades::DailyPnlReportScreen::kTotalRoi), QStringLiteral("Total ROI +1.79%"));
        QCOMPARE(require<QLabel>(window(), QStringLiteral("pnl_stat_1"))->text(), QStringLiteral("1 / 1"));
        QCOMPARE(require<QLabel>(window(), QStringLiteral("pnl_stat_2"))->text(), QStringLiteral("50.00%"));
        QCOMPARE(require<QLabel>(window(), QStringLiteral("pnl_stat_3"))->text(), QStringLiteral("-"));
        QCOMPARE(require<QLabel>(window(), QStringLiteral("pnl_stat_4"))->text(), QStringLiteral("700.00 USDT"));
        QCOMPARE(require<QListView>(window(), trades::DailyPnlReportScreen::kClosedTrades)->model()->rowCount(), 2);
        QCOMPARE(screen->visibleMonth(), QDate(2025, 3, 1));
        // The calendar shows the month of the reply's end; a day opens its closed trades.
        QVERIFY(isShown(window(), QStringLiteral("pnl_calendar")));
        // The click goes through the calendar to the callback set in openReport, which records the
        // day's key and the title.
        click(require<QWidget>(window(), QStringLiteral("pnl_day_2025-03-01")));
        QCOMPARE(openedDays, QStringList{QStringLiteral("2025-03-01|Strategy Trades")});
        // Two widths in two themes give four pictures, such as pnl_report_1280_light. They are
        // saved, not compared; the short pump lets the new size and colours be drawn first.
        for (const int width : {1280, 600}) {
            window()->resize(width, 800);
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                f->context->themeMode.setThemeMode(mode);
                pump(20);
                saveScreenshotAndMalay(window(), QStringLiteral("pnl_report_%1_%2").arg(width).arg(mode == ui::ThemeMode::Light ? "light" : "dark"));
            }
        }
    }

    // 7 days chosen while 30 days load: the late 30-day reply is dropped.
    void latestLoadWins()
    {
        // The 30-day reply is held back for 500 ms and ends in January, while the other ranges are
        // answered at once with a report that ends in March. The visible month thus shows which
        // reply won.
        f->backend.onHandler("GET", kReportPath, [](const RecordedRequest &r) {
            if (r.query.queryItemValue(QStringLiteral("days")) == QLatin1String("30")) {
                FakeResponse slow = FakeResponse::json(200, emptyReport("2025-01-30"));
                slow.delayMs = 500;
                return slow;
            }
            return FakeResponse::json(200, rangeReport());
        });
        trades::DailyPnlReportScreen *screen = openReport();
        // The 30-day request must be on its way before the other chip is clicked, or there would
        // be no late reply to drop.
        QVERIFY(f->backend.waitForRequest(kReportPath, 1));
        click(chip(QStringLiteral("pnl_range_7")));
        QTRY_VERIFY(screen->report().has_value());
        QCOMPARE(screen->rangeDays(), std::optional<int>(7));
        QCOMPARE(f->backend.requestsTo(kReportPath).last().query.queryItemValue(QStringLiteral("days")), QStringLiteral("7"));
        // Longer than the 500 ms delay, so the late reply has arrived by now. Had it been taken,
        // the calendar would stand at January 2025.
        pump(800);
        QCOMPARE(screen->visibleMonth(), QDate(2025, 3, 1));  // still the 7-day reply (end 2025-03-09)
        QVERIFY(!screen->isLoading());
        // The chip already chosen does nothing.
        const int sent = f->backend.countOf(kReportPath);
        // A checkable button would switch itself off on a second click; the chip has to stay
        // checked and send nothing.
        click(chip(QStringLiteral("pnl_range_7")));
        pump(50);
        QCOMPARE(f->backend.countOf(kReportPath), sent);
        QVERIFY(chip(QStringLiteral("pnl_range_7"))->isChecked());
    }

    // The custom range by keyboard: today - 365 .. today, opening on the last 30 days.
    void customRange()
    {
        trades::DailyPnlReportScreen *screen = openReport();
        QTRY_VERIFY(screen->report().has_value());
        click(chip(QString::fromLatin1(trades::DailyPnlReportScreen::kRangeCustom)));
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(ui::kRangeStartCalendar)));
        auto *start = require<QCalendarWidget>(window(), ui::kRangeStartCalendar);
        auto *end = require<QCalendarWidget>(window(), ui::kRangeEndCalendar);
        // With today at 2025-03-09, 365 days back is 2024-03-09, as 29 February 2024 lies before
        // that span.
        QCOMPARE(start->minimumDate(), QDate(2024, 3, 9));
        QCOMPARE(end->maximumDate(), QDate(2025, 3, 9));
        // Both ends count: 8 to 28 February is 21 days and 1 to 9 March is 9, together 30.
        QCOMPARE(start->selectedDate(), QDate(2025, 2, 8));
        QCOMPARE(end->selectedDate(), QDate(2025, 3, 9));
        // The start moves first. The other way round, the range would for a moment run backwards,
        // from 8 February to 31 January.
        start->setSelectedDate(QDate(2025, 1, 15));
        end->setSelectedDate(QDate(2025, 1, 31));
        // The calendar hands its focus to an inner widget, so the key goes there if there is one
        // and to the calendar itself if not.
        QTest::keyClick(end->focusWidget() ? end->focusWidget() : end, Qt::Key_Return);
        QTRY_VERIFY(screen->customRange().has_value());
        // The range is set before its request is seen by the backend, so the query is polled for.
        // Start and end take the place of the day count.
        QTRY_COMPARE(f->backend.requestsTo(kReportPath).last().query.toString(QUrl::FullyDecoded),
                     QStringLiteral("start=2025-01-15&end=2025-01-31&timezone=Asia/Kuala_Lumpur"));
        QCOMPARE(chip(QString::fromLatin1(trades::DailyPnlReportScreen::kRangeCustom))->text(),
                 QStringLiteral("2025-01-15 - 2025-01-31"));
        QVERIFY(!chip(QStringLiteral("pnl_range_30"))->isChecked());
        // A preset clears the custom range and loads again.
        click(chip(QStringLiteral("pnl_range_90")));
        // Polled as well, since the last request is still the custom one until the new load goes
        // out.
        QTRY_COMPARE(f->backend.requestsTo(kReportPath).last().query.queryItemValue(QStringLiteral("days")), QStringLiteral("90"));
        QVERIFY(!screen->customRange());
    }

    // A first failure shows the error and Retry; a failed reload keeps the report silently.
    void failures()
    {
        // The same path is given a new reply at each stage: failure, success, failure. The reply
        // has to be replaced before the click that triggers the load.
        f->backend.onJson("GET", kReportPath, 500, R"({"detail":"down"})");
        trades::DailyPnlReportScreen *screen = openReport();
        QTRY_VERIFY(isShown(window(), QString::fromLatin1(trades::DailyPnlReportScreen::kErrorText)));
        QVERIFY(require<QLabel>(window(), trades::DailyPnlReportScreen::kErrorText)->text().startsWith(
            QStringLiteral("Error loading daily report: ")));
        f->backend.onJson("GET", kReportPath, 200, rangeReport());
        click(require<QPushButton>(window(), trades::DailyPnlReportScreen::kRetry));
        QTRY_VERIFY(screen->report().has_value());
        QVERIFY(isShown(window(), QString::fromLatin1(trades::DailyPnlReportScreen::kTotalValue)));
        f->backend.onJson("GET", kReportPath, 500, R"({"detail":"down"})");
        click(chip(QStringLiteral("pnl_range_180")));
        // The end of loading is the one sign of this failure, as the screen shows no error. The
        // old total has to remain and the progress has to be hidden again.
        QTRY_VERIFY(!screen->isLoading());
        QVERIFY(!isShown(window(), QString::fromLatin1(trades::DailyPnlReportScreen::kErrorText)));
        QCOMPARE(figure(trades::DailyPnlReportScreen::kTotalValue), QStringLiteral("+12.50 USDT"));
        QVERIFY(!isShown(window(), QString::fromLatin1(trades::DailyPnlReportScreen::kProgress)));
    }
};

// Q_OBJECT in a .cpp file needs the moc output included after the class, as done below; without it
// the meta-object is undefined when linking.
QV_TEST_CLASS(PnlReportTest)
#include "pnl_report_test.moc"
