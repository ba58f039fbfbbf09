// The market-wide sections of Scanner Intelligence: the Opportunity Funnel's counts (events from
// the market or the filter coin, coins always from funnel_by_symbol), its post-breakout chips,
// its grid and a stage card opening the Summary of that stage; Scanner Confluence's grouping,
// direction chips, tiles and a tile opening its timeframe in Signal Replay; the Outcomes cards and
// the workspace's trades.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "settings/app_theme.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "ui/widgets/painted_text.h"
#include "signals/intelligence/scanner_confluence_view.h"
#include "signals/intelligence/scanner_funnel_view.h"
#include "signals/intelligence/scanner_outcomes_view.h"
#include "signals/intelligence/scanner_view_body.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "ui/theme.h"

#include <QLabel>
#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

namespace section_views_test_parts {

// Loads go through the loopback backend and the background pool: under a full parallel run
// they can take longer than QTRY's five seconds.
constexpr int kLoadWaitMs = 30000;

// Finds a stage by the content of its code, not by the address of the text. The reference points
// into the shared table of stages and stays valid. An unknown code gives the first stage, so the
// codes in the data must be spelled exactly.
const sig::FunnelStage &stage(const char *code)
{
    for (const sig::FunnelStage &s : sig::kFunnelStages)
        if (QLatin1String(s.code) == QLatin1String(code))
            return s;
    return sig::kFunnelStages.front();
}

// Writes each group as "AAA:5m,15m", so one comparison covers the order of the groups and the
// order of the rows within them. A row without a timeframe leaves an empty place between the
// commas.
QStringList groupText(const std::vector<sig::ConfluenceGroup> &groups)
{
    QStringList out;
    for (const sig::ConfluenceGroup &g : groups) {
        QStringList frames;
        // The groups hold pointers to rows, so the reply they were built from has to be alive
        // while this runs.
        for (const sig::ScannerConfluenceRow *row : g.rows)
            frames << row->timeframe.value_or(QString());
        out << g.symbol + QLatin1Char(':') + frames.join(QLatin1Char(','));
    }
    return out;
}

} // namespace section_views_test_parts

using namespace section_views_test_parts;

class ScannerSectionViewsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

private Q_SLOTS:
    // A new rig for each test and each data row. The themes are applied before it, as its
    // constructor already shows the window.
    void init()
    {
        settings::applyAppThemes();
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    // The screenshots switch the theme, which is shared by all tests, so Dark is set again after
    // each one. The rig goes first, so none of its windows is left to react to the change.
    void cleanup()
    {
        rig.reset();
        ui::theme().setMode(ui::ThemeMode::Dark);
    }

    // Events and coins come from different parts of the reply and need not agree: for ALL,
    // confirmed has 2 long and 1 short events in the market but no coin in funnel_by_symbol.
    void funnelCounts_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("longCount");
        QTest::addColumn<qint64>("shortCount");
        QTest::addColumn<int>("coins");
        QTest::newRow("all, early") << "ALL" << "EARLY" << qint64(7) << qint64(4) << 2;
        QTest::newRow("all, breakouts 3 and 2") << "ALL" << "BREAKOUT" << qint64(3) << qint64(2) << 1;
        QTest::newRow("all, confirmed") << "ALL" << "CONFIRMED" << qint64(2) << qint64(1) << 0;
        QTest::newRow("BTCUSDT, early") << "BTCUSDT" << "EARLY" << qint64(2) << qint64(0) << 1;
        // The count arrives as text in the fixture and still has to be read as 1.
        QTest::newRow("BTCUSDT, failed as text") << "BTCUSDT" << "FAILED" << qint64(0) << qint64(1) << 1;
        QTest::newRow("BTCUSDT, watch") << "BTCUSDT" << "WATCH" << qint64(0) << qint64(0) << 0;
        QTest::newRow("a coin without a funnel") << "ADAUSDT" << "EARLY" << qint64(0) << qint64(0) << 0;
        // A funnel of the wrong shape counts as none: zeros, not an error and not the market's
        // figures.
        QTest::newRow("a funnel that is a list") << "XRPUSDT" << "EARLY" << qint64(0) << qint64(0) << 0;
    }
    void funnelCounts()
    {
        QFETCH(QString, filter);
        QFETCH(QString, code);
        QFETCH(qint64, longCount);
        QFETCH(qint64, shortCount);
        QFETCH(int, coins);
        const json::Object reply = objectOf(fixture(QStringLiteral("funnel")));
        sig::ScannerRowFilters filters;
        filters.rotationSymbolFilter = filter;
        // The temporary text lives until the end of this statement, which is enough: the reference
        // returned points into the table of stages, not into the text.
        const sig::FunnelStage &s = stage(code.toLatin1().constData());
        const sig::ScannerIntelligenceReply read = sig::readScannerIntelligenceReply(reply);
        // funnelData chooses between the market's funnel and the coin's; funnelStageCounts then
        // picks the stage's long and short figures, in that order.
        const auto counts = sig::funnelStageCounts(sig::funnelData(read.funnel, filters), s);
        QCOMPARE(counts.first, longCount);
        QCOMPARE(counts.second, shortCount);
        // Gets the whole funnel and the filter, not the narrowed data above, because the coins are
        // counted from funnel_by_symbol even for ALL.
        QCOMPARE(sig::countFunnelStageSymbols(read.funnel, filter, s), coins);
    }

    void postBreakoutChips()
    {
        const sig::ScannerFunnel funnel =
            sig::readScannerFunnel(*json::object(json::decode(fixture(QStringLiteral("funnel"))), QStringLiteral("funnel")));
        // Minutes, success rate without decimals and return with two, separated by two spaces.
        QCOMPARE(sig::postBreakoutChipText(funnel, 15), QStringLiteral("15m  62%  0.40%"));
        QCOMPARE(sig::postBreakoutChipText(funnel, 30), QStringLiteral("30m  0%  0.00%"));
        // A period without figures shows a dash and leaves the return empty, so the text ends in
        // two spaces. That keeps it apart from a real zero, which reads 0% and 0.00% in the
        // 30-minute chip.
        QCOMPARE(sig::postBreakoutChipText(funnel, 60), QStringLiteral("60m  —  "));
        QCOMPARE(sig::postBreakoutChipText(sig::ScannerFunnel(), 15), QStringLiteral("15m  —  "));
    }

    void gridColumns()
    {
        // Three columns begin at exactly 1100: 1099 already gives two. At 700 there are still two,
        // at 650 one.
        QCOMPARE(sig::sectionGridColumns(1200), 3);
        QCOMPARE(sig::sectionGridColumns(1100), 3);
        QCOMPARE(sig::sectionGridColumns(1099), 2);
        QCOMPARE(sig::sectionGridColumns(700), 2);
        QCOMPARE(sig::sectionGridColumns(650), 1);
    }

    // Follows a click on a stage card through the state, the request and the stored preferences:
    // all three must end up on the Summary with that stage as its event filter.
    void stageCardOpensTheSummary()
    {
        rig->serve(fixture(QStringLiteral("funnel")));
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        rig->window->layout()->addWidget(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kLoadWaitMs);
        page->state().selectView(sig::IntelligenceView::funnel);
        // One request came from the page's first view, the second from selecting the funnel.
        // Waiting for the count first keeps the next wait from passing on the strength of the
        // first load alone.
        QTRY_COMPARE_WITH_TIMEOUT(rig->requests().size(), 2, kLoadWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), kLoadWaitMs);
        // The card is built after the reply has arrived, so the test waits for it to exist and
        // then for it to be visible before clicking.
        QTRY_VERIFY_WITH_TIMEOUT(findOrNull<QWidget>(page, sig::ScannerFunnelView::stageKey(QStringLiteral("FAILED"))), kLoadWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isShown(page, sig::ScannerFunnelView::stageKey(QStringLiteral("FAILED"))), kLoadWaitMs);
        // Both steps come before the click: the count then starts at nothing, and the request the
        // click sends is answered with a summary reply.
        rig->backend.clearRequests();
        rig->serve(fixture(QStringLiteral("leaders")));
        click(require<QWidget>(page, sig::ScannerFunnelView::stageKey(QStringLiteral("FAILED"))));
        const sig::ScannerIntelligenceState &s = page->state();
        QCOMPARE(s.view(), sig::IntelligenceView::leaders);
        // The click replaces the whole set of filters, not only the event. Any direction and a
        // minimum of 0 leave no other filter in the way, and the limit of 9999 in place of a dozen
        // keeps the list from being cut short of the stage's coins.
        QCOMPARE(s.leaderboardSettings(), (sig::ScannerLeaderboardSettings{QStringLiteral("ALL"), QStringLiteral("FAILED"), 0,
                                                                           QStringLiteral("opportunity"), 9999}));
        // Changing view and filters together must cost one request, not one for each change.
        QTRY_COMPARE_WITH_TIMEOUT(rig->requests().size(), 1, kLoadWaitMs);
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("view")), QStringLiteral("leaders"));
        const json::Value stored = json::decode(rig->storedRecord().toUtf8());
        QCOMPARE(json::string(stored, QStringLiteral("event")), std::optional<QString>(QStringLiteral("FAILED")));
        // The stored limit is the one the click set, so it is what the page would restore when it
        // is shown again.
        QCOMPARE(json::integer(stored, QStringLiteral("leader_limit")), std::optional<qint64>(9999));
    }

    // Opens the page directly on a section with the given reply. It stands among the slots, but Qt
    // Test does not run it as a test, since it takes parameters and returns a value. The page
    // belongs to the rig's window and is gone once the rig is reset. The wait ends quietly after
    // ten seconds, so callers check state().data() first.
    sig::ScannerIntelligencePage *sectionPage(const QString &section, const QByteArray &reply)
    {
        rig->serve(reply);
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        sig::ScannerIntelligencePreferences prefs;
        // Dereferenced unchecked: the section must be a name that intelligenceViewFromName knows.
        prefs.view = *sig::intelligenceViewFromName(section);
        // The page restores its stored choices when it is shown.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          sig::writeScannerIntelligencePreferences(prefs));
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        // The same choices go into the state and the store. With the state alone, the restore at
        // showing would bring back other choices; both are set before the page enters the layout
        // of the visible window.
        page->state().applyPreferences(prefs);
        rig->window->layout()->addWidget(page);
        // The callers check what came of the wait.
        [[maybe_unused]] const bool loaded = QTest::qWaitFor([page] { return !page->state().loading() && page->state().data(); }, 10000);
        return page;
    }

    // Five rows for two named coins and one row without a symbol, which the test assigns to CCC.
    // The cases show that rows are filtered first and grouped afterwards.
    void confluenceGroups_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QStringList>("groups");
        const QByteArray rows = R"({"confluence":[
            {"symbol":"AAA","timeframe":"5m","direction":"bullish"},
            {"symbol":"BBB","timeframe":"1h","direction":"BEARISH"},
            {"timeframe":"4h"},
            {"symbol":"AAA","timeframe":"15m","direction":"NEUTRAL"},
            {"symbol":"BBB","timeframe":"4h"}]})";
        QTest::newRow("all, in the order of each coin's first row") << "ALL" << "ALL" << QStringList{"AAA:5m,15m", "BBB:1h,4h", "CCC:4h"};
        // CCC comes first because the rows are filtered before they are grouped: the 5m row of AAA
        // and the 1h row of BBB drop out, and the first row left is the one without a symbol.
        QTest::newRow("no direction counts as NEUTRAL") << "ALL" << "NEUTRAL" << QStringList{"CCC:4h", "AAA:15m", "BBB:4h"};
        QTest::newRow("lower case bullish passes") << "ALL" << "BULLISH" << QStringList{"AAA:5m"};
        QTest::newRow("one coin") << "BBB" << "ALL" << QStringList{"BBB:1h,4h"};
        // A coin whose rows all drop out leaves no group at all, not a group without rows.
        QTest::newRow("the chip leaves none") << "AAA" << "BEARISH" << QStringList{};
    }
    void confluenceGroups()
    {
        QFETCH(QString, filter);
        QFETCH(QString, direction);
        QFETCH(QStringList, groups);
        const json::Object reply = objectOf(R"({"confluence":[
            {"symbol":"AAA","timeframe":"5m","direction":"bullish"},
            {"symbol":"BBB","timeframe":"1h","direction":"BEARISH"},
            {"timeframe":"4h"},
            {"symbol":"AAA","timeframe":"15m","direction":"NEUTRAL"},
            {"symbol":"BBB","timeframe":"4h"}]})");
        sig::ScannerRowFilters filters;
        filters.rotationSymbolFilter = filter;
        // Kept in a local because the groups point to its rows. The last argument below, CCC,
        // names the coin for a row that gives none.
        const sig::ScannerIntelligenceReply read = sig::readScannerIntelligenceReply(reply);
        QCOMPARE(groupText(sig::confluenceGroups(read.confluence, filters, direction, QStringLiteral("CCC"))), groups);
    }

    // The figures come as numbers, as texts or not at all, and the tile's texts must be right in
    // each case.
    void confluenceTileTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("confidence");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("icon");
        // Half a point rounds up: 72.5 is shown as 73, whereas 64.4 in the next row gives 64.
        QTest::newRow("72.5 rounds to 73") << QByteArray(R"({"timeframe":"4h","direction":"BULLISH","confidence":72.5,"early_warning":2,"breakout":1})")
                                          << "4h" << "Bullish" << "73" << "Early 2 · Breakouts 1" << "trending_up";
        QTest::newRow("the text 64.4 gives 64") << QByteArray(R"({"timeframe":"1h","direction":"bearish","confidence":"64.4","early_warning":"3"})")
                                               << "1h" << "Bearish" << "64" << "Early 3 · Breakouts 0" << "trending_down";
        // Missing figures read as 0, but a missing timeframe becomes a dash, and a missing
        // direction takes the neutral label and icon.
        QTest::newRow("nothing given") << QByteArray("{}") << "—" << "Neutral" << "0" << "Early 0 · Breakouts 0" << "remove_circle_outline";
    }
    void confluenceTileTexts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, timeframe);
        QFETCH(QString, direction);
        QFETCH(QString, confidence);
        QFETCH(QString, counts);
        QFETCH(QString, icon);
        // Declared before the tile, and so destroyed after it: the row stays alive for as long as
        // the tile does.
        const sig::ScannerConfluenceRow read = sig::readScannerConfluenceRow(objectOf(row));
        const sig::ConfluenceTile tile(l10n::catalogueOf(rig->window.get()), read, QStringLiteral("AAA"));
        QCOMPARE(tile.timeframeText(), timeframe);
        QCOMPARE(tile.directionText(), direction);
        QCOMPARE(tile.confidenceText(), confidence);
        QCOMPARE(tile.countsText(), counts);
        QCOMPARE(tile.iconName(), icon);
        // The colour goes by the normalised direction, so "bearish" in lower case must give the
        // same tint as "BEARISH".
        QCOMPARE(tile.tint(), sig::scannerDirectionColor(sig::confluenceDirection(read)));
    }

    // Runs in one go from the loaded section over the chips to a tile. Its steps build on each
    // other: the later request count relies on the clearing before the chips, and the tile on the
    // ALL chip being chosen again.
    void confluenceSection()
    {
        sig::ScannerIntelligencePage *page = sectionPage(QStringLiteral("confluence"), fixture(QStringLiteral("confluence")));
        // The helper does not report a load that ran out of time, so this comes before anything
        // reads the reply.
        QVERIFY(page->state().data());
        QVERIFY(isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kCardLayoutToggle)));
        // The section asks for the whole market; a coin is picked out on the device afterwards.
        QCOMPARE(rig->requests().first().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("ALL"));
        auto *title = require<ui::PaintedText>(page, QString::fromLatin1(sig::ScannerConfluenceView::kTitle));
        QCOMPARE(title->text(), QStringLiteral("All Multi-timeframe confluence"));
        // The cards may appear later than the reply, hence the wait before the first click.
        QTRY_VERIFY_WITH_TIMEOUT(isShown(page, sig::ScannerConfluenceView::rowKey(QStringLiteral("ETHUSDT"))), kLoadWaitMs);
        // The chips narrow the tiles without a request or a save.
        rig->backend.clearRequests();
        // Taken before the click, to show afterwards that choosing a chip leaves the stored
        // preferences as they were.
        const QString stored = rig->storedRecord();
        click(require<QWidget>(page, sig::ConfluenceChip::keyFor(QStringLiteral("BEARISH"))));
        QCOMPARE(page->state().confluenceDirectionFilter(), QStringLiteral("BEARISH"));
        // The groups can be read straight after the click, as the chip only narrows rows that are
        // already loaded.
        auto *view = require<sig::ScannerConfluenceView>(page, QString::fromLatin1(sig::ScannerConfluenceView::kKey));
        for (const sig::ConfluenceGroup &g : view->groups())
            for (const sig::ScannerConfluenceRow *row : g.rows)
                QCOMPARE(sig::confluenceDirection(*row), QStringLiteral("BEARISH"));
        QVERIFY(require<sig::ConfluenceChip>(page, sig::ConfluenceChip::keyFor(QStringLiteral("BEARISH")))->isSelected());
        QCOMPARE(rig->storedRecord(), stored);
        // Brings back the tiles of every direction, so the 4h tile is there to be clicked whatever
        // its direction.
        click(require<QWidget>(page, sig::ConfluenceChip::keyFor(QStringLiteral("ALL"))));
        // A tile: its timeframe first, then its coin in Signal Replay.
        QTRY_VERIFY_WITH_TIMEOUT(findOrNull<QWidget>(page, sig::ConfluenceTile::keyFor(QStringLiteral("ETHUSDT"), QStringLiteral("4h"))), kLoadWaitMs);
        // Set before the click, because opening the replay starts a load at once.
        rig->serve(replyWith(QStringLiteral("replay"), QStringLiteral("ETHUSDT")));
        click(require<QWidget>(page, sig::ConfluenceTile::keyFor(QStringLiteral("ETHUSDT"), QStringLiteral("4h"))));
        QCOMPARE(page->state().view(), sig::IntelligenceView::replay);
        // The state has both the timeframe and the coin as soon as the click returns; the coin
        // also becomes the filter shared by the market-wide sections.
        QCOMPARE(page->state().timeframe(), std::optional<QString>(QStringLiteral("4h")));
        QCOMPARE(page->state().symbol(), std::optional<QString>(QStringLiteral("ETHUSDT")));
        QCOMPARE(page->state().rotationSymbolFilter(), QStringLiteral("ETHUSDT"));
        // One request in all since the requests were cleared. It shows two things: the two chip
        // clicks sent none, and setting the timeframe and the coin did not cause a load each.
        QTRY_COMPARE_WITH_TIMEOUT(rig->requests().size(), 1, kLoadWaitMs);
        const QUrlQuery query = rig->requests().first().query;
        QCOMPARE(query.queryItemValue(QStringLiteral("timeframe")), QStringLiteral("4h"));
        QCOMPARE(query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("ETHUSDT"));
        // Unlike the chip's direction, the timeframe is a stored choice.
        QCOMPARE(json::string(json::decode(rig->storedRecord().toUtf8()), QStringLiteral("timeframe")),
                 std::optional<QString>(QStringLiteral("4h")));
        // The toggle for the card layout belongs to sections with cards, so it goes when the
        // replay opens.
        QVERIFY(!isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kCardLayoutToggle)));
    }

    // Tells two kinds of emptiness apart: a coin without rows shows only the "No recent data"
    // line, while a chip that hides a coin's rows keeps the title and the chips.
    void confluenceOfOneCoin()
    {
        sig::ScannerIntelligencePage *page = sectionPage(QStringLiteral("confluence"), fixture(QStringLiteral("confluence")));
        QVERIFY(page->state().data());
        // The coin narrows the reply that is already loaded, so title and groups are checked
        // without waiting for a load.
        page->state().selectCoin(QStringLiteral("BTCUSDT"));
        auto *title = require<ui::PaintedText>(page, QString::fromLatin1(sig::ScannerConfluenceView::kTitle));
        QCOMPARE(title->text(), QStringLiteral("BTCUSDT Multi-timeframe confluence"));
        auto *view = require<sig::ScannerConfluenceView>(page, QString::fromLatin1(sig::ScannerConfluenceView::kKey));
        QCOMPARE(view->groups().size(), size_t(1));
        // The group exists before its card does, so card(0) can be null for a while and must not
        // be used before this wait.
        QTRY_VERIFY_WITH_TIMEOUT(view->cards()->card(0), kLoadWaitMs);
        const QList<ui::PaintedText *> texts = view->cards()->card(0)->findChildren<ui::PaintedText *>();
        // With one coin the title already names it, so its card has no painted text of its own.
        // The condition inside the message keeps first() away from an empty list.
        QVERIFY2(texts.isEmpty(), qPrintable(texts.isEmpty() ? QString() : texts.first()->text()));  // no symbol line
        // Rows of no coin: only "No recent data", without chips.
        page->state().selectCoin(QStringLiteral("XYZUSDT"));
        QVERIFY(isShown(page, QString::fromLatin1(sig::ScannerConfluenceView::kEmpty)));
        QVERIFY(!isShown(page, QString::fromLatin1(sig::ScannerConfluenceView::kChips)));
        // The chip that leaves no tile keeps the title and the chips.
        page->state().selectCoin(QStringLiteral("ALL"));
        // Chosen while all coins are shown, then ETHUSDT is picked: that coin has rows, but none
        // of this direction.
        page->state().setConfluenceDirectionFilter(QStringLiteral("NEUTRAL"));
        page->state().selectCoin(QStringLiteral("ETHUSDT"));
        // Without the chips there would be no way back from a choice that hides every tile.
        QVERIFY(isShown(page, QString::fromLatin1(sig::ScannerConfluenceView::kChips)));
        QVERIFY(isShown(page, QString::fromLatin1(sig::ScannerConfluenceView::kTitle)));
    }

    // The first case mixes numbers and texts, as "0.42" shows; the second leaves out every figure
    // and the event.
    void outcomeCardTexts_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("everything given")
            << QByteArray(R"({"symbol":"BTCUSDT","timeframe":"15m","direction":"BULLISH","event_type":"BREAKOUT","sample_size":24,
                              "success_rate":58.3,"average_return_pct":"0.42","maximum_favorable_excursion_pct":1.9,"maximum_adverse_excursion_pct":-0.7})")
            << QStringList{"BTCUSDT 15m · Bullish BREAKOUT", "Samples: 24", "Success: 58.3%", "Average return: 0.42%", "MFE / MAE: 1.9% / -0.7%"};
        // The percent sign stays behind a missing figure, so it reads "—%", while the sample count
        // is a bare dash. A missing event becomes "Not set".
        QTest::newRow("missing figures and event")
            << QByteArray(R"({"symbol":"ETHUSDT","timeframe":"1h","direction":"BEARISH"})")
            << QStringList{"ETHUSDT 1h · Bearish Not set", "Samples: —", "Success: —%", "Average return: —%", "MFE / MAE: —% / —%"};
    }
    void outcomeCardTexts()
    {
        QFETCH(QByteArray, row);
        QFETCH(QStringList, lines);
        const sig::OutcomeCardTexts t = sig::outcomeCardTexts(l10n::catalogueOf(rig->window.get()), sig::readScannerOutcomeRow(objectOf(row)));
        // The extra brackets are needed: the macro would otherwise split its arguments at the
        // commas between the braces.
        QCOMPARE((QStringList{t.title, t.samples, t.success, t.averageReturn, t.excursion}), lines);
    }

    // Covers the closed and the open trade, the time zone, the spelling of the direction and an
    // exit reason without a label. The exit reason, when there is one, takes the place of the
    // status in the subtitle.
    void outcomeTradeTexts_data()
    {
        QTest::addColumn<QByteArray>("trade");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("trailing");
        // 08:15 UTC on 1 March is 03:15 in New York, five hours behind because summer time has not
        // begun. The status CLOSED does not appear, since TP_HIT has a label of its own.
        QTest::newRow("a closed long: the exit reason's label before the status")
            << QByteArray(R"({"symbol":"BTCUSDT","direction":"LONG","entry_time":"2025-03-01T08:15:00Z","entry_price":"84120.5",
                              "exit_price":84980,"sl":"83500","tp":"85400","exit_reason":"TP_HIT","status":"CLOSED","pnl":"10.22"})")
            << true << "BTCUSDT · 2025-03-01 03:15 · 84120.5 → 84980" << "SL 83500 · TP 85400 · TP hit" << "PnL 10.22";
        // 16:15 at +08:00 is 08:15 UTC, so the same 03:15 results. With neither exit reason nor
        // status the subtitle ends after its last separator, and without an exit price the title
        // says "Open".
        QTest::newRow("an entry time with its offset, in the user's zone")
            << QByteArray(R"({"symbol":"BTCUSDT","direction":"LONG","entry_time":"2025-03-01T16:15:00+08:00","entry_price":1})")
            << true << "BTCUSDT · 2025-03-01 03:15 · 1 → Open" << "SL — · TP — · " << "—";
        // Only LONG in capitals counts as rising, unlike the confluence directions, where lower
        // case is accepted. A time that cannot be read, here "t", is shown as it came.
        QTest::newRow("lower-case long falls, an open trade")
            << QByteArray(R"({"symbol":"SOLUSDT","direction":"long","entry_time":"t","entry_price":141.2,"status":"OPEN"})")
            << false << "SOLUSDT · t · 141.2 → Open" << "SL — · TP — · Open" << "—";
        // A reason without a label is shown as received. The symbol's angle brackets also reach
        // the title unchanged.
        QTest::newRow("an exit reason without a label")
            << QByteArray(R"({"symbol":"<i>X</i>","direction":"SHORT","entry_time":"t","entry_price":1,"exit_price":2,"exit_reason":"MANUAL"})")
            << false << "<i>X</i> · t · 1 → 2" << "SL — · TP — · MANUAL" << "—";
    }
    // The zone is handed over explicitly, so the result does not depend on the signed-in profile,
    // whose zone is a different one.
    void outcomeTradeTexts()
    {
        QFETCH(QByteArray, trade);
        QFETCH(bool, up);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, trailing);
        // The entry time in the user's zone, New York here.
        const sig::OutcomeTradeTexts t =
            sig::outcomeTradeTexts(l10n::catalogueOf(rig->window.get()), sig::readScannerTradeOutcome(objectOf(trade)),
                                   QStringLiteral("America/New_York"));
        QCOMPARE(t.up, up);
        // Compared through the same colour function the sections use, so the check holds for
        // either colour convention.
        QCOMPARE(t.color, up ? sig::scannerDirectionColor(QStringLiteral("BULLISH")) : sig::scannerDirectionColor(QStringLiteral("BEARISH")));
        QCOMPARE(t.title, title);
        QCOMPARE(t.subtitle, subtitle);
        QCOMPARE(t.trailing, trailing);
    }

    // Cards and trades appear independently of each other; the empty line shows only when both are
    // missing.
    void outcomesSection_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("cards");
        QTest::addColumn<bool>("heading");
        QTest::newRow("outcomes, no trades") << QByteArray(R"({"outcome_analytics":[{"symbol":"A"}],"trade_outcomes":[]})") << true << false;
        // "none" is a text and not a list, so it reads as no outcomes and the trades still show.
        QTest::newRow("trades, no outcomes") << QByteArray(R"({"outcome_analytics":"none","trade_outcomes":[{"symbol":"A"}]})") << false << true;
        QTest::newRow("neither") << QByteArray(R"({"trade_outcomes":[{"symbol":"B"}]})") << false << false;
    }
    void outcomesSection()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, cards);
        QFETCH(bool, heading);
        sig::ScannerIntelligencePage *page = sectionPage(QStringLiteral("outcomes"), replyWith(QStringLiteral("outcomes"), QStringLiteral("ALL"), reply));
        QVERIFY(page->state().data());
        // Only the last case gets here: its single trade belongs to B, so choosing A leaves
        // neither cards nor trades.
        if (!cards && !heading)
            page->state().selectCoin(QStringLiteral("A"));
        // This is the check that waits. Once the empty line is in its expected state, the cards
        // and the heading are compared at once.
        QTRY_COMPARE_WITH_TIMEOUT(isShown(page, QString::fromLatin1(sig::ScannerOutcomesView::kEmpty)), !cards && !heading, kLoadWaitMs);
        QCOMPARE(isShown(page, QString::fromLatin1(sig::ScannerOutcomesView::kCards)), cards);
        QCOMPARE(isShown(page, QString::fromLatin1(sig::ScannerOutcomesView::kTradesHeading)), heading);
        // Adding a label to a trade row, or taking one away, changes this number.
        if (heading)
            QCOMPARE(require<QWidget>(page, sig::ScannerOutcomesView::tradeKey(0))->findChildren<QLabel *>().size(), 4);
    }

    // Three sections, two themes and two widths make twelve rows, with names such as
    // funnel_dark_420.
    void screenshots_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        for (const char *section : {"funnel", "confluence", "outcomes"})
            for (bool dark : {false, true})
                for (int width : {1280, 420})
                    QTest::newRow(qPrintable(QStringLiteral("%1_%2_%3").arg(section, dark ? "dark" : "light").arg(width)))
                        << section << dark << width;
    }
    // Compares no picture: it saves one for each row, and the check it makes itself is that the
    // section finishes loading in time.
    void screenshots()
    {
        QFETCH(QString, section);
        QFETCH(bool, dark);
        QFETCH(int, width);
        // Set before the new rig is built, so its window is created in the right theme; cleanup()
        // sets Dark again.
        ui::theme().setMode(dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        // init() has already built a rig of the default size. Assigning the new one directly would
        // construct it while the old one is still alive, with two windows and two backends at
        // once.
        rig.reset();
        rig = std::make_unique<ScannerIntelligenceRig>(QSize(width, 800));
        rig->signIn();
        rig->serve(fixture(section));
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        sig::ScannerIntelligencePreferences prefs;
        prefs.view = *sig::intelligenceViewFromName(section);
        // The page restores its stored choices when shown, so the section goes into the store as
        // well as into the state.
        platform::preferences().setString(QString::fromLatin1(widget_kit::pref::kScannerIntelligencePreferences),
                                          sig::writeScannerIntelligencePreferences(prefs));
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        page->state().applyPreferences(prefs);
        rig->window->layout()->addWidget(page);
        QTRY_VERIFY_WITH_TIMEOUT(!page->state().loading(), 10000);
        // Lets the event loop run on for a moment, as cards and painting can come after the end of
        // the load.
        pump(300);
        // Section, theme and width are all in the name, so no row overwrites the picture of
        // another.
        saveScreenshot(rig->window.get(), QStringLiteral("scanner_%1_%2_%3").arg(section, dark ? "dark" : "light").arg(width));
    }
};

QV_TEST_CLASS(ScannerSectionViewsTest)
#include "scanner_section_views_test.moc"
