// The controls of the market confirmation view: the status strip (counts over the coin's readings,
// five pills below 600 px and nine from 600, each tap clearing the other filter, nothing loaded),
// the bar's minimum (only a different one reloads, with its value sent) and order (never reloads),
// the "Filter and sort" sheet of the folded bar (Clear then Cancel changes nothing; Clear then
// Apply keeps the direction, hands "ALL" to the linked coin and reloads only for a new minimum),
// a Summary tap that opens the coin's Candidates and links the coin, the presentation saved and
// restored by a later view; and the screenshots of the Summary, the strip and the sheet.
#include "confirmation_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "analytics/confirmation/confirmation_filter_sheet.h"
#include "analytics/confirmation/confirmation_filters_view.h"
#include "analytics/confirmation/confirmation_summary_view.h"
#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/shared_symbol_selection.h"

#include <QTest>

using namespace confirmationtest;
using namespace testsupport;
using widget_kit::MarketConfirmationSort;
using widget_kit::MarketConfirmationView;

namespace {

// Readings of three coins in two forms of BTC, every status and direction once or more.
const QByteArray kRows = R"([
    {"symbol":"BTCUSDT","timeframe":"1h","direction":"BULLISH","status":"CONFIRMED","confluence_score":80,"bullish_confirmations":5},
    {"symbol":"BTC/USDT","timeframe":"4h","direction":"BULLISH","status":"DEVELOPING","confluence_score":70},
    {"symbol":"BTCUSDT","timeframe":"1d","direction":"BEARISH","status":"WATCH","confluence_score":40},
    {"symbol":"ETHUSDT","timeframe":"1h","direction":"BEARISH","status":"CONFIRMED","confluence_score":60},
    {"symbol":"ETHUSDT","timeframe":"4h","direction":"MIXED","status":"STALE","confluence_score":20},
    {"symbol":"SOLUSDT","timeframe":"1h","direction":"BULLISH","status":"CONFLICTED","confluence_score":30}])";

// What the dashboard's linked coin was handed.
class RecordingLinkedCoin : public widget_kit::LinkedCoinSource {
public:
    // Keeps every call in order, so comparing the whole list catches a repeated call as well as a
    // missing one.
    QStringList set;
    // Stays empty, so the dashboard appears to have no linked coin. It is a member because
    // linkedSymbol() returns a reference, which must not point at a temporary.
    std::optional<QString> none;
    bool linkingEnabled() const override { return true; }
    const std::optional<QString> &linkedSymbol() const override { return none; }
    bool isLinkedCoinSuspended() const override { return false; }
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &,
                                                                std::optional<QString>) override
    {
        // Makes the function a coroutine that ends with no pending switch, so a view that awaits
        // it goes on with its own coin.
        co_return std::nullopt;
    }
    void setLinkedCoin(const QString &symbol) override { set << symbol; }
};

// Writes each pill as CODE=count in strip order, for example "BULLISH=3", so one list comparison
// checks the number of pills, their order and their counts.
QStringList pillTexts(const analytics::ConfirmationControls &controls)
{
    QStringList out;
    for (const analytics::ConfirmationStatusPill *pill : controls.pills())
        out << pill->entry().code + QLatin1Char('=') + QString::number(pill->entry().count);
    return out;
}

// Returns null when the strip has no such pill, as for "WATCH" below 600 px. The tests look a pill
// up again for each tap or check and keep no pointer across a redraw of the strip.
analytics::ConfirmationStatusPill *pillOf(const analytics::ConfirmationControls &controls, const QString &code)
{
    for (analytics::ConfirmationStatusPill *pill : controls.pills())
        if (pill->entry().code == code)
            return pill;
    return nullptr;
}

// Opens a drop-down's menu and picks the entry under `key`.
void choose(ui::CompactDropdown *dropdown, const QString &key)
{
    // The click only asks for the menu. A QVERIFY that fails in this helper returns from the
    // helper alone, so the calling test is marked failed but runs on.
    QTest::mouseClick(dropdown, Qt::LeftButton);
    QWidget *menu = nullptr;
    // The predicate stores the menu it finds, so the same pointer is searched for the entry next.
    QVERIFY(QTest::qWaitFor([&] { return (menu = ui::currentAnchoredMenu()) != nullptr; }, 5000));
    auto *entry = menu->findChild<ui::TappableRow *>(key);
    QVERIFY2(entry, qPrintable(key));
    QTest::mouseClick(entry, Qt::LeftButton);
    // Waits for the menu to go, so that a second choose() straight afterwards cannot find this one
    // and look for its entry there.
    QVERIFY(QTest::qWaitFor([] { return ui::currentAnchoredMenu() == nullptr; }, 5000));
}

} // namespace

// Each test opens a view through candidates() or the rig, works its controls with real mouse
// clicks, then checks the state, the rows shown and the backend's request count. Most tests take
// that count before acting and compare it at the end, because whether a control reloads is as much
// the subject as what it filters.
class ConfirmationFiltersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ConfirmationRig> rig;

    // Signs in and sets the reply before the view is shown, since showing it starts the first
    // load. The parameters decide which presentation opens, so callers can get the Summary from
    // here too. The wait for the pills does not fail by itself: after 5 s the view is returned
    // anyway and the caller's own checks report what is wrong.
    analytics::MarketConfirmationWidget *candidates(widget_kit::HostedWidgetParams p)
    {
        rig->signIn();
        rig->serve(replyOf(kRows));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(std::move(p));
        QTest::qWaitFor([view] { return !view->controls()->pills().isEmpty(); }, 5000);
        return view;
    }

private Q_SLOTS:
    void init()
    {
        // Theme and locale belong to the process, not to the rig. Without this reset a dark or
        // Chinese row of summaryScreenshots would carry over into the next test, and sheet()
        // compares English text.
        settings::applyAppThemes();
        ui::theme().setMode(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<ConfirmationRig>();
    }
    void cleanup()
    {
        rig.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    // The counts follow from kRows. Bullish are BTC 1h, BTC 4h and SOL 1h, making 3; bearish are
    // BTC 1d and ETH 1h, making 2; confirmed are BTC 1h and ETH 1h, making 2. Directions and
    // statuses count the same six readings separately, so the pills do not add up to ALL. For
    // "btc/usdt" three readings remain, two bullish and one bearish, and MIXED stays in the strip
    // with 0.
    void strip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("pills");
        QTest::newRow("599: five pills") << 599 << "ALL" << "ALL"
                                         << QStringList{"ALL=6", "BULLISH=3", "BEARISH=2", "MIXED=1", "CONFIRMED=2"};
        QTest::newRow("600: nine pills") << 600 << "ALL" << "ALL"
                                         << QStringList{"ALL=6",       "BULLISH=3",  "BEARISH=2",
                                                        "MIXED=1",     "CONFIRMED=2", "DEVELOPING=1",
                                                        "WATCH=1",     "CONFLICTED=1", "STALE=1"};
        // The coin's readings in both forms, whatever the direction filter.
        QTest::newRow("one coin, bearish only shown") << 599 << "btc/usdt" << "BEARISH"
                                                      << QStringList{"ALL=3", "BULLISH=2", "BEARISH=1", "MIXED=0", "CONFIRMED=1"};
    }
    void strip()
    {
        QFETCH(int, width);
        QFETCH(QString, symbol);
        QFETCH(QString, direction);
        QFETCH(QStringList, pills);
        rig->window->resize(width, 800);
        analytics::MarketConfirmationWidget *view = candidates(rig->params(widget_kit::newMarketConfirmationQuery(
            direction, "ALL", symbol, 3, MarketConfirmationSort::symbol, MarketConfirmationView::candidates)));
        // Retried, because the strip takes its number of pills from the width it has been laid out
        // with.
        QTRY_COMPARE(pillTexts(*view->controls()), pills);
        // The file name holds only the width, so the one-coin row, also 599 px wide, would
        // overwrite the picture of the full strip.
        if (symbol == u"ALL") {
            QTest::qWait(30);
            saveScreenshot(rig->window.get(), QStringLiteral("confirmation_strip_%1").arg(width));
        }
    }

    void stripTaps()
    {
        analytics::MarketConfirmationWidget *view = candidates(rig->candidatesParams());
        analytics::MarketConfirmationInsightsState &s = view->state();
        // Counted after the first load, as the baseline for the check that no tap loads anything.
        const int requests = rig->backend.countOf(kPath);
        QTest::mouseClick(pillOf(*view->controls(), "BULLISH"), Qt::LeftButton);
        QCOMPARE(s.filters().direction, QStringLiteral("BULLISH"));
        // The state changes with the click, but the pill is redrawn later, so the filter is
        // compared at once and the selected mark is retried.
        QTRY_VERIFY(pillOf(*view->controls(), "BULLISH")->entry().selected);
        QCOMPARE(view->shownIdentities().size(), 3);
        // A second tap on the selected pill takes its filter off again.
        QTest::mouseClick(pillOf(*view->controls(), "BULLISH"), Qt::LeftButton);
        QCOMPARE(s.filters().direction, QStringLiteral("ALL"));
        // Sets a direction first so that the CONFIRMED tap has something to clear: afterwards the
        // status is CONFIRMED and the direction is back to ALL.
        QTest::mouseClick(pillOf(*view->controls(), "BEARISH"), Qt::LeftButton);
        QTRY_VERIFY(pillOf(*view->controls(), "CONFIRMED"));
        QTest::mouseClick(pillOf(*view->controls(), "CONFIRMED"), Qt::LeftButton);
        QCOMPARE(s.filters().status, QStringLiteral("CONFIRMED"));
        QCOMPARE(s.filters().direction, QStringLiteral("ALL"));
        QTest::mouseClick(pillOf(*view->controls(), "ALL"), Qt::LeftButton);
        QCOMPARE(s.filters().status, QStringLiteral("ALL"));
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), requests);
        // The Candidates presentation came from the query here, and neither that nor the taps may
        // store it as the user's own choice. A choice made by tapping is stored, as
        // summaryTapOpensCandidates checks.
        QCOMPARE(rig->doubles.preferences->getString(widget_kit::userScopedPrefKey(rig->session, "dashboard_market_confirmation_view")),
                 std::nullopt);
    }

    // The view starts at a minimum of 3, so choosing 3 again is no change, while 5 and 0 each are.
    void minimumAndSort_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("3+ at 3") << 3 << false;
        QTest::newRow("5+") << 5 << true;
        QTest::newRow("All") << 0 << true;
    }
    void minimumAndSort()
    {
        QFETCH(int, minimum);
        QFETCH(bool, reloads);
        analytics::MarketConfirmationWidget *view = candidates(rig->candidatesParams());
        // The final check uses absolute counts, so exactly one load must have happened by this
        // point.
        QCOMPARE(rig->backend.countOf(kPath), 1);
        choose(view->controls()->minimumDropdown(), analytics::confirmationMinimumEntryKey(minimum));
        QTRY_COMPARE(view->state().minimumConfirmations(), minimum);
        if (reloads) {
            QVERIFY(rig->backend.waitForRequest(kPath, 2));
            // The "All" choice is sent as "0" and not left out of the query.
            QCOMPARE(rig->backend.requestsTo(kPath).last().query.queryItemValue("min_confirmations"), QString::number(minimum));
        }
        // Lets any reload finish before the sort menu is opened, so the sort is chosen on a
        // settled view.
        QTRY_VERIFY(!view->state().loading());
        choose(view->controls()->sortDropdown(), analytics::confirmationSortEntryKey(MarketConfirmationSort::newest));
        QTRY_COMPARE(view->state().sort(), MarketConfirmationSort::newest);
        QTest::qWait(30);
        // Counted after the sort as well: one first load, plus one if the minimum changed. A sort
        // that reloaded would make it one too many.
        QCOMPARE(rig->backend.countOf(kPath), reloads ? 2 : 1);
    }

    // Clearing sets the minimum to 3. Applying from 5 therefore changes it and reloads, applying
    // from 3 leaves it alone, and cancelling keeps the 5.
    void sheet_data()
    {
        QTest::addColumn<bool>("apply");
        QTest::addColumn<int>("minimum");
        QTest::newRow("clear, cancel") << false << 5;
        QTest::newRow("clear, apply from 5") << true << 5;
        QTest::newRow("clear, apply from 3") << true << 3;
    }
    void sheet()
    {
        QFETCH(bool, apply);
        QFETCH(int, minimum);
        // Narrow enough for the bar to fold, which gives it the toggle that opens the sheet.
        rig->window->resize(420, 800);
        RecordingLinkedCoin linked;
        widget_kit::HostedWidgetParams p = rig->params(widget_kit::newMarketConfirmationQuery(
            "BULLISH", "CONFIRMED", "ETHUSDT", minimum, MarketConfirmationSort::strongest, MarketConfirmationView::candidates));
        p.linkedCoin = &linked;
        analytics::MarketConfirmationWidget *view = candidates(p);
        ui::CollapsibleFilterBar *bar = view->controls()->filterBar();
        QTRY_VERIFY(bar->mode() != ui::CollapsibleFilterBar::Mode::Inline);
        // The line names status, coin, minimum and sort. The BULLISH direction is in force too but
        // is left out of it.
        QCOMPARE(bar->summary(), QStringLiteral("Confirmed · ETH/USDT · %1+ · Strongest").arg(minimum));
        const int requests = rig->backend.countOf(kPath);
        QTest::mouseClick(bar->toggle(), Qt::LeftButton);
        analytics::ConfirmationFilterSheet *sheet = nullptr;
        // The sheet can be found as a child before it is on screen, and a click needs it visible,
        // so the wait asks for both.
        QVERIFY(QTest::qWaitFor([&] { return (sheet = rig->window->window()->findChild<analytics::ConfirmationFilterSheet *>()) != nullptr
                                             && sheet->isVisible(); }, 5000));
        // The sheet opens with a copy of the filters in force, with the coin marked as not touched
        // by the user.
        QCOMPARE(sheet->pending().symbol, QStringLiteral("ETHUSDT"));
        QVERIFY(!sheet->pending().symbolTouched);
        QTest::qWait(50);
        // Two rows apply, and both would write to the same file name, so only one of them saves
        // the picture.
        if (apply && minimum == 5)
            saveScreenshot(rig->window.get(), QStringLiteral("confirmation_filter_sheet"));
        QTest::mouseClick(sheet->findChild<QPushButton *>(analytics::kConfirmationSheetClearKey), Qt::LeftButton);
        QVERIFY(sheet->isVisible());
        // Clear changes only the sheet's pending values and leaves it open. The view gets nothing
        // until Apply.
        QCOMPARE(sheet->pending(), analytics::clearedConfirmationFilters());
        QTest::mouseClick(sheet->findChild<QPushButton *>(apply ? analytics::kConfirmationSheetApplyKey
                                                                : analytics::kConfirmationSheetCancelKey),
                          Qt::LeftButton);
        // Both buttons close the sheet, and the filters are compared only once it has gone.
        QTRY_VERIFY(!ui::currentModal(rig->window.get()));
        const analytics::MarketConfirmationInsightsState &s = view->state();
        QTRY_COMPARE(s.filters().status, QString::fromLatin1(apply ? "ALL" : "CONFIRMED"));
        QCOMPARE(s.filters().symbol, QString::fromLatin1(apply ? "ALL" : "ETHUSDT"));
        // The direction belongs to the strip and not to the sheet, so it survives both Apply and
        // Cancel.
        QCOMPARE(s.filters().direction, QStringLiteral("BULLISH"));
        QCOMPARE(s.minimumConfirmations(), apply ? 3 : minimum);
        QCOMPARE(s.sort(), apply ? MarketConfirmationSort::symbol : MarketConfirmationSort::strongest);
        // Apply hands over "ALL" exactly once, which releases the linked coin. Cancel must not
        // call it at all.
        QCOMPARE(linked.set, apply ? QStringList{"ALL"} : QStringList{});
        // Of the three rows only "clear, apply from 5" reloads: status, coin and sort work on
        // readings already loaded.
        const bool reloads = apply && minimum != 3;
        if (reloads)
            QVERIFY(rig->backend.waitForRequest(kPath, requests + 1));
        QTest::qWait(30);
        QCOMPARE(rig->backend.countOf(kPath), requests + (reloads ? 1 : 0));
    }

    // One tap on a Summary row must reach five places: the presentation, the direction and coin
    // filters, the shared selection, the linked coin and the stored preference.
    void summaryTapOpensCandidates()
    {
        RecordingLinkedCoin linked;
        widget_kit::SharedSymbolSelection shared;
        widget_kit::HostedWidgetParams p = rig->params();
        p.linkedCoin = &linked;
        p.sharedSymbol = &shared;
        analytics::MarketConfirmationWidget *view = candidates(p);
        QCOMPARE(view->state().view(), MarketConfirmationView::summary);
        settings::BullBearSummaryView *summary = view->summary();
        QTRY_VERIFY(!summary->rows().isEmpty());
        // The reply writes this coin both as BTCUSDT and as BTC/USDT; the card shows the pair
        // form.
        QCOMPARE(summary->rows().first()->card().symbol, QStringLiteral("BTC/USDT"));
        QTest::mouseClick(summary->rows().first(), Qt::LeftButton);
        const analytics::MarketConfirmationInsightsState &s = view->state();
        QCOMPARE(s.view(), MarketConfirmationView::candidates);
        // The direction comes from the side of the Summary that was tapped, here the bullish one.
        QCOMPARE(s.filters().direction, QStringLiteral("BULLISH"));
        QCOMPARE(s.filters().status, QStringLiteral("ALL"));
        QCOMPARE(s.filters().symbol, QStringLiteral("BTC/USDT"));
        QCOMPARE(shared.symbol(), std::optional<QString>(QStringLiteral("BTC/USDT")));
        QCOMPARE(linked.set, QStringList{"BTC/USDT"});
        // Both spellings of BTC pass the filter, and each identity keeps the spelling of its
        // reading. The 1d reading is left out because it is bearish.
        QTRY_COMPARE(view->shownIdentities(),
                     (QStringList{"market-confirmation:BTC/USDT:4h", "market-confirmation:BTCUSDT:1h"}));
        // The key is scoped to the signed-in user, so the session must still be the one the view
        // was opened with.
        QCOMPARE(rig->doubles.preferences->getString(widget_kit::userScopedPrefKey(rig->session, "dashboard_market_confirmation_view")),
                 std::optional<QString>(QStringLiteral("candidates")));
    }

    void viewSavedAndRestored()
    {
        analytics::MarketConfirmationWidget *view = candidates(rig->params());
        QCOMPARE(view->state().view(), MarketConfirmationView::summary);
        ui::SegmentedChoice *selector = view->controls()->viewSelector();
        ui::SegmentButton *candidatesSegment = nullptr;
        // The segment is found by its stored value and not its label, so the search does not
        // depend on the language.
        for (ui::SegmentButton *b : selector->segments())
            if (b->value() == QVariant(QStringLiteral("candidates")))
                candidatesSegment = b;
        QVERIFY(candidatesSegment);
        QTest::mouseClick(candidatesSegment, Qt::LeftButton);
        QCOMPARE(view->state().view(), MarketConfirmationView::candidates);
        // Removes the first view entirely, so the second can learn of the choice only from the
        // stored preference.
        delete view;
        // The file read afresh, as after a restart.
        rig->doubles.preferences->reload();
        analytics::MarketConfirmationWidget *again = rig->showLoaded(rig->params());
        // The parameters are the same as for the first view, which opened on the Summary, so the
        // difference comes from the stored choice.
        QTRY_COMPARE(again->state().view(), MarketConfirmationView::candidates);
        QTRY_VERIFY(again->controls()->filterBar()->isVisible());
    }

    void summaryScreenshots_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("side");
        // Two widths, two themes and two languages give eight rows, and the two added below make
        // ten. Each row's name is also its screenshot's file name, so the names must stay unique.
        for (const int width : {1280, 619})
            for (const char *theme : {"light", "dark"})
                for (const char *language : {"en", "zh"})
                    QTest::newRow(qPrintable(QStringLiteral("confirmation_summary_%1_%2_%3")
                                                 .arg(width)
                                                 .arg(QLatin1String(theme), QLatin1String(language))))
                        << width << QString::fromLatin1(theme) << QString::fromLatin1(language) << "BULLISH";
        QTest::newRow("confirmation_summary_1280_light_en_bearish") << 1280 << "light" << "en" << "BEARISH";
        QTest::newRow("confirmation_summary_1280_light_en_empty") << 1280 << "light" << "en" << "EMPTY";
    }
    void summaryScreenshots()
    {
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        QFETCH(QString, side);
        // Theme, language and width are all set before the view is built, so it is drawn with them
        // from the start.
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        rig->window->resize(width, 800);
        rig->signIn();
        const bool empty = side == u"EMPTY";
        // The empty case still serves one bullish reading: the reply has content, and only the
        // bearish side chosen below has nothing to show.
        rig->serve(replyOf(empty ? QByteArray(R"([{"symbol":"BTCUSDT","timeframe":"1h","direction":"BULLISH","status":"CONFIRMED"}])")
                                 : kRows));
        analytics::MarketConfirmationWidget *view = rig->showLoaded(rig->params());
        view->state().setSummarySide(empty || side == u"BEARISH" ? "BEARISH" : "BULLISH");
        settings::BullBearSummaryView *summary = view->summary();
        if (empty) {
            // The empty notice is looked up by a key that includes the side, so a notice for the
            // bullish side would not pass.
            QTRY_VERIFY(summary->findChild<QWidget *>(settings::BullBearSummaryView::emptyKey("market-confirmation", "bearish")));
        } else {
            QTRY_VERIFY(!summary->rows().isEmpty());
            // Rows are wide from 620 px of their own width.
            QCOMPARE(summary->rows().first()->isWide(), summary->rows().first()->width() >= 620);
            // A row inside a 619 px window cannot reach 620 px, so this row of the data must give
            // the narrow form whatever the margins are.
            if (width == 619)
                QVERIFY(!summary->rows().first()->isWide());
        }
        QTest::qWait(50);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

QV_TEST_CLASS(ConfirmationFiltersTest)
#include "confirmation_filters_test.moc"
