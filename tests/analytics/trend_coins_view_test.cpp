// Trend Tracker's coins view inside the widget, against the loopback backend: the row filter,
// the load placeholder (Retry only without a reply), the backend's order, plain-text symbols,
// the symbol link opening the coin, the sparkline hover (pointer to index, dragging across rows,
// leaving, scrolling) and the screenshots.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"

#include "analytics/trends/trend_coin_row.h"
#include "analytics/trends/trend_coins_view.h"
#include "analytics/trends/trend_tracker_widget.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/theme.h"
#include "ui/widgets/last_refreshed_label.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

using namespace testsupport;
using namespace trendtest;
using analytics::TrendTrackerWidget;

namespace {

// Sends the event straight to the target, whatever widget lies under the point. Tests use this to
// act out a mouse grab, where the pressed widget goes on receiving moves outside its own area.
// Delivery is synchronous, so the results can be checked on the next line.
void sendMouse(QWidget *target, QEvent::Type type, const QPointF &local, Qt::MouseButtons buttons)
{
    // Qt's convention is that a move names no button as its cause; the buttons held down travel in
    // the separate argument. For a release, that argument is the state afterwards, so callers pass
    // NoButton.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// Shared by both test classes below. The usual order in a test is setUp(), then any change to the
// served reply, theme or zone, then storeCoins(), show() and loaded(); only after that are rows
// and sparklines looked up.
struct CoinsViewFixture {
    std::unique_ptr<TrendRig> rig;
    QStringList opened;

    // The window's layout takes the widget as a child of the window, so the raw pointer is good
    // until the rig is reset and must not be deleted by the test.
    TrendTrackerWidget *show(int height = 760)
    {
        widget_kit::HostedWidgetParams params;
        params.availableHeight = height;
        // The lambda holds the fixture's address. That works because the rig, and the widget with
        // it, is reset in tearDown() while the fixture is still alive.
        params.onOpenInsights = [this](const QString &symbol) { opened << symbol; };
        auto *w = new TrendTrackerWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        return w;
    }
    // Stores the coins view as the chosen one. The tests call it before show(), so that the widget
    // finds the choice when it is built.
    void storeCoins()
    {
        rig->prefs().setString(rig->scoped(widget_kit::pref::kTrendTrackerView), QStringLiteral("coins"));
    }
    // Waits for both conditions, since a reply may already be held while a newer load is still
    // running. The extra event pass lets work queued by the arrival of the reply run before the
    // test looks at the view.
    void loaded(TrendTrackerWidget *w)
    {
        QTRY_VERIFY_WITH_TIMEOUT(w->state().reply() && !w->state().loading(), 10000);
        QCoreApplication::processEvents();
    }
    // Gives null while the row's card has not been built, and cards are built as they come into
    // view. Tests therefore wait on this lookup before they use the pointer.
    analytics::TrendSparkline *sparkline(TrendTrackerWidget *w, const char *symbol)
    {
        return w->coinsView()->findChild<analytics::TrendSparkline *>(QStringLiteral("trend-sparkline:") + QLatin1String(symbol));
    }


    // The reply is served before any widget exists, so the first load already finds it. A test
    // that wants another answer calls serve() again before show(). The opened list is emptied
    // because the fixture object outlives the single test.
    void setUp()
    {
        rig = std::make_unique<TrendRig>();
        rig->signIn();
        rig->serve(replyFixture());
        opened.clear();
    }
    // Theme and language are shared by the whole process, so the dark and Malay screenshot runs
    // would leak into later tests if they were not put back. The rig goes first, so that no widget
    // of this test has to react to the change.
    void tearDown()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }
};

// QObject has to be the first base for moc. The fixture is a plain struct, so its setUp() and
// tearDown() are unknown to QtTest and are called from the init() and cleanup() slots.
class TrendCoinsViewTest : public QObject, CoinsViewFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The filters column holds just the keys that a row changes; filters() fills in the rest with
    // values that let every row through.
    void filters_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QVariantMap>("filters");
        QTest::addColumn<QStringList>("shown");
        // ETH and SOL changed stage 15 and 16 minutes ago, on either side of the 15-minute limit.
        // BTC has its direction in lower case, XRP has nothing but a symbol, and the last two
        // entries are not objects and are dropped by the reader.
        const QByteArray mixed = R"([{"symbol": "<b>BTC</b>", "status": "strong", "lifecycle": "confirmed", "intraday_direction": "long"},
            {"symbol": "ETH", "previous_lifecycle": "emerging", "lifecycle": "accelerating", "lifecycle_age_minutes": 15,
             "intraday_direction": "LONG"},
            {"symbol": "SOL", "previous_lifecycle": "emerging", "lifecycle": "accelerating", "lifecycle_age_minutes": 16,
             "intraday_direction": "SHORT"},
            {"symbol": "XRP"}, 7, "text"])";
        QTest::newRow("no filter, backend order") << mixed << QVariantMap{} << QStringList{"<b>BTC</b>", "ETH", "SOL", "XRP"};
        // A symbol that no row carries is ignored instead of emptying the list, so a stored choice
        // cannot hide everything once its coin has gone.
        QTest::newRow("a coin no longer listed reads ALL") << mixed << QVariantMap{{"symbol", "DOGE"}}
                                                           << QStringList{"<b>BTC</b>", "ETH", "SOL", "XRP"};
        QTest::newRow("symbol as typed") << mixed << QVariantMap{{"symbol", "<b>BTC</b>"}} << QStringList{"<b>BTC</b>"};
        // A coin card shows Quiet when the status is missing, but the filter looks at what was
        // sent. Three of the rows have no status and none of them matches. The next row shows the
        // same for Dormant.
        QTest::newRow("quiet hides a row without status") << mixed << QVariantMap{{"status", "quiet"}} << QStringList{};
        QTest::newRow("dormant hides a row without stage") << mixed << QVariantMap{{"lifecycle", "dormant"}} << QStringList{};
        // Status is compared with its case and direction is not: "Strong" misses "strong", while
        // LONG in the next row finds "long" too.
        QTest::newRow("status exactly") << mixed << QVariantMap{{"status", "Strong"}} << QStringList{};
        QTest::newRow("direction LONG takes long") << mixed << QVariantMap{{"direction", "LONG"}} << QStringList{"<b>BTC</b>", "ETH"};
        // The limit is inclusive, so 15 minutes passes and 16 does not. BTC and XRP have no
        // previous stage and no age, so they drop out at either limit.
        QTest::newRow("changed within 15") << mixed << QVariantMap{{"changed", 15}} << QStringList{"ETH"};
        QTest::newRow("changed within 60") << mixed << QVariantMap{{"changed", 60}} << QStringList{"ETH", "SOL"};
        // Neither null nor a lone object is taken as a list of one; both give no rows.
        QTest::newRow("data missing") << QByteArray("null") << QVariantMap{} << QStringList{};
        QTest::newRow("data an object") << QByteArray(R"({"symbol": "BTC"})") << QVariantMap{} << QStringList{};
    }
    void filters()
    {
        QFETCH(QByteArray, rows);
        QFETCH(QVariantMap, filters);
        QFETCH(QStringList, shown);
        // The rows below are worked out from the address of this reply, so it is kept in a named
        // local that outlives the loop.
        const analytics::TrendTrackerReply reply = analytics::readTrendTrackerReply(trendObject(replyWithRows(rows)));
        analytics::TrendFilters f;
        // "ALL" and 0 are the values that switch a filter off.
        f.symbol = filters.value("symbol", "ALL").toString();
        f.status = filters.value("status", "ALL").toString();
        f.lifecycle = filters.value("lifecycle", "ALL").toString();
        f.direction = filters.value("direction", "ALL").toString();
        f.changedWithinMinutes = filters.value("changed", 0).toInt();
        QStringList symbols;
        for (analytics::TrendRow row : analytics::visibleTrendRows(analytics::trendRows(&reply), f))
            symbols << analytics::trendRowSymbol(*row);
        QCOMPARE(symbols, shown);
    }

    // The reader's null and type rules: what one reply reads as, shown by the fields that differ.
    void readRules_data()
    {
        // The fields column names the group of fields that readRules() prints after the symbol, so
        // each data row spells out just the rule it is about.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("read");
        QTest::newRow("data not a list") << QByteArray(R"({"data": {"symbol": "BTC"}})") << "" << "rows=0";
        QTest::newRow("non-object rows skipped") << QByteArray(R"({"data": [1, null, {"symbol": "BTC"}, "x"]})") << "" << "rows=1 BTC";
        // A number is taken as its text, 42 as "42". A null status reads as empty but is marked as
        // present, which keeps it apart from the absent one in the next row.
        QTest::newRow("text of a number, null status")
            << QByteArray(R"({"data": [{"symbol": 42, "status": null}]})") << "status" << "rows=1 42 status='' present";
        QTest::newRow("status absent") << QByteArray(R"({"data": [{"symbol": "A"}]})") << "status" << "rows=1 A status='' absent";
        // Numbers may come as text, and null stays "no value" (printed as a dash) instead of
        // turning into 0.
        QTest::newRow("numbers loose, null empty")
            << QByteArray(R"({"data": [{"symbol": "A", "value": "12.5", "peak": null, "flips": "3"}]})") << "numbers"
            << "rows=1 A value=12.5 peak=- flips=3";
        // The text "true" does not set a flag; the JSON value true does.
        QTest::newRow("flag only true") << QByteArray(R"({"data": [{"symbol": "A", "aligned": "true", "live_fresh": true}]})")
                                        << "flags" << "rows=1 A aligned=0 fresh=1";
        // The 7 is skipped without leaving a gap, so three entries give two points. The first
        // keeps its place although its price is null, which prints as "2:-".
        QTest::newRow("series objects only")
            << QByteArray(R"({"data": [{"symbol": "A", "series": [{"value": "2", "price": null}, 7, {"value": 5, "price": 1}]}]})")
            << "series" << "rows=1 A series=2:- 5:1";
        QTest::newRow("settings not an object") << QByteArray(R"({"alert_settings": [true]})") << "settings" << "rows=0 settings={} off";
        // The unknown key, the nested null and the order of the keys all come back unchanged, so
        // the settings are held as sent and not rebuilt from the known fields.
        QTest::newRow("settings kept as sent")
            << QByteArray(R"({"alert_settings": {"enabled": true, "zz": [1, {"k": null}], "cooldown_minutes": 15}})") << "settings"
            << R"(rows=0 settings={"enabled":true,"zz":[1,{"k":null}],"cooldown_minutes":15} on)";
    }
    void readRules()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, fields);
        QFETCH(QString, read);
        const analytics::TrendTrackerReply r = analytics::readTrendTrackerReply(trendObject(reply));
        // Generic, so that it takes the optionals of different number types; an empty one prints
        // as a dash and so cannot be mistaken for 0.
        const auto number = [](const auto &n) { return n ? QString::number(*n) : QStringLiteral("-"); };
        // The row count is printed for every case, and the symbols follow it, so a wrongly kept or
        // dropped row shows up whichever fields are asked for.
        QStringList out{QStringLiteral("rows=%1").arg(r.rows.size())};
        for (const analytics::TrendCoin &c : r.rows) {
            out << c.symbol;
            if (fields == QLatin1String("status"))
                out << QStringLiteral("status='%1'").arg(c.status) << (c.statusPresent ? "present" : "absent");
            if (fields == QLatin1String("numbers"))
                out << "value=" + number(c.value) << "peak=" + number(c.peak) << "flips=" + number(c.flips);
            if (fields == QLatin1String("flags"))
                out << QStringLiteral("aligned=%1").arg(c.aligned) << QStringLiteral("fresh=%1").arg(c.liveFresh);
            if (fields == QLatin1String("series")) {
                QStringList points;
                for (const analytics::TrendSeriesPoint &p : c.series)
                    points << QString::number(p.value) + QLatin1Char(':') + number(p.price);
                out << "series=" + points.join(QLatin1Char(' '));
            }
        }
        // The settings belong to the reply and not to a coin, so they are printed once, after the
        // rows.
        if (fields == QLatin1String("settings"))
            out << "settings=" + QString::fromUtf8(r.alertSettings) << (r.alertsEnabled ? "on" : "off");
        QCOMPARE(out.join(QLatin1Char(' ')), read);
    }

    // The dialogs' readers (alert history, forward validation, transitions, alert settings): their
    // null and type rules, shown by the fields that differ.
    void dialogReadRules_data()
    {
        // The reader column picks the branch of dialogReadRules(), and the read column is the
        // one-line form which that branch prints.
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("read");
        // The three numbers are total, delivered and suppressed. Counts sent as a list give 0 for
        // the last two, 2.9 is cut to 2, and truncated as text stays off.
        QTest::newRow("history: counts not an object, truncated as text")
            << "history" << QByteArray(R"({"total": "4", "status_counts": [1], "truncated": "true", "returned": 2.9})")
            << "4/0/0 truncated=0 returned=2 events=";
        // The total is its own field: it reads 0 here although the counts add up to 3. In the
        // first event the null stage reads dormant and lower-case "delivered" does not count. The
        // second event shows the dash that stands in for a missing symbol.
        QTest::newRow("history: events objects only, stand-ins, delivered only exactly")
            << "history"
            << QByteArray(R"({"status_counts": {"DELIVERED": 1, "SUPPRESSED": "2"}, "truncated": true, "data": [7,
                {"symbol": 42, "lifecycle": null, "delivery_status": "delivered"}, {"delivery_status": "DELIVERED", "direction": "LONG"}]})")
            << "0/1/2 truncated=1 returned=0 events=42,dormant,dormant,-,NEUTRAL,0;-,dormant,dormant,-,LONG,1";
        // A stage sent as the number 5 is not turned into text, unlike the symbol 42 in the
        // history row above; it falls back to dormant.
        QTest::newRow("validation: summary not an object, stages objects only")
            << "validation" << QByteArray(R"({"summary": "x", "by_lifecycle": [1, {"lifecycle": 5, "verdict": "mixed"}]})")
            << "summary=0,'',-,-,- stages=dormant:0,'mixed',-,-,-";
        // The median of 0 prints as 0 and the null average as a dash, so a true zero stays apart
        // from no result. A numeric verdict is dropped, and by_lifecycle as an object gives no
        // stages.
        QTest::newRow("validation: verdict a text only, numbers loose, null none")
            << "validation"
            << QByteArray(R"({"summary": {"verdict": 1, "sample_count": "12", "hit_rate_pct": "58.3", "average_return_pct": null,
                "median_return_pct": 0}, "by_lifecycle": {}})")
            << "summary=12,'',58.3,-,0 stages=";
        // Outcomes come out in the order of their hours and not as sent: 1h stands before 24h. The
        // 4h entry is not an object and disappears, while the 24h entry stays with a dash, as its
        // return is merely null. A null direction reads NEUTRAL, with the raw text left empty.
        QTest::newRow("transitions: current not an object, outcomes objects only")
            << "transitions"
            << QByteArray(R"({"current": [1], "data": [{"id": 3, "direction": null, "score": "64.4",
                "outcomes": {"24": {"directional_return_pct": null}, "1": {"directional_return_pct": "1.5"}, "4": 2}}]})")
            << "current=none 3,NEUTRAL,'',64.4,1h 1.5;24h -";
        // The current transition has no id and no usable outcomes, so its text begins and ends
        // with an empty part. The space at the end is the separator before the list of rows, which
        // is empty because data is a text.
        QTest::newRow("transitions: outcomes not an object, current read alike")
            << "transitions" << QByteArray(R"({"data": "x", "current": {"direction": "SHORT", "outcomes": [1]}})")
            << "current=,SHORT,'SHORT',0, ";
        // Anything but an object is replaced by "{}", and the two choice lists read as none, which
        // is not the same as an empty list.
        QTest::newRow("settings: not an object")
            << "settings" << QByteArray("[true]") << "bytes={} enabled=0 lifecycles= choices=none cooldowns=none cooldown=0";
        // The null in lifecycles becomes an empty text and keeps its place, hence the comma after
        // "a". The cooldown choices "5" and 7.9 read as 5 and 7, and a choice list sent as a text
        // counts as none.
        QTest::newRow("settings: texts of codes, loose cooldowns, lists only")
            << "settings"
            << QByteArray(R"({"enabled": true, "lifecycles": [1, "a", null], "lifecycle_choices": "all", "cooldown_choices": ["5", 7.9],
                "cooldown_minutes": "60"})")
            << R"(bytes=kept enabled=1 lifecycles=1,a, choices=none cooldowns=5,7 cooldown=60)";
    }
    // Each branch turns the parsed reply into a single string, so one comparison at the end covers
    // all its fields and a failure shows them together.
    void dialogReadRules()
    {
        QFETCH(QString, reader);
        QFETCH(QByteArray, reply);
        QFETCH(QString, read);
        const auto number = [](const std::optional<double> &n) { return n ? QString::number(*n) : QStringLiteral("-"); };
        // The verdict is put in quotes so that an empty one can be seen between the commas.
        const auto stats = [&number](const analytics::TrendValidationStats &s) {
            return QStringLiteral("%1,'%2',").arg(s.sampleCount).arg(s.verdict) + number(s.hitRatePct) + QLatin1Char(',')
                   + number(s.averageReturnPct) + QLatin1Char(',') + number(s.medianReturnPct);
        };
        const auto transition = [&number](const analytics::TrendTransition &t) {
            QStringList outcomes;
            for (const analytics::TrendOutcome &o : t.outcomes)
                outcomes << o.horizon + QStringLiteral("h ") + number(o.returnPct);
            // The three texts go into one arg() call, which fills the places in a single pass, so
            // a percent sign inside a text cannot be taken for a place marker.
            return QStringLiteral("%1,%2,'%3',").arg(t.id, t.direction, t.rawDirection) + QString::number(t.score) + QLatin1Char(',')
                   + outcomes.join(QLatin1Char(';'));
        };
        QString out;
        if (reader == QLatin1String("history")) {
            const analytics::TrendAlertHistoryReply r = analytics::readTrendAlertHistoryReply(trendObject(reply));
            QStringList events;
            for (const analytics::TrendAlertEvent &e : r.events)
                events << QStringList{e.symbol, e.previousLifecycle, e.lifecycle, e.timestamp, e.direction,
                                      QString::number(int(e.delivered))}.join(QLatin1Char(','));
            out = QStringLiteral("%1/%2/%3 truncated=%4 returned=%5 events=")
                      .arg(r.total).arg(r.delivered).arg(r.suppressed).arg(int(r.truncated)).arg(r.returned)
                  + events.join(QLatin1Char(';'));
        } else if (reader == QLatin1String("validation")) {
            const analytics::TrendValidationReply r = analytics::readTrendValidationReply(trendObject(reply));
            QStringList stages;
            for (const analytics::TrendValidationStage &s : r.stages)
                stages << s.lifecycle + QLatin1Char(':') + stats(s.stats);
            out = "summary=" + stats(r.summary) + " stages=" + stages.join(QLatin1Char(';'));
        } else if (reader == QLatin1String("transitions")) {
            const analytics::TrendTransitionsReply r = analytics::readTrendTransitionsReply(trendObject(reply));
            QStringList rows;
            for (const analytics::TrendTransition &t : r.transitions)
                rows << transition(t);
            // The current transition is optional; the word none keeps its absence apart from one
            // whose fields are all empty.
            out = "current=" + (r.current ? transition(*r.current) : QStringLiteral("none")) + QLatin1Char(' ')
                  + rows.join(QLatin1Char('|'));
        } else {
            // This reader gets the raw bytes and not a parsed object, unlike the other three,
            // because it also hands back the bytes that it accepted.
            const analytics::TrendAlertSettings s = analytics::readTrendAlertSettings(reply);
            QStringList cooldowns;
            // An absent list is looped over as an empty one here; the difference between the two
            // is put back below, where an absent list prints none.
            for (int m : s.cooldownChoices.value_or(QList<int>()))
                cooldowns << QString::number(m);
            // "kept" means that the stored bytes equal the reply byte for byte. If they differ,
            // the bytes themselves are printed, so the replacement "{}" can be read in the
            // expected text.
            out = QStringLiteral("bytes=%1 enabled=%2 lifecycles=%3 choices=%4 cooldowns=%5 cooldown=%6")
                      .arg(s.bytes == reply ? QStringLiteral("kept") : QString::fromUtf8(s.bytes))
                      .arg(int(s.enabled))
                      .arg(s.lifecycles.join(QLatin1Char(',')))
                      .arg(s.lifecycleChoices ? s.lifecycleChoices->join(QLatin1Char(',')) : QStringLiteral("none"))
                      .arg(s.cooldownChoices ? cooldowns.join(QLatin1Char(',')) : QStringLiteral("none"))
                      .arg(s.cooldownMinutes);
        }
        QCOMPARE(out, read);
    }

    void replyDefaults()
    {
        // An empty object stands for a backend that sends none of the choices: the lists fall back
        // to built-in ones, the counts to 0 and the alerts to off.
        const analytics::TrendTrackerReply empty = analytics::readTrendTrackerReply(json::Object());
        QCOMPARE(analytics::trendWindowChoices(&empty), QList<int>({1, 6, 24}));
        QCOMPARE(analytics::trendSortChoices(&empty).size(), 11);
        QCOMPARE(analytics::trendSortChoices(&empty).first(), QStringLiteral("time_to_market"));
        QCOMPARE(analytics::trendStatusChoices(&empty).last(), QStringLiteral("quiet"));
        QCOMPARE(analytics::trendLifecycleChoices(&empty).last(), QStringLiteral("dormant"));
        QCOMPARE(analytics::trendSideCounts(&empty).rising, 0);
        QVERIFY(!analytics::trendAlertsEnabled(&empty));
        // Settings sent as a text are treated as no settings, while a choice or a count sent as
        // text is still read as a number.
        const analytics::TrendTrackerReply odd = analytics::readTrendTrackerReply(trendObject(R"({"alert_settings": "on", "window_choices": [1, "6", 24.0], "rising": "3"})"));
        QVERIFY(analytics::trendAlertSettings(&odd).empty());
        QCOMPARE(analytics::trendWindowChoices(&odd), QList<int>({1, 6, 24}));
        QCOMPARE(analytics::trendSideCounts(&odd).rising, 3);
        // The settings are a proper object this time, yet enabled is the text "true" and so does
        // not switch the alerts on.
        const analytics::TrendTrackerReply text = analytics::readTrendTrackerReply(trendObject(R"({"alert_settings": {"enabled": "true"}})"));
        QVERIFY(!analytics::trendAlertsEnabled(&text));
        const analytics::TrendTrackerReply fixture = analytics::readTrendTrackerReply(trendObject(replyFixture()));
        QVERIFY(analytics::trendAlertsEnabled(&fixture));
    }

    // The rows of the reply in its order, one card each, built as they come into view.
    void showsTheRows()
    {
        storeCoins();
        TrendTrackerWidget *w = show();
        loaded(w);
        QCOMPARE(w->content()->currentWidget(), static_cast<QWidget *>(w->coinsView()));
        // The view counts all eight rows of the reply at once, although cards exist for just some
        // of them. The check on builtCount() below depends on that difference.
        QCOMPARE(w->coinsView()->rowCount(), 8);
        settings::CardCollection *list = w->coinsView()->collection();
        QCOMPARE(list->layoutId(), QStringLiteral("trend_tracker"));
        // Cards are made after the reply has arrived, not together with it, so the first one is
        // waited for before any card is dereferenced.
        QTRY_VERIFY_WITH_TIMEOUT(list->card(0), 10000);
        QCOMPARE(list->card(0)->objectName(), QStringLiteral("trend-tracker-row:BTC"));
        QCOMPARE(list->card(1)->objectName(), QStringLiteral("trend-tracker-row:ETH"));
        QVERIFY(list->builtCount() < 8);
        // The symbol opens the coin through the host.
        auto *link = list->card(1)->findChild<analytics::TrendSymbolLink *>();
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(opened, QStringList{"ETH"});
        // The summary view shows the rankings.
        w->state().selectView(QStringLiteral("summary"));
        // The choice takes effect within the call to selectView(), so there is nothing to wait for
        // here.
        QCOMPARE(w->content()->currentWidget()->objectName(), QString::fromLatin1(TrendTrackerWidget::kSummary));
    }

    void placeholder_data()
    {
        QTest::addColumn<bool>("goodFirst");
        QTest::newRow("a failed first load shows Retry") << false;
        QTest::newRow("a failed refresh keeps the rows") << true;
    }
    // Both data rows meet a failed load; what differs is whether a good reply was held before it.
    // With one, the coins view stays; without one, Retry takes its place.
    void placeholder()
    {
        QFETCH(bool, goodFirst);
        storeCoins();
        if (!goodFirst)
            rig->serve("{}", 0, 500);
        TrendTrackerWidget *w = show();
        // Accepts either ending, a reply or an error, since the two data rows end their first load
        // differently.
        QTRY_VERIFY_WITH_TIMEOUT(!w->state().loading() && (w->state().reply() || w->state().error()), 10000);
        if (goodFirst) {
            rig->serve("{}", 0, 500);
            w->state().requestLoad();
            // Waits for the error before it waits for loading to end. The other way round, the
            // check could pass before the refresh has even begun.
            QTRY_VERIFY_WITH_TIMEOUT(w->state().error(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!w->state().loading(), 10000);
            QCOMPARE(w->content()->currentWidget(), static_cast<QWidget *>(w->coinsView()));
            return;
        }
        QCOMPARE(w->content()->currentWidget()->objectName(), QString::fromLatin1(TrendTrackerWidget::kRetryView));
        // The good reply is put in place before the click, because the click starts the next
        // request.
        rig->serve(replyFixture());
        QTest::mouseClick(w->findChild<QWidget *>(QString::fromLatin1(TrendTrackerWidget::kRetryButton)), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w->content()->currentWidget(), static_cast<QWidget *>(w->coinsView()), 10000);
        // Two requests in all, the failed one and the retried one: the widget does not ask again
        // by itself after a failure.
        QCOMPARE(int(rig->requests().size()), 2);
    }

    void noRows()
    {
        storeCoins();
        // The list is not empty, but neither of its entries is an object, so the reader leaves no
        // rows. The message therefore depends on the usable rows and not on the length of the
        // list.
        rig->serve(replyWithRows("[1, 2]"));
        TrendTrackerWidget *w = show();
        loaded(w);
        QCOMPARE(w->content()->currentWidget()->objectName(), QString::fromLatin1(TrendTrackerWidget::kNoRows));
        QCOMPARE(qobject_cast<QLabel *>(w->content()->currentWidget())->text(), QStringLiteral("No trend history in this window"));
    }

    // The reply's last update and a point's time in the user's zone (New York here), whatever form
    // the backend wrote them in.
    void timesInUserZone()
    {
        // Signs in again over the sign-in done by setUp(), this time with a zone, and does so
        // before the widget is built.
        rig->signIn(QStringLiteral("America/New_York"));
        json::Object reply = trendObject(replyFixture());
        // 17:40 at +08:00 is 09:40 UTC, and New York is five hours behind UTC in December, so
        // 04:40 is expected. The date is in winter on purpose for the sum: in summer the offset
        // would be four hours.
        reply["last_updated"] = "2025-12-17T17:40:00+08:00";
        rig->serve(json::encode(json::Value(reply)));
        storeCoins();
        TrendTrackerWidget *w = show();
        loaded(w);
        auto *header = w->findChild<settings::WidgetStatusHeader *>(QString::fromLatin1(TrendTrackerWidget::kStatusHeader));
        QVERIFY(header);
        QCOMPARE(header->timeLabel()->text(), QStringLiteral("Last refreshed: 2025-12-17 04:40:00"));
        const analytics::TrendCoin row = analytics::readTrendCoin(trendObject(R"({"symbol": "SOL"})"));
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        const QString zone = QStringLiteral("America/New_York");
        // The same moment is written once in UTC and once with an offset, and both must give the
        // same text. The tooltip stops at minutes, whereas the header above shows seconds as well.
        QCOMPARE(analytics::sparklineTooltip(l, row, analytics::readTrendSeriesPoint(trendObject(R"({"timestamp": "2025-12-17T09:40:00Z"})")), zone).lines[0].value,
                 QStringLiteral("2025-12-17 04:40"));
        QCOMPARE(analytics::sparklineTooltip(l, row, analytics::readTrendSeriesPoint(trendObject(R"({"timestamp": "2025-12-17T17:40:00+08:00"})")), zone).lines[0].value,
                 QStringLiteral("2025-12-17 04:40"));
    }

    void hoverCardTexts()
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(nullptr);
        const analytics::TrendCoin row = analytics::readTrendCoin(trendObject(R"({"symbol": "SOL", "trend": "DOWN", "peak": 44.5, "trough": -41.5, "flips": 3})"));
        // A default point stands for a position without data: time and price show dashes and the
        // value reads as Neutral 0. Peak, trough and changes come from the coin, so they are
        // filled in all the same.
        analytics::TrendHoverContent beyond = analytics::sparklineTooltip(l, row, analytics::TrendSeriesPoint(), QStringLiteral("UTC"));
        QCOMPARE(beyond.title, QStringLiteral("SOL · Down"));
        QStringList texts;
        for (const auto &line : beyond.lines)
            texts << line.label + QLatin1Char('=') + line.value;
        // Halves round away from zero on both sides: 44.5 gives 45 and -41.5 gives -42.
        QCOMPARE(texts, QStringList({"Time=-", "Price=-", "Neutral=0", "Peak=45", "Trough=-42", "Trend changes=3"}));
        // A time without a date cannot be moved to another zone, so it is shown as it came. The
        // value -12.5 is labelled Bearish and rounds to -13, and the price gets two decimals.
        const auto point = analytics::sparklineTooltip(l, row, analytics::readTrendSeriesPoint(trendObject(R"({"timestamp": "09:15", "price": 101.5, "value": -12.5})")), QStringLiteral("UTC"));
        QCOMPARE(point.lines[0].value, QStringLiteral("09:15"));
        QCOMPARE(point.lines[1].value, QStringLiteral("101.50"));
        QCOMPARE(point.lines[2].label + point.lines[2].value, QStringLiteral("Bearish-13"));
    }

    // A series point's null and type rules: a null or absent price shows a dash, a price or value
    // as text reads loosely, a numeric timestamp keeps its text form.
    void seriesPointReader_data()
    {
        // The hasPrice column is needed because a missing price and a price of 0 would look alike
        // in the price column.
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<bool>("hasPrice");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("value");
        QTest::newRow("empty") << "{}" << QString() << false << 0.0 << 0.0;
        QTest::newRow("null price") << R"({"price": null, "value": null, "timestamp": null})" << QString() << false << 0.0 << 0.0;
        // Spaces around a number sent as text do not matter: " 12.5 " reads 12.5.
        QTest::newRow("texts") << R"({"price": " 12.5 ", "value": "-3", "timestamp": "09:15"})" << "09:15" << true << 12.5 << -3.0;
        // A price that is no number still counts as present, with the value 0; only null or
        // absence leaves it out. The value true is not taken as 1.
        QTest::newRow("not a number") << R"({"price": "n/a", "value": true, "timestamp": 1700})" << "1700" << true << 0.0 << 0.0;
    }
    void seriesPointReader()
    {
        QFETCH(QString, point);
        QFETCH(QString, timestamp);
        QFETCH(bool, hasPrice);
        QFETCH(double, price);
        QFETCH(double, value);
        const analytics::TrendSeriesPoint read = analytics::readTrendSeriesPoint(trendObject(point.toUtf8()));
        QCOMPARE(read.timestamp.value_or(QString()), timestamp);
        // An empty expected timestamp means none at all, which the value_or() comparison above
        // could not tell from an empty text.
        QCOMPARE(read.timestamp.has_value(), !timestamp.isEmpty());
        QCOMPARE(read.price.has_value(), hasPrice);
        QCOMPARE(read.price.value_or(0), price);
        QCOMPARE(read.value, value);
    }

    // Two widths, two themes and two languages give eight rows. The formatted row name is more
    // than a label: screenshots() uses it as the name of the picture.
    void screenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (int width : {1280, 400})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "ms"})
                    QTest::addRow("trend_tracker_coins_%d_%s_%s", width, theme, language)
                        << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        // Theme, language and window width are set before the widget is built, so that its first
        // layout already uses them.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 800);
        storeCoins();
        TrendTrackerWidget *w = show();
        loaded(w);
        // Waits for the second row's sparkline, because the cards are built after the reply is in;
        // a picture taken right after loaded() could miss them.
        QTRY_VERIFY_WITH_TIMEOUT(sparkline(w, "ETH"), 10000);
        QCoreApplication::processEvents();
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }

};

// The sparkline: the pointer's reading, the hover while dragging across rows, after leaving and
// after a scroll, and the hover screenshots.
class TrendSparklineTest : public QObject, CoinsViewFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Three points over 200 px lie at 0, 100 and 200, so the limits between them are at 50 and
    // 150. The pointer at 49 gives 0.49 and index 0, at 50 it gives 0.5 and index 1. Positions
    // outside the line are held to the first or last point, so 260 gives 2.
    void pointerToIndex_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("index");
        QTest::newRow("0 px") << 0.0 << 0;
        QTest::newRow("49 px") << 49.0 << 0;
        QTest::newRow("50 px") << 50.0 << 1;
        QTest::newRow("149 px") << 149.0 << 1;
        QTest::newRow("150 px") << 150.0 << 2;
        QTest::newRow("beyond the right edge") << 260.0 << 2;
        QTest::newRow("left of the edge") << -5.0 << 0;
    }
    void pointerToIndex()
    {
        QFETCH(double, x);
        QFETCH(int, index);
        QCOMPARE(analytics::trendSparklineIndex(x, 200, 3), std::optional<int>(index));
        // One point has no spacing to divide the width by, and a width of 0 has no positions, so
        // both give no index instead of a division by zero.
        QVERIFY(!analytics::trendSparklineIndex(x, 200, 1));
        QVERIFY(!analytics::trendSparklineIndex(x, 0, 3));
    }

    // Dragging from one row's sparkline onto the next moves the hover there; lifting clears it;
    // leaving a row clears only its own hover; a hover move rebuilds no card; a scroll clears it.
    void hoverAcrossRows()
    {
        // The steps build on each other: press on BTC, drag to ETH, leave, release, then hover
        // without a button and scroll. Each one starts from the hover left by the one before, so
        // their order matters.
        storeCoins();
        TrendTrackerWidget *w = show();
        loaded(w);
        QTRY_VERIFY_WITH_TIMEOUT(sparkline(w, "ETH"), 10000);
        analytics::TrendSparkline *btc = sparkline(w, "BTC");
        analytics::TrendSparkline *eth = sparkline(w, "ETH");
        QWidget *firstCard = w->coinsView()->collection()->card(0);
        int rebuilds = 0;
        // Connected after the load has finished, so the count holds only what the hover steps
        // cause. The state's changed signal has to stay silent for them, as hover travels on a
        // path of its own.
        connect(&w->state(), &ui::Notifier::changed, this, [&rebuilds] { ++rebuilds; });
        const analytics::TrendHoverCard *card = w->coinsView()->hoverCard();
        // The card floats above the rows. If it took mouse events, it would cut the sparkline
        // below off from the pointer as soon as it appeared.
        QVERIFY(card->testAttribute(Qt::WA_TransparentForMouseEvents));

        // x = 0 is the left edge and so the first point, index 0.
        sendMouse(btc, QEvent::MouseButtonPress, QPointF(0, 10), Qt::LeftButton);
        QCOMPARE(w->state().hover().symbol, QStringLiteral("BTC"));
        QCOMPARE(w->state().hover().index, std::optional<int>(0));
        QVERIFY(card->isVisible());
        QCOMPARE(card->content().title, QStringLiteral("BTC · Strong Up"));
        QCOMPARE(btc->hoveredIndex(), std::optional<int>(0));
        // The drag goes on over ETH's sparkline, still delivered to BTC's (the press grabbed it).
        const QPointF overEth = btc->mapFromGlobal(eth->mapToGlobal(QPointF(eth->width() - 1, 10)));
        // The position is given in BTC's coordinates but lies outside it, over ETH. The receiver
        // alone cannot decide the row, so the hover has to be worked out from where the pointer
        // is.
        sendMouse(btc, QEvent::MouseMove, overEth, Qt::LeftButton);
        QCOMPARE(w->state().hover().symbol, QStringLiteral("ETH"));
        // One pixel before the right edge rounds to the last point, which is index 23 for a series
        // of 24 points.
        QCOMPARE(w->state().hover().index, std::optional<int>(23));
        QVERIFY(!btc->hoveredIndex());
        // Leaving BTC now leaves ETH's hover alone.
        QEvent leave(QEvent::Leave);
        // The leave goes to BTC while the hover belongs to ETH. If a row cleared the hover without
        // checking whose it is, the card would vanish in the middle of a drag.
        QCoreApplication::sendEvent(btc, &leave);
        QCOMPARE(w->state().hover().symbol, QStringLiteral("ETH"));
        // BTC also gets the release, as it was the one pressed, and this has to end the hover
        // although ETH is the row that shows it.
        sendMouse(btc, QEvent::MouseButtonRelease, overEth, Qt::NoButton);
        QVERIFY(!w->state().hover().row);
        QVERIFY(!card->isVisible());
        QCOMPARE(rebuilds, 0);
        // The same pointer as before the drag: the card was neither rebuilt nor replaced.
        QCOMPARE(w->coinsView()->collection()->card(0), firstCard);

        // Moving within one point's span keeps the card where it was placed.
        sendMouse(eth, QEvent::MouseMove, QPointF(eth->width() / 2.0, 10), Qt::NoButton);
        // From here on no button is held, so this also shows that plain hovering is enough to
        // bring the card up.
        const QPoint placed = card->pos();
        // One pixel to the right and two down stays on the same point. The card must not follow
        // the pointer within that span, or it would jitter with every small move.
        sendMouse(eth, QEvent::MouseMove, QPointF(eth->width() / 2.0 + 1, 12), Qt::NoButton);
        QCOMPARE(card->pos(), placed);
        QVERIFY(card->isVisible());
        QScrollBar *bar = w->coinsView()->collection()->scrollArea()->verticalScrollBar();
        // The scroll below needs room: with a maximum of 0, setValue(40) would change nothing and
        // the hover would rightly stay.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(40);
        // After a scroll another row may lie under the pointer, so the old reading is dropped
        // instead of being left over the wrong line.
        QVERIFY(!w->state().hover().row);
        QVERIFY(!card->isVisible());
    }

    // A sparkline painted ahead on the pool draws, on its first paint, the same pixels as one
    // painted directly (over a transparent ground, as the kept images are).
    void preparedImagesMatch()
    {
        widget_kit::TrendSparklinePainter s = analytics::trendSparklinePainter({10, -40, 75, 150, -5, 0}, std::nullopt);
        // Takes the painter by reference, so values added to it later in the test are part of what
        // it draws.
        const auto paint = [&s](double dpr) {
            // The image is made in device pixels and then given its ratio, so at 2.0 it is 400 by
            // 64 while the painter still works in 200 by 32.
            QImage image(QSize(200, 32) * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            // A new QImage holds undefined pixels, so without the fill two equal drawings could
            // compare as different.
            image.fill(Qt::transparent);
            QPainter p(&image);
            s.paint(p, QSizeF(200, 32));
            return image;
        };
        for (const double dpr : {1.0, 2.0}) {
            s.values.push_back(dpr);  // a look not painted before
            const QImage direct = paint(dpr);
            // Waiting makes sure the pool is done before the next paint; otherwise that paint
            // could draw directly and the comparison would prove nothing about prepared images.
            widget_kit::prepareSparklineImages({{s, QSize(200, 32), dpr}}).waitForFinished();
            QCOMPARE(paint(dpr), direct);
            // A second new look, this time prepared before any direct paint of it. There is no
            // reference picture to compare with, so it is checked against an empty image: the very
            // first paint must already show the line.
            s.values.push_back(-dpr);
            widget_kit::prepareSparklineImages({{s, QSize(200, 32), dpr}}).waitForFinished();
            QImage blank(QSize(200, 32) * dpr, QImage::Format_ARGB32_Premultiplied);
            blank.fill(Qt::transparent);
            QVERIFY(paint(dpr) != blank);
        }
    }

    // The row names become the names of the pictures. The third row differs from the second just
    // by the red-up colours, which have a check of their own in hoverScreenshots().
    void hoverScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("redUp");
        QTest::newRow("trend_tracker_hover_light") << "light" << false;
        QTest::newRow("trend_tracker_hover_dark") << "dark" << false;
        QTest::newRow("trend_tracker_red_up") << "dark" << true;
    }
    void hoverScreenshots()
    {
        QFETCH(QString, theme);
        QFETCH(bool, redUp);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // The colours are switched before the widget is built, so the sparkline's painter is
        // expected to carry the red from the start.
        if (redUp)
            rig->colors.applyColorPreset(settings::ColorPreset::RedUp);
        storeCoins();
        TrendTrackerWidget *w = show();
        loaded(w);
        QTRY_VERIFY_WITH_TIMEOUT(sparkline(w, "ETH"), 10000);
        analytics::TrendSparkline *eth = sparkline(w, "ETH");
        // A move without a button, 40% along the line, is enough to open the card, which must be
        // visible before the picture is taken.
        sendMouse(eth, QEvent::MouseMove, QPointF(eth->width() * 0.4, 10), Qt::NoButton);
        QVERIFY(w->coinsView()->hoverCard()->isVisible());
        if (redUp) {
            // Under red-up the rising line is red and the confirmed stage #F44336.
            QCOMPARE(eth->painter().positiveColor, QColor(0xFF, 0x52, 0x52));
        }
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Two test classes share this file and are registered separately. The moc include has to come
// after both, since each of them carries Q_OBJECT in a .cpp file.
QV_TEST_CLASS(TrendCoinsViewTest)
QV_TEST_CLASS(TrendSparklineTest)
#include "trend_coins_view_test.moc"
