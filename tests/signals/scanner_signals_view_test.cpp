// Scanner Signals' card: the ring before the stored choices, the view switch and its stored name,
// the legend and its host, the table's rows (rank, net, distribution, tooltip), the bars' axis
// and captions, the price texts, and the screenshots.
#include "scanner_signals_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/scanner/scanner_signals_bar_view.h"
#include "signals/scanner/scanner_signals_table_view.h"
#include "signals/scanner/scanner_signals_texts.h"
#include "ui/theme.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/segmented_choice.h"

#include <QLabel>
#include <QTest>

using namespace testsupport;
using namespace scannersignalstest;

namespace scanner_signals_view_test_parts {

// The scanner's shared coin with a restore that the test ends.
class PendingRestoreSelection : public widget_kit::SharedSymbolSelection {
public:
    // The future is taken from the completer here and stays unresolved until finish() is called,
    // so a card given this selection finds a restore that is under way and waits for it.
    PendingRestoreSelection() : widget_kit::SharedSymbolSelection(Kind::ScannerWithDetail), m_future(m_completer.future()) {}
    const std::optional<ui::Future<ui::Done>> &restore() const override { return m_future; }
    // Completes the future that restore() has handed out since construction. The card needs no
    // second object, as whatever waits on that future goes on from here.
    void finish() { m_completer.complete(ui::Done{}); }

private:
    // Must stay declared above m_future: members are initialised in declaration order, and
    // m_future is built by asking this completer for its future.
    ui::Completer<ui::Done> m_completer;
    std::optional<ui::Future<ui::Done>> m_future;
};

// The search is recursive and lists labels in child order, so the result can be compared with an
// ordered list. Labels with no text are skipped and leave no gaps in it.
QStringList legendTexts(QWidget *legend)
{
    QStringList texts;
    for (QLabel *label : legend->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

} // namespace scanner_signals_view_test_parts

using namespace scanner_signals_view_test_parts;

// QtTest runs init and cleanup around each test slot and around each data row of a slot, so every
// case gets its own rig. The guide and the list of reports belong to the test object and live on
// between cases, which is why init puts them back to a known state.
class ScannerSignalsViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerSignalsRig> rig;
    // Cards get a pointer to this holder and a callback that writes to loadingReports. Both
    // members are declared after rig and would be destroyed before it, so cleanup has to drop the
    // rig while they still exist.
    widget_kit::GuideSectionHolder guide;
    QList<bool> loadingReports;

    // The parameters of a card inside a host that has its own legend control. Compared with the
    // plain rig parameters they add the guide, the loading reports and the legend pair. The toggle
    // callback may be empty, since no test here reaches the legend through it.
    widget_kit::HostedWidgetParams hosted()
    {
        widget_kit::HostedWidgetParams p = rig->params();
        p.guideSection = &guide;
        p.onLoadingChanged = [this](bool loading) { loadingReports << loading; };
        p.showLegend = true;
        p.onToggleLegend = [] {};
        return p;
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<ScannerSignalsRig>();
        rig->signIn();
        loadingReports.clear();
        // Starting from "bar" gives the wait for "table" in viewSwitchAndGuide a real change to
        // see. The value a former case left behind could satisfy it at once.
        guide.setValue(QStringLiteral("bar"));
    }
    void cleanup()
    {
        // The rig goes first, so that none of its widgets is alive when the theme and the language
        // change. Both of those are process-wide: screenshots() changes them, and the other cases
        // compare English texts.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(QStringLiteral("en"));
    }

    // The card waits for two things, its stored choices and its first load, and shows a different
    // face for each. The test holds the choices back with the pending restore and the load with
    // the reply, then releases them one after the other: ring, then "No data available", then the
    // bar chart.
    void ringOnlyBeforePreferences()
    {
        PendingRestoreSelection pending;
        // The reply has to come later than the end of the restore. If it came sooner, the checks
        // between the two waits would find a load that is already finished.
        rig->serve(replyFor(QStringLiteral("ALL")), 400);
        widget_kit::HostedWidgetParams p = hosted();
        p.sharedSymbol = &pending;
        auto *w = new sig::ScannerSignalsWidget(rig->services(), p, rig->window.get());
        rig->window->layout()->addWidget(w);
        w->show();
        // No event loop runs between show() and these checks, so they see the card exactly as it
        // stands while the restore is open.
        QVERIFY(w->state().loading());
        QVERIFY(findOrNull<QWidget>(w, sig::ScannerSignalsWidget::kRing)->isVisible());
        QVERIFY(!findOrNull<QWidget>(w, sig::ScannerSignalsWidget::kBody)->isVisible());
        // Choices read, the first load still running: the whole card with "No data available".
        pending.finish();
        // The card may learn of the finished restore only once events are processed, so this polls
        // while running the event loop. A plain QVERIFY could look too early.
        QTRY_VERIFY(w->state().preferencesLoaded());
        QVERIFY(w->state().loading());
        QVERIFY(!findOrNull<QWidget>(w, sig::ScannerSignalsWidget::kRing)->isVisible());
        QCOMPARE(w->currentContent()->objectName(), QString::fromLatin1(sig::ScannerSignalsWidget::kNoData));
        QCOMPARE(findOrNull<QLabel>(w, sig::ScannerSignalsWidget::kNoData)->text(), QStringLiteral("No data available"));
        QTRY_VERIFY(!w->state().loading());
        QCOMPARE(w->currentContent(), static_cast<QWidget *>(w->barChart()));
        // The loading flag reached the host after the frames.
        QTRY_VERIFY(!loadingReports.isEmpty() && loadingReports.last() == false);
        QVERIFY(loadingReports.contains(true));
        // The card was given a pointer to the local selection. Left to the window it would live
        // until cleanup, after that selection has gone out of scope, so it is deleted here.
        delete w;
    }

    // The host's values given while the card is still hidden are those its first load reports to.
    void hostValuesBeforeTheFirstShow()
    {
        rig->serve(replyFor(QStringLiteral("ALL")));
        // Built with the plain parameters, which know nothing of loadingReports. Any report that
        // arrives there must therefore have gone through the values set by setHostParams before
        // show().
        auto *w = new sig::ScannerSignalsWidget(rig->services(), rig->params(), rig->window.get());
        rig->window->layout()->addWidget(w);
        w->setHostParams(hosted());
        w->show();
        // Waits for the closing report first. The check for true that follows then proves that the
        // start of the load was reported as well, not only its end.
        QTRY_VERIFY(!loadingReports.isEmpty() && loadingReports.last() == false);
        QVERIFY(loadingReports.contains(true));
        delete w;
    }

    void viewSwitchAndGuide()
    {
        rig->serve(replyFor(QStringLiteral("ALL")));
        sig::ScannerSignalsWidget *w = rig->show(hosted());
        QCOMPARE(w->currentContent(), static_cast<QWidget *>(w->barChart()));
        auto *views = findOrNull<ui::SegmentedChoice>(w, sig::ScannerSignalsWidget::kViewSwitch);
        QVERIFY(views);
        // Emitting the switch's own signal takes the path of a user's choice without depending on
        // where the segments lie or how wide they are.
        Q_EMIT views->changed(QStringLiteral("table"));
        QCOMPARE(w->currentContent(), static_cast<QWidget *>(w->table()));
        // The content and the stored name are checked at once, without a wait, so the switch has
        // to do both before the signal returns. Only the guide may follow later.
        QCOMPARE(rig->stored(sig::scanner_signals_pref::kChartType), std::optional<QString>(QStringLiteral("table")));
        QTRY_COMPARE(guide.value(), QStringLiteral("table"));
        // The host keeps the legend: no own header, the host's flag decides.
        QVERIFY(!findOrNull<QWidget>(w, sig::ScannerSignalsWidget::kOwnHeader));
        QVERIFY(w->legendsOn());
        // A fresh set of parameters that differs from the first in the flag alone. The card has to
        // take the new flag while it is already on screen, without being built again.
        widget_kit::HostedWidgetParams hidden = hosted();
        hidden.showLegend = false;
        w->setHostParams(hidden);
        QVERIFY(!w->legendsOn());
    }

    // Without the host's legend values the card brings its own header and toggle, and the flag is
    // its own. One click must both hide the legends and store false under the card's key.
    void ownHeaderWithoutHostLegend()
    {
        rig->serve(replyFor(QStringLiteral("ALL")));
        widget_kit::HostedWidgetParams p = rig->params();  // the full-screen page: no legend toggle
        sig::ScannerSignalsWidget *w = rig->show(p);
        QVERIFY(findOrNull<QWidget>(w, sig::ScannerSignalsWidget::kOwnHeader));
        auto *toggle = findOrNull<settings::LegendToggleButton>(w, sig::ScannerSignalsWidget::kLegendToggle);
        QVERIFY(toggle);
        QVERIFY(w->legendsOn());
        toggle->click();
        QVERIFY(!w->legendsOn());
        QCOMPARE(platform::preferences().getBool(rig->key(sig::scanner_signals_pref::kShowLegend)), std::optional<bool>(false));
    }

    // The reply's last update after "Last refreshed" in the user's zone (New York here), whatever
    // form the backend wrote it in.
    void lastRefreshedInUserZone_data()
    {
        QTest::addColumn<QString>("updated");
        // Both rows name the same instant: 00:05 on 2 March at +08:00 is 16:05 UTC on 1 March. One
        // expected text therefore serves both, and a reader that ignored the offset would fail on
        // the second.
        QTest::newRow("Z") << "2026-03-01T16:05:00Z";
        QTest::newRow("an offset") << "2026-03-02T00:05:00+08:00";
    }
    void lastRefreshedInUserZone()
    {
        QFETCH(QString, updated);
        // The zone comes from the session's profile, so it is set before the card is built. New
        // York is five hours behind UTC on that date, as summer time has not begun yet, which
        // turns 16:05 into 11:05.
        auth::SessionProfile profile = rig->session.profile();
        profile.timezone = QStringLiteral("America/New_York");
        rig->session.setProfile(profile);
        // The usual reply is decoded, given the row's time and encoded again, so that everything
        // but last_updated is as in the other cases.
        json::Object reply = json::decode(replyFor(QStringLiteral("ALL"))).as_object();
        reply["last_updated"] = json::str(updated);
        rig->serve(json::encode(json::Value(reply)));
        sig::ScannerSignalsWidget *w = rig->show(hosted());
        auto *header = w->findChild<settings::WidgetStatusHeader *>();
        QVERIFY(header);
        QTRY_COMPARE(header->timeLabel()->text(), QStringLiteral("Last refreshed: 2026-03-01 11:05:00"));
    }

    void legendAndRows()
    {
        rig->serve(replyFor(QStringLiteral("ALL")));
        sig::ScannerSignalsWidget *w = rig->show(hosted());
        QCOMPARE(legendTexts(w->legend()), (QStringList{"Bullish 9", "Bearish 9", "Neutral 3", "Mixed 1"}));
        // The table ranks by net: ETH +3, SOL 0, XRP 0, BTC -3.
        const sig::ScannerSignalsTableModel &model = w->table()->model();
        // The whole order is compared, so the place of equal rows is checked too: SOL and XRP both
        // have net 0, and SOL has to come first.
        QStringList order;
        for (const sig::ScannerSignalRow &row : model.rows())
            order << row.symbol;
        QCOMPARE(order, (QStringList{"ETHUSDT", "SOLUSDT", "XRP/USDT", "BTCUSDT"}));
        QCOMPARE(model.scale(), 8);
        // An empty data list: no rows in either view and no legend.
        rig->serve(replyFor(QStringLiteral("ALL"), QByteArray("[]")));
        // The same card loads again and must let go of the rows it already shows. The legend has
        // to disappear although the host's flag still asks for it, because there is nothing to
        // explain.
        w->state().refreshTick();
        QTRY_VERIFY(w->sortedRows().empty());
        QCOMPARE(w->currentContent()->objectName(), QString::fromLatin1(sig::ScannerSignalsWidget::kNoData));
        QVERIFY(!w->legend()->isVisible());
    }

    // A symbol is text from the backend and may look like markup. The plain tooltip keeps it as it
    // came, while the model's tooltip role must escape it, since Qt renders a tooltip that looks
    // like rich text as such.
    void tooltipIsPlainText()
    {
        rig->serve(replyFor(QStringLiteral("ALL"), QByteArray(R"([{"symbol":"<b>BTC</b>","trend":"BULLISH","bullish_count":2,
            "bearish_count":3,"neutral_count":1,"sample_count":10,"price":65432.1,"confidence_score":71.25,
            "early_warning_long_count":1,"early_warning_short_count":2,"timeframe_count":6}])")));
        sig::ScannerSignalsWidget *w = rig->show(hosted());
        const sig::ScannerSignalRow &row = w->table()->model().rows().front();
        // The score shows the rounding: 71.25 gives 71.3, so a half goes up. The price keeps the
        // digits it has, with no padding, and the trend is given by its translated name instead of
        // the backend's word.
        QCOMPARE(sig::scannerSignalTooltip(w, row).split(QLatin1Char('\n')),
                 (QStringList{"<b>BTC</b>", "Trend: Bullish", "Price: 65432.1", "Confidence Score: 71.3",
                              "Bullish: 2  Bearish: 3", "Neutral: 1  Samples: 10", "Early Signal: ↑1  ↓2", "Timeframe: 6"}));
        const QString tip = w->table()->model().data(w->table()->model().index(0), Qt::ToolTipRole).toString();
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;BTC&lt;/b&gt;")));
        QVERIFY(!tip.contains(QStringLiteral("<b>")));
    }

    // Net is bullish minus bearish, and neutral counts play no part in it. The gap is what the
    // three parts leave of the scale: 4 bullish and 1 bearish out of 12 leave 7.
    void rowRules_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("netColour");
        QTest::addColumn<QList<qint64>>("distribution");  // bullish, bearish, neutral, gap (scale 12)
        // Counts missing from the row read as 0, so the whole bar is gap. A net of 0 is written
        // without a sign and takes the caller's muted colour.
        QTest::newRow("net 0 muted, all counts 0") << QByteArray(R"({"symbol":"A"})") << QStringLiteral("0")
                                                   << QStringLiteral("muted") << QList<qint64>{0, 0, 0, 12};
        QTest::newRow("net +3 rising") << QByteArray(R"({"bullish_count":4,"bearish_count":1})") << QStringLiteral("+3")
                                       << QStringLiteral("up") << QList<qint64>{4, 1, 0, 7};
        QTest::newRow("net -2 falling") << QByteArray(R"({"bullish_count":1,"bearish_count":3})") << QStringLiteral("-2")
                                        << QStringLiteral("down") << QList<qint64>{1, 3, 0, 8};
        QTest::newRow("uncounted samples are neutral")
            << QByteArray(R"({"bullish_count":2,"bearish_count":3,"neutral_count":1,"sample_count":10})") << QStringLiteral("-1")
            << QStringLiteral("down") << QList<qint64>{2, 3, 5, 2};
    }
    void rowRules()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, net);
        QFETCH(QString, netColour);
        QFETCH(QList<qint64>, distribution);
        const sig::ScannerSignalRow r = sig::readScannerSignalRow(json::decode(row).as_object(), 0);
        QCOMPARE(sig::scannerNetText(r.net()), net);
        // Gray stands for the colour the caller hands in for a net of 0. Rising and falling nets
        // have to ignore it and use the same colours as the bullish and bearish trends.
        const QColor muted(Qt::gray);
        const QColor expected = netColour == QLatin1String("up")     ? sig::scannerTrendColor(QStringLiteral("BULLISH"))
                                : netColour == QLatin1String("down") ? sig::scannerTrendColor(QStringLiteral("BEARISH"))
                                                                     : muted;
        QCOMPARE(sig::scannerNetColor(r.net(), muted), expected);
        // The scale has to stay 12, as the expected gaps in the data rows are worked out for it.
        const sig::ScannerDistribution d = sig::scannerDistribution(r, 12);
        QCOMPARE((QList<qint64>{d.bullish, d.bearish, d.neutral, d.gap}), distribution);
    }

    // The lower-case "bearish" shows that case does not matter. SIDEWAYS is not among the legend's
    // four trends and gets a grey, so an unfamiliar word from the backend still has a colour.
    void colours()
    {
        QCOMPARE(sig::scannerTrendColor(QStringLiteral("BULLISH")), QColor(0x4C, 0xAF, 0x50));
        QCOMPARE(sig::scannerTrendColor(QStringLiteral("bearish")), QColor(0xF4, 0x43, 0x36));
        QCOMPARE(sig::scannerTrendColor(QStringLiteral("MIXED")), QColor(0xFF, 0xA0, 0x00));
        QCOMPARE(sig::scannerTrendColor(QStringLiteral("SIDEWAYS")), QColor(0x9E, 0x9E, 0x9E));
    }

    // The first column picks the function that texts() calls, so one table covers four of them.
    // For the summary, the input holds the coin and the sort on either side of a "|".
    void texts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("price 65432.1") << "price" << "65432.1" << "65432.1";
        QTest::newRow("price 2000") << "price" << "2000" << "2000";
        QTest::newRow("price 1.25") << "price" << "1.25" << "1.25";
        QTest::newRow("price 0.05") << "price" << "0.05" << "0.05";
        // A very small price has to come out in plain digits. General number formatting would
        // switch to an exponent here.
        QTest::newRow("price 0.00001234") << "price" << "0.00001234" << "0.00001234";
        // Zero and negative prices count as no price and give a dash.
        QTest::newRow("price 0") << "price" << "0" << "-";
        QTest::newRow("price negative") << "price" << "-3" << "-";
        QTest::newRow("pair BTCUSDT") << "pair" << "btcusdt" << "BTC/USDT";
        QTest::newRow("pair BTC") << "pair" << "BTC" << "BTC/USDT";
        QTest::newRow("pair ETH/USDT") << "pair" << "ETH/USDT" << "ETH/USDT";
        // The caption keeps only what stands before the slash. Without a slash the quote currency
        // is not cut off, so "btcusdt" is merely put in capitals.
        QTest::newRow("caption BTC/USDT") << "caption" << "BTC/USDT" << "BTC";
        QTest::newRow("caption BTCUSDT") << "caption" << "btcusdt" << "BTCUSDT";
        // A sort of ALL adds nothing to the summary, so only the coin's part is left. A coin of
        // ALL is still written as "All" when a sort follows it.
        QTest::newRow("summary ALL") << "summary" << "ALL|ALL" << "All";
        QTest::newRow("summary coin and sort") << "summary" << "BTCUSDT|BULLISH" << "BTC/USDT · Bullish";
        QTest::newRow("summary all mixed") << "summary" << "ALL|MIXED" << "All · Mixed";
    }
    void texts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        const l10n::AppLocalizations &l = l10n::catalogueOf(rig->window.get());
        QString actual;
        if (kind == QLatin1String("price"))
            actual = sig::formatScannerPrice(input.toDouble());
        else if (kind == QLatin1String("pair"))
            actual = sig::scannerPairLabel(input);
        else if (kind == QLatin1String("caption"))
            actual = sig::scannerBarBaseSymbol(input);
        else
            actual = sig::scannerSignalsFilterSummary(l, input.section(QLatin1Char('|'), 0, 0), input.section(QLatin1Char('|'), 1, 1));
        QCOMPARE(actual, expected);
    }

    // The option for all coins moves to the front, the second BTCUSDT is dropped, and the selected
    // DOGEUSDT is added at the end although the list lacks it, so the current choice can still be
    // shown. Values keep the backend's spelling and only the labels are formatted as pairs.
    void symbolOptions()
    {
        const l10n::AppLocalizations &l = l10n::catalogueOf(rig->window.get());
        const auto options = sig::scannerSymbolOptions(l, {"BTCUSDT", "ALL", "ETHUSDT", "BTCUSDT"}, QStringLiteral("DOGEUSDT"));
        QStringList values, labels;
        for (const auto &[value, label] : options) {
            values << value;
            labels << label;
        }
        QCOMPARE(values, (QStringList{"ALL", "BTCUSDT", "ETHUSDT", "DOGEUSDT"}));
        QCOMPARE(labels, (QStringList{"All", "BTC/USDT", "ETH/USDT", "DOGE/USDT"}));
    }

    // The scale is the row's total, 1 + 2 + 0 = 3. The step is a whole number and is 1 even for a
    // scale of 0, so an axis drawn step by step moves on when there is nothing to show.
    void barAxisAndCaptions()
    {
        std::vector<sig::ScannerSignalRow> rows{sig::readScannerSignalRow(
            json::decode(R"({"symbol":"BTC/USDT","bullish_count":1,"bearish_count":2,"neutral_count":0,"confidence_score":71.6})").as_object(), 0)};
        QCOMPARE(sig::scannerRowsScale(rows), 3);
        QCOMPARE(sig::scannerAxisStep(3), 1);
        QCOMPARE(sig::scannerAxisStep(11), 3);
        QCOMPARE(sig::scannerAxisStep(0), 1);
        // The caption depends on the chosen sort. ALL gives the confidence rounded to a whole
        // number, 71.6 to 72. BEARISH puts the bearish count first, MIXED the bullish one, and
        // NEUTRAL shows its own count even when it is 0.
        QCOMPARE(sig::scannerBarCaptionLines(rows[0], QStringLiteral("ALL")), QStringList{"72"});
        QCOMPARE(sig::scannerBarCaptionLines(rows[0], QStringLiteral("BEARISH")), (QStringList{"▼2", "▲1"}));
        QCOMPARE(sig::scannerBarCaptionLines(rows[0], QStringLiteral("MIXED")), (QStringList{"▲1", "▼2"}));
        QCOMPARE(sig::scannerBarCaptionLines(rows[0], QStringLiteral("NEUTRAL")), QStringList{"●0"});
    }

    // Two views, two themes, two widths and two languages make 16 rows, and the full-screen page
    // adds one for each theme. Each row name carries its values because QtTest reports and selects
    // rows by name.
    void screenshots_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        for (const char *view : {"bar", "table"})
            for (bool dark : {false, true})
                for (int width : {1280, 420})
                    for (const char *language : {"en", "zh"})
                        QTest::newRow(qPrintable(QStringLiteral("%1_%2_%3_%4").arg(view, dark ? "dark" : "light").arg(width).arg(language)))
                            << QString::fromLatin1(view) << dark << width << QString::fromLatin1(language);
        QTest::newRow("fullscreen_light") << QStringLiteral("fullscreen") << false << 1280 << QStringLiteral("en");
        QTest::newRow("fullscreen_dark") << QStringLiteral("fullscreen") << true << 1280 << QStringLiteral("en");
    }
    void screenshots()
    {
        QFETCH(QString, view);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, language);
        // Theme and language are set before the new rig exists, so its widgets are built with them
        // from the start. The rig made by init is dropped first, as it has the wrong size and was
        // created under the defaults.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig.reset();
        rig = std::make_unique<ScannerSignalsRig>(QSize(width, 520));
        rig->signIn();
        // The view is stored before the card is shown, so it opens in that view as it would for a
        // returning user. The full-screen rows fall to the bar view.
        rig->store(sig::scanner_signals_pref::kChartType, view == QLatin1String("table") ? QStringLiteral("table") : QStringLiteral("bar"));
        rig->serve(replyFor(QStringLiteral("ALL")));
        widget_kit::HostedWidgetParams p = view == QLatin1String("fullscreen") ? rig->params() : hosted();
        rig->show(p);
        // Gives the load and the painting time to finish before the picture is taken. The slot
        // compares nothing itself; it only produces the images.
        pump(300);
        const QString name = view == QLatin1String("fullscreen")
                                 ? QStringLiteral("scanner_signals_fullscreen_%1").arg(dark ? "dark" : "light")
                                 : QStringLiteral("scanner_signals_%1_%2_%3_%4").arg(view, dark ? "dark" : "light").arg(width).arg(language);
        saveScreenshot(rig->window.get(), name);
    }
};

QV_TEST_CLASS(ScannerSignalsViewTest)
#include "scanner_signals_view_test.moc"
