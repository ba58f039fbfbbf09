// Historical Outcomes: the choice of layout, the by-action cards (the current action, the
// identity keys, the table), the single-action notes, the number and horizon texts, screenshots.
#include "price_oi_rig.h"

#include "support/test_registry.h"

#include "analytics/price_oi/price_oi_outcomes_view.h"
#include "analytics/price_oi/price_oi_widget.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "ui/widgets/painted_text.h"

#include <QTest>

using namespace testsupport;
using namespace priceoitest;
using analytics::PriceOiOutcomesView;

// Feeds outcome snippets through the full reply reader into a view built on the spot, then checks
// the painted texts and object names inside it. The view picks one of three layouts from the
// parsed outcomes, and most tests fix the input for one layout and look for what it must or must
// not contain. Percentages and horizon labels are checked apart from the view, through their
// formatting functions. Just the screenshots use the rig, with sign-in, backend and hosted widget.
class PriceOiOutcomesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PriceOiRig> rig;

    // The snippet is wrapped in a whole reply, so missing and mistyped outcomes pass through the
    // same reader as real data.
    static analytics::PriceOiAnalysisRecord replyWith(const QByteArray &outcomes)
    {
        return analytics::readPriceOiAnalysis(objectOf("{\"outcomes\": " + outcomes + "}"));
    }
    // The search goes through all levels of children and does not ask whether they are visible, so
    // a view can be checked without being shown. Passing a card instead of the view limits the
    // texts to that card.
    static QStringList shownTexts(const QWidget *w)
    {
        QStringList out;
        for (const ui::PaintedText *t : w->findChildren<ui::PaintedText *>())
            out << t->text();
        return out;
    }
    static QByteArray byAction() { return FakeBackend::fixture(u"analytics/price_oi/outcomes_by_action.json"_qs); }

private Q_SLOTS:
    void init() { rig = std::make_unique<PriceOiRig>(); }
    // Theme and locale outlive the rig, so they are put back after its widgets are gone.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void texts_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("signedValue");
        QTest::addColumn<QString>("text");
        // Null means no value and reads "-", while a text that is no number counts as zero in the
        // next row. The two must stay apart, as 0.00% looks like a measured rate.
        QTest::newRow("null") << QByteArray("null") << false << "-";
        QTest::newRow("a text that is no number") << QByteArray(R"("abc")") << false << "0.00%";
        QTest::newRow("12.5") << QByteArray("12.5") << false << "12.50%";
        // Two decimals are kept, so -1.234 becomes 1.23, and the arrow stands in for the minus. A
        // signed zero gets no arrow.
        QTest::newRow("signed -1.234") << QByteArray("-1.234") << true << "▼1.23%";
        QTest::newRow("signed 0") << QByteArray("0") << true << "0.00%";
        QTest::newRow("signed 2") << QByteArray("2") << true << "▲2.00%";
        QTest::newRow("signed null") << QByteArray("null") << true << "-";
    }
    void texts()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, signedValue);
        QFETCH(QString, text);
        const json::Value v = json::decode(value);
        QCOMPARE(analytics::formatOutcomePercent(analytics::readOutcomePercent(&v), signedValue), text);
        // A null pointer stands for a missing key and must read like JSON null, signed or not.
        QCOMPARE(analytics::formatOutcomePercent(analytics::readOutcomePercent(nullptr), signedValue), u"-"_qs);
    }

    // The largest unit that divides evenly wins: 1440 is 1d, but 1500 is no whole number of days
    // and reads 1500 / 60 = 25h, and 90 is no whole number of hours and stays 90m. Zero divides by
    // both and is still shown in minutes.
    void horizons_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << "0m";
        QTest::newRow("15") << qint64(15) << "15m";
        QTest::newRow("60") << qint64(60) << "1h";
        QTest::newRow("90") << qint64(90) << "90m";
        QTest::newRow("240") << qint64(240) << "4h";
        QTest::newRow("1440") << qint64(1440) << "1d";
        QTest::newRow("1500") << qint64(1500) << "25h";
        QTest::newRow("2880") << qint64(2880) << "2d";
    }
    void horizons()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, label);
        QCOMPARE(analytics::formatHorizonLabel(minutes), label);
    }

    void layoutChoice_data()
    {
        QTest::addColumn<QByteArray>("outcomes");
        QTest::addColumn<int>("layout");
        // One usable action is enough for the by-action layout, even though `horizons` is empty.
        QTest::newRow("by action with empty horizons") << QByteArray(R"({"by_action": [{"market_action": "NEW_LONGS"}], "horizons": []})")
                                                       << int(PriceOiOutcomesView::Layout::ByAction);
        // Entries that are no objects are dropped before the choice, so this list counts as empty
        // and the horizons decide.
        QTest::newRow("by action of non-objects only: single") << QByteArray(R"({"by_action": [1], "horizons": [{"horizon_minutes": 60}]})")
                                                               << int(PriceOiOutcomesView::Layout::SingleAction);
        QTest::newRow("both empty") << QByteArray(R"({"by_action": [], "horizons": []})") << int(PriceOiOutcomesView::Layout::NoData);
        QTest::newRow("no outcomes") << QByteArray("null") << int(PriceOiOutcomesView::Layout::NoData);
    }
    void layoutChoice()
    {
        QFETCH(QByteArray, outcomes);
        // The layout travels through the table as an int, so the enum need not be known to Qt's
        // meta-type system.
        QFETCH(int, layout);
        PriceOiOutcomesView view(replyWith(outcomes), u"UTC"_qs);
        QCOMPARE(int(view.layout()), layout);
        // Without data the view must stay blank, with no heading or empty table left behind.
        if (layout == int(PriceOiOutcomesView::Layout::NoData))
            QVERIFY(shownTexts(&view).isEmpty());
    }

    void byActionCards()
    {
        PriceOiOutcomesView view(replyWith(byAction()), u"UTC"_qs);
        QCOMPARE(view.layout(), PriceOiOutcomesView::Layout::ByAction);
        const QStringList all = shownTexts(&view);
        QVERIFY(all.contains(u"How each Price/OI action played out on this coin and timeframe over the last 30 days. Read the sample size before the rates."_qs));
        QVERIFY(all.contains(u"Current state: New Longs"_qs));
        // The lower-case current action marks its card; the card without a code is the neutral one.
        auto *longs = view.findChild<QWidget *>(u"price-oi-outcome-NEW_LONGS"_qs);
        QVERIFY(longs);
        // The mark is a dynamic property on the card, so the test can read it without knowing the
        // card's class. The next checks make sure that the label goes with it and that another
        // card is not marked.
        QVERIFY(longs->property("current").toBool());
        QVERIFY(shownTexts(longs).contains(u"Current state"_qs));
        QVERIFY(!view.findChild<QWidget *>(u"price-oi-outcome-NEW_SHORTS"_qs)->property("current").toBool());
        QVERIFY(view.findChild<QWidget *>(u"price-oi-condition-NEW_LONGS"_qs));
        // Cards are named by a prefix plus the action code, so a card without a code has the bare
        // prefix as its name. `findChild` matches the full name, so this cannot hit one of the
        // other cards.
        auto *neutral = view.findChild<QWidget *>(u"price-oi-outcome-"_qs);
        QVERIFY(neutral);
        QVERIFY(shownTexts(neutral).contains(u"Neutral"_qs));
        // With no code there is no condition to describe, so the line is left out instead of being
        // shown empty.
        QVERIFY(!view.findChild<QWidget *>(u"price-oi-condition-"_qs));
        // The six cells keep the order of the headers checked below. The bad win rate reads 0.00%,
        // while the three missing values read "-".
        QCOMPARE(analytics::outcomeRowTexts(analytics::readPriceOiHorizonOutcome(objectOf(R"({"horizon_minutes": 90, "sample_count": 3, "win_rate_pct": "abc"})"))),
                 (QStringList{"90m", "3", "0.00%", "-", "-", "-"}));
        const QStringList shortRow = shownTexts(view.findChild<QWidget *>(u"price-oi-outcome-NEW_SHORTS"_qs));
        // Just the average return carries an arrow; the win rate and both movements are plain. The
        // literals are UTF-8 because of that arrow, and a failure names the missing cell.
        for (const char *cell : {"After", "Samples", "Win Rate", "Average Return", "Favorable Movement", "Adverse Movement", "1h", "35",
                                 "48.60%", "▼1.23%", "0.90%", "0.80%"})
            QVERIFY2(shortRow.contains(QString::fromUtf8(cell)), cell);
    }

    void lookbackDays_data()
    {
        QTest::addColumn<QByteArray>("days");
        QTest::addColumn<QString>("shown");
        // An empty fragment leaves the key out. The other fragments bring their own trailing
        // comma, so the object built in `lookbackDays` is valid JSON in all three cases.
        QTest::newRow("absent") << QByteArray() << "14";
        QTest::newRow("null") << QByteArray(R"("lookback_days": null,)") << "14";
        // A number sent as text is accepted; just a missing or null value falls back to 14.
        QTest::newRow("the text 30") << QByteArray(R"("lookback_days": "30",)") << "30";
    }
    void lookbackDays()
    {
        QFETCH(QByteArray, days);
        QFETCH(QString, shown);
        PriceOiOutcomesView view(replyWith("{" + days + R"("by_action": [{"market_action": "NEW_SHORTS"}]})"), u"UTC"_qs);
        // The intro is found by its object name, so a number elsewhere in the view cannot satisfy
        // the check.
        const QString intro = view.findChild<ui::PaintedText *>(QString::fromLatin1(PriceOiOutcomesView::kIntro))->text();
        QVERIFY2(intro.contains(u"last "_qs + shown + u" days"_qs), qPrintable(intro));
    }

    // The single-action note: the recent-event note first, `status` compared as sent.
    void singleNotes_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("event");
        // The status is NEUTRAL too, yet the event note wins, which shows the order of the two
        // checks.
        QTest::newRow("recent event") << QByteArray(R"("uses_recent_directional_event": true, "status": "NEUTRAL", "reference_timestamp": "2025-12-17T09:00:00Z")")
                                      << "The current Price/OI state is neutral. The statistics below use the most recent directional event." << true;
        // 17:00 at +08:00 is 09:00 UTC, the same instant as in the row above, so both must show
        // the same event time.
        QTest::newRow("recent event, an offset") << QByteArray(R"("uses_recent_directional_event": true, "status": "NEUTRAL", "reference_timestamp": "2025-12-17T17:00:00+08:00")")
                                                 << "The current Price/OI state is neutral. The statistics below use the most recent directional event." << true;
        // The flag must be the JSON value true. As text it is ignored, and with no status left
        // there is neither a note nor an event line.
        QTest::newRow("recent event as text") << QByteArray(R"("uses_recent_directional_event": "true", "reference_timestamp": "x")") << "" << false;
        QTest::newRow("NEUTRAL") << QByteArray(R"("status": "NEUTRAL")")
                                 << "The current Price/OI state is neutral, so no directional outcome is calculated." << false;
        // This differs from the row above in case alone and gives no note.
        QTest::newRow("neutral in lower case") << QByteArray(R"("status": "neutral")") << "" << false;
        QTest::newRow("insufficient") << QByteArray(R"("status": "INSUFFICIENT_HISTORY")")
                                      << "No completed historical samples are available for this action and timeframe yet." << false;
    }
    void singleNotes()
    {
        QFETCH(QByteArray, extra);
        QFETCH(QString, note);
        QFETCH(bool, event);
        // The event's time in the user's zone, New York here.
        PriceOiOutcomesView view(replyWith(R"({"market_action": "SHORT_COVERING", "horizons": [{"horizon_minutes": 240, "sample_count": 9, "win_rate_pct": 12.5}], )" + extra + "}"),
                                 u"America/New_York"_qs);
        QCOMPARE(view.layout(), PriceOiOutcomesView::Layout::SingleAction);
        QWidget *box = view.findChild<QWidget *>(QString::fromLatin1(PriceOiOutcomesView::kNote));
        // The note box exists just when there is something to say, so an empty expected text means
        // that no box may be found.
        QCOMPARE(box != nullptr, !note.isEmpty());
        if (box)
            QCOMPARE(shownTexts(box), QStringList{note});
        const QStringList all = shownTexts(&view);
        // 09:00 UTC is 04:00 in New York in December. Comparing with `event` also proves that the
        // line is absent in the other rows.
        QCOMPARE(all.contains(u"Directional event: 2025-12-17 04:00"_qs), event);
        // The action, its condition and the figures are shown whatever the note says, so these
        // checks hold for all six rows.
        QVERIFY(all.contains(u"Short Covering"_qs));
        QVERIFY(all.contains(u"Price ↑ · OI ↓ — Possible short covering"_qs));
        QVERIFY(all.contains(u"Samples: 9"_qs));
        QVERIFY(all.contains(u"12.50%"_qs));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("theme");
        // Four rows cover both layouts in both themes, and the row name becomes the picture's
        // name.
        for (const char *layout : {"by_action", "single"})
            for (const char *theme : {"light", "dark"})
                QTest::addRow("price_oi_outcomes_%s_%s", layout, theme) << QString::fromLatin1(layout) << QString::fromLatin1(theme);
    }
    void screenshots()
    {
        QFETCH(QString, layout);
        QFETCH(QString, theme);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        rig->signIn();
        // The by-action picture uses the shared fixture. The single one is written out here, with
        // a flagged event and a gain and a loss, so both the note and the two arrow directions are
        // in the picture.
        const QByteArray outcomes = layout == u"by_action"
                                        ? byAction()
                                        : QByteArray(R"({"market_action": "NEW_LONGS", "status": "NEUTRAL", "uses_recent_directional_event": true,
              "reference_timestamp": "2025-12-17T09:00:00Z", "horizons": [
              {"horizon_minutes": 60, "sample_count": 42, "win_rate_pct": 57.1, "average_return_pct": 0.42, "average_favorable_pct": 1.1, "average_adverse_pct": 0.6},
              {"horizon_minutes": 1440, "sample_count": 30, "win_rate_pct": 61, "average_return_pct": -0.3, "average_favorable_pct": 3.2, "average_adverse_pct": 2.1}]})");
        rig->serve(analysisWith("{\"outcomes\": " + outcomes + "}"));
        // The stored view makes the widget open on the outcomes, with no click needed; like the
        // reply, it has to be set before the widget is built.
        rig->prefs().setString(rig->scoped(widget_kit::pref::kPriceOiView), u"OUTCOMES"_qs);
        rig->prefs().setBool(rig->scoped(widget_kit::pref::kPriceOiSummaryIntroduced), true);
        rig->window->resize(1000, 900);
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        auto *w = new analytics::PriceOiWidget(rig->services(), params);
        rig->window->layout()->addWidget(w);
        w->show();
        QTRY_VERIFY_WITH_TIMEOUT(w->state().analysis() && !w->state().inFlight(), 10000);
        // The view is built from the reply, so it may appear a little after the request has ended.
        QTRY_VERIFY(w->findChild<PriceOiOutcomesView *>());
        QTest::qWait(30);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Hands the class to the shared runner; its generated moc code follows, as the class lives in this
// .cpp file.
QV_TEST_CLASS(PriceOiOutcomesTest)
#include "price_oi_outcomes_test.moc"
