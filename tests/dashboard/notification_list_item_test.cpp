// The notification row of the dashboard's alert lists: its text, time and chart button.
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "dashboard/dashboard_router.h"
#include "dashboard/notification_list_item.h"
#include "dashboard/open_in_my_chart_button.h"
#include "l10n/catalogue.h"
#include "shell/app_context.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QVBoxLayout>

using dashboard::NotificationListItem;
using namespace testsupport;

namespace {

// Records are written with single quotes so that they stay readable inside C++ literals, and each
// one becomes a double quote before decoding. An apostrophe inside a text would be turned as well
// and end the JSON string early, so records must not contain one.
json::Value rowJson(const QString &singleQuoted)
{
    QString text = singleQuoted;
    text.replace(QLatin1Char('\''), QLatin1Char('"'));
    return json::decode(text.toUtf8());
}

} // namespace

// Rows are built by row() inside the fixture's window. A click on a chart button goes through the
// router to the handler attached in init(), which writes the request into shownInChart for the
// test to compare. QtTest calls init() and cleanup() around every data row, so each starts with a
// new fixture.
class NotificationListItemTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Identifies the attached handler to the router: init() attaches under it and cleanup()
    // detaches by it. It lives as long as the test object, while the fixture is rebuilt for each
    // run.
    QObject dashboardOwner;
    QList<QPair<QString, QString>> shownInChart;

    // The record is parsed once, and both the chart target and the row come from that same notice.
    // `into` must already have a layout, since adding the row to it is also what gives the row a
    // parent.
    NotificationListItem *row(const QString &record, bool fullTime, QWidget *into)
    {
        const dashboard::AlertNotice value = dashboard::readAlertNotice(rowJson(record).as_object());
        const NotificationListItem::ChartTarget target = NotificationListItem::chartTargetOf(value);
        auto *button = new dashboard::OpenInMyChartButton(f->context->router, target.symbol, target.timeframe,
                                                          NotificationListItem::kChartButtonPx);
        // The zone is fixed so that the expected times don't depend on the machine. New York is
        // five hours behind UTC in January: 13:05:09Z is shown as 08:05:09.
        auto *item = new NotificationListItem(value, fullTime, QStringLiteral("America/New_York"), button);
        into->layout()->addWidget(item);
        return item;
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        // The test object is shared by the whole run, so requests recorded by an earlier test
        // would otherwise be counted again.
        shownInChart.clear();
        dashboard::DashboardRouter::Handler handler;
        handler.owner = &dashboardOwner;
        // A coroutine lambda reads its captures from the closure, not from the coroutine frame. If
        // a co_await is ever added, the handler must stay alive until the body has finished.
        handler.show = [this](QString pair, std::optional<QString> timeframe) -> QCoro::Task<void> {
            shownInChart.append({pair, timeframe.value_or(QStringLiteral("-"))});
            co_return;
        };
        f->context->router.attachDashboard(handler, f->window.get());
    }
    void cleanup()
    {
        // Detaching comes before f.reset(), because the router is reached through the fixture's
        // context.
        f->context->router.detachDashboard(&dashboardOwner);
        f.reset();
        // Theme and catalogue are reached through global accessors and outlive the fixture, so a
        // change such as the one in screenshots() would carry over into the next test.
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // The text in the user's language, the compact or full time in the user's zone (New York), no
    // time line for an empty one.
    void showsTextAndTime_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("fullTime");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("time");
        // The record has both a message and a code: the code with its parameters gives the text,
        // and "Server" must not appear. The outer symbol belongs to the chart button, not to the
        // text.
        const QString coin = QStringLiteral("{'message': 'Server', 'message_code': 'coin_unlisted', 'message_params': {'symbol': 'BTCUSDT'}, 'timestamp': '2025-01-31T13:05:09Z', 'symbol': 'BTC'}");
        QTest::newRow("compact") << coin << false << "BTCUSDT was removed from your coins" << "01-31 08:05";
        QTest::newRow("full") << coin << true << "BTCUSDT was removed from your coins" << "2025-01-31 08:05:09";
        // 21:05:09 at +08:00 is 13:05:09 UTC, the same instant as in the rows above, so the New
        // York time is the same too.
        QTest::newRow("an offset") << "{'message': 'a', 'timestamp': '2025-01-31T21:05:09+08:00'}" << true << "a"
                                   << "2025-01-31 08:05:09";
        QTest::newRow("server text, no time") << "{'message': '<b>Server</b>'}" << false << "<b>Server</b>" << "";
        QTest::newRow("nothing") << "{}" << true << "" << "";
    }
    void showsTextAndTime()
    {
        QFETCH(QString, record);
        QFETCH(bool, fullTime);
        QFETCH(QString, text);
        QFETCH(QString, time);
        NotificationListItem *item = row(record, fullTime, f->window.get());
        pump(10);
        QCOMPARE(require<ui::PaintedText>(item, NotificationListItem::kText)->text(), text);
        auto *timeLabel = require<QLabel>(item, NotificationListItem::kTime);
        QCOMPARE(timeLabel->text(), time);
        // isVisible() is true only if the ancestors are shown as well, so this relies on the
        // fixture's window being on screen. An empty time has to hide the label, not just clear
        // it.
        QCOMPARE(timeLabel->isVisible(), !time.isEmpty());
        QCOMPARE(timeLabel->textFormat(), Qt::PlainText);
        QCOMPARE(require<ui::PaintedText>(item, NotificationListItem::kText)->paintedLines().size() <= 2, true);
    }

    // The chart button opens the record's coin and timeframe; it shows nothing without a symbol.
    void chartButtonOpensTheCoin()
    {
        NotificationListItem *withTf = row(QStringLiteral("{'message': 'a', 'symbol': 'ETH', 'timeframe': '4h'}"), false, f->window.get());
        NotificationListItem *without = row(QStringLiteral("{'message': 'b'}"), false, f->window.get());
        pump(10);
        auto *button = withTf->findChild<dashboard::OpenInMyChartButton *>();
        QVERIFY(button && button->isVisible());
        // The button is still a child of the row without a symbol; it is hidden, not left out.
        QVERIFY(!without->findChild<dashboard::OpenInMyChartButton *>()->isVisible());
        click(button);
        QTRY_COMPARE(shownInChart.size(), 1);
        QCOMPARE(shownInChart.first(), qMakePair(QStringLiteral("ETH/USDT"), QStringLiteral("4h")));
        // An explicit null reads as no timeframe, not as a text.
        QCOMPARE(NotificationListItem::chartTargetOf(dashboard::readAlertNotice(rowJson(QStringLiteral("{'timeframe': null}")).as_object())).timeframe, std::nullopt);
    }

    // The alert lists' readers: which rows each list keeps, and the chart target of a row.
    void noticeReaders_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("briefRows");
        QTest::addColumn<int>("recentRows");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("firstSymbol");
        QTest::addColumn<QString>("firstTimeframe");  // "-" for none
        QTest::newRow("no data") << "{}" << 0 << 0 << false << "" << "-";
        QTest::newRow("null data") << "{'data': null}" << 0 << 0 << false << "" << "-";
        // A missing or null list counts as an empty reply, while data of another type marks the
        // reply as malformed.
        QTest::newRow("data not a list") << "{'data': {'message': 'a'}}" << 0 << 0 << true << "" << "-";
        // Of the six entries only the last is kept: a number, a string, a blank message, a blank
        // code and a lone symbol give no text. Skipping them doesn't make the reply malformed, and
        // " ETH " keeps its spaces.
        QTest::newRow("rows without a text left out")
            << "{'data': [1, 'x', {'message': '  '}, {'message_code': ' '}, {'symbol': 'BTC'},"
               " {'message_code': 'macd_crossover', 'symbol': ' ETH ', 'timeframe': null}]}"
            << 1 << 1 << false << " ETH " << "-";
        QTest::newRow("a number is a text") << "{'data': [{'message': 5, 'symbol': 7, 'timeframe': 4}]}" << 1 << 1 << false
                                            << "7" << "4";
        // The two fields treat null differently: the symbol becomes an empty string, the timeframe
        // has no value at all.
        QTest::newRow("null symbol") << "{'data': [{'message': 'a', 'symbol': null, 'timeframe': '1h'}]}" << 1 << 1 << false
                                     << "" << "1h";
    }
    void noticeReaders()
    {
        QFETCH(QString, reply);
        const json::Object object = rowJson(reply).as_object();
        const dashboard::AlertNotices brief = dashboard::readBriefAlertNotices(object, 25);
        const dashboard::RecentAlertsReply recent = dashboard::readRecentAlertsReply(object);
        QTEST(int(brief.size()), "briefRows");
        QTEST(int(recent.rows.size()), "recentRows");
        QTEST(recent.malformed, "malformed");
        // QTEST returns on a mismatch, so brief.front() is reached only if the brief has its
        // expected row too.
        if (!recent.rows.empty()) {
            QFETCH(QString, firstTimeframe);
            QTEST(recent.rows.front().symbol, "firstSymbol");
            QCOMPARE(recent.rows.front().timeframe.value_or(QStringLiteral("-")), firstTimeframe);
            QVERIFY(recent.rows.front() == brief.front());  // the same notification read alike
        }
    }

    // The brief keeps the first 25 rows with a text; the Recent Alerts page keeps all of them.
    void briefRowsCapped()
    {
        json::Array rows;
        for (int i = 0; i < 30; ++i)
            rows.push_back(json::Object{{"message", json::str(QString::number(i))}});
        const json::Object reply{{"data", rows}};
        const dashboard::AlertNotices brief = dashboard::readBriefAlertNotices(reply, 25);
        QCOMPARE(int(brief.size()), 25);
        // The messages run from "0" to "29", so "24" at the end shows that the cap keeps the first
        // rows and their order.
        QCOMPARE(brief.back().message(l10n::catalogueOf(f->window.get())), QStringLiteral("24"));
        QCOMPARE(int(dashboard::readRecentAlertsReply(reply).rows.size()), 30);
    }

    void screenshots()
    {
        f->window->resize(560, 360);
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(12, 12, 12, 12);
        f->window->layout()->addWidget(list);
        row(QStringLiteral("{'message': 'x', 'message_code': 'macd_crossover', 'message_params': {'symbol': 'BTCUSDT', 'timeframe': '1h', 'role': 'entry', 'direction': 'LONG'},"
                           " 'timestamp': '2025-01-31 08:05:09', 'symbol': 'BTC', 'timeframe': '1h'}"), true, list);
        row(QStringLiteral("{'message': 'x', 'message_code': 'coin_delisted_binance', 'message_params': {'symbol': 'LUNAUSDT', 'count': 3},"
                           " 'timestamp': '2025-01-31 07:55:00', 'symbol': 'LUNA'}"), false, list);
        row(QStringLiteral("{'message': 'Scheduled maintenance tonight at 02:00 UTC; trading data may pause for a few minutes while the servers restart.',"
                           " 'timestamp': '2025-01-31 07:40:12'}"), false, list);
        // The stretch takes the spare height, so the rows stay at the top at their own size.
        column->addStretch(1);
        for (const bool dark : {false, true}) {
            ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
            pump(30);
            saveScreenshot(f->window.get(), QStringLiteral("notification_rows_") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
    }
};

QV_TEST_CLASS(NotificationListItemTest)
#include "notification_list_item_test.moc"
