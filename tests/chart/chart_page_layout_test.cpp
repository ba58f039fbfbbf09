// The chart page: panel heights by screen class and overlays, the fill layout and the slots it
// gives the sub-panels, the card's heights, timeframe durations, and the page itself in card and
// workspace modes (no data, the edit bar, a full-screen panel, back to top, the watch frame), with
// the screenshots of both themes.
#include "chart_page_rig.h"
#include "chart_state_rig.h"
#include "support/screenshot_checks.h"
#include "support/candle_generators.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "chart/header/chart_card_header.h"
#include "chart/model/chart_page_layout.h"
#include "chart/page/price_chart_page.h"
#include "chart/price_panel/price_panel.h"
#include "dashboard/dashboard_page.h"
#include "dashboard/signed_in_home.h"
#include "settings/app_theme.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QDateTime>
#include <QLabel>
#include <QTimeZone>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace chart;
using namespace charttest;

namespace {

// Builds a list of ids in the order written, without dropping duplicates. The order matters to the
// callers: slots are expected in list order, and on a narrow screen the first panel decides how
// much height the price panel gives up.
QStringList ids(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *id : list)
        out.append(QString::fromLatin1(id));
    return out;
}

} // namespace

// The first cases call the layout functions with plain numbers; the later ones put a real page,
// card header or whole application on a fake backend and check that the widgets follow the same
// numbers. Qt Test runs the slots in order within one process, so anything global that a case
// changes, such as the theme mode, has to be put back.
class ChartPageLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before any case builds a widget, so that the pages and their screenshots are
    // drawn with the application's own themes.
    void initTestCase() { settings::applyAppThemes(); }
    // Runs after every case and every data row. The theme is shared by the whole process, and a
    // case such as the edit bar one saves a dark screenshot without setting the mode itself, so
    // the light row that ran before it must not carry over.
    void cleanup() { ui::theme().setMode(ui::ThemeMode::Dark); }

    void panelHeightsByScreenAndOverlays()
    {
        // The wide base is 372, and these two overlays together add 28 for their legend lines. The
        // header form adds 120 on a wide screen (400 + 120 = 520) and 150 on a narrow one (304 +
        // 150 = 454).
        QCOMPARE(pricePanelHeight(true, ids({"ema", "ichimoku"})), 400.0);
        QCOMPARE(pricePanelHeightWithHeader(true, ids({"ema", "ichimoku"})), 520.0);
        QCOMPARE(pricePanelHeight(true, ids({"ma", "boll", "td", "volume"})), 372.0);  // no legend lines
        QCOMPARE(pricePanelHeight(false, {}), 304.0);
        QCOMPARE(pricePanelHeightWithHeader(false, {}), 454.0);
        QCOMPARE(defaultPanelHeightFor(true, QStringLiteral("volume")), 132.0);
        QCOMPARE(defaultPanelHeightFor(false, QStringLiteral("volume")), 104.0);
        QCOMPARE(defaultPanelHeightFor(true, QStringLiteral("macd")), 156.0);
        QCOMPARE(defaultPanelHeightFor(false, QStringLiteral("macd")), 112.0);
        QCOMPARE(defaultPanelHeightFor(true, QStringLiteral("rsi")), 148.0);
        QCOMPARE(defaultPanelHeightFor(false, QStringLiteral("oi")), 108.0);
    }

    void fillLayout_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QStringList>("panels");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("shared");  // 0: every panel keeps its default
        // On a wide screen the price panel takes a share of the body that falls as panels are
        // added: 75% with one, 65% with two, 55% with three. Here 0.55 * 900 = 495, and the
        // remaining 405 split three ways gives 135 each.
        QTest::newRow("wide, three panels") << true << ids({"volume", "macd", "rsi"}) << 900.0 << 495.0 << 135.0;
        // The shared height stops shrinking at three panels. Five still get 405 / 3 = 135 each,
        // 675 in all, so the slots run past the 900 px body and the rest is reached by scrolling.
        QTest::newRow("wide, five panels") << true << ids({"volume", "macd", "rsi", "kdj", "obv"}) << 900.0 << 495.0
                                           << 135.0;
        QTest::newRow("wide, one panel") << true << ids({"volume"}) << 900.0 << 675.0 << 225.0;
        QTest::newRow("wide, two panels") << true << ids({"volume", "rsi"}) << 900.0 << 585.0 << 157.5;
        QTest::newRow("wide, none") << true << QStringList() << 900.0 << 900.0 << 0.0;
        // Both floors apply here: 0.55 * 500 = 275 is raised to the base 372, and the 128 left
        // over three panels is about 43 each, raised to 104. The total of 684 no longer fits in
        // 500.
        QTest::newRow("wide, short body keeps the base") << true << ids({"volume", "macd", "rsi"}) << 500.0 << 372.0
                                                         << 104.0;
        // A narrow screen leaves room for the first panel only: 700 - 112 (the macd default) =
        // 588. The volume panel keeps its own default and starts below the visible body.
        QTest::newRow("narrow, macd first") << false << ids({"macd", "volume"}) << 700.0 << 588.0 << 0.0;
        QTest::newRow("narrow, none") << false << QStringList() << 700.0 << 700.0 << 0.0;
    }
    void fillLayout()
    {
        QFETCH(bool, wide);
        QFETCH(QStringList, panels);
        QFETCH(double, height);
        QFETCH(double, price);
        QFETCH(double, shared);
        // The same list serves as both panel arguments, so no row covers lists that differ. The
        // result is a price height plus an optional shared height, which is empty when panels keep
        // their defaults; value_or turns that into the table's 0.
        const PanelFill fill = layoutPanelsToFill(wide, panels, panels, height);
        QCOMPARE(fill.pricePanelHeight, price);
        QCOMPARE(fill.fixedPanelHeight.value_or(0), shared);
        const std::vector<PanelSlot> placed = buildPanelSlots(wide, panels, price, height, fill.fixedPanelHeight, {});
        QCOMPARE(int(placed.size()), int(panels.size()));
        // Slots must touch: the first starts at the bottom edge of the price panel, and each later
        // one where the one before it ended. For three panels at 900 the tops are 495, 630 and
        // 765.
        double top = price;
        for (size_t i = 0; i < placed.size(); ++i) {
            QCOMPARE(placed[i].id, panels[int(i)]);
            QCOMPARE(placed[i].top, top);
            QCOMPARE(placed[i].height, shared > 0 ? shared : defaultPanelHeightFor(wide, panels[int(i)]));
            top += placed[i].height;
        }
    }

    void fullScreenPanelTakesOneSlot()
    {
        const QStringList panels = ids({"volume", "macd"});
        // With a known viewport height the single slot covers all 900 px from the top, and neither
        // the price height 495 nor the shared height 135 counts. The fields of a slot are height,
        // id and top, in that order.
        QCOMPARE(buildPanelSlots(true, panels, 495, 900.0, 135.0, QStringLiteral("macd")),
                 (std::vector<PanelSlot>{{900, QStringLiteral("macd"), 0}}));
        // Without a viewport height the slot takes the space of the price panel and its own
        // default together: 372 + 156 = 528.
        QCOMPARE(buildPanelSlots(true, panels, 372, std::nullopt, std::nullopt, QStringLiteral("macd")),
                 (std::vector<PanelSlot>{{372 + 156, QStringLiteral("macd"), 0}}));
        // A panel that is no longer enabled is not shown full screen.
        QCOMPARE(buildPanelSlots(true, panels, 372, std::nullopt, std::nullopt, QStringLiteral("rsi")).size(), size_t(2));
    }

    void cardHeights()
    {
        // A host height loses 58 px before it becomes the card's height: 300 - 58 = 242. That is
        // too low for a wide card, so it becomes the price panel with its header, 372 + 120 = 492.
        QCOMPARE(cardTargetHeight(true, 300.0, {}), 492.0);  // raised from 242
        // The body is limited to the host height less 64, here 300 - 64 = 236, whatever larger
        // height was asked for. A host of 50 would give -14, which is held at 0, and with no host
        // height the asked height stands.
        QCOMPARE(cardBodyHeight(492, 300.0), 236.0);
        QCOMPARE(cardBodyHeight(400, 300.0), 236.0);
        QCOMPARE(cardBodyHeight(400, 50.0), 0.0);
        QCOMPARE(cardBodyHeight(400, std::nullopt), 400.0);
        QCOMPARE(cardTargetHeight(true, 900.0, {}), 842.0);
        QCOMPARE(cardTargetHeight(false, 900.0, {}), 842.0);
        // 400 - 58 = 342 falls under the narrow minimum of 360, so the card takes 304 + 150 = 454,
        // the same height as when no host height is known.
        QCOMPARE(cardTargetHeight(false, 400.0, {}), 454.0);  // below 360 on a narrow screen: raised
        QCOMPARE(cardTargetHeight(false, std::nullopt, {}), 454.0);
        // The limit is strict: an offset of exactly 240 keeps the button hidden and 241 shows it.
        // Either flag can veto it at any offset, the first by being off and the last by being on.
        QVERIFY(!backToTopShown(true, 240, false));
        QVERIFY(backToTopShown(true, 241, false));
        QVERIFY(!backToTopShown(true, 500, true));
        QVERIFY(!backToTopShown(false, 500, false));
    }

    void timeTagStaysOverThePlot_data()
    {
        QTest::addColumn<double>("panelWidth");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("width");
        // A 1070 px panel with a 70 px axis: the plot is 1000 wide.
        QTest::newRow("centred") << 1070.0 << 500.0 << 434.0 << 132.0;
        // The tag is 132 wide and centred on x, so its left edge is x - 66. At 20 that would be
        // -46 and is held at 0; at 990 it would be 924 and is pulled back to 1000 - 132 = 868.
        QTest::newRow("near the left edge starts at 0") << 1070.0 << 20.0 << 0.0 << 132.0;
        QTest::newRow("near the right edge ends at the plot's edge") << 1070.0 << 990.0 << 868.0 << 132.0;
        // The plot is 170 - 70 = 100 wide, so the tag shrinks to the plot's width instead of
        // running over the axis. In the next row the axis is wider than the panel, and the width
        // stops at 0 rather than going negative.
        QTest::newRow("a plot narrower than 132") << 170.0 << 50.0 << 0.0 << 100.0;
        QTest::newRow("no plot") << 50.0 << 10.0 << 0.0 << 0.0;
    }
    void timeTagStaysOverThePlot()
    {
        QFETCH(double, panelWidth);
        QFETCH(double, x);
        QFETCH(double, left);
        QFETCH(double, width);
        const TimeTagSpan span = timePointerTagSpan(panelWidth, 70, x);
        QCOMPARE(span.left, left);
        QCOMPARE(span.width, width);
    }

    void workspaceFillsWithPanelsAndScreenshots_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark_1600") << QSize(1600, 900) << true;
        QTest::newRow("light_1600") << QSize(1600, 900) << false;
        QTest::newRow("dark_420") << QSize(420, 860) << true;
        QTest::newRow("light_420") << QSize(420, 860) << false;
    }
    void workspaceFillsWithPanelsAndScreenshots()
    {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        // The candle route has to answer before the window is built, because the page is created
        // and shown in the PageWindow constructor. Sign-in also comes first, since that
        // constructor saves the indicators under the user's key.
        serveWalkCandles(rig);
        PageWindow w(rig, size, true, ids({"volume", "macd"}));
        // 420 is the first page of 300 candles plus the 120 older ones, so reaching it means both
        // replies have been merged. A payload that is still missing counts as 0, which keeps the
        // wait from reading through null.
        QTRY_COMPARE(w.page->state().payload() ? w.page->state().payload()->candleCount() : 0, 420);
        QTRY_VERIFY(w.page->pricePanel()->lastBuild().has_value());
        testsupport::pump(100);
        QCOMPARE(w.page->objectName(), QString::fromLatin1(PriceChartScreen::kWorkspace));
        QCOMPARE(w.page->enabledPanelIds(), ids({"volume", "macd"}));
        const bool wide = size.width() >= 600;
        for (const char *id : {"volume", "macd"})
            QVERIFY(testsupport::isShown(&w.window, PriceChartScreen::panelSlotKey(QString::fromLatin1(id))));
        const std::vector<PanelSlot> &placed = w.page->panelSlots();
        QCOMPARE(placed.size(), size_t(2));
        const auto *scroll = testsupport::require<QScrollArea>(&w.window, QString::fromLatin1(PriceChartScreen::kPanelsScroll));
        // The expected heights are worked out from the height the scroll area really got, since
        // the header and other bars take part of the window.
        const double h = scroll->height();
        if (wide) {
            // Two panels on a wide screen leave the price panel 65% of the body, but no less than
            // its base of 372. The sub-panels halve the rest, with 104 as their floor.
            QCOMPARE(w.page->pricePanel()->panelHeight(), std::max(372.0, 0.65 * h));
            QCOMPARE(placed[0].height, std::max(104.0, (h - w.page->pricePanel()->panelHeight()) / 2));
            QVERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kWatchLayout)));
            QVERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kWatchPanel)));
            QVERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kCoinTabs)));
        } else {
            // The volume panel comes first, so its narrow default of 104 is what the price panel
            // leaves free, with 304 as the lower limit.
            QCOMPARE(w.page->pricePanel()->panelHeight(), std::max(304.0, h - 104));
            QCOMPARE(placed[0].height, 104.0);
            QVERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kBottomRoom)));
            // On a narrow screen the watch layout must not exist at all, which is stricter than
            // being hidden; a hidden widget would fail this check.
            QVERIFY(!testsupport::findOrNull(&w.window, QString::fromLatin1(PriceChartScreen::kWatchLayout)));
        }
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_page_") + QString::fromLatin1(QTest::currentDataTag()));
    }

    void shortBodyScrollsHeaderAndPanelsTogether()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        rig.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        // At 420 px the window cannot hold even the base price panel together with the header,
        // which moves the page from filling its body to scrolling as a whole.
        PageWindow w(rig, QSize(1280, 420), true, ids({"volume", "macd", "rsi"}));
        QTRY_VERIFY(w.page->pricePanel()->lastBuild().has_value());
        testsupport::pump(50);
        auto *scroll = testsupport::require<QScrollArea>(&w.window, QString::fromLatin1(PriceChartScreen::kPageScroll));
        QVERIFY(scroll->widget()->isAncestorOf(testsupport::require<QWidget>(&w.window, QString::fromLatin1(PriceChartScreen::kHeaderPlace))));
        QCOMPARE(w.page->pricePanel()->panelHeight(), 372.0);
        QCOMPARE(w.page->panelSlots()[1].height, 156.0);  // every panel at its default height
        // Back to top appears once scrolled past 240 and takes the page back up.
        QVERIFY(!testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kBackToTop)));
        // The panels alone are 372 + 132 + 156 + 148 = 808 px high, so the scroll bar's range
        // reaches past 300. A shorter page would clamp setValue, and the later value would never
        // cross the 240 limit.
        scroll->verticalScrollBar()->setValue(200);
        QVERIFY(!testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kBackToTop)));
        scroll->verticalScrollBar()->setValue(300);
        QTRY_VERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kBackToTop)));
        auto *back = testsupport::require<QPushButton>(&w.window, QString::fromLatin1(PriceChartScreen::kBackToTop));
        // The button is worked from the keyboard here: Space presses a push button only while it
        // gets the key events, and the click must bring the bar to exactly 0.
        back->setFocus();
        QTest::keyClick(back, Qt::Key_Space);
        QTRY_COMPARE(scroll->verticalScrollBar()->value(), 0);
        QTRY_VERIFY(!testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kBackToTop)));
    }

    void editBarAndFullScreenPanel()
    {
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        serveWalkCandles(rig);
        PageWindow w(rig, QSize(1600, 900), true, ids({"volume", "rsi"}));
        QTRY_VERIFY(w.page->pricePanel()->lastBuild().has_value());
        w.page->setPanelEditMode(true);
        testsupport::pump(100);
        QVERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kEditBar)));
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_edit_panels_dark_1600"));
        testsupport::click(testsupport::require<QPushButton>(&w.window, QString::fromLatin1(PriceChartScreen::kEditDone)));
        QVERIFY(!w.page->panelEditMode());
        QVERIFY(!testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kEditBar)));

        // A full-screen panel fills the viewport; the price panel stays alive offstage.
        PricePanel *panel = w.page->pricePanel();
        w.page->setFullScreenPanel(QStringLiteral("rsi"));
        testsupport::pump(20);
        const auto *scroll = testsupport::require<QScrollArea>(&w.window, QString::fromLatin1(PriceChartScreen::kPanelsScroll));
        // The one slot is as high as the viewport and starts at 0, the same result as the layout
        // function gives when it knows the viewport height.
        QCOMPARE(w.page->panelSlots(), (std::vector<PanelSlot>{{double(scroll->height()), QStringLiteral("rsi"), 0}}));
        QVERIFY(!panel->isVisible());
        QCOMPARE(w.page->pricePanel(), panel);
        QVERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kFullScreenPanel)));
        w.page->setFullScreenPanel(std::nullopt);
        testsupport::pump(20);
        QVERIFY(panel->isVisible());
        // Editing needs a sub-panel.
        w.page->setFullScreenPanel(QStringLiteral("kdj"));
        QVERIFY(!w.page->fullScreenPanel());
    }

    void noDataAndTheWatchListButton()
    {
        ui::theme().setMode(ui::ThemeMode::Light);
        ChartRig rig;
        QVERIFY(rig.start());
        rig.signIn();
        // Every candle request fails with a 500, so the page has to end on its message, with the
        // loading sign gone, rather than keep waiting.
        rig.backend.onJson("GET", kCandlesPath, 500, "{\"detail\":\"down\"}");
        PageWindow w(rig, QSize(420, 860), true);
        QTRY_VERIFY(testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kNoData)));
        QCOMPARE(testsupport::require<QLabel>(&w.window, QString::fromLatin1(PriceChartScreen::kNoData))->text(),
                 QStringLiteral("No data available"));
        QVERIFY(!testsupport::isShown(&w.window, QString::fromLatin1(PriceChartScreen::kLoading)));
        testsupport::saveScreenshot(&w.window, QStringLiteral("chart_no_data_light_420"));

        // Hiding the watch list leaves its show button, which brings it back and saves the choice.
        ChartRig wide;
        QVERIFY(wide.start());
        wide.signIn();
        wide.serveCandles({{QStringLiteral("BTC/USDT"), CandleReplyShape{}}});
        PageWindow big(wide, QSize(1600, 900), true);
        QTRY_VERIFY(big.page->pricePanel()->lastBuild().has_value());
        big.page->setWatchPanelShown(false);
        QTRY_VERIFY(testsupport::isShown(&big.window, QString::fromLatin1(PriceChartScreen::kWatchShow)));
        QVERIFY(!testsupport::isShown(&big.window, QString::fromLatin1(PriceChartScreen::kWatchPanel)));
        auto *show = testsupport::require<QToolButton>(&big.window, QString::fromLatin1(PriceChartScreen::kWatchShow));
        QCOMPARE(show->toolTip(), QStringLiteral("Show Watch List"));
        testsupport::click(show);
        QTRY_VERIFY(testsupport::isShown(&big.window, QString::fromLatin1(PriceChartScreen::kWatchPanel)));
        // The expected value is an optional holding true, so an empty preference, where nothing
        // was saved, would not match. The wait allows the write to finish after the button's
        // click.
        QTRY_COMPARE(wide.doubles.preferences->getBool(wide.userKey(prefkey::kWatchPanel)), std::optional<bool>(true));
    }

    void cardHeaderFollowsLoadingAndActions()
    {
        int opened = 0;
        // Only the full-screen action is filled in. The header builds its buttons to match: the
        // one for opening is shown, and the one for removing is not created. The counter is
        // captured by reference, so it is declared before the header that holds the callback.
        ChartCardActions actions;
        actions.openFullScreen = [&] { ++opened; };
        ChartCardHeader header(actions);
        header.show();
        QVERIFY(testsupport::isShown(&header, QString::fromLatin1(ChartCardHeader::kOpenFullScreen)));
        QVERIFY(!testsupport::findOrNull(&header, QString::fromLatin1(ChartCardHeader::kRemove)));
        QCOMPARE(testsupport::require<QLabel>(&header, QString::fromLatin1(ChartCardHeader::kTitle))->text(),
                 QStringLiteral("Va Zerud"));
        auto *open = testsupport::require<QToolButton>(&header, QString::fromLatin1(ChartCardHeader::kOpenFullScreen));
        QCOMPARE(open->toolTip(), QStringLiteral("Open full screen"));
        testsupport::click(open);
        QCOMPARE(opened, 1);
        // The refresh button and the busy sign take turns: loading hides the first and shows the
        // second, and the end of loading brings the refresh button back.
        header.setLoading(true);
        QVERIFY(!testsupport::isShown(&header, QString::fromLatin1(ChartCardHeader::kRefresh)));
        QVERIFY(testsupport::isShown(&header, QString::fromLatin1(ChartCardHeader::kBusy)));
        header.setLoading(false);
        QVERIFY(testsupport::isShown(&header, QString::fromLatin1(ChartCardHeader::kRefresh)));
    }

    void homeShowsTheCardAndOpensTheFullChart()
    {
        testsupport::ScreenFixture f;
        // The candle reply is set up before the root is shown, so it is already in place when the
        // card asks for its candles.
        f.backend.onJson("GET", kCandlesPath, 200, candleReply(CandleReplyShape{}));
        shell::AppRoot &root = f.showRoot();
        auth::SessionProfile profile;
        profile.email = QStringLiteral("trader@example.com");
        profile.displayName = QStringLiteral("Trader");
        f.context->session.setProfile(profile);
        // The token comes after the profile, so the session already knows its user by the time it
        // holds a token.
        f.context->session.setToken(QStringLiteral("tok-1"));
        // The card is the dashboard's Va Zerud section.
        dashboard::DashboardPage *page = nullptr;
        // The dashboard page appears some time after sign-in, so the search is repeated on each
        // try. The extra parentheses make the assignment itself the tested condition.
        QTRY_VERIFY((page = f.window->findChild<dashboard::DashboardPage *>()));
        // A section can be selected once the dashboard has started, is idle and has its section
        // order; selecting sooner would race with its first load.
        QTRY_VERIFY(page->state().started() && !page->state().dashboardBusy() && !page->state().sectionOrder().isEmpty());
        testsupport::run(page->state().selectSection(QStringLiteral("price_candlestick")));
        QTRY_VERIFY(testsupport::isShown(f.window.get(), QString::fromLatin1(PriceChartScreen::kCard)));
        QTRY_VERIFY(testsupport::isShown(f.window.get(), QString::fromLatin1(PricePanel::kPlot)));
        testsupport::pump(200);
        testsupport::saveScreenshot(f.window.get(), QStringLiteral("chart_card_dark_1280"));
        auto *open = testsupport::require<QToolButton>(f.window.get(), QString::fromLatin1(ChartCardHeader::kOpenFullScreen));
        open->setFocus();
        QTest::keyClick(open, Qt::Key_Space);
        QTRY_COMPARE(root.navigator()->routeNames().last(), QString::fromLatin1(shell::AppRoot::kChartRoute));
        QTRY_VERIFY(testsupport::isShown(f.window.get(), QString::fromLatin1(PriceChartScreen::kWorkspace)));
        // The window is activated as a checked step, so a window that fails to become active is
        // reported here and not as an Escape key that did nothing.
        QVERIFY(testsupport::activateWindowOf(root.navigator()->currentPage()));
        QTest::keyClick(root.navigator()->currentPage(), Qt::Key_Escape);
        QTRY_COMPARE(root.navigator()->routeNames().last(), QString::fromLatin1(shell::AppRoot::kHomeRoute));
    }

    // The hosted chart tells its section when its candles load: the dashboard's loading flag of
    // the chart is up while the reply is on its way (a slow backend) and down once it is shown.
    void theHostedChartReportsItsLoads()
    {
        testsupport::ScreenFixture f;
        testsupport::FakeResponse slow = testsupport::FakeResponse::json(200, candleReply(CandleReplyShape{}));
        // Four seconds hold the load open long enough for the wait below to see the loading flag
        // up. With an instant reply the flag could rise and fall between two looks.
        slow.delayMs = 4000;
        f.backend.on("GET", kCandlesPath, slow);
        f.showRoot();
        auth::SessionProfile profile;
        profile.email = QStringLiteral("trader@example.com");
        f.context->session.setProfile(profile);
        f.context->session.setToken(QStringLiteral("tok-1"));
        dashboard::DashboardPage *page = nullptr;
        QTRY_VERIFY((page = f.window->findChild<dashboard::DashboardPage *>()));
        QTRY_VERIFY(page->state().started() && !page->state().dashboardBusy() && !page->state().sectionOrder().isEmpty());
        testsupport::run(page->state().selectSection(QStringLiteral("price_candlestick")));
        QTRY_VERIFY(page->state().loadingFlag(dashboard::Tick::priceCandlesTick));
        // The reply alone takes 4 s, which leaves little of the 5 s that QTRY_VERIFY waits by
        // default, so this step is given 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::isShown(f.window.get(), QString::fromLatin1(PricePanel::kPlot)), 20000);
        // The flag gets its own wait because the plot may be on screen slightly before the
        // dashboard is told that the load has ended.
        QTRY_VERIFY(!page->state().loadingFlag(dashboard::Tick::priceCandlesTick));
    }
};

QV_TEST_CLASS(ChartPageLayoutTest)
#include "chart_page_layout_test.moc"
