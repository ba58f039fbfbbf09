// The sub-panel column: switching indicators on and off with the sign-in rule, the display
// names, reordering with clamps and locked panels, the slots with their header controls and
// edit buttons, full screen and back, the oscillator and derivatives panels on a real page, and
// their screenshots.
#include "chart_page_rig.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/model/candle_payload.h"
#include "chart/model/chart_preferences.h"
#include "chart/panels/derivatives_connection_help.h"
#include "chart/panels/indicator_panel.h"
#include "chart/panels/panel_slots.h"
#include "chart/price_panel/price_panel.h"
#include "chart/state/derivatives_loading.h"
#include "chart/state/indicator_toggles.h"
#include "l10n/catalogue.h"
#include "plot/plot_view.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <QToolButton>

using namespace chart;
using namespace charttest;

namespace {

// Turns Latin-1 literals into a QStringList in the order written. QCOMPARE on two such lists
// checks the order as well as the members, which the panel-order tests rely on.
QStringList slotIds(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *id : list)
        out.append(QString::fromLatin1(id));
    return out;
}

// Looks a catalogue up on the first use of its tag and keeps the pointer in the static map. The
// map holds it from then on, so the returned reference stays valid after the call.
const l10n::AppLocalizations &slotsCatalogue(const char *tag)
{
    static std::map<QString, l10n::CataloguePtr> held;
    // operator[] inserts an empty pointer for a new tag, and taking it by reference lets the
    // lookup below fill that same entry.
    l10n::CataloguePtr &c = held[QString::fromLatin1(tag)];
    if (!c)
        c = l10n::lookupAppLocalizations(QString::fromLatin1(tag));
    return *c;
}

// Runs the event loop for up to ten seconds until the payload holds exactly `count` candles and
// the price panel has built its plot. The payload alone is not enough, because the tests go on to
// use laid-out panels. It returns false on a timeout, so callers wrap it in QVERIFY.
bool waitForCandles(PageWindow &w, int count = 420)
{
    return QTest::qWaitFor([&] {
        // The payload can still be null while the first load runs, so the pointer is tested before
        // the count is read.
        return w.page->state().payload() && w.page->state().payload()->candleCount() == count
            && w.page->pricePanel()->lastBuild().has_value();
    }, 10000);
}

QToolButton *slotButton(QWidget *root, const QString &key) { return testsupport::require<QToolButton>(root, key); }

// Hourly rows on the candles' grid within the request's startTime..endTime (at most 500, the
// newest), made by `row` from the point's time and its hour number.
testsupport::FakeBackend::Handler hourlyRows(std::function<QString(qint64, int)> row)
{
    // `row` is captured by value because the handler is called for later requests, after
    // hourlyRows has returned.
    return [row](const testsupport::RecordedRequest &r) {
        const qint64 start = r.query.queryItemValue(QStringLiteral("startTime")).toLongLong();
        const qint64 end = r.query.queryItemValue(QStringLiteral("endTime")).toLongLong();
        QStringList rows;
        // Adding one hour less a millisecond before dividing rounds up to the first grid point at
        // or after startTime: a start 1.5 hours past kFirstOpenMs gives k = 2. A start before the
        // grid, or a missing one read as 0, is clamped to hour 0.
        for (qint64 k = std::max<qint64>(0, (start - kFirstOpenMs + kHourMs - 1) / kHourMs);; ++k) {
            const qint64 t = kFirstOpenMs + k * kHourMs;
            // The loop has no condition of its own, so this is its one way out. A point exactly at
            // endTime is still included.
            if (t > end)
                break;
            rows.append(row(t, int(k)));
        }
        // Rows were appended oldest first, so dropping from the front keeps the newest 500 and
        // leaves them in ascending order.
        while (rows.size() > 500)
            rows.removeFirst();
        // With no point in the range the join is empty and the reply is a valid empty array, not
        // an error.
        return testsupport::FakeResponse::json(200, (QLatin1Char('[') + rows.join(QLatin1Char(',')) + QLatin1Char(']')).toUtf8());
    };
}

// Registers working replies for the long/short, basis, premium and funding requests on the two
// fake servers. Call it before the page is built, so that the page's first loads already find the
// data; fixConnectionWhileTheExchangeFails leaves it out to get the failures.
void serveDerivativesData(ChartRig &rig)
{
    // The offset serves twice: as the centre of the curve and, times three, as its phase, so the
    // three series differ in level and in shape. The lowest value is 0.95 - 0.25 = 0.70, so the
    // ratios stay positive.
    const struct {
        const char *path;
        double offset;
    } ratios[] = {{"/futures/data/globalLongShortAccountRatio", 1.15},
                  {"/futures/data/topLongShortAccountRatio", 0.95},
                  {"/futures/data/topLongShortPositionRatio", 1.05}};
    for (const auto &ratio : ratios) {
        // The lambda outlives this loop and the local array, so it captures a copy of the number
        // and not the reference `ratio`.
        const double offset = ratio.offset;
        // The ratio and its timestamp both go out as JSON strings, while the basis rows below send
        // the timestamp as a number. The reader of each reply has to cope with its form.
        rig.exchange.onHandler("GET", QString::fromLatin1(ratio.path), hourlyRows([offset](qint64 t, int k) {
            return QStringLiteral("{\"longShortRatio\":\"%1\",\"timestamp\":\"%2\"}")
                .arg(offset + 0.25 * std::sin(k / 11.0 + offset * 3), 0, 'f', 4)
                .arg(t);
        }));
    }
    // The basis swings by 30000 * 0.0004 = 12 around zero on an index price of 30000, so the
    // percentage stays within 0.04 either way and takes both signs.
    rig.exchange.onHandler("GET", QStringLiteral("/futures/data/basis"), hourlyRows([](qint64 t, int k) {
        return QStringLiteral("{\"basis\":\"%1\",\"indexPrice\":\"30000\",\"timestamp\":%2}")
            .arg(30000 * 0.0004 * std::sin(k / 17.0), 0, 'f', 4)
            .arg(t);
    }));
    rig.exchange.on("GET", QStringLiteral("/fapi/v1/premiumIndex"),
                    testsupport::FakeResponse::json(200, testsupport::FakeExchange::sharedFixture(
                                                             QStringLiteral("binance_fapi_v1_premiumIndex.json"))));
    // Funding comes from the app's own backend, not from the exchange fake, and uses the
    // parameters from_ms and to_ms instead of startTime and endTime.
    rig.backend.onHandler("GET", QStringLiteral("/dashboard/price-derivatives"), [](const testsupport::RecordedRequest &r) {
        const qint64 from = r.query.queryItemValue(QStringLiteral("from_ms")).toLongLong();
        const qint64 to = r.query.queryItemValue(QStringLiteral("to_ms")).toLongLong();
        QStringList rows;
        // Rates lie eight hours apart, starting one interval before the first candle. The filter
        // reaches back one interval before `from`: with `from` three hours past kFirstOpenMs, the
        // rate at kFirstOpenMs is sent too, so the rate already in force at the start of the range
        // is there.
        for (qint64 t = kFirstOpenMs - 8 * kHourMs; t <= to; t += 8 * kHourMs)
            if (t >= from - 8 * kHourMs)
                rows.append(QStringLiteral("{\"time_ms\":%1,\"rate\":%2}").arg(t).arg(0.00012 * std::sin(t / 3.6e8), 0, 'f', 7));
        return testsupport::FakeResponse::json(200, QStringLiteral("{\"funding\":[%1]}").arg(rows.join(QLatin1Char(','))).toUtf8());
    });
    // An empty object is a successful reply without history, so this request does not fail in the
    // tests that use the helper.
    rig.backend.onJson("GET", QStringLiteral("/dashboard/market-history"), 200, "{}");
}

} // namespace

class PanelSlotsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init before each test function and each data row. The theme is shared by the
    // whole process, so without this reset a light row would leave its colours to the tests after
    // it.
    void init() { ui::theme().setMode(ui::ThemeMode::Dark); }

    // Works on the chart state without a page: first the order rules for a plain panel, then
    // overlays, then a panel that needs an account, tried signed out and again signed in.
    void togglesAndTheSignInRule()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PriceChartState &state = rig.makeChart();
        QTRY_VERIFY(state.preferencesLoaded());
        // The messenger has to exist before the refused toggle further down, because its text is
        // read back from this object.
        ui::Messenger messenger(rig.panel.get());
        rig.panel->show();
        // Taken once the preferences are loaded, so that the later comparisons do not mix a
        // toggle's effect with the load's.
        const QStringList orderBefore = state.panelOrder();

        state.toggleChartIndicator(QStringLiteral("macd"), true);
        // Switching on what is already on must change nothing. The count of 1 below would catch a
        // duplicate that a plain contains() would miss.
        state.toggleChartIndicator(QStringLiteral("macd"), true);
        QCOMPARE(state.enabledIndicators().count(QStringLiteral("macd")), 1);
        QCOMPARE(state.panelOrder(), orderBefore + slotIds({"macd"}));
        state.toggleChartIndicator(QStringLiteral("macd"), false);
        QVERIFY(!state.enabledIndicators().contains(QStringLiteral("macd")));
        // Switching off takes the panel out of the order again, so switching it on later would
        // append it at the end rather than restore an old place.
        QCOMPARE(state.panelOrder(), orderBefore);

        // Overlays never touch the panel order; the liquidity overlay needs no sign-in.
        state.toggleChartIndicator(QStringLiteral("boll"), true);
        state.toggleChartIndicator(QStringLiteral("liquidity"), true);
        QVERIFY(state.enabledIndicators().contains(QStringLiteral("boll")));
        QVERIFY(state.enabledIndicators().contains(QStringLiteral("liquidity")));
        QCOMPARE(state.panelOrder(), orderBefore);

        // Signed out, an order-flow panel is refused with the message, and nothing changes.
        const QStringList enabledBefore = state.enabledIndicators();
        state.toggleChartIndicator(QStringLiteral("takerFlow"), true);
        // Both lists are compared whole, so a refusal that had already added the id to one of them
        // would show up here.
        QCOMPARE(state.enabledIndicators(), enabledBefore);
        QCOMPARE(state.panelOrder(), orderBefore);
        QTRY_VERIFY(testsupport::isShown(&messenger, QString::fromLatin1(ui::Messenger::kText)));
        QCOMPARE(testsupport::require<QLabel>(&messenger, QString::fromLatin1(ui::Messenger::kText))->text(),
                 QStringLiteral("Sign in to use Taker Flow"));

        // The same tap after signing in switches it on.
        rig.signIn();
        state.toggleChartIndicator(QStringLiteral("takerFlow"), true);
        QVERIFY(state.enabledIndicators().contains(QStringLiteral("takerFlow")));
        QCOMPARE(state.panelOrder().last(), QStringLiteral("takerFlow"));
        // And the choice was saved.
        QTRY_VERIFY(rig.doubles.preferences->getStringList(QString::fromLatin1(prefkey::kIndicators))
                        .value_or(QStringList())
                        .contains(QStringLiteral("takerFlow")));
    }

    // The same refusal as seen by a user on a full page: the page is built signed in and the
    // session ends afterwards, so the message has to show over a chart that is already drawn.
    void signInMessageOverThePage()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1280, 800), true);
        ui::Messenger messenger(&w.window);
        QVERIFY(waitForCandles(w));
        rig.session.setToken(std::nullopt);  // signed out with the chart still shown
        w.page->state().toggleChartIndicator(QStringLiteral("liquidations"), true);
        QTRY_VERIFY(testsupport::isShown(&w.window, QString::fromLatin1(ui::Messenger::kText)));
        QCOMPARE(testsupport::require<QLabel>(&w.window, QString::fromLatin1(ui::Messenger::kText))->text(),
                 QStringLiteral("Sign in to use Liquidations"));
        QVERIFY(!w.page->state().enabledIndicators().contains(QStringLiteral("liquidations")));
        testsupport::pump(300);
        testsupport::saveScreenshot(&w.window, QStringLiteral("panels_sign_in_message_dark_1280"));
    }

    // Each row gives an indicator id, a language tag and the expected short name. Some names are
    // translated and others are fixed abbreviations, and both kinds go through the same function.
    void displayNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::newRow("stochrsi") << "stochrsi" << "en" << "StochRSI";
        QTest::newRow("lsr") << "lsr" << "zh" << "L/S";
        QTest::newRow("largeTrades") << "largeTrades" << "en" << "L.Trades";
        QTest::newRow("rsidiv") << "rsidiv" << "en" << "RSI Div";
        QTest::newRow("takerFlow ms") << "takerFlow" << "ms" << "Aliran Taker";
        QTest::newRow("liquidations zh_Hant") << "liquidations" << "zh_Hant" << "強平事件";
        QTest::newRow("liquidity zh") << "liquidity" << "zh" << "流动性";
        QTest::newRow("ma") << "ma" << "en" << "MA";
        QTest::newRow("boll") << "boll" << "en" << "BOLL";
    }
    void displayNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, lang);
        QFETCH(QString, name);
        // The temporary byte array made by toLatin1 lives until the end of the full expression, so
        // its constData pointer is still valid while slotsCatalogue reads it.
        QCOMPARE(indicatorDisplayName(id, slotsCatalogue(lang.toLatin1().constData())), name);
    }

    // The indices count the shown panels, not the whole order. Signed out, the shown list is macd,
    // rsi, dmi, ao, and takerFlow keeps its third place in the full order while the others are
    // dealt out around it.
    void reorderClampsAndKeepsLockedPanels_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        const QStringList start = slotIds({"macd", "rsi", "takerFlow", "dmi", "ao"});
        // Moving 0 to 3 turns the shown list into rsi, dmi, ao, macd. Filled into the places
        // around the fixed takerFlow, this gives rsi, dmi, takerFlow, ao, macd.
        QTest::newRow("first to last") << 0 << 3 << slotIds({"rsi", "dmi", "takerFlow", "ao", "macd"});
        QTest::newRow("beyond the end clamps") << 0 << 99 << slotIds({"rsi", "dmi", "takerFlow", "ao", "macd"});
        // The target -4 becomes 0, so dmi, third among the shown panels, comes first: dmi, macd,
        // rsi, ao, with takerFlow still third in the full order.
        QTest::newRow("before the start clamps") << 2 << -4 << slotIds({"dmi", "macd", "takerFlow", "rsi", "ao"});
        // Index 4 exists in the full order of five but not among the four shown panels. An old
        // index outside the range cancels the move, whereas a new index outside it is clamped.
        QTest::newRow("old index outside") << 4 << 0 << start;
        QTest::newRow("same place") << 1 << 1 << start;
    }
    void reorderClampsAndKeepsLockedPanels()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        const QStringList start = slotIds({"macd", "rsi", "takerFlow", "dmi", "ao"});
        // Both lists are stored before makeChart, because the state reads its preferences after it
        // is made. The order check below then proves that loading keeps the locked panel in its
        // place.
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kIndicators), start);
        rig.doubles.preferences->setStringList(QString::fromLatin1(prefkey::kPanelOrder), start);
        PriceChartState &state = rig.makeChart();
        QTRY_VERIFY(state.preferencesLoaded());
        QCOMPARE(state.panelOrder(), start);
        // Signed out, the taker-flow panel is locked and not among the shown ones.
        QCOMPARE(state.shownPanelIds(), slotIds({"macd", "rsi", "dmi", "ao"}));
        state.reorderPanels(from, to);
        QCOMPARE(state.panelOrder(), order);
    }

    // Follows three panels through the normal header, edit mode, a keyboard move, and removals
    // down to a single panel, checking after each step which buttons exist and which are enabled.
    void editButtonsAndEmptySlots()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1600, 1000), true, slotIds({"macd", "oi", "ao"}));
        QVERIFY(waitForCandles(w));
        testsupport::pump(50);

        // Outside edit mode: the drag handle and the full-screen button.
        QVERIFY(testsupport::findOrNull(&w.window, panelDragKey(QStringLiteral("ao"))));
        QCOMPARE(slotButton(&w.window, panelFullScreenKey(QStringLiteral("ao")))->toolTip(), QStringLiteral("Open full screen"));
        // The open-interest slot holds its panel at the slot's height.
        auto *oiSlot = testsupport::require<PanelSlotView>(&w.window, panelSlotViewKey(QStringLiteral("oi")));
        QVERIFY(oiSlot->content() && oiSlot->panel());
        // The layout keeps slot heights as doubles and the widget has whole pixels, hence the
        // rounding. Index 1 is the open-interest slot, because the panels were given in the order
        // macd, oi, ao.
        QCOMPARE(oiSlot->height(), int(std::lround(w.page->panelSlots()[1].height)));
        // MACD carries its legend instead of a title.
        QVERIFY(testsupport::isShown(&w.window, indicatorLegendKey(QStringLiteral("macd"))));

        w.page->setPanelEditMode(true);
        testsupport::pump(20);
        // The first panel cannot go up and the last cannot go down. MACD's enabled "down" shows
        // that the buttons are judged by position and not switched off together.
        QVERIFY(!slotButton(&w.window, panelEditButtonKey(QStringLiteral("up"), QStringLiteral("macd")))->isEnabled());
        QVERIFY(slotButton(&w.window, panelEditButtonKey(QStringLiteral("down"), QStringLiteral("macd")))->isEnabled());
        QVERIFY(!slotButton(&w.window, panelEditButtonKey(QStringLiteral("down"), QStringLiteral("ao")))->isEnabled());
        // Edit mode replaces the drag handle with the buttons, so the two ways of reordering are
        // not offered in the same header.
        QVERIFY(!testsupport::findOrNull(&w.window, panelDragKey(QStringLiteral("ao"))));
        QCOMPARE(slotButton(&w.window, panelEditButtonKey(QStringLiteral("remove"), QStringLiteral("ao")))->toolTip(),
                 QStringLiteral("Remove panel"));

        // By keyboard: Space on "Move down" moves MACD one place down and keeps the focus on it.
        QToolButton *down = slotButton(&w.window, panelEditButtonKey(QStringLiteral("down"), QStringLiteral("macd")));
        // Keyboard focus belongs to the active window, so the window is activated before setFocus
        // and the key press.
        testsupport::activateWindowOf(down);
        down->setFocus();
        QTest::keyClick(down, Qt::Key_Space);
        QTRY_COMPARE(w.page->enabledPanelIds(), slotIds({"oi", "macd", "ao"}));
        // Focus is compared by object name and not by pointer, so the check holds whether the move
        // keeps the button or builds a new one. The conditional covers the moment when nothing has
        // the focus.
        QTRY_COMPARE(w.window.focusWidget() ? w.window.focusWidget()->objectName() : QString(),
                     panelEditButtonKey(QStringLiteral("down"), QStringLiteral("macd")));

        testsupport::click(slotButton(&w.window, panelEditButtonKey(QStringLiteral("remove"), QStringLiteral("ao"))));
        QTRY_COMPARE(w.page->enabledPanelIds(), slotIds({"oi", "macd"}));
        // Removing a panel switches its indicator off in the state; it does not merely hide the
        // slot.
        QVERIFY(!w.page->state().enabledIndicators().contains(QStringLiteral("ao")));
        // With AO gone MACD is last, so its "down" button must turn off although MACD itself did
        // not move. The button is looked up anew on each retry.
        QTRY_VERIFY(!slotButton(&w.window, panelEditButtonKey(QStringLiteral("down"), QStringLiteral("macd")))->isEnabled());
        testsupport::saveScreenshot(&w.window, QStringLiteral("panels_edit_mode_dark_1600"));

        // The open-interest panel has its edit buttons like every other panel.
        QVERIFY(testsupport::findOrNull(&w.window, panelEditButtonKey(QStringLiteral("remove"), QStringLiteral("oi"))));
        // This removal goes through the state and not through a button, so the page in edit mode
        // has to follow changes made elsewhere.
        w.page->state().toggleChartIndicator(QStringLiteral("oi"), false);
        QTRY_COMPARE(w.page->enabledPanelIds(), slotIds({"macd"}));
        // One panel: both move buttons disabled.
        QTRY_VERIFY(!slotButton(&w.window, panelEditButtonKey(QStringLiteral("up"), QStringLiteral("macd")))->isEnabled());
        QVERIFY(!slotButton(&w.window, panelEditButtonKey(QStringLiteral("down"), QStringLiteral("macd")))->isEnabled());
    }

    // The narrow window and seven panels give the page a long scroll range. The test leaves from
    // the very bottom, shortens the page while one panel is full screen, and checks where the
    // scroll bar lands on return.
    void fullScreenFromAScrolledPageAndBackOntoAShorterOne()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(420, 860), true, slotIds({"macd", "dmi", "ao", "stochrsi", "rsi", "kdj", "obv"}));
        QVERIFY(waitForCandles(w));
        testsupport::pump(50);
        auto *scroll = w.page->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // The later steps need a page long enough that losing three panels really moves its end.
        QVERIFY(bar->maximum() > 600);
        bar->setValue(bar->maximum());
        const int saved = bar->value();
        testsupport::pump(20);

        // The same button key serves for entering and leaving full screen; only the tooltip tells
        // the two uses apart.
        testsupport::click(slotButton(&w.window, panelFullScreenKey(QStringLiteral("ao"))));
        QTRY_COMPARE(w.page->fullScreenPanel(), std::optional<QString>(QStringLiteral("ao")));
        QTRY_VERIFY(testsupport::isShown(&w.window, indicatorChartKey(QStringLiteral("ao"))));
        QVERIFY(!w.page->pricePanel()->isVisible());
        QVERIFY(!testsupport::findOrNull(&w.window, panelDragKey(QStringLiteral("ao"))));
        QCOMPARE(slotButton(&w.window, panelFullScreenKey(QStringLiteral("ao")))->toolTip(), QStringLiteral("Back to all panels"));
        // Other panels are not built while one is full screen.
        QVERIFY(!testsupport::require<PanelSlotView>(&w.window, panelSlotViewKey(QStringLiteral("macd")))->content());
        testsupport::saveScreenshot(&w.window, QStringLiteral("panels_fullscreen_dark_420"));

        // The page gets shorter meanwhile; coming back clamps the saved offset to it.
        for (const char *id : {"kdj", "obv", "rsi"})
            w.page->state().toggleChartIndicator(QString::fromLatin1(id), false);
        testsupport::pump(20);
        testsupport::click(slotButton(&w.window, panelFullScreenKey(QStringLiteral("ao"))));
        QTRY_VERIFY(!w.page->fullScreenPanel().has_value());
        QTRY_VERIFY(w.page->pricePanel()->isVisible());
        // The maximum must have dropped below the saved offset, or the comparison after it would
        // hold without a clamp having taken place.
        QTRY_VERIFY(bar->maximum() < saved);
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    // Panels are built for slots near the viewport and released when they scroll away. The last of
    // ten slots is checked at the top of the page, at the bottom, and at the top again.
    void slotsAwayFromTheViewportHoldNoPanel()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(420, 860), true, slotIds({"macd", "dmi", "ao", "stochrsi", "rsi", "kdj", "obv", "wvf",
                                                          "brar", "basis"}));
        QVERIFY(waitForCandles(w));
        testsupport::pump(50);
        auto *scroll = w.page->findChild<QScrollArea *>();
        QVERIFY(scroll);
        auto *last = testsupport::require<PanelSlotView>(&w.window, panelSlotViewKey(QStringLiteral("basis")));
        // The height is remembered because it must be the same with and without a panel. If it
        // changed, the content would shift under the user whenever a panel was built or released.
        const int height = last->height();
        QTRY_VERIFY(!last->content());
        QCOMPARE(last->height(), height);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_VERIFY(last->panel());
        QCOMPARE(last->height(), height);
        scroll->verticalScrollBar()->setValue(0);
        QTRY_VERIFY(!last->content());
    }

    // The row names become part of the screenshot file names, so they need to be unique and usable
    // in a path.
    void oscillatorScreenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("dark_1280") << true << 1280;
        QTest::newRow("light_1280") << false << 1280;
        QTest::newRow("dark_480") << true << 480;
        QTest::newRow("light_480") << false << 480;
    }
    void oscillatorScreenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        // The narrow rows get less height than the wide ones, which is why they scroll before the
        // panels are checked.
        PageWindow w(rig, QSize(width, width < 600 ? 1100 : 1400), true, slotIds({"macd", "dmi", "ao", "stochrsi"}));
        QVERIFY(waitForCandles(w));
        testsupport::pump(50);
        // Narrow, the price panel takes the height: the panels come into view below it.
        if (auto *scroll = w.page->findChild<QScrollArea *>(); scroll && width < 600) {
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            testsupport::pump(50);
        }
        for (const char *id : {"macd", "dmi", "ao", "stochrsi"})
            QVERIFY(testsupport::isShown(&w.window, indicatorChartKey(QString::fromLatin1(id))));
        // The pointer over the DMI chart: the crosshair candle and the tag in axis units.
        auto *chartView = testsupport::require<plot::PlotView>(&w.window, indicatorChartKey(QStringLiteral("dmi")));
        const QRectF plot = chartView->plotRect();
        // A point 60 percent across and 30 percent down lies well inside the plot, away from the
        // axes. It is cut to whole pixels here, and the same integer y is used later to work out
        // the expected value.
        const QPoint at(int(plot.left() + plot.width() * 0.6), int(plot.top() + plot.height() * 0.3));
        IndicatorPanel *dmiPanel = testsupport::require<PanelSlotView>(&w.window, panelSlotViewKey(QStringLiteral("dmi")))->panel();
        QVERIFY(dmiPanel);
        // Read before the pointer moves, so that the comparison below counts just the builds the
        // crosshair caused. Rebuilding the plot for each pointer move would be wasted work.
        const int builds = dmiPanel->modelBuilds();
        // (A move to the place of the previous run's pointer would not count as a move.)
        QTest::mouseMove(chartView, at - QPoint(7, 3));
        QTest::mouseMove(chartView, at);
        QTRY_VERIFY(w.page->state().crosshairIndex().has_value());
        QTRY_VERIFY(testsupport::isShown(&w.window, indicatorPointerTagKey(QStringLiteral("dmi"))));
        const std::optional<PanelPointerTag> tag = w.page->state().panelPointer().tag();
        QVERIFY(tag && tag->panelId == QStringLiteral("dmi"));
        // The tag must show the axis value under the pointer, so it is compared with the plot's
        // own conversion from pixel to value; the tolerance covers floating-point rounding.
        QVERIFY(std::abs(tag->value - chartView->coordinateMap().chartY(at.y())) < 1e-6);
        testsupport::pump(50);
        // The new crosshair candle rebuilt the page: the readings followed, the plots stayed.
        QCOMPARE(dmiPanel->modelBuilds(), builds);
        QVERIFY(testsupport::require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("dmi")))->text().contains(QStringLiteral("+DI")));
        testsupport::saveScreenshot(&w.window, QStringLiteral("panels_oscillators_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void derivativesPanelsWithData_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void derivativesPanelsWithData()
    {
        QFETCH(bool, dark);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        // The clock is set before the rig starts. An hourly range ending at this time has hours 0
        // to 421, which is 422 rows and still under the 500 that hourlyRows sends.
        rig.now = kFirstOpenMs + 421 * kHourMs;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        serveDerivativesData(rig);
        PageWindow w(rig, QSize(1280, 1000), true, slotIds({"basis", "lsr", "fr"}));
        QVERIFY(waitForCandles(w));
        DerivativesData &data = w.page->state().derivatives();
        // Data can already be present while a load is still running, so both conditions are
        // awaited before the readings are checked.
        QTRY_VERIFY_WITH_TIMEOUT(data.longShortBasisData().has_value() && !data.longShortBasisLoading(), 10000);
        QTRY_VERIFY(data.derivativesSnapshot().has_value());
        testsupport::pump(100);
        QVERIFY(!data.basisFailed() && !data.longShortFailed());
        QVERIFY(!testsupport::findOrNull(&w.window, binanceHelpButtonKey(QStringLiteral("basis"))));
        const QString basis = testsupport::require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("basis")))->text();
        // QVERIFY2 prints the reading itself on a failure, because the text ends in a computed
        // number that a bare "false" would hide.
        QVERIFY2(basis.startsWith(QStringLiteral("BASIS: ")) && basis.endsWith(QLatin1Char('%')), qPrintable(basis));
        QVERIFY(testsupport::isShown(&w.window, indicatorConditionKey(QStringLiteral("basis"))));
        const QString lsr = testsupport::require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("lsr")))->text();
        QVERIFY2(lsr.contains(QStringLiteral("LSUR Retail")), qPrintable(lsr));
        const QString fr = testsupport::require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("fr")))->text();
        QVERIFY2(fr.startsWith(QStringLiteral("FR: ")) && fr.contains(QStringLiteral("/yr")), qPrintable(fr));
        testsupport::saveScreenshot(&w.window, QStringLiteral("panels_derivatives_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    // The counterpart of derivativesPanelsWithData: the same three panels without
    // serveDerivativesData. The charts still show, and the basis and long/short panels offer help
    // while the funding panel does not.
    void fixConnectionWhileTheExchangeFails()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1280, 1000), true, slotIds({"basis", "lsr", "fr"}));
        QVERIFY(waitForCandles(w));
        testsupport::pump(50);
        for (const char *id : {"basis", "lsr", "fr"})
            QVERIFY(testsupport::isShown(&w.window, indicatorChartKey(QString::fromLatin1(id))));
        // Nothing served: the exchange loads fail and the panels offer "Fix connection".
        QTRY_VERIFY_WITH_TIMEOUT(w.page->state().derivatives().basisFailed(), 10000);
        QTRY_VERIFY(testsupport::isShown(&w.window, binanceHelpButtonKey(QStringLiteral("basis"))));
        QTRY_VERIFY(testsupport::isShown(&w.window, binanceHelpButtonKey(QStringLiteral("lsr"))));
        QVERIFY(!testsupport::findOrNull(&w.window, binanceHelpButtonKey(QStringLiteral("fr"))));
        QVERIFY(testsupport::require<chart::ReadoutLineView>(&w.window, indicatorReadingKey(QStringLiteral("basis")))
                    ->text()
                    .startsWith(QStringLiteral("BASIS: No data")));
        testsupport::saveScreenshot(&w.window, QStringLiteral("panels_derivatives_fix_connection_dark"));
    }
};

QV_TEST_CLASS(PanelSlotsTest)
#include "panel_slots_test.moc"
