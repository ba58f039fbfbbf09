// The strategy signals widget against the fake backend: the loading, error and empty views, the
// tiles, segments, banner and filter summary, what reaches the host, the symbol link, the
// embedded and stand-alone headers, and the screenshots.
#include "strategy_signals_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/strategy/strategy_signal_card.h"
#include "ui/theme.h"
#include "ui/widgets/header_inset.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace testsupport;
using namespace strategytest;

// Shows the real widget in the rig's window and works it by mouse clicks or through its state,
// then checks the visible parts and what the host callbacks recorded. init() builds a new rig for
// every test and data row. Many checks retry because cards, loading reports and animations finish
// after the load has ended.
class StrategySignalsWidgetTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StrategySignalsRig> rig;
    QList<QVariantMap> reports;
    QList<bool> loadingReports;
    // A member rather than a local because the widget gets a pointer to it and lives on in the
    // window until cleanup() drops the rig.
    widget_kit::GuideSectionHolder guide;

    // Parameters of a host that keeps the legend itself. The callbacks record into this object's
    // lists. Tests change single fields of the returned copy before showing the widget.
    widget_kit::HostedWidgetParams embedded()
    {
        widget_kit::HostedWidgetParams p;
        p.refreshTick = 1;
        p.onLoadingChanged = [this](bool loading) { loadingReports << loading; };
        p.onViewStateChanged = [this](const QVariant &v) { reports << v.toMap(); };
        p.guideSection = &guide;
        p.showLegend = true;
        // The callback does nothing, but its presence is what makes the widget count as embedded.
        // Tests that need the stand-alone form set it to nullptr.
        p.onToggleLegend = [] {};
        return p;
    }

    // Finds a summary tile by the shared key prefix plus its own key, such as `ALL` or
    // `TRADE_READY`.
    static sig::StrategySummaryTile *tile(QWidget *w, const char *key)
    {
        return require<sig::StrategySummaryTile>(w, QString::fromLatin1(sig::kStrategyTileKeyPrefix) + QString::fromLatin1(key));
    }

private Q_SLOTS:
    // The theme is set before the rig builds its window, so widgets are created with the right
    // look from the start.
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Dark);
        rig = std::make_unique<StrategySignalsRig>();
        rig->signIn();
        reports.clear();
        loadingReports.clear();
    }
    // The rig goes first, so no widget is left to react when the theme and language are put back.
    // Both are process-wide and screenshots() changes them, so without the reset later tests would
    // see other texts and colours.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // The reply's last update after "Last refreshed" in the user's zone (New York here), whatever
    // form the backend wrote it in.
    void lastRefreshedInUserZone_data()
    {
        // Both rows name the same instant: 16:01 at +08:00 is 08:01 UTC. New York is four hours
        // behind UTC in May, which gives the expected 04:01.
        QTest::addColumn<QString>("updated");
        QTest::newRow("Z") << "2024-05-02T08:01:00Z";
        QTest::newRow("an offset") << "2024-05-02T16:01:00+08:00";
    }
    void lastRefreshedInUserZone()
    {
        QFETCH(QString, updated);
        // The profile is read, changed and set again so that its other fields stay as signIn()
        // left them. This happens before the widget is shown, so the first label already uses the
        // zone.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        // The update time is replaced in the decoded fixture, so the rest of the reply stays the
        // same as in the other tests.
        json::Object reply = json::decode(StrategySignalsRig::fixture()).as_object();
        reply["last_updated"] = json::str(updated);
        rig->serve(json::encode(json::Value(reply)));
        sig::StrategySignalsWidget *w = rig->show(embedded());
        auto *header = w->findChild<settings::WidgetStatusHeader *>();
        QVERIFY(header);
        QTRY_COMPARE(header->timeLabel()->text(), QStringLiteral("Last refreshed: 2024-05-02 04:01:00"));
    }

    // Embedded: no buttons of its own; tiles, segments, banner and the reports to the host.
    void embeddedBody()
    {
        rig->serve(StrategySignalsRig::fixture());
        sig::StrategySignalsWidget *w = rig->show(embedded());
        QVERIFY(!w->standsAlone());
        QVERIFY(w->findChildren<settings::WidgetGuideButton *>().isEmpty());
        QVERIFY(w->findChildren<settings::LegendToggleButton *>().isEmpty());
        QVERIFY(w->findChildren<settings::CardLayoutToggle *>().isEmpty());
        // show() returns when the state has stopped loading, but the report of it may reach the
        // host a little later.
        QTRY_COMPARE(loadingReports, (QList<bool>{true, false}));
        QTRY_COMPARE(guide.value(), QStringLiteral("upcoming"));
        // The accessible name holds both label and count, so one comparison covers the two.
        QCOMPARE(tile(w, "ALL")->accessibleName(), QStringLiteral("Opportunities: 8"));
        QVERIFY(tile(w, "ALL")->isChecked());
        QCOMPARE(tile(w, "TRADE_READY")->accessibleName(), QStringLiteral("Confirmed setup: 3"));
        auto *banner = require<ui::TappableRow>(w, QString::fromLatin1(sig::kStrategyBannerKey));
        QTRY_VERIFY(banner->isVisible());
        // Up Coming is open at this point; the banner points to MEGA signals the user is not
        // looking at.
        QCOMPARE(banner->accessibleName(), QStringLiteral("2 MEGA opportunities need your attention"));
        QCOMPARE(w->filterSummary(), QStringLiteral("All · Strongest · Minimum strength"));
        QTRY_VERIFY(w->cards()->builtCount() > 0);

        // A tile: the report holds all six settings; tile counts stay, segments follow.
        QTest::mouseClick(tile(w, "BEARISH"), Qt::LeftButton);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.last().keys(), (QStringList{"category", "direction", "minStrength", "sort", "symbol", "tradeReadyOnly"}));
        QCOMPARE(reports.last().value("direction").toString(), QStringLiteral("BEARISH"));
        QVERIFY(tile(w, "BEARISH")->isChecked());
        QVERIFY(!tile(w, "ALL")->isChecked());
        QCOMPARE(tile(w, "ALL")->accessibleName(), QStringLiteral("Opportunities: 8"));
        // The segments follow the direction while the tile above still says 8; the two counts are
        // meant to differ.
        QCOMPARE(w->state().figures().categoryCounts, (std::array<int, 3>{1, 1, 1}));
        // The banner counts MEGA signals after filtering, so one of the two is left under Bearish.
        QCOMPARE(banner->accessibleName(), QStringLiteral("1 MEGA opportunities need your attention"));
        // The tiles change their look over 140 ms.
        QVERIFY(tile(w, "BEARISH")->look() < 1);
        // The look runs from 0 for an unselected tile to 1 for a selected one, and the check just
        // above needs to catch it on the way.
        QTRY_COMPARE(tile(w, "BEARISH")->look(), 1.0);
        QTRY_COMPARE(tile(w, "ALL")->look(), 0.0);
        // Back to every direction and again: the cards built before come back, not built afresh.
        QPointer<QWidget> bearishCard = w->cards()->card(0);
        // QPointer turns null when its card is deleted. A plain pointer could by chance equal a
        // new card at the same address and hide that the card had been rebuilt.
        QVERIFY(bearishCard);
        QTest::mouseClick(tile(w, "ALL"), Qt::LeftButton);
        QPointer<QWidget> allCard = w->cards()->card(0);
        QVERIFY(allCard && allCard != bearishCard);
        QTest::mouseClick(tile(w, "BEARISH"), Qt::LeftButton);
        // The same object has to come back after the filter has gone to ALL and returned, and the
        // next two lines check the way in the other direction.
        QCOMPARE(w->cards()->card(0), bearishCard.data());
        QTest::mouseClick(tile(w, "ALL"), Qt::LeftButton);
        QCOMPARE(w->cards()->card(0), allCard.data());
        QTest::mouseClick(tile(w, "BEARISH"), Qt::LeftButton);

        // The strength choice removes every MEGA signal and with it the banner.
        w->state().selectMinStrength(95);
        QVERIFY(!banner->isVisible());
        // Lowering the strength brings the banner back, which the click on it needs.
        w->state().selectMinStrength(0);
        QTest::mouseClick(banner, Qt::LeftButton);
        QCOMPARE(w->state().view().category, sig::StrategySignalCategory::mega);
        // With MEGA open the banner has nothing left to point to, so it hides although a matching
        // signal still exists.
        QVERIFY(!banner->isVisible());
        QTRY_COMPARE(guide.value(), QStringLiteral("mega"));
        // The legend and the cards report nothing.
        const int before = int(reports.size());
        // Cards are built after the category change and not within it, so the first one has to be
        // waited for.
        QTRY_VERIFY(w->cards()->card(0) != nullptr);
        auto *card = qobject_cast<sig::StrategySignalCard *>(w->cards()->card(0));
        QVERIFY(card);
        // The click lands six pixels in from the top right corner, to hit the card itself; the
        // symbol link is a click target of its own with a different effect.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 6, 6));
        QVERIFY(w->state().isExpanded(card->expansionKey()));
        QCOMPARE(int(reports.size()), before);
    }

    void filterSummaries()
    {
        rig->serve(StrategySignalsRig::fixture());
        sig::StrategySignalsWidget *w = rig->show(embedded());
        // The choices are made on the state and not by clicks, since the test is about the summary
        // text and the coin link.
        w->state().selectStrategySymbol(QStringLiteral("BTC"));
        w->state().selectSort(sig::StrategySignalSort::newest);
        w->state().selectMinStrength(70);
        // The parts stand in the order symbol, sort, strength. BTC is written as its pair label,
        // and the strength shows as a limit once it is above 0; at 0 the words "Minimum strength"
        // stand there.
        QCOMPARE(w->filterSummary(), QStringLiteral("BTC/USDT · Newest · ≥ 70"));
        w->state().selectSort(sig::StrategySignalSort::symbol);
        QCOMPARE(w->filterSummary(), QStringLiteral("BTC/USDT · Symbol · ≥ 70"));
        // The host gets the bare coin and not the pair label, and the sort and strength changes do
        // not send it again.
        QCOMPARE(rig->linkedCoins, QStringList{"BTC"});
    }

    // The symbol link opens the scanner signals table searched by the symbol label.
    void symbolLink()
    {
        // The symbol is served without its quote coin, so the check on the search value below
        // proves that the link passes the label, BTC/USDT, and not the raw text.
        rig->serve(R"({"upcoming":[{"symbol":"BTC","count":2}]})");
        sig::StrategySignalsWidget *w = rig->show(embedded());
        QTRY_VERIFY(w->cards()->card(0) != nullptr);
        auto *card = qobject_cast<sig::StrategySignalCard *>(w->cards()->card(0));
        QTest::mouseClick(card->symbolLink(), Qt::LeftButton);
        QCOMPARE(rig->openedTables.size(), 1);
        QCOMPARE(rig->openedTables.first().table, QStringLiteral("scanner_signals"));
        QCOMPARE(rig->openedTables.first().title, QStringLiteral("Scanner Signals"));
        QCOMPARE(rig->openedTables.first().column, QStringLiteral("symbol"));
        QCOMPARE(rig->openedTables.first().value, QStringLiteral("BTC/USDT"));
    }

    // A failed first load shows the error view; Refresh loads again and shows the body. With all
    // lists empty: every count 0, no banner, "No fresh strategy signals".
    void errorThenEmpty()
    {
        // The failure goes to the load that starts when the widget is shown, the empty lists to
        // the one started by Refresh.
        rig->backend.onSequence("GET", kPath,
                                {FakeResponse::json(500, R"({"detail":"down"})"),
                                 FakeResponse::json(200, R"({"mega":[],"super":[],"upcoming":[]})")});
        sig::StrategySignalsWidget *w = rig->show(embedded());
        QTRY_VERIFY(isShown(w, QString::fromLatin1(sig::kStrategyErrorKey)));
        // The error and empty views must exclude each other: a failed load says nothing about
        // whether there are signals.
        QVERIFY(!isShown(w, QString::fromLatin1(sig::kStrategyEmptyKey)));
        QTest::mouseClick(require<QPushButton>(w, QString::fromLatin1(sig::kStrategyRefreshKey)), Qt::LeftButton);
        QTRY_VERIFY(isShown(w, QString::fromLatin1(sig::kStrategyEmptyKey)));
        QVERIFY(!isShown(w, QString::fromLatin1(sig::kStrategyErrorKey)));
        QCOMPARE(tile(w, "ALL")->accessibleName(), QStringLiteral("Opportunities: 0"));
        QVERIFY(!isShown(w, QString::fromLatin1(sig::kStrategyBannerKey)));
        // Hidden labels are left out, because a view that is not showing may still hold its text
        // and would make the check pass wrongly.
        const QStringList texts = [w] {
            QStringList out;
            for (auto *l : w->findChildren<QLabel *>())
                if (l->isVisible())
                    out << l->text();
            return out;
        }();
        QVERIFY(texts.contains(QStringLiteral("No fresh strategy signals")));
    }

    // Bullish chosen, Up Coming holding only bearish signals: the filters' message.
    void noMatchMessage()
    {
        // One bearish signal with Bullish chosen leaves nothing to show, although the list itself
        // is not empty. That difference selects this message instead of the one for an empty
        // reply.
        rig->serve(R"({"upcoming":[{"symbol":"BTC","direction":"BEARISH","count":2}]})");
        sig::StrategySignalsWidget *w = rig->show(embedded());
        QTest::mouseClick(tile(w, "BULLISH"), Qt::LeftButton);
        QTRY_VERIFY(isShown(w, QString::fromLatin1(sig::kStrategyEmptyKey)));
        bool found = false;
        for (auto *l : w->findChildren<QLabel *>())
            found = found || (l->isVisible() && l->text() == QStringLiteral("No signals match the selected filters"));
        QVERIFY(found);
        // The tile keeps its count under the other direction, so the user can see where the signal
        // went.
        QCOMPARE(tile(w, "BEARISH")->accessibleName(), QStringLiteral("Bearish: 1"));
    }

    // Standing alone (no legend toggle from the host): its own guide, layout and legend buttons;
    // the legend button flips its own flag without a report.
    void standsAlone()
    {
        rig->serve(StrategySignalsRig::fixture());
        widget_kit::HostedWidgetParams p = embedded();
        p.onToggleLegend = nullptr;
        // Two of the six settings are given, as a host with an incomplete stored state would do;
        // the checks below show both are taken over.
        p.viewState = QVariantMap{{"category", "superSignal"}, {"minStrength", 50}};
        sig::StrategySignalsWidget *w = rig->show(p);
        QVERIFY(w->standsAlone());
        QCOMPARE(w->findChildren<settings::WidgetGuideButton *>().size(), 1);
        QCOMPARE(w->findChildren<settings::CardLayoutToggle *>().size(), 1);
        auto *legend = w->findChildren<settings::LegendToggleButton *>().value(0);
        QVERIFY(legend);
        QCOMPARE(w->state().view().category, sig::StrategySignalCategory::superSignal);
        QCOMPARE(w->state().view().minStrength, 50);
        QTest::mouseClick(legend, Qt::LeftButton);
        // The parameters start with the legend shown, so one click must hide it.
        QVERIFY(!w->state().showLegend());
        // Neither taking over the host's view state nor the legend click counts as a change to
        // report.
        QVERIFY(reports.isEmpty());
    }

    // A tile's label: whole words on the first line, the rest cut with an ellipsis on the second;
    // a first word wider than the tile is cut on the first line.
    void tileLabelLines()
    {
        const QFontMetrics m(ui::theme().font(10));
        // Calls the static line breaker directly, so widths can be tested without laying out a
        // tile.
        const auto lines = [&m](const QString &label, int width) {
            return sig::StrategySummaryTile::labelLines(label, m, width);
        };
        // Widths are measured from the words themselves, which keeps the test independent of the
        // font installed. Two extra pixels leave room for "Confirmed" but not for the next word.
        const int confirmed = m.horizontalAdvance(QStringLiteral("Confirmed"));
        QCOMPARE(lines(QStringLiteral("Confirmed setup"), confirmed + 2), (QStringList{"Confirmed", "setup"}));
        // At exactly the full width the label stays on one line, so the limit is inclusive.
        QCOMPARE(lines(QStringLiteral("Confirmed setup"), m.horizontalAdvance(QStringLiteral("Confirmed setup"))),
                 QStringList{"Confirmed setup"});
        // Four pixels too few for a single word: it cannot be wrapped, so it is cut and no second
        // line appears.
        const QStringList cut = lines(QStringLiteral("Opportunities"), m.horizontalAdvance(QStringLiteral("Opportunities")) - 4);
        QCOMPARE(cut.size(), 1);
        QVERIFY(cut.first().endsWith(QChar(0x2026)));
        // Whatever does not fit after the first line goes on the second and is cut there; a third
        // line is never made.
        const QStringList three = lines(QStringLiteral("Confirmed setup of many words"), confirmed + 2);
        QCOMPARE(three.size(), 2);
        QCOMPARE(three.first(), QStringLiteral("Confirmed"));
        QVERIFY(three.last().endsWith(QChar(0x2026)));
        // The ellipsis counts towards the width, so the cut line still fits the tile.
        QVERIFY(m.horizontalAdvance(three.last()) <= confirmed + 2);
    }

    // The summary tiles are the sticky header: at the top of a full-screen area they move out from
    // under its floating buttons.
    void tilesAreTheStickyHeader()
    {
        rig->serve(StrategySignalsRig::fixture());
        // show() would put the widget straight into the window, so the area is built by hand here,
        // and the wait for the first load is repeated below.
        auto *area = new QWidget;
        auto *column = new QVBoxLayout(area);
        // Zero margins put the tiles at the very top of the area; a margin would move them away
        // from the place the test is about.
        column->setContentsMargins(0, 0, 0, 0);
        rig->window->layout()->addWidget(new ui::StickyHeaderScope(area, area));
        widget_kit::HostedWidgetParams p = embedded();
        p.onToggleLegend = nullptr;
        auto *w = new sig::StrategySignalsWidget(rig->services(), p, area);
        column->addWidget(w);
        QVERIFY(QTest::qWaitFor([w] { return !w->state().loading(); }, 10000));
        QVERIFY(w->tilesHeader()->isAncestorOf(tile(w, "ALL")));
        // The inset is worked out after the layout has settled, so it may not be there right after
        // the load.
        QTRY_VERIFY(w->tilesHeader()->isInset());
    }

    // Five views, two themes, two widths and two languages make 40 rows, with names such as
    // `mega_banner_dark_1280_en`.
    void screenshots_data()
    {
        QTest::addColumn<QString>("shot");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        for (const char *shot : {"mega_banner", "expanded", "error", "empty", "fullscreen"})
            for (bool dark : {false, true})
                for (int width : {1280, 420})
                    for (const char *language : {"en", "zh_Hant"})
                        QTest::newRow(qPrintable(QStringLiteral("%1_%2_%3_%4").arg(shot, dark ? "dark" : "light").arg(width).arg(language)))
                            << QString::fromLatin1(shot) << dark << width << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, shot);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, language);
        // Theme and language are set before the rig is rebuilt, so the whole window is created
        // with them.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        // The rig from init() has the default size. It is dropped before the new one is made,
        // because a plain assignment would build the second while the first still exists.
        rig.reset();
        rig = std::make_unique<StrategySignalsRig>(QSize(width, 900));
        rig->signIn();
        if (shot == QLatin1String("error"))
            rig->serve(R"({"detail":"down"})", 0, 500);
        else if (shot == QLatin1String("empty"))
            rig->serve(R"({"mega":[],"super":[],"upcoming":[]})");
        else
            rig->serve(StrategySignalsRig::fixture());
        widget_kit::HostedWidgetParams p = embedded();
        // Without the host's legend toggle the widget stands alone and shows its own header
        // buttons, as it does at full screen.
        if (shot == QLatin1String("fullscreen"))
            p.onToggleLegend = nullptr;
        // MEGA is opened through the stored view state, so no click or banner change is left in
        // the picture.
        if (shot == QLatin1String("expanded"))
            p.viewState = QVariantMap{{"category", "mega"}};
        sig::StrategySignalsWidget *w = rig->show(p);
        if (shot == QLatin1String("expanded")) {
            QTRY_VERIFY(w->cards()->card(0) != nullptr);
            auto *card = qobject_cast<sig::StrategySignalCard *>(w->cards()->card(0));
            // Expanding through the state needs no mouse position, which would differ between the
            // two widths.
            w->state().toggleExpanded(card->expansionKey());
        }
        // Gives layout and animations time to finish; the tiles alone take 140 ms to change their
        // look.
        pump(300);
        saveScreenshot(rig->window.get(), QStringLiteral("strategy_signals_%1_%2_%3_%4")
                                               .arg(shot, dark ? "dark" : "light").arg(width).arg(language));
    }
};

QV_TEST_CLASS(StrategySignalsWidgetTest)
#include "strategy_signals_widget_test.moc"
