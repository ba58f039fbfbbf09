// The Scanner Intelligence page: the first show loads, the refresh button is disabled with its
// ring only during a foreground load and reports through the host, the spinner shows only while
// no reply of the section's view is held, the building notice, a card's tap opening Signal Replay,
// and the screenshots.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "signals/intelligence/scanner_data_age_view.h"
#include "signals/breakouts/breakout_feed_widget.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_summary_view.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using namespace intelligencetest;

// Runs the real page in the rig's window and checks what a user or the host sees of it. Each test
// sets a reply first, adds the page with show(), waits for the load that the first showing starts,
// and then acts through widgets, host parameters or the page's state. Replies and showing both
// pass through the event loop, so results are mostly awaited with the QTRY macros. The page
// belongs to the window and goes with the rig.
class ScannerIntelligencePageTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;
    QList<bool> reports;
    int fullScreenOpened = 0;

    // Parameters as a dashboard card would pass them. The callbacks write to this object, so a
    // second call gives equivalent parameters, and a test can change one member, such as the
    // refresh tick, and hand them to the page again.
    widget_kit::HostedWidgetParams card()
    {
        widget_kit::HostedWidgetParams p;
        p.sharedSymbol = &rig->shared;
        p.onLoadingChanged = [this](bool loading) { reports << loading; };
        p.onOpenFullScreen = [this](const QVariant &) { ++fullScreenOpened; };
        return p;
    }

    // The page gets pointers to the rig's api and session, and the window is its parent and
    // deletes it. In a visible window, Qt shows a widget added to the layout from a later turn of
    // the event loop, so the first load has not necessarily started when this returns.
    sig::ScannerIntelligencePage *show(const widget_kit::HostedWidgetParams &params)
    {
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        auto *page = new sig::ScannerIntelligencePage(services, params, rig->window.get());
        rig->window->layout()->addWidget(page);
        return page;
    }

    static QString key(const char *k) { return QString::fromLatin1(k); }

private Q_SLOTS:
    void init()
    {
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Dark);
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
        reports.clear();
        fullScreenOpened = 0;
    }
    void cleanup()
    {
        // The rig goes first, and the page with it, so no live page has to react to the change of
        // theme and language. Both are process-wide and are changed by screenshots(); other tests
        // compare English texts.
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void refreshDuringForegroundLoadOnly()
    {
        rig->serve(fixture(QStringLiteral("leaders")), 300);
        sig::ScannerIntelligencePage *page = show(card());
        // Waits until the first showing has sent its request. The 300 ms delay of the reply then
        // leaves time to check the disabled button, the ring and the spinner.
        QTRY_COMPARE(rig->requests().size(), 1);
        auto *refresh = require<QToolButton>(page, key(sig::ScannerIntelligencePage::kRefresh));
        QVERIFY(!refresh->isEnabled());
        QVERIFY(require<ui::BusyRing>(page, key(sig::ScannerIntelligencePage::kRefreshRing))->isVisible());
        QCOMPARE(page->currentBody()->objectName(), key(sig::ScannerIntelligencePage::kSpinner));
        QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), 10000);
        QVERIFY(!require<ui::BusyRing>(page, key(sig::ScannerIntelligencePage::kRefreshRing))->isVisible());
        QCOMPARE(reports, (QList<bool>{true, false}));
        // A background refresh over shown data leaves the button enabled and the content shown.
        page->state().load(true);
        QVERIFY(refresh->isEnabled());
        QVERIFY(qobject_cast<settings::BullBearSummaryView *>(page->currentBody()));
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().refreshing(), 10000);
        // The list has not grown, so a background refresh is not reported to the host.
        QCOMPARE(reports, (QList<bool>{true, false}));
        // A new tick loads in the foreground.
        widget_kit::HostedWidgetParams next = card();
        // A tick different from the one the page was given before asks for a load. The other
        // values are unchanged, so the tick alone is the cause.
        next.refreshTick = 1;
        page->setHostParams(next);
        QVERIFY(!refresh->isEnabled());
        // Even a foreground load keeps the summary on screen once a reply of its section is held.
        // The ring and the disabled button are the signs of work.
        QVERIFY(qobject_cast<settings::BullBearSummaryView *>(page->currentBody()));
        QTRY_VERIFY_WITH_TIMEOUT(refresh->isEnabled(), 10000);
        // The three requests are those of the first show, the background refresh and the new tick.
        QCOMPARE(rig->requests().size(), 3);
        click(require<QToolButton>(page, key(sig::ScannerIntelligencePage::kFullScreen)));
        QCOMPARE(fullScreenOpened, 1);
    }

    // The host's values given while the page is still hidden are those its first load reports to.
    void hostValuesBeforeTheFirstShow()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        widget_kit::HostedWidgetParams first = card();
        // The page is built without a loading callback and gets one before it is shown. If it kept
        // the parameters from its construction, reports would stay empty.
        first.onLoadingChanged = nullptr;
        sig::ScannerIntelligencePage *page = show(first);
        page->setHostParams(card());
        page->show();
        QTRY_COMPARE_WITH_TIMEOUT(reports, (QList<bool>{true, false}), 10000);
    }

    void spinnerUntilTheSectionsReply()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        sig::ScannerIntelligencePage *page = show(card());
        QTRY_VERIFY(qobject_cast<settings::BullBearSummaryView *>(page->currentBody()));
        rig->serve(replyWith(QStringLiteral("replay"), QStringLiteral("BTCUSDT")), 300);
        page->state().selectView(sig::IntelligenceView::replay);
        // The leaders reply is still held, but it belongs to another section, so the spinner
        // replaces the summary until the replay reply arrives.
        QCOMPARE(page->currentBody()->objectName(), key(sig::ScannerIntelligencePage::kSpinner));
        // A coin without readings: the section's empty state.
        QTRY_COMPARE_WITH_TIMEOUT(page->currentBody()->objectName(), key(sig::ScannerIntelligencePage::kNoData), 10000);
        QCOMPARE(require<QLabel>(page, key(sig::ScannerIntelligencePage::kNoData))->text(), QStringLiteral("No recent data"));
    }

    void buildingNotice_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("body");
        QTest::newRow("summary") << "leaders" << QString::fromLatin1(sig::ScannerIntelligencePage::kBuilding);
        QTest::newRow("outcomes") << "outcomes" << QString::fromLatin1(sig::ScannerIntelligencePage::kBuilding);
        // The breakout section shows its feed even while the page's reply says building, since the
        // notice is about the data of the other sections.
        QTest::newRow("breakout lifecycle") << "recentBreakouts" << QString::fromLatin1(sig::kBreakoutFeedKey);
    }
    void buildingNotice()
    {
        QFETCH(QString, view);
        QFETCH(QString, body);
        // The breakout section sends no page load of its own, so in that row the reply is made for
        // leaders, which the page loads first.
        rig->serve(replyWith(view == QLatin1String("recentBreakouts") ? QStringLiteral("leaders") : view, QStringLiteral("ALL"),
                             R"({"status":"building"})"));
        widget_kit::HostedWidgetParams p = card();
        sig::ScannerIntelligencePage *page = show(p);
        QTRY_VERIFY(!page->state().loading());
        page->state().selectView(*sig::intelligenceViewFromName(view));
        QTRY_COMPARE_WITH_TIMEOUT(page->currentBody()->objectName(), body, 10000);
        const bool feed = view == QLatin1String("recentBreakouts");
        // isVisibleTo() asks whether the widget would show if the page did, so the check does not
        // depend on the window. The data age and the legend switch exclude each other: the feed
        // has the switch, the other sections have the age.
        QCOMPARE(require<QWidget>(page, QString::fromLatin1(sig::ScannerDataAgeView::kView))->isVisibleTo(page), !feed);
        QCOMPARE(require<QWidget>(page, key(sig::ScannerIntelligencePage::kLegendToggle))->isVisibleTo(page), feed);
        if (!feed)
            QCOMPARE(require<QLabel>(page, body)->text(), QStringLiteral("Scanner history is being prepared. Data will appear shortly."));
    }

    void cardTapOpensReplay()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        widget_kit::HostedWidgetParams p = card();
        sig::ScannerIntelligencePage *page = show(p);
        auto *summary = qobject_cast<settings::BullBearSummaryView *>(page->currentBody());
        // The assignment sits inside the macro because the body changes from the spinner to the
        // summary during the wait. QTRY_VERIFY evaluates it again on each try, so summary ends up
        // pointing at the view that is really shown.
        QTRY_VERIFY((summary = qobject_cast<settings::BullBearSummaryView *>(page->currentBody())));
        QVERIFY(findOrNull<QWidget>(page, sig::scannerNowBadgeKey(QStringLiteral("SOLUSDT"))));
        QVERIFY(!findOrNull<QWidget>(page, sig::scannerNowBadgeKey(QStringLiteral("BTCUSDT"))));
        // Set before the click, because the tap starts the replay load at once.
        rig->serve(fixture(QStringLiteral("replay")), 200);
        // value(0) gives a null pointer for an empty list instead of asserting, and the next line
        // turns that into a normal test failure.
        settings::SummaryRankRow *first = summary->rows().value(0);
        QVERIFY(first);
        QCOMPARE(first->card().symbol, QStringLiteral("SOLUSDT"));
        QTest::mouseClick(first, Qt::LeftButton);
        // Section, coin and shared coin are compared without waiting, so the tap has to change
        // them directly and not after the reply.
        QCOMPARE(page->state().view(), sig::IntelligenceView::replay);
        QCOMPARE(page->state().symbol(), std::optional<QString>(QStringLiteral("SOLUSDT")));
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("SOLUSDT")));
        QTRY_COMPARE(rig->requests().size(), 2);
        const QUrlQuery query = rig->requests().at(1).query;
        QCOMPARE(query.queryItemValue(QStringLiteral("view")), QStringLiteral("replay"));
        QCOMPARE(query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("SOLUSDT"));
        // The tap also stores the section, without a separate save by the test.
        QCOMPARE(json::string(json::decode(rig->storedRecord().toUtf8()), QStringLiteral("view")),
                 std::optional<QString>(QStringLiteral("replay")));
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shot");
        // Gives four rows, both themes at both widths. The five rows below add the full screen in
        // both themes, the notice, the failure and the Malay texts.
        for (bool dark : {false, true})
            for (int width : {1280, 420}) {
                const QString name = QStringLiteral("scanner_summary_%1_%2").arg(dark ? "dark" : "light").arg(width);
                QTest::newRow(qPrintable(name)) << name << dark << width << "en" << "summary";
            }
        QTest::newRow("fullscreen light") << "scanner_fullscreen_light" << false << 1280 << "en" << "fullscreen";
        QTest::newRow("fullscreen dark") << "scanner_fullscreen_dark" << true << 1280 << "en" << "fullscreen";
        QTest::newRow("building") << "scanner_building" << true << 1280 << "en" << "building";
        QTest::newRow("refresh failed") << "scanner_refresh_failed" << true << 1280 << "en" << "failed";
        QTest::newRow("malay") << "scanner_summary_ms" << false << 1280 << "ms" << "summary";
    }
    void screenshots()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QFETCH(int, width);
        QFETCH(QString, language);
        QFETCH(QString, shot);
        // Theme and language are set before the page is built, so it is drawn with them from the
        // start.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        // The rig from init() has a window of another size. It is destroyed before the new one is
        // made, as a plain assignment would construct the second while the first still exists. The
        // new rig also has to sign in again.
        rig.reset();
        rig = std::make_unique<ScannerIntelligenceRig>(QSize(width, 800));
        rig->signIn();
        if (shot == QLatin1String("building"))
            rig->serve(replyWith(QStringLiteral("leaders"), QStringLiteral("ALL"), R"({"status":"building","data_age_seconds":5,"rollup_progress_pct":35})"));
        else
            rig->serve(fixture(QStringLiteral("leaders")));
        widget_kit::HostedWidgetParams p = card();
        p.fullScreen = shot == QLatin1String("fullscreen");
        if (p.fullScreen) {
            p.onOpenFullScreen = nullptr;
            p.onLoadingChanged = nullptr;
        }
        sig::ScannerIntelligencePage *page = show(p);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), 10000);
        // The failure comes after a successful load, so the picture shows the notice of a failed
        // refresh together with the kept content.
        if (shot == QLatin1String("failed")) {
            rig->serve(R"({"detail":"down"})", 0, 500);
            run(page->state().load(true));
            QVERIFY(page->state().errorText());
        }
        pump(300);
        saveScreenshot(rig->window.get(), name);
    }

    // The feed is made once its section opens and kept; a coin picked in the feed reaches the
    // page's filter and the shared coin without a page load.
    void breakoutFeedWiring()
    {
        rig->serve(fixture(QStringLiteral("leaders")));
        // The feed has an endpoint of its own, which lets the test count its requests apart from
        // the page's.
        rig->backend.on("GET", QStringLiteral("/dashboard/scanner-breakouts"),
                        FakeResponse::json(200, R"({"available_symbols":["BTCUSDT"],"data":[]})"));
        sig::ScannerIntelligencePage *page = show(card());
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), 10000);
        QVERIFY(!page->breakoutFeed());
        page->state().selectView(sig::IntelligenceView::recentBreakouts);
        QTRY_VERIFY_WITH_TIMEOUT(page->breakoutFeed(), 10000);
        sig::BreakoutFeedWidget *feed = page->breakoutFeed();
        // The revision rises with the feed's replies. Waiting for 1 makes sure that the feed's
        // first load is over before the page's requests are counted.
        QTRY_COMPARE_WITH_TIMEOUT(feed->state().replyRevision(), 1, 10000);
        const int pageLoads = rig->backend.countOf(kPath);
        // Picking a coin makes the feed load again, to revision 2, and passes the coin to the
        // page's filter and the shared selection. The page's own request count must stay as it
        // was.
        feed->state().selectBreakoutSymbol(QStringLiteral("BTCUSDT"));
        QCOMPARE(page->state().preferences().rotationSymbolFilter, QStringLiteral("BTCUSDT"));
        QCOMPARE(rig->shared.symbol(), std::optional<QString>(QStringLiteral("BTCUSDT")));
        QTRY_COMPARE_WITH_TIMEOUT(feed->state().replyRevision(), 2, 10000);
        QCOMPARE(rig->backend.countOf(kPath), pageLoads);
        page->state().selectView(sig::IntelligenceView::leaders);
        // The same pointer after leaving the section shows that the feed is kept, with the state
        // it has reached, and not built again on the next visit.
        QCOMPARE(page->breakoutFeed(), feed);
    }
};

QV_TEST_CLASS(ScannerIntelligencePageTest)
#include "scanner_intelligence_page_test.moc"
