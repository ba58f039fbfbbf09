// Trend Tracker's summary: which rows hold a side and in what order (the whole reply, the coins
// view's filters aside), the card's texts and colours, a card's tap opening the coins view on that
// coin without a reload, the side counts of the header, and the screenshots.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_rankings.h"
#include "analytics/trends/trend_coins_view.h"
#include "analytics/trends/trend_tracker_widget.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>

using namespace testsupport;
using namespace trendtest;
using analytics::TrendTrackerWidget;

namespace {

// Reads the reply and ranks one side with the real analytics functions. The symbols are copied out
// while the local reply is still alive, so the returned list does not depend on it.
QStringList rankedSymbols(const QByteArray &replyText, const char *side)
{
    const analytics::TrendTrackerReply reply = analytics::readTrendTrackerReply(trendObject(replyText));
    QStringList out;
    for (analytics::TrendRow row : analytics::rankedSideRows(&reply, QString::fromLatin1(side)))
        out << row->symbol;
    return out;
}

// Row i gets the value i and the symbol C(100 + i), so a later row ranks higher. With a count of 5
// the symbols run from C100 to C104 with values 0 to 4, and the best two are C104 and C103. A
// count of 0 gives an empty array.
QByteArray manyRows(int count)
{
    QByteArray rows = "[";
    for (int i = 0; i < count; ++i)
        rows += (i ? "," : "") + QByteArray(R"({"side": "LONG", "status": "strong", "value": )") + QByteArray::number(i)
                + R"(, "symbol": "C)" + QByteArray::number(100 + i) + "\"}";
    return rows + "]";
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function and every data row, so each
// of them starts on its own rig, with a saves count of 0.
class TrendRankingsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;

    // Puts a new widget into the rig's window and returns it once loaded. Replies must be served
    // and preferences stored before the call. The window's layout takes the widget over, so
    // callers must not delete it.
    TrendTrackerWidget *show(RecordingLinkedCoin *linked = nullptr)
    {
        widget_kit::HostedWidgetParams params;
        params.availableHeight = 760;
        params.linkedCoin = linked;
        auto *w = new TrendTrackerWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        // A held reply alone does not end the wait, as a load may still be running. The event pass
        // after it lets queued updates run before the caller reads rows.
        QTest::qWaitFor([w] { return w->state().reply() && !w->state().loading(); }, 10000);
        QCoreApplication::processEvents();
        return w;
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
    }
    void cleanup()
    {
        // Theme and locale belong to the process, not to the rig. Without this reset a dark or
        // Chinese screenshot row would change the colours and texts that later tests compare.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void ranking_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QStringList>("bullish");
        QTest::addColumn<QStringList>("bearish");
        // Only E and F stay. A has the highest value but is flipped, B writes its side in lower
        // case, D has no status, and the fading, choppy and quiet rows are left out.
        QTest::newRow("flipped and lower-case sides are out")
            << QByteArray(R"([{"symbol": "A", "side": "LONG", "status": "flipped", "value": 90},
                 {"symbol": "B", "side": "long", "status": "strong", "value": 80},
                 {"symbol": "C", "side": "LONG", "status": "fading"}, {"symbol": "D", "side": "LONG"},
                 {"symbol": "E", "side": "LONG", "status": "building"}, {"symbol": "F", "side": "SHORT", "status": "counter_trend"},
                 {"symbol": "G", "side": "SHORT", "status": "choppy"}, {"symbol": "H", "side": "LONG", "status": "quiet"}])")
            << QByteArray() << QStringList{"E"} << QStringList{"F"};
        // S70 beats S65 because the sign of -70 is ignored. S99 has the largest size yet comes
        // last: its aligned is the text "true", which does not count as the boolean.
        QTest::newRow("aligned first, then the absolute value")
            << QByteArray(R"([{"symbol": "S65", "side": "SHORT", "status": "strong", "aligned": true, "value": 65},
                 {"symbol": "S70", "side": "SHORT", "status": "strong", "aligned": true, "value": -70},
                 {"symbol": "S99", "side": "SHORT", "status": "strong", "aligned": "true", "value": -99}])")
            << QByteArray() << QStringList{} << QStringList{"S70", "S65", "S99"};
        // All three values have the size 50, so Z leads by its larger strength change. The other
        // two tie there as well and are settled by symbol, although the reply lists b before a.
        QTest::newRow("then the strength change, then the symbol")
            << QByteArray(R"([{"symbol": "b", "side": "LONG", "status": "steady", "value": 50, "strength_change": 1},
                 {"symbol": "a", "side": "LONG", "status": "steady", "value": 50, "strength_change": 1},
                 {"symbol": "Z", "side": "LONG", "status": "steady", "value": -50, "strength_change": 2}])")
            << QByteArray() << QStringList{"Z", "a", "b"} << QStringList{};
        // A limit with a fraction is cut, not rounded: 2.7 keeps two of the five rows.
        QTest::newRow("the limit of the reply")
            << manyRows(5) << QByteArray(R"({"summary_top_limit": 2.7})") << QStringList{"C104", "C103"} << QStringList{};
        const QStringList ten{"C111", "C110", "C109", "C108", "C107", "C106", "C105", "C104", "C103", "C102"};
        // Zero, a negative number, a number sent as text and a fraction below 1 are not usable as
        // limits. Of the twelve rows C100 to C111, the default of 10 then drops C100 and C101.
        for (const char *limit : {"0", "-3", "\"5\"", "0.5"})
            QTest::addRow("limit %s counts as 10", limit)
                << manyRows(12) << QByteArray(R"({"summary_top_limit": )") + limit + "}" << ten << QStringList{};
    }
    void ranking()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QByteArray, extra);
        QFETCH(QStringList, bullish);
        QFETCH(QStringList, bearish);
        json::Object reply = trendObject(replyWithRows(rows));
        // Extra members are laid over the top level of the fixture and replace those of the same
        // name.
        if (!extra.isEmpty())
            for (const auto &member : trendObject(extra))
                reply[member.key()] = member.value();
        const QByteArray text = json::encode(json::Value(reply));
        // Both sides are compared in every case, so a row that lands on the wrong side fails too.
        QCOMPARE(rankedSymbols(text, "LONG"), bullish);
        QCOMPARE(rankedSymbols(text, "SHORT"), bearish);
    }

    // Builds cards straight from coins: first one with few members, then a full one. Stats are
    // checked by position: value, strength change, price change.
    void card()
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        const analytics::TrendCoin bare = analytics::readTrendCoin(trendObject(R"({"symbol": "", "side": "LONG", "status": "strong", "value": -42.6,
                                                  "strength_change": 0})"));
        settings::SummaryCoinCard c = analytics::buildRankingCard(l, bare, 6, [](const QString &) {});
        // A handler was passed, but an empty symbol leaves nothing to open, so the card must offer
        // no tap.
        QVERIFY(!c.onTap);
        QCOMPARE(c.tags.size(), 1);
        QCOMPARE(c.stats.size(), 3);
        // The sign is dropped and the size rounded: -42.6 shows as 43.
        QCOMPARE(c.stats[0].value, QStringLiteral("43"));
        QCOMPARE(c.stats[1].value, QStringLiteral("0"));
        QCOMPARE(c.stats[1].color, ui::theme().colors().onSurfaceVariant);
        QCOMPARE(c.stats[2].label, QStringLiteral("Price 6h"));
        QCOMPARE(c.stats[2].value, QStringLiteral("-"));
        QCOMPARE(c.stats[2].color, ui::theme().colors().onSurfaceVariant);

        // The markup in this symbol must come through unchanged in the card, in the tag's object
        // name and in the tap.
        const analytics::TrendCoin full = analytics::readTrendCoin(trendObject(R"({"symbol": "<b>BTC</b>", "side": "LONG", "status": "building", "aligned": true,
            "value": 71, "strength_change": 3.4, "price_change_pct": -1.234, "trend": "LONG"})"));
        QStringList opened;
        c = analytics::buildRankingCard(l, full, 24, [&opened](const QString &s) { opened << s; });
        QCOMPARE(c.symbol, QStringLiteral("<b>BTC</b>"));
        QCOMPARE(c.tags.size(), 2);
        // A tag is a function that makes its widget, and the test owns the one made here.
        std::unique_ptr<QWidget> macro(c.tags[1]());
        QCOMPARE(macro->objectName(), QStringLiteral("trend-tracker-with-macro:<b>BTC</b>"));
        QCOMPARE(c.stats[1].value, QStringLiteral("+3"));
        QCOMPARE(c.stats[1].color, settings::chartRoleColor(settings::ChartColor::Info, QColor(0x03A9F4)));
        // The arrow replaces the minus sign, so -1.234 shows as its size with two decimals.
        QCOMPARE(c.stats[2].value, QStringLiteral("▼1.23%"));
        QCOMPARE(c.stats[2].label, QStringLiteral("Price 24h"));
        // QVERIFY leaves the test when there is no footer, so the next line cannot dereference an
        // empty one.
        QVERIFY(c.footerStat);
        QCOMPARE(c.footerStat->label, QStringLiteral("Macro"));
        c.onTap();
        QCOMPARE(opened, QStringList{"<b>BTC</b>"});
    }

    // The summary ignores the coins view's filters; a tap opens the coins view on that coin with
    // the other filters reset, links the coin and saves, and asks the backend nothing.
    void tapOpensTheCoin()
    {
        rig->serve(replyWithRows(R"([{"symbol": "<b>BTC</b>", "side": "LONG", "status": "strong", "value": 60,
             "lifecycle": "confirmed", "intraday_direction": "LONG"},
            {"symbol": "ETH", "side": "LONG", "status": "building", "value": 80, "lifecycle": "emerging",
             "intraday_direction": "LONG"}])"));
        namespace p = widget_kit::pref;
        // If the summary used these filters, they would hide BTC, which is strong and LONG. They
        // are stored before show() so that the widget starts with them.
        rig->prefs().setString(rig->scoped(p::kTrendTrackerStatus), QStringLiteral("building"));
        rig->prefs().setString(rig->scoped(p::kTrendTrackerDirection), QStringLiteral("SHORT"));
        rig->prefs().setInt(rig->scoped(p::kTrendTrackerChangedWithin), 15);
        RecordingLinkedCoin linked;
        TrendTrackerWidget *w = show(&linked);
        QCOMPARE(w->content()->currentWidget(), static_cast<QWidget *>(w->summaryView()));
        QList<settings::SummaryRankRow *> rows = w->summaryView()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->card().symbol, QStringLiteral("ETH"));
        QCOMPARE(rows[1]->card().symbol, QStringLiteral("<b>BTC</b>"));
        // Requests and saves are counted before the tap, so the checks below measure the tap alone
        // and not the first load.
        const int requests = int(rig->requests().size());
        int notices = 0;
        connect(&w->state(), &ui::Notifier::changed, this, [&notices] { ++notices; });
        const int saves = rig->saves;
        rows[1]->card().onTap();
        // View, symbol and the other filters change under one notice and one save, so listeners do
        // not see a half-changed choice.
        QCOMPARE(notices, 1);
        QCOMPARE(rig->saves - saves, 1);
        QCOMPARE(w->state().view(), QStringLiteral("coins"));
        QCOMPARE(w->state().filters().symbol, QStringLiteral("<b>BTC</b>"));
        QCOMPARE(w->state().filters().status, QStringLiteral("ALL"));
        QCOMPARE(w->state().filters().direction, QStringLiteral("ALL"));
        QCOMPARE(w->state().filters().changedWithinMinutes, 0);
        QCOMPARE(linked.setCoins, QStringList{"<b>BTC</b>"});
        QCOMPARE(rig->prefs().getString(rig->scoped(p::kTrendTrackerView)), std::optional<QString>(QStringLiteral("coins")));
        QCOMPARE(rig->prefs().getString(rig->scoped(p::kTrendTrackerSymbol)), std::optional<QString>(QStringLiteral("<b>BTC</b>")));
        QCOMPARE(rig->prefs().getInt(rig->scoped(p::kTrendTrackerChangedWithin)), std::optional<qint64>(0));
        QCoreApplication::processEvents();
        QCOMPARE(int(rig->requests().size()), requests);
        QCOMPARE(w->content()->currentWidget(), static_cast<QWidget *>(w->coinsView()));
        // ETH is still in the reply, but the symbol filter leaves only the tapped coin.
        QCOMPARE(w->coinsView()->rowCount(), 1);
    }

    // The header counts: the reply's, 0 before it.
    void sideCounts()
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        // The text "2" is read as the number 2, and the absent neutral count as 0.
        const analytics::TrendTrackerReply reply = analytics::readTrendTrackerReply(trendObject(R"({"rising": 4, "falling": "2"})"));
        // The cast gives both pairs the same type, without which the braced list could not be
        // deduced.
        for (const auto &[object, texts] : {std::pair{&reply, QStringList{"Bullish 4", "Bearish 2", "Neutral 0"}},
                                            std::pair{static_cast<const analytics::TrendTrackerReply *>(nullptr),
                                                      QStringList{"Bullish 0", "Bearish 0", "Neutral 0"}}}) {
            std::unique_ptr<QWidget> counts(analytics::buildTrendSideCounts(l, object));
            QStringList shown;
            for (QLabel *label : counts->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    shown << label->text();
            QCOMPARE(shown, texts);
        }
    }

    // Two widths, two themes and two languages make eight rows. The tag is also the name passed to
    // saveScreenshot, such as trend_tracker_summary_400_dark_zh, so tags must stay distinct.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (int width : {1280, 400})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "zh"})
                    QTest::addRow("trend_tracker_summary_%d_%s_%s", width, theme, language)
                        << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 800);
        rig->serve(replyFixture());
        TrendTrackerWidget *w = show();
        // Stops before the picture is saved if the summary has no rows to show.
        QVERIFY(!w->summaryView()->rows().isEmpty());
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(TrendRankingsTest)
#include "trend_rankings_test.moc"
