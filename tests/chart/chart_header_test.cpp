// The chart header: the indicator catalogue and its descriptions, the timeframe labels and chips,
// the layouts by width, the shortcut row, the bell and the More menu, the tour; and the indicator
// picker with its chart styles and pin limit. Screenshots of every layout, the picker, the menu
// and the tour.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/screenshot_checks.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/header/chart_header.h"
#include "chart/header/chart_header_actions.h"
#include "chart/header/chart_header_chips.h"
#include "chart/header/indicator_catalogue.h"
#include "chart/header/indicator_picker.h"
#include "chart/header/indicator_shortcut_row.h"
#include "chart/indicators/stop_and_reverse_overlays.h"
#include "chart/indicators/trend_overlays.h"
#include "chart/model/chart_indicator_ids.h"
#include "chart/page/price_chart_page.h"
#include "chart/price_panel/price_panel.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/widget_guide.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/notifier.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace chart;
using namespace charttest;
using testsupport::click;
using testsupport::findOrNull;
using testsupport::isShown;
using testsupport::pump;
using testsupport::require;

namespace {

QStringList idList(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *id : list)
        out.append(QString::fromLatin1(id));
    return out;
}

// Loses order and repetition on purpose, so a comparison of two sets says nothing about
// duplicates; the catalogue test therefore checks the list's length as well.
QSet<QString> idSet(const QStringList &ids) { return QSet<QString>(ids.begin(), ids.end()); }

// Changes the catalogue for the whole process, not for one widget, so a test that calls this
// relies on cleanup() to bring English back.
void useLanguage(const char *tag) { l10n::CurrentCatalogue::instance().setLocale(QString::fromLatin1(tag)); }

// The alert engine as the header sees it: a notifier and a count the test sets.
struct FakeAlerts {
    ui::Notifier notifier;
    int count = 0;
    // Records the coin of each question, so a test can see which symbol the bell asked about.
    QStringList asked;
    // Two layers of optional keep apart three outcomes: empty means that nothing was opened, an
    // empty inner value means opened without a price, and a number is the price handed over.
    std::optional<std::optional<double>> openedWith;
    // The callbacks hold the address of this object, so it must outlive the header that uses them
    // and must not be moved. The tests declare it before the page for that reason.
    ChartAlertAccess access()
    {
        ChartAlertAccess a;
        a.changes = &notifier;
        a.enabledAlertCount = [this](const QString &coin) {
            asked << coin;
            return count;
        };
        a.openSymbolAlerts = [this](QWidget *, const QString &, std::optional<double> price) { openedWith = price; };
        return a;
    }
};

// A chart page on the rig, with a messenger over its window.
struct HeaderPage {
    // The window owns the page and the messenger through Qt's parent relation, so the two raw
    // pointers below are valid as long as this struct and are not deleted by hand.
    QWidget window;
    PriceChartScreen *page = nullptr;
    ui::Messenger *messenger = nullptr;

    HeaderPage(ChartRig &rig, QSize size, bool workspace, ChartAlertAccess alerts = {})
    {
        window.resize(size);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        PriceChartScreenParams params;
        params.workspace = workspace;
        // A full-screen workspace gets no host height, while the card is told the height of the
        // window it stands in.
        params.hostHeight = workspace ? std::nullopt : std::optional<double>(size.height());
        params.alerts = std::move(alerts);
        page = new PriceChartScreen(rig.services(), params);
        layout->addWidget(page);
        // The messenger is tied to the window and not to the page, so it lies over everything the
        // window shows.
        messenger = new ui::Messenger(&window);
        window.show();
    }
    ChartHeader *header() const { return page->header(); }
    // The payload is null until candles have arrived, so it is tested before its count is read.
    // That makes this fit for polling from the first moment on.
    bool loaded() const { return page->state().payload() && page->state().payload()->candleCount() > 0; }
};

// The screenshots' random walk, with the offered coins, timeframes and the refresh time.
void serveHeaderWalk(ChartRig &rig)
{
    // Answers by the request: a query with before_time_ms gets the older page of 120 candles, any
    // other the latest 300. The fixed arguments of the walk give the same candles on each run, and
    // the screenshots need that.
    rig.backend.onHandler("GET", kCandlesPath, [](const testsupport::RecordedRequest &r) {
        const bool older = r.query.hasQueryItem(QStringLiteral("before_time_ms"));
        const int count = older ? 120 : 300;
        // The latest page ends at hour 419 and so covers hours 120 to 419. If the chart then asks
        // for what lies before hour 120, the older page ends at hour 119 and starts at hour 0,
        // without overlap or hole.
        const qint64 newest = older ? r.query.queryItemValue(QStringLiteral("before_time_ms")).toLongLong() - kHourMs
                                    : kFirstOpenMs + 419 * kHourMs;
        const testsupport::CandleColumns walk = testsupport::randomWalkCandles(older ? 7 : 11, count, older ? 29500 : 30000);
        json::Array data;
        for (int i = 0; i < count; ++i) {
            json::Object c;
            // Counts back from the newest candle: with 300 candles, i = 0 lies 299 hours before it
            // and i = 299 falls on it, so the list runs from old to new.
            c["open_time_ms"] = newest - qint64(count - 1 - i) * kHourMs;
            c["timestamp"] = "2023-12-01 10:00:00";
            c["open"] = walk.open[size_t(i)];
            c["high"] = walk.high[size_t(i)];
            c["low"] = walk.low[size_t(i)];
            c["close"] = walk.close[size_t(i)];
            c["volume"] = walk.volume[size_t(i)];
            data.push_back(std::move(c));
        }
        json::Object o;
        o["symbol"] = "BTC/USDT";
        o["timeframe"] = "1h";
        json::Array symbols;
        for (const char *sym : {"BTC/USDT", "ETH/USDT", "SOL/USDT"})
            symbols.push_back(json::str(QString::fromLatin1(sym)));
        o["available_symbols"] = std::move(symbols);
        json::Array timeframes;
        for (const char *tf : {"15m", "1h", "4h", "1d", "1M", "3M"})
            timeframes.push_back(json::str(QString::fromLatin1(tf)));
        o["available_timeframes"] = std::move(timeframes);
        o["last_updated"] = "2023-12-01 10:00:00";
        o["data"] = std::move(data);
        // Only the first page promises more, so the chart asks for one older page and then stops.
        o["has_more_history"] = !older;
        return testsupport::FakeResponse::json(200, json::encode(json::Value(std::move(o))));
    });
}

// A window with a pop-up of its own (a menu, a dialog) drawn over it where the pop-up stands;
// checked as every picture is, the window and the pop-up each.
void saveWithPopup(QWidget *window, QWidget *popup, const QString &name)
{
    // Both widgets are settled before either is grabbed, so that the two halves of the picture
    // show the same moment.
    testsupport::settleForScreenshot(window, name);
    testsupport::settleForScreenshot(popup, name);
    // Grabbing the window does not include a menu that is a window of its own, so the pop-up is
    // grabbed separately and painted on top.
    QImage both = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    {
        // The inner block ends the painter's life before the image is saved; an image should not
        // be read while a painter is still active on it.
        QPainter painter(&both);
        const QImage top = popup->grab().toImage();
        QPoint at = window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0)));
        // If the pop-up's corner falls outside the picture, it is drawn in the middle instead. A
        // pop-up of 400 by 600 on a window of 1600 by 900 then starts at 600, 150.
        if (!QRect(QPoint(0, 0), both.size()).contains(at))
            at = QPoint((both.width() - top.width()) / 2, (both.height() - top.height()) / 2);
        painter.drawImage(at, top);
    }
    both.save(QString::fromLatin1(QV_SCREENSHOT_DIR) + QLatin1Char('/') + name + QStringLiteral(".png"));
    testsupport::checkScreenshot(window, name);
    testsupport::checkScreenshot(popup, name);
}

// Counts the candle requests so far. The tests read it before and after an action, because the
// number that loading itself takes is not their concern.
int candleRequests(const ChartRig &rig)
{
    int n = 0;
    for (const testsupport::RecordedRequest &r : rig.backend.requests())
        n += r.method == "GET" && r.path == kCandlesPath ? 1 : 0;
    return n;
}

// Lists the object names of the menu's entries in their order. Without a menu the list is empty
// rather than an error, so it can be polled while the menu is still opening.
QStringList menuItemKeys(QWidget *moreButton)
{
    QStringList keys;
    if (auto *menu = moreButton->findChild<QMenu *>(QStringLiteral("popup-menu")))
        for (QAction *a : menu->actions())
            keys << a->objectName();
    return keys;
}

} // namespace

class ChartHeaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test, because the widgets and their screenshots take their look
    // from the application's themes.
    void initTestCase() { settings::applyAppThemes(); }
    // Qt Test calls this after every test, also after a failed one. The language and the theme
    // belong to the process, so a test that stopped halfway would otherwise pass them on to the
    // next.
    void cleanup()
    {
        useLanguage("en");
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // The overlays, the panels, the groups and the known ids are separate lists that have to
    // agree. An indicator added to one of them and forgotten in another is caught here.
    void catalogueInvariants()
    {
        QCOMPARE(overlayIds().size(), 15);
        QCOMPARE(availablePanelIds().size(), 18);
        // No id may be both an overlay and a panel. Together with the next check this splits the
        // 33 known ids into 15 and 18.
        QVERIFY((idSet(overlayIds()) & idSet(availablePanelIds())).isEmpty());
        QCOMPARE(idSet(overlayIds()) | idSet(availablePanelIds()), idSet(knownIndicatorIds()));
        QStringList grouped;
        for (const IndicatorGroup &g : indicatorGroups())
            grouped += g.ids;
        QCOMPARE(grouped.size(), 33);  // every id in exactly one group
        // A list of 33 entries whose set equals the 33 known ids can hold neither a duplicate nor
        // a gap.
        QCOMPARE(idSet(grouped), idSet(knownIndicatorIds()));
        QCOMPARE(indicatorGroups().front().ids.last(), QStringLiteral("smc"));

        const QStringList offered = availableIndicatorIds(false);
        QCOMPARE(offered.size(), 32);
        QVERIFY(!offered.contains(QStringLiteral("smc")));
        const QStringList withSmc = availableIndicatorIds(true);
        QCOMPARE(withSmc.size(), 33);
        // The place matters and not just the presence: the shortcut defaults are cut from the
        // front of this list, so an id put in further forward would shift them.
        QCOMPARE(withSmc.indexOf(QStringLiteral("smc")), withSmc.indexOf(QStringLiteral("supertrend")) + 1);
        QCOMPARE(withSmc.last(), QStringLiteral("liquidity"));

        // The defaults are the first twenty offered indicators, used when no set has been saved.
        // They are written out here so that a change of the catalogue's order is noticed.
        const QStringList defaults = idList({"ma", "ema", "bbi", "boll", "sar", "dc", "kc", "ichimoku", "td", "volume", "takerFlow",
                                             "macd", "rsi", "kdj", "fr", "lsr", "basis", "largeTrades", "oi", "obv"});
        QCOMPARE(currentShortcutIds(std::nullopt), defaults);
        QCOMPARE(withSmc.mid(0, 20), defaults);  // "smc" comes after the 20th place
        QCOMPARE(currentShortcutIds(QStringList{}), QStringList{});  // a saved empty set stays empty

        // These ids have no description on purpose, and an unknown id such as "nope" gets none
        // either, instead of an empty text.
        const l10n::AppLocalizations &en = l10n::CurrentCatalogue::instance().catalogue();
        for (const char *id : {"ma", "boll", "td", "sr", "swing", "smc", "nope"})
            QVERIFY2(!indicatorDescription(QString::fromLatin1(id), en), id);
        for (const char *id : {"ichimoku", "volume", "takerFlow", "tradeCount", "liquidations", "largeTrades", "basis", "liquidity"})
            QVERIFY2(!indicatorFullName(QString::fromLatin1(id), en), id);
        // Every described id has its text in the four languages.
        for (const char *tag : {"en", "ms", "zh", "zh_Hant"}) {
            const l10n::CataloguePtr l = l10n::lookupAppLocalizations(QString::fromLatin1(tag));
            int described = 0;
            for (const QString &id : knownIndicatorIds())
                if (const std::optional<QString> d = indicatorDescription(id, *l)) {
                    QVERIFY(!d->isEmpty());
                    ++described;
                }
            // 33 known ids less the six without a description, namely ma, boll, td, sr, swing and
            // smc, leave 27 in each language.
            QCOMPARE(described, 27);
        }
    }

    // A description that names its parameters names the ones the chart computes with.
    void descriptionParameters_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("parameters");
        // The expected text is built from the constants the indicators compute with. Changing a
        // period in the code and not in the English description therefore fails this test.
        const auto &ma = indicators::kMovingAveragePeriods;
        const indicators::KeltnerParameters kc;
        const indicators::IchimokuParameters ichimoku;
        const indicators::ParabolicSarParameters sar;
        const indicators::SupertrendParameters supertrend;
        const auto &bbi = indicators::kBbiPeriods;
        QTest::newRow("ema") << "ema" << QStringLiteral("EMA(%1,%2,%3)").arg(ma[0]).arg(ma[1]).arg(ma[2]);
        QTest::newRow("kc") << "kc" << QStringLiteral("(%1,%2,%3)").arg(kc.emaPeriod).arg(kc.atrPeriod).arg(kc.multiplier);
        QTest::newRow("dc") << "dc" << QStringLiteral("(%1)").arg(indicators::kDonchianPeriod);
        QTest::newRow("ichimoku") << "ichimoku"
                                  << QStringLiteral("(%1,%2,%3)").arg(ichimoku.conversion).arg(ichimoku.base).arg(ichimoku.spanB);
        // The text counts one more than the displacement field holds: a displacement of 25 would
        // have to read "26 candles ahead".
        QTest::newRow("ichimoku shift") << "ichimoku" << QStringLiteral("%1 candles ahead").arg(ichimoku.displacement + 1);
        QTest::newRow("sar") << "sar" << QStringLiteral("SAR(%1, %2)").arg(sar.start).arg(sar.maximum);
        QTest::newRow("supertrend") << "supertrend"
                                    << QStringLiteral("(%1, %2)").arg(supertrend.atrPeriod).arg(supertrend.multiplier);
        QTest::newRow("bbi") << "bbi" << QStringLiteral("%1, %2, %3 and %4").arg(bbi[0]).arg(bbi[1]).arg(bbi[2]).arg(bbi[3]);
    }
    void descriptionParameters()
    {
        QFETCH(QString, id);
        QFETCH(QString, parameters);
        // The check runs on the current catalogue, which is English here, and looks for the
        // parameters as a part of the sentence, so the wording around them is free to change.
        const std::optional<QString> text = indicatorDescription(id, l10n::CurrentCatalogue::instance().catalogue());
        QVERIFY(text);
        QVERIFY2(text->contains(parameters), qPrintable(*text));
    }

    void timeframeLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        // The order of these languages is the order of the labels in each row below, so the two
        // have to be changed together.
        const char *langs[] = {"en", "ms", "zh", "zh_Hant"};
        // Six codes in four languages give 24 rows. Case carries meaning, since "1M" is a month
        // and "15m" is minutes. The codes 15m and 2d have no label of their own and come back as
        // they are in each language.
        const struct {
            const char *code;
            const char *labels[4];
        } rows[] = {{"1w", {"1W", "1Mg", "1周", "1週"}}, {"1M", {"1M", "1Bln", "1月", "1月"}},
                    {"3M", {"1Q", "1Suku", "季", "季"}},  {"1y", {"1Y", "1Thn", "年", "年"}},
                    {"15m", {"15m", "15m", "15m", "15m"}}, {"2d", {"2d", "2d", "2d", "2d"}}};
        for (const auto &row : rows)
            for (int i = 0; i < 4; ++i)
                QTest::addRow("%s %s", row.code, langs[i]) << QString::fromLatin1(langs[i]) << QString::fromLatin1(row.code)
                                                          << QString::fromUtf8(row.labels[i]);
    }
    void timeframeLabels()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QCOMPARE(timeframeDisplayLabel(code, *l10n::lookupAppLocalizations(language)), label);
    }

    // The rows stand on both sides of each limit. From 1280 px there is one row in either form.
    // Below that a landscape workspace stays on a compact row down to 560 px, and a card is
    // stacked wide down to 600 px.
    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<int>("layout");
        QTest::newRow("card 1279") << 1279 << false << int(ChartHeaderLayout::StackedWide);
        QTest::newRow("card 1280") << 1280 << false << int(ChartHeaderLayout::OneRow);
        QTest::newRow("landscape 1280") << 1280 << true << int(ChartHeaderLayout::OneRow);
        QTest::newRow("landscape 560") << 560 << true << int(ChartHeaderLayout::CompactOneRow);
        QTest::newRow("landscape 559") << 559 << true << int(ChartHeaderLayout::Stacked);
        QTest::newRow("card 600") << 600 << false << int(ChartHeaderLayout::StackedWide);
        QTest::newRow("card 599") << 599 << false << int(ChartHeaderLayout::Stacked);
    }
    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, landscape);
        QFETCH(int, layout);
        // The layouts are compared as integers because the test table stores them that way.
        QCOMPARE(int(chooseChartHeaderLayout(width, landscape)), layout);
    }

    // The page's header at its widths: one row, the stacked header and its folded bar, and the
    // compact one row of a landscape workspace whose drop-down lists the codes.
    void headerOnThePage()
    {
        // One rig serves four pages in turn. Each page lives in its own block, so its window is
        // gone before the next one is opened.
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        CandleReplyShape shape;
        shape.availableTimeframes = QStringList{QStringLiteral("1h"), QStringLiteral("1d"), QStringLiteral("3M")};
        rig.serveCandles({{QStringLiteral("BTC/USDT"), shape}});
        {
            HeaderPage p(rig, QSize(1600, 900), true);
            QTRY_VERIFY(p.loaded());
            QTRY_VERIFY(isShown(&p.window, QString::fromLatin1(ChartHeader::kOneRowKey)));
            // The chip for the code 3M carries the display label of the quarter, while its key is
            // still made from the code.
            QCOMPARE(require<HeaderChip>(&p.window, TimeframeChips::optionKey(QStringLiteral("3M")))->text(), QStringLiteral("1Q"));
            QVERIFY(isShown(&p.window, QString::fromLatin1(ChartHeader::kLastRefreshed)));
        }
        {
            HeaderPage p(rig, QSize(800, 900), false);
            QTRY_VERIFY(p.loaded());
            // The layout is polled because it is chosen again when the header gets its real width,
            // which may come after the candles.
            QTRY_COMPARE(p.header()->currentLayout(), ChartHeaderLayout::StackedWide);
            QTRY_COMPARE(p.header()->filterBar()->summary(), QStringLiteral("BTC/USDT · 1h"));
            // At this width the bar shows its filters inline; at 420 px it is a quick row instead.
            QTRY_COMPARE(p.header()->filterBar()->mode(), ui::CollapsibleFilterBar::Mode::Inline);
        }
        {
            HeaderPage p(rig, QSize(420, 860), false);
            QTRY_VERIFY(p.loaded());
            // Stacked is also the layout before the first build: wait for the built bar.
            QTRY_VERIFY(p.header()->filterBar());
            QCOMPARE(p.header()->currentLayout(), ChartHeaderLayout::Stacked);
            QTRY_COMPARE(p.header()->filterBar()->mode(), ui::CollapsibleFilterBar::Mode::QuickRow);
        }
        {
            HeaderPage p(rig, QSize(900, 600), true);
            QTRY_VERIFY(p.loaded());
            QTRY_COMPARE(p.header()->currentLayout(), ChartHeaderLayout::CompactOneRow);
            auto *pick = require<ui::QuickPickDropdown>(&p.window, QString::fromLatin1(ChartHeader::kTimeframePick));
            QStringList labels;
            for (const ui::QuickPickOption &o : pick->spec().options)
                labels << o.label;
            QVERIFY(labels.contains(QStringLiteral("3M")));  // the codes as they stand
            QVERIFY(!labels.contains(QStringLiteral("1Q")));
        }
    }

    void timeframeChipsSwitch()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        HeaderPage p(rig, QSize(1600, 900), true);
        QTRY_VERIFY(p.loaded());
        // Gives the requests that follow loading a chance to go out, so that they are not blamed
        // on the click below.
        pump(20);
        const int loads = candleRequests(rig);
        click(require<HeaderChip>(&p.window, TimeframeChips::optionKey(QStringLiteral("1h"))));  // the selected one
        pump(50);
        // A click on the timeframe that is already chosen must not load the candles again.
        QCOMPARE(candleRequests(rig), loads);
        click(require<HeaderChip>(&p.window, TimeframeChips::optionKey(QStringLiteral("4h"))));
        // The state changes during the click itself, while the preference and the new candles
        // follow through the event loop and are therefore polled.
        QCOMPARE(p.page->state().timeframe(), std::optional<QString>(QStringLiteral("4h")));
        QTRY_COMPARE(rig.doubles.preferences->getString(rig.userKey(prefkey::kTimeframe)), std::optional<QString>(QStringLiteral("4h")));
        QTRY_VERIFY(candleRequests(rig) > loads);
    }

    // A rule belongs to each kind of shortcut that is present, overlays or panels. One kind gives
    // one rule, both give two, and an empty row has none.
    void shortcutRowRules_data()
    {
        QTest::addColumn<QStringList>("pinned");
        QTest::addColumn<int>("chips");
        QTest::addColumn<int>("rules");
        QTest::newRow("nothing pinned") << QStringList{} << 0 << 0;
        QTest::newRow("overlays only") << idList({"ma", "boll"}) << 2 << 1;
        QTest::newRow("panels only") << idList({"rsi"}) << 1 << 1;
        QTest::newRow("both") << idList({"rsi", "ema", "smc", "liquidity"}) << 4 << 2;
    }
    void shortcutRowRules()
    {
        QFETCH(QStringList, pinned);
        QFETCH(int, chips);
        QFETCH(int, rules);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        // An empty list is saved as well and has to stay empty: had it been taken for "nothing
        // saved", the row would show the default shortcuts instead of none.
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kShortcuts), pinned);
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), idList({"ma"}));
        PriceChartState &state = rig.makeChart();
        QTRY_VERIFY(state.preferencesLoaded());
        IndicatorShortcutRow row(state, false, false, {});
        QCOMPARE(int(row.chips().size()), chips);
        QCOMPARE(row.ruleCount(), rules);
        // The button that opens the picker is there even when nothing is pinned; without it an
        // empty row would offer no way to fill itself.
        QVERIFY(require<QToolButton>(&row, QString::fromLatin1(IndicatorShortcutRow::kIndicatorsButton)));
    }

    // Signed out a pinned order-flow chip shows its lock, is never active, and a tap only tells the
    // user to sign in; signed in the same tap switches the panel on.
    void lockedChip()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        // Signed out the chart's keys have no user suffix (and no candles load).
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kShortcuts), idList({"ma", "takerFlow"}));
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kIndicators), idList({"ma", "takerFlow"}));
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kPanelOrder), idList({"takerFlow"}));
        PriceChartState &state = rig.makeChart();
        QTRY_VERIFY(state.preferencesLoaded());
        QWidget window;
        // The tap on a locked chip answers with a message, so the window needs a messenger before
        // the click.
        auto *messenger = new ui::Messenger(&window);
        auto *row = new IndicatorShortcutRow(state, false, false, {}, &window);
        window.resize(800, 100);
        window.show();
        auto *chip = require<HeaderChip>(row, IndicatorShortcutRow::chipKey(QStringLiteral("takerFlow")));
        QVERIFY(chip->isLocked());
        QVERIFY(require<QWidget>(chip, IndicatorShortcutRow::lockKey(QStringLiteral("takerFlow"))));
        QVERIFY(!chip->isSelected());  // enabled, but locked
        QCOMPARE(chip->toolTip(), QStringLiteral("Sign in to use Taker Flow"));
        click(chip);
        QCOMPARE(messenger->currentText(), QStringLiteral("Sign in to use Taker Flow"));
        QVERIFY(state.enabledIndicators().contains(QStringLiteral("takerFlow")));  // nothing changed

        rig.signIn();
        // The refresh updates the existing chip instead of making a new one, which is why the
        // pointer found while signed out can still be used.
        row->refresh();
        QVERIFY(!chip->isLocked());
        QVERIFY(chip->isSelected());
        QVERIFY(!chip->toolTip().isEmpty());  // the description
        // Switching a panel off has to clear two places, the set of enabled indicators and the
        // order of the panels. An id left in the order would come back at its old place or twice.
        click(chip);  // off: gone from the set and the order
        QVERIFY(!state.enabledIndicators().contains(QStringLiteral("takerFlow")));
        QVERIFY(!state.panelOrder().contains(QStringLiteral("takerFlow")));
        row->refresh();
        QVERIFY(!chip->isSelected());
        click(chip);
        QVERIFY(state.enabledIndicators().contains(QStringLiteral("takerFlow")));
        // Switching it on again must enter the panel in the order exactly once.
        QCOMPARE(state.panelOrder().count(QStringLiteral("takerFlow")), 1);
    }

    // The hint needs a window of at least 600 px and at least one panel indicator among the
    // enabled ones.
    void wheelHint_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("shown");
        QTest::newRow("wide with a panel") << 1600 << idList({"ma", "rsi"}) << true;
        QTest::newRow("wide, overlays only") << 1600 << idList({"ma"}) << false;
        QTest::newRow("narrow with a panel") << 599 << idList({"ma", "rsi"}) << false;
        // A locked panel counts too: the rule looks at the enabled ids and does not ask whether
        // the user is signed in.
        QTest::newRow("wide with a locked panel") << 1600 << idList({"takerFlow"}) << true;
    }
    void wheelHint()
    {
        QFETCH(int, windowWidth);
        QFETCH(QStringList, enabled);
        QFETCH(bool, shown);
        // The caller decides what narrow means, here a width under 600, so 599 is the widest
        // window without the hint.
        QCOMPARE(showsWheelHint(windowWidth < 600, enabled), shown);
    }

    // The bell: none while signed out; the count of switched-on alerts follows the engine without
    // a rebuild of the header; opening it hands over the last close, or no price without candles.
    void alertBell()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        FakeAlerts alerts;
        alerts.count = 2;
        {
            PriceChartState &signedOut = rig.makeChart();
            PriceAlertsButton button(signedOut, alerts.access(), false);
            QVERIFY(button.isHidden());  // no bell at all, not a disabled one
            rig.chart.reset();
        }
        rig.signIn();
        HeaderPage p(rig, QSize(1600, 900), true, alerts.access());
        QTRY_VERIFY(p.loaded());
        pump(20);
        // The bell, and the shortcut row below, are kept as pointers so that the test can tell
        // later whether the header made them again.
        PriceAlertsButton *bell = p.header()->alertsButton();
        QVERIFY(bell->isVisible());
        QCOMPARE(bell->count(), 2);
        QCOMPARE(bell->badge()->text(), QStringLiteral("2"));
        QVERIFY(bell->badge()->isVisible());
        QCOMPARE(alerts.asked.last(), QStringLiteral("BTC/USDT"));
        QWidget *shortcuts = p.header()->shortcutRow();
        alerts.count = 0;
        // The signal is handled directly, without the event loop, so the new count can be read on
        // the next line. At zero the badge is hidden and shows no "0".
        Q_EMIT alerts.notifier.changed();
        QCOMPARE(bell->count(), 0);
        QVERIFY(!bell->badge()->isVisible());
        QCOMPARE(p.header()->alertsButton(), bell);
        QCOMPARE(p.header()->shortcutRow(), shortcuts);  // nothing else was made again
        click(bell);
        QVERIFY(alerts.openedWith);
        // The latest page has 300 candles and the close of the last one, index 299, is 399.5. The
        // older page joins at the front and does not change it.
        QCOMPARE(*alerts.openedWith, std::optional<double>(100.5 + 299));
    }

    // The entry for editing panels depends on having a panel. With a moving average alone the menu
    // offers sharing, and once RSI is on the edit entry stands before it.
    void moreMenu()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), idList({"ma"}));
        HeaderPage p(rig, QSize(1600, 900), true);
        QTRY_VERIFY(p.loaded());
        pump(20);
        auto *more = require<ChartMoreButton>(&p.window, QString::fromLatin1(ChartMoreButton::kKey));
        more->openMenu();
        QTRY_COMPARE(menuItemKeys(more), QStringList{QString::fromLatin1(ChartMoreButton::kShareItem)});
        // The first menu is closed and given time to go, so that the search by name further down
        // does not find the old one.
        more->findChild<QMenu *>(QStringLiteral("popup-menu"))->close();
        pump(20);

        p.page->state().toggleChartIndicator(QStringLiteral("rsi"), true);
        pump(20);
        // The button is looked up again because switching an indicator may have made the header
        // anew, and the old pointer could then be stale.
        more = require<ChartMoreButton>(&p.window, QString::fromLatin1(ChartMoreButton::kKey));
        more->openMenu();
        QTRY_COMPARE(menuItemKeys(more), idList({ChartMoreButton::kEditPanelsItem, ChartMoreButton::kShareItem}));
        auto *menu = more->findChild<QMenu *>(QStringLiteral("popup-menu"));
        QAction *edit = menu->actions().first();
        // The action is triggered directly, so the test does not depend on where the menu stands
        // on the screen.
        edit->trigger();
        menu->close();
        QTRY_VERIFY(p.page->panelEditMode());
        QVERIFY(!p.page->fullScreenPanel());
    }

    // Skipping on the first step ends the tour and marks it seen; a chart that started before keeps
    // its card until it is dismissed there too.
    // Every control of the header is whole (inside the window and at least its size hint) once
    // Tab reaches it, Tab reaches every one, and the wheel over a row that scrolls sideways
    // brings its last control into view: at 1600, 1280 and 420 px, full screen and in the card,
    // with thirteen timeframes and six pinned shortcuts.
    void everyControlWholeAndReachable_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("workspace");
        // Three widths in both forms make six rows.
        for (int width : {1600, 1280, 420})
            for (bool workspace : {true, false})
                QTest::addRow("%d px, %s", width, workspace ? "full screen" : "card") << width << workspace;
    }
    void everyControlWholeAndReachable()
    {
        QFETCH(int, width);
        QFETCH(bool, workspace);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        // The tour is marked as seen, so its card adds no buttons and takes no room from the
        // header that is measured.
        rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kTourSeen), true);
        CandleReplyShape shape;
        shape.availableTimeframes = QStringList{"1m", "5m", "15m", "30m", "1h", "2h", "4h", "6h", "12h", "1d", "3d", "5d", "1w"};
        rig.serveCandles({{QStringLiteral("BTC/USDT"), shape}});
        // Inside the card the window holds a narrower card, as the dashboard's section does.
        HeaderPage p(rig, QSize(width, 1000), workspace);
        QTRY_VERIFY(p.loaded());
        // Tab moves the keyboard focus within the active window, so the walk below cannot begin
        // until the window system has made this one active.
        p.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.window));
        pump(50);
        ChartHeader *header = p.header();
        QList<QWidget *> controls;
        // Gathers the buttons that are visible and accept the focus by Tab; hidden ones and those
        // meant for the mouse alone are not expected on the walk.
        for (QAbstractButton *b : header->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(&p.window) && (b->focusPolicy() & Qt::TabFocus))
                controls << b;
        // Guards against an empty success: without any controls the loops below would have nothing
        // to check and would pass.
        QVERIFY(controls.size() >= 4);
        // Three things make a control whole. It lies inside the window, no scroll area clips it,
        // and it is at least as large as its size hint. The middle one is needed because a button
        // scrolled out of its row can still lie within the window's bounds.
        const auto whole = [&](QWidget *w) {
            const QRect inWindow(w->mapTo(&p.window, QPoint(0, 0)), w->size());
            return p.window.rect().contains(inWindow) && w->visibleRegion().boundingRect() == w->rect() &&
                   w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height();
        };
        // By keyboard: Tab from the first control through the header.
        controls.first()->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> reached;
        // The walk ends when every control has been seen. The limit of 300 steps stops it when Tab
        // runs in a circle that misses one, and the loop after it then names that control.
        for (int n = 0; n < 300 && reached.size() < controls.size(); ++n) {
            QWidget *focused = QApplication::focusWidget();
            if (controls.contains(focused) && !reached.contains(focused)) {
                // A short pause lets the row scroll the newly focused control into view before it
                // is measured.
                pump(5);
                QVERIFY2(whole(focused), qPrintable(focused->objectName() + QStringLiteral(" is cut when Tab reaches it")));
                reached.insert(focused);
            }
            // When nothing has the focus, the key goes to the window, so the walk can find its way
            // back in.
            QTest::keyClick(focused ? focused : &p.window, Qt::Key_Tab);
        }
        for (QWidget *c : controls)
            QVERIFY2(reached.contains(c), qPrintable(c->objectName() + QStringLiteral(" is never reached by Tab")));
        // By mouse: the wheel over a sideways row shows its last control whole.
        for (QScrollArea *row : header->findChildren<QScrollArea *>()) {
            if (!row->isVisibleTo(&p.window) || !row->widget())
                continue;
            QList<QAbstractButton *> inRow = row->widget()->findChildren<QAbstractButton *>();
            if (inRow.isEmpty())
                continue;
            // Starts from the left end, since the walk by Tab may have left the row scrolled.
            row->horizontalScrollBar()->setValue(0);
            QAbstractButton *last = inRow.last();
            // The last control is the one furthest to the right. The order in which the children
            // were created need not be their order on the screen, so the positions are compared.
            for (QAbstractButton *b : inRow)
                if (b->isVisibleTo(&p.window) && b->x() > last->x())
                    last = b;
            // Turns the wheel one step at a time, 40 at most, and stops as soon as the control is
            // whole.
            for (int n = 0; n < 40 && !whole(last); ++n) {
                const QPointF at = row->viewport()->rect().center();
                // -120 on the vertical axis is one notch of an ordinary wheel towards the user.
                // The row has to turn this into a sideways movement, as most mice have no
                // horizontal wheel.
                QWheelEvent wheel(at, row->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                                  Qt::NoScrollPhase, false);
                QApplication::sendEvent(row->viewport(), &wheel);
                pump(2);
            }
            QVERIFY2(whole(last), qPrintable(last->objectName() + QStringLiteral(" stays cut under the wheel")));
        }
        // The card's header row carries the chart's "How to read" guide.
        if (!workspace)
            QVERIFY(isShown(&p.window, settings::WidgetGuideButton::keyFor(QStringLiteral("my-chart"))));
        testsupport::saveScreenshot(&p.window, QStringLiteral("chart_header_whole_%1_%2_dark").arg(workspace ? "full" : "card").arg(width));
    }

    // Two charts share one set of preferences, as a card and the full-screen chart over it do.
    // Skipping in the first has to end the tour in both, and a third chart opened later serves as
    // the measure of a header without the card.
    void tourSkip()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        HeaderPage first(rig, QSize(1600, 900), true);
        HeaderPage second(rig, QSize(1600, 900), true);
        QTRY_VERIFY(first.loaded() && second.loaded());
        QTRY_VERIFY(first.header()->tourCard());
        QTRY_VERIFY(second.header()->tourCard());
        QCOMPARE(require<QLabel>(first.header()->tourCard(), QString::fromLatin1(settings::ChartTourCard::kPositionKey))->text(),
                 QStringLiteral("1 of 3"));
        // Measures how far down the price panel starts within its window; the tour card pushes it
        // down while it is shown.
        const auto panelTop = [](const HeaderPage &p) {
            return p.page->pricePanel()->mapTo(const_cast<QWidget *>(&p.window), QPoint(0, 0)).y();
        };
        pump(20);
        // Read before the click, since the card's height can no longer be measured once the tour
        // has ended.
        const int withTour = panelTop(first);
        click(require<QPushButton>(first.header()->tourCard(), QString::fromLatin1(settings::ChartTourCard::kSkipKey)));
        pump(20);
        const int afterSkip = panelTop(first);
        QVERIFY(!first.page->state().tourVisible());
        // The key has no user suffix, so the answer holds for the device and not for the signed-in
        // user.
        QCOMPARE(rig.doubles.preferences->getBool(QString::fromLatin1(prefkey::kTourSeen)), std::optional<bool>(true));
        QTRY_VERIFY(!first.header()->tourCard());
        // One answer for the device: the other chart (the card behind a full-screen chart) ends its tour too.
        pump(50);
        QTRY_VERIFY(!second.header()->tourCard());
        QVERIFY(!second.page->state().tourVisible());
        HeaderPage third(rig, QSize(1600, 900), true);
        QTRY_VERIFY(third.loaded());
        pump(20);
        QVERIFY(!third.header()->tourCard());  // seen on this device
        // The header gives back the card's room at once: the chart that showed it puts its price
        // panel where a chart that never showed it has its own.
        QTRY_VERIFY(third.page->pricePanel()->isVisible());
        pump(20);
        // Shows that the card did take room in the first place; without this, the equal positions
        // below would prove nothing.
        QVERIFY(withTour > panelTop(third));
        QCOMPARE(afterSkip, panelTop(third));
        // The second chart, where nobody clicked, gives the room back as well.
        QCOMPARE(panelTop(second), panelTop(third));
    }

    // Two themes at four sizes give eight pictures of the header, the menu and the picker add two
    // for each theme, and the tour in four languages makes sixteen in all.
    void screenshots()
    {
        // The %1 in each name is filled with the theme, so the dark and the light picture of one
        // size do not overwrite each other.
        const struct {
            QSize size;
            bool workspace;
            const char *name;
        } shots[] = {{{420, 860}, false, "chart_header_%1_420"},
                     {{800, 900}, false, "chart_header_%1_800"},
                     {{1600, 900}, true, "chart_header_%1_1600"},
                     {{900, 600}, true, "chart_header_%1_landscape_900"}};
        for (ui::ThemeMode mode : {ui::ThemeMode::Dark, ui::ThemeMode::Light}) {
            ui::theme().setMode(mode);
            const QString theme = mode == ui::ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
            for (const auto &shot : shots) {
                // Each picture gets a fresh rig, so no saved choice, request or open pop-up of an
                // earlier one can show in it.
                ChartRig rig;
                QVERIFY(rig.start());
                rig.signIn();
                rig.doubles.preferences->setBool(QString::fromLatin1(prefkey::kTourSeen), true);
                // The enabled set says which panels are on, and the panel order saved after it
                // says how they are stacked. Fixing both keeps the pictures comparable.
                rig.doubles.preferences->setStringList(rig.userKey(prefkey::kIndicators), idList({"ma", "volume", "macd"}));
                rig.doubles.preferences->setStringList(rig.userKey(prefkey::kPanelOrder), idList({"volume", "macd"}));
                serveHeaderWalk(rig);
                FakeAlerts alerts;
                alerts.count = 3;
                HeaderPage p(rig, shot.size, shot.workspace, alerts.access());
                QTRY_VERIFY(p.loaded());
                pump(50);
                testsupport::saveScreenshot(&p.window, QString::fromLatin1(shot.name).arg(theme));
                // The pop-ups are taken at one size only, because their content does not depend on
                // the width under test.
                if (shot.size.width() == 1600) {
                    auto *more = require<ChartMoreButton>(&p.window, QString::fromLatin1(ChartMoreButton::kKey));
                    more->openMenu();
                    QTRY_VERIFY(more->findChild<QMenu *>(QStringLiteral("popup-menu")));
                    auto *menu = more->findChild<QMenu *>(QStringLiteral("popup-menu"));
                    pump(50);
                    saveWithPopup(&p.window, menu, QStringLiteral("chart_more_menu_") + theme);
                    // The menu is closed before the picker opens, so that it cannot cover the
                    // dialog in the next picture.
                    menu->close();
                    pump(20);
                    openIndicatorPicker(&p.window, p.page->state());
                    QTRY_VERIFY(ui::currentModal(&p.window));
                    pump(50);
                    saveWithPopup(&p.window, ui::currentModal(&p.window), QStringLiteral("chart_indicator_picker_") + theme);
                    ui::popDialog(ui::currentModal(&p.window));
                    pump(20);
                }
            }
        }
        // The loop above ends in the light theme; the tour pictures are taken in the dark one.
        ui::theme().setMode(ui::ThemeMode::Dark);
        for (const char *tag : {"en", "ms", "zh", "zh_Hant"}) {
            useLanguage(tag);
            ChartRig rig;
            QVERIFY(rig.start());
            rig.signIn();
            // Here the tour is not marked as seen, so the page opens with its card, which is the
            // subject of these pictures.
            serveHeaderWalk(rig);
            HeaderPage p(rig, QSize(800, 900), false);
            QTRY_VERIFY(p.loaded());
            QTRY_VERIFY(p.header()->tourCard());
            pump(50);
            testsupport::saveScreenshot(&p.window, QStringLiteral("chart_tour_") + QString::fromLatin1(tag));
            // The position text is compared in Malay and Chinese because a picture alone would not
            // fail if the sentence fell back to English.
            if (QByteArray(tag) == "ms")
                QCOMPARE(require<QLabel>(p.header()->tourCard(), QString::fromLatin1(settings::ChartTourCard::kPositionKey))->text(),
                         QStringLiteral("1 daripada 3"));
            if (QByteArray(tag) == "zh")
                QCOMPARE(require<QLabel>(p.header()->tourCard(), QString::fromLatin1(settings::ChartTourCard::kPositionKey))->text(),
                         QStringLiteral("第 1 步，共 3 步"));
        }
        useLanguage("en");
    }
};

// The first two tests check the preset rules as plain functions on lists of ids. The last drives
// the dialog, where the same rules meet the saved state, the locks and the limit of 20 pins.
class IndicatorPickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { settings::applyAppThemes(); }

    // A preset sets two lists that do not have to agree: what is switched on and what is pinned.
    // The simple one enables 2 indicators and pins 6, for example.
    void presetTable_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("preset");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<int>("pins");
        const QStringList pro = idList({"ma", "ema", "boll", "td", "volume", "takerFlow", "macd", "rsi", "oi", "fr"});
        // Of the ten indicators of the pro preset, Taker Flow is the one that needs a sign-in, so
        // the signed-out list is the same without it. The pins stay at 20 in both cases.
        QStringList proSignedOut = pro;
        proSignedOut.removeAll(QStringLiteral("takerFlow"));
        QTest::newRow("simple") << true << int(ChartPresetKind::simple) << idList({"ma", "volume"}) << 6;
        QTest::newRow("trader") << false << int(ChartPresetKind::trader) << idList({"ma", "boll", "volume", "macd", "rsi"}) << 11;
        QTest::newRow("pro signed in") << true << int(ChartPresetKind::pro) << pro << 20;
        QTest::newRow("pro signed out") << false << int(ChartPresetKind::pro) << proSignedOut << 20;
    }
    void presetTable()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, preset);
        QFETCH(QStringList, enabled);
        QFETCH(int, pins);
        // Stands in for the chart's own lock test: signed out, these four ids are locked, and
        // signed in none is.
        const LockedIdTest locked = [signedIn](const QString &id) {
            return !signedIn && idList({"takerFlow", "largeTrades", "tradeCount", "liquidations"}).contains(id);
        };
        const QStringList offered = availableIndicatorIds(false);
        QCOMPARE(presetEnabledIds(ChartPresetKind(preset), offered, locked), enabled);
        // The pins are worked out without the lock test, so a locked indicator can still be pinned
        // and then shows its lock in the row.
        const QStringList pinned = presetShortcutIds(ChartPresetKind(preset), offered);
        QCOMPARE(pinned.size(), pins);
        if (ChartPresetKind(preset) == ChartPresetKind::pro)
            QCOMPARE(pinned, offered.mid(0, 20));
    }

    // Works backwards from the present choice to the preset it equals. Both the enabled ids and
    // the pins have to agree, or the choice is custom.
    void matchingPreset_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QVariant>("pinned");  // null: no pinned set
        QTest::addColumn<int>("match");        // -1: custom
        const QStringList simplePins = idList({"ma", "ema", "boll", "volume", "macd", "rsi"});
        // Without a saved set the default of twenty pins applies, while the simple preset has six.
        // The enabled ids agree and the pins do not, so this is custom.
        QTest::newRow("default pins are not simple's") << true << idList({"ma", "volume"}) << QVariant() << -1;
        // The ids come in another order than in the preset and still match: the comparison is by
        // content.
        QTest::newRow("simple") << true << idList({"volume", "ma"}) << QVariant(simplePins) << int(ChartPresetKind::simple);
        QTest::newRow("one more pin") << true << idList({"ma", "volume"}) << QVariant(simplePins + idList({"kdj"})) << -1;
        QTest::newRow("pro by the default pins")
            << true << idList({"ma", "ema", "boll", "td", "volume", "takerFlow", "macd", "rsi", "oi", "fr"}) << QVariant() << int(ChartPresetKind::pro);
        // Taker Flow was enabled earlier and is locked now. It is left out of the comparison, so
        // signing out does not turn a preset into a custom choice.
        QTest::newRow("signed out, a locked panel stays")
            << false << idList({"ma", "volume", "takerFlow"}) << QVariant(simplePins) << int(ChartPresetKind::simple);
    }
    void matchingPreset()
    {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, enabled);
        QFETCH(QVariant, pinned);
        QFETCH(int, match);
        const LockedIdTest locked = [signedIn](const QString &id) {
            return !signedIn && idList({"takerFlow", "largeTrades", "tradeCount", "liquidations"}).contains(id);
        };
        // A null variant becomes "no saved set", which is different from a saved empty list; the
        // first falls back to the defaults and the second does not.
        const std::optional<QStringList> pins = pinned.isNull() ? std::nullopt : std::optional<QStringList>(pinned.toStringList());
        const std::optional<ChartPresetKind> found =
            matchingChartPreset(enabled, currentShortcutIds(pins), availableIndicatorIds(false), locked);
        // -1 stands for no match, a value that none of the expected presets uses.
        QCOMPARE(found ? int(*found) : -1, match);
    }

    // The dialog on a signed-out chart: the style applies at once and never turns on a locked panel,
    // a locked switch stays clear with the sign-in message, and at 20 pins only pinned rows can
    // change until one is unpinned.
    void dialog()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        // Signed out, the preference key has no user suffix, so the bare key is written before the
        // chart is made and loads it.
        rig.doubles.preferences->setStringList(QStringLiteral("dashboard_price_candles_indicators"), idList({"ma", "volume"}));
        PriceChartState &state = rig.makeChart();
        QTRY_VERIFY(state.preferencesLoaded());
        QWidget window;
        window.resize(600, 900);
        auto *messenger = new ui::Messenger(&window);
        auto *picker = new IndicatorPickerDialog(state, &window);
        window.show();
        auto *presets = require<ui::SegmentedChoice>(picker, QString::fromLatin1(IndicatorPickerDialog::kPreset));
        auto *hint = require<QLabel>(picker, QString::fromLatin1(IndicatorPickerDialog::kPresetHint));
        // Moving average and volume are the simple preset's indicators, but the pins are still the
        // default twenty, so no segment is chosen.
        QVERIFY(!presets->selected().isValid());
        QCOMPARE(hint->text(), QStringLiteral("Custom: your own choice below"));

        click(presets->segments().at(2));  // Pro
        QCOMPARE(presets->selected().toString(), QStringLiteral("pro"));
        // The pro preset contains Taker Flow. Signed out, it must reach neither the enabled set
        // nor the panel order.
        QVERIFY(!state.enabledIndicators().contains(QStringLiteral("takerFlow")));
        QVERIFY(!state.panelOrder().contains(QStringLiteral("takerFlow")));
        QCOMPARE(currentShortcutIds(state).size(), 20);
        QCOMPARE(hint->text(), QStringLiteral("Adds order flow and derivatives: Taker Flow, open interest and funding."));
        // The revision tells whether the pins were written again; comparing the list alone would
        // miss a second write of the same pins.
        const int revision = state.shortcutsRevision();
        click(presets->segments().at(2));  // the selected one: nothing
        QCOMPARE(state.shortcutsRevision(), revision);

        auto *locked = require<QCheckBox>(picker, IndicatorPickerDialog::checkKey(QStringLiteral("takerFlow")));
        click(locked);
        // The click ticks the box for a moment, so the dialog has to set it back when the
        // indicator is locked.
        QVERIFY(!locked->isChecked());
        QCOMPARE(messenger->currentText(), QStringLiteral("Sign in to use Taker Flow"));

        auto *unpinned = require<QToolButton>(picker, IndicatorPickerDialog::pinKey(QStringLiteral("stochrsi")));
        auto *pinned = require<QToolButton>(picker, IndicatorPickerDialog::pinKey(QStringLiteral("ma")));
        // At 20 pins a further one is refused by disabling its button. Pinned rows keep theirs,
        // since unpinning is the way to make room.
        QVERIFY(!unpinned->isEnabled());
        QVERIFY(pinned->isEnabled());
        click(pinned);
        QCOMPARE(currentShortcutIds(state).size(), 19);
        // With 19 pins there is room for one more, and the button comes alive in the dialog that
        // is already open.
        QVERIFY(unpinned->isEnabled());
        QVERIFY(!presets->selected().isValid());  // custom again
        // Fills the free place, so the count goes from 19 back to 20 with another indicator than
        // before.
        click(unpinned);
        QVERIFY(currentShortcutIds(state).contains(QStringLiteral("stochrsi")));
        // Without the administrator or sub-administrator role and without the backend's access the
        // SMC overlay is not offered.
        QVERIFY(!findOrNull<QWidget>(picker, IndicatorPickerDialog::rowKey(QStringLiteral("smc"))));
    }
};

// Both classes are declared with Q_OBJECT in a source file and not in a header, so the generated
// meta-object code is included at the end, after the declarations it refers to.
QV_TEST_CLASS(ChartHeaderTest)
QV_TEST_CLASS(IndicatorPickerTest)
#include "chart_header_test.moc"
