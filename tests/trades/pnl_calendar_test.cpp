/*
 * Checks the daily profit and loss calendar, first through plain functions and then on a card in a
 * window. A JSON reply is read into a report, the report gives its bounds, and report, bounds and
 * a month together give the day cells. The card is shown from those same three values, and its
 * arrows and days are found by object name and clicked. A click on an arrow comes back through a
 * callback, which shows the new month by calling showMonth again.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "trades/pnl/pnl_calendar.h"
#include "trades/pnl/pnl_calendar_card.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

// Qt Test runs the private slots as tests; a slot whose name ends in _data is not a test itself
// but fills the rows for the slot it is named after.
class PnlCalendarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected count is the distance from the week's first day to the first of the month,
    // modulo 7. 2025-03-01 is a Saturday, 6 in Qt's numbering: with Monday (1) first that is 6 - 1
    // = 5 blanks, with Sunday (7) first 6 - 7 = -1, which wraps to 6.
    void leadingBlanks_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("firstDay");
        QTest::addColumn<int>("blanks");
        QTest::newRow("a Sunday start, Monday first") << QDate(2025, 6, 1) << int(Qt::Monday) << 6;
        QTest::newRow("a Sunday start, Sunday first") << QDate(2025, 6, 1) << int(Qt::Sunday) << 0;
        QTest::newRow("a Saturday start, Sunday first") << QDate(2025, 3, 1) << int(Qt::Sunday) << 6;
        QTest::newRow("a Saturday start, Monday first") << QDate(2025, 3, 1) << int(Qt::Monday) << 5;
        QTest::newRow("a Monday start, Monday first") << QDate(2024, 1, 1) << int(Qt::Monday) << 0;
    }
    void leadingBlanks()
    {
        QFETCH(QDate, month);
        QFETCH(int, firstDay);
        QFETCH(int, blanks);
        QCOMPARE(trades::leadingBlankCells(month, Qt::DayOfWeek(firstDay)), blanks);
    }

    void monthsAndCells()
    {
        // Both steps cross the end of a year, where the year has to change along with the month.
        QCOMPARE(trades::previousMonth(QDate(2025, 1, 1)), QDate(2024, 12, 1));
        QCOMPARE(trades::nextMonth(QDate(2024, 12, 1)), QDate(2025, 1, 1));
        const trades::DailyPnlReport leap =
            trades::readDailyPnlReportReply(json::decode(R"({"start":"2024-02-01","end":"2024-02-29"})").as_object());
        const auto bounds = trades::pnlCalendarBounds(leap);
        QVERIFY(bounds);
        // One cell for each day of the leap February; blanks are not among the cells.
        QCOMPARE(trades::pnlMonthCells(leap, *bounds, QDate(2024, 2, 1)).size(), 29);
        // An end that is no date leaves the report without bounds, so the optional has to be
        // tested before it is dereferenced.
        QVERIFY(!trades::pnlCalendarBounds(
            trades::readDailyPnlReportReply(json::decode(R"({"start":"2024-02-01","end":"soon"})").as_object())));
    }

    // A day's PnL that is no number is shown as "—" (not as an unsigned 0) and is not signed.
    void dayPnlThatIsNoNumber_data()
    {
        // The column holds raw JSON, so a text value brings its own quotes. 1e400 is beyond the
        // range of a double and ends up like NaN and infinity. A null differs from bad text: it
        // counts as 0 and shows 0.00, yet the day is unsigned too.
        QTest::addColumn<QByteArray>("pnl");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("signedDay");
        QTest::newRow("number") << QByteArray("-3.5") << QStringLiteral("-3.50") << true;
        QTest::newRow("decimal text") << QByteArray("\"12.25\"") << QStringLiteral("+12.25") << true;
        QTest::newRow("NaN text") << QByteArray("\"NaN\"") << QStringLiteral("\u2014") << false;
        QTest::newRow("1e400 text") << QByteArray("\"1e400\"") << QStringLiteral("\u2014") << false;
        QTest::newRow("infinity text") << QByteArray("\"-inf\"") << QStringLiteral("\u2014") << false;
        QTest::newRow("a word") << QByteArray("\"soon\"") << QStringLiteral("\u2014") << false;
        QTest::newRow("null") << QByteArray("null") << QStringLiteral("0.00") << false;
    }
    void dayPnlThatIsNoNumber()
    {
        QFETCH(QByteArray, pnl);
        QFETCH(QString, shown);
        QFETCH(bool, signedDay);
        ScreenFixture f;
        const trades::DailyPnlReport report = trades::readDailyPnlReportReply(
            json::decode("{\"start\":\"2025-03-01\",\"end\":\"2025-03-05\",\"days\":"
                         "[{\"date\":\"2025-03-02\",\"trades\":2,\"pnl\":" + pnl + "}]}").as_object());
        const trades::PnlCalendarBounds bounds = *trades::pnlCalendarBounds(report);
        const QList<trades::PnlDayCell> cells = trades::pnlMonthCells(report, bounds, QDate(2025, 3, 1));
        // Cells start at the first of the month, so index 1 is 2025-03-02, the one day with an
        // entry.
        QCOMPARE(cells.at(1).isSigned(), signedDay);
        auto *card = new trades::PnlCalendarCard([](const QDate &) {}, [](const QString &) {});
        card->setParent(f.window.get());
        card->showMonth(report, bounds, QDate(2025, 3, 1));
        card->show();
        QCOMPARE(require<trades::PnlDayCellButton>(f.window.get(), QStringLiteral("pnl_day_2025-03-02"))->secondLine(), shown);
        delete card;
    }

    // The range 2025-01-20 .. 2025-03-05: month bounds, days out of range, today, neutral and
    // signed days, a day's tap; in Simplified Chinese.
    void rangeExample()
    {
        ScreenFixture f;
        f.showRoot();
        f.context->locale.setLanguageTag(QStringLiteral("zh"));
        // The reply names its own today, which keeps the label checked below independent of the
        // machine's clock. 2025-03-03 is listed twice, and 2025-02-10 has a PnL but no trades.
        const trades::DailyPnlReport report = trades::readDailyPnlReportReply(json::decode(R"({"start":"2025-01-20","end":"2025-03-05","today":"2025-03-05",
            "days":[{"date":"2025-03-01","pnl":12.5,"trades":2},{"date":"2025-03-02","pnl":0,"trades":3},
                    {"date":"2025-03-03","pnl":"-4","trades":1},{"date":"2025-03-03","pnl":-7.25,"trades":1},
                    {"date":"2025-02-10","pnl":5,"trades":0}]})").as_object());
        const trades::PnlCalendarBounds bounds = *trades::pnlCalendarBounds(report);
        QDate month(2025, 3, 1);
        QStringList opened;
        trades::PnlCalendarCard *card = nullptr;
        // The card pointer is declared first because the lambda captures it by reference; it is
        // set long before an arrow can be clicked.
        card = new trades::PnlCalendarCard([&](const QDate &m) { month = m; card->showMonth(report, bounds, month); },
                                           [&](const QString &key) { opened << key; });
        QWidget *host = f.window.get();
        card->setParent(host);
        card->setGeometry(0, 0, 600, 620);
        card->showMonth(report, bounds, month);
        card->show();
        // Looks the button up on each call instead of keeping pointers, since another month has
        // other days.
        auto cell = [&](const QString &key) { return require<trades::PnlDayCellButton>(host, QStringLiteral("pnl_day_") + key); };
        QCOMPARE(require<QLabel>(host, trades::PnlCalendarCard::kMonthLabel)->text(), QStringLiteral("2025-03"));
        // The range ends in March and starts in January, so from March the only way is back.
        QVERIFY(!require<QToolButton>(host, trades::PnlCalendarCard::kNext)->isEnabled());
        QVERIFY(require<QToolButton>(host, trades::PnlCalendarCard::kPrevious)->isEnabled());
        // Days 6 to 31 March lie after the range's end but still get their cells.
        QCOMPARE(card->grid()->dayCells().size(), 31);
        // March 2025 begins on a Saturday; the grid starts the week where the language does.
        QCOMPARE(card->grid()->leadingBlanks(),
                 trades::leadingBlankCells(QDate(2025, 3, 1), trades::PnlCalendarCard::firstDayOfWeekFor(QStringLiteral("zh"))));
        QCOMPARE(cell(QStringLiteral("2025-03-05"))->firstLine(), QString::fromUtf8("今天"));
        QCOMPARE(cell(QStringLiteral("2025-03-01"))->secondLine(), QStringLiteral("+12.50"));
        QCOMPARE(cell(QStringLiteral("2025-03-03"))->secondLine(), QStringLiteral("-7.25"));  // the later entry
        QCOMPARE(cell(QStringLiteral("2025-03-04"))->secondLine(), QStringLiteral("0.00"));
        // One day past the end: no text, disabled and a fully transparent fill. 2025-03-04 is
        // inside the range without an entry, so it reads 0.00 instead.
        QCOMPARE(cell(QStringLiteral("2025-03-06"))->secondLine(), QString());
        QVERIFY(!cell(QStringLiteral("2025-03-06"))->isEnabled());
        QCOMPARE(cell(QStringLiteral("2025-03-06"))->targetFill().alpha(), 0);
        // Trades with a PnL of exactly 0 look like a day without trades.
        QCOMPARE(cell(QStringLiteral("2025-03-02"))->targetFill(), cell(QStringLiteral("2025-03-04"))->targetFill());
        QVERIFY(cell(QStringLiteral("2025-03-01"))->targetFill() != cell(QStringLiteral("2025-03-04"))->targetFill());
        pump(300);
        saveScreenshot(card, QStringLiteral("pnl_calendar_zh"));
        click(cell(QStringLiteral("2025-03-01")));
        // A disabled day ignores the click, so the list keeps its single key.
        click(cell(QStringLiteral("2025-03-06")));
        QCOMPARE(opened, QStringList{QStringLiteral("2025-03-01")});

        click(require<QToolButton>(host, trades::PnlCalendarCard::kPrevious));
        QCOMPARE(month, QDate(2025, 2, 1));
        // February: a day with no trades but a PnL stays neutral.
        QCOMPARE(cell(QStringLiteral("2025-02-10"))->targetFill(), cell(QStringLiteral("2025-02-11"))->targetFill());
        click(require<QToolButton>(host, trades::PnlCalendarCard::kPrevious));
        QCOMPARE(month, QDate(2025, 1, 1));
        QVERIFY(!require<QToolButton>(host, trades::PnlCalendarCard::kPrevious)->isEnabled());
        // The range cuts January at its start: the 19th is the day before it, the 20th its first
        // day.
        QVERIFY(!cell(QStringLiteral("2025-01-19"))->isEnabled());
        QCOMPARE(cell(QStringLiteral("2025-01-20"))->secondLine(), QStringLiteral("0.00"));
        // The disabled arrow must not reach the callback, so the month stays January.
        click(require<QToolButton>(host, trades::PnlCalendarCard::kPrevious));
        QCOMPARE(month, QDate(2025, 1, 1));
        f.context->locale.setLanguageTag(QStringLiteral("en"));
        // The fixture is declared first and so destroyed last. Left to the window, the card would
        // outlive the locals its callbacks refer to.
        delete card;
    }
};

QV_TEST_CLASS(PnlCalendarTest)
#include "pnl_calendar_test.moc"
