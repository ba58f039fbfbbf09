/*
 * Shows the two-sided coin summary and its rank rows in real windows built from fixed sample
 * coins, then checks text, order, colours, layout and input. Cards made by coin() are gathered by
 * params() into a bullish and a bearish list, and Shown hands these to a view and waits for its
 * window. The tests then find child widgets through object names derived from the view's id and
 * compare what they find. Colour preferences and the catalogue's locale are process-wide state, so
 * init() sets both before a view is built and cleanup() puts them back.
 */
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "settings/color_preferences.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "ui/dialogs.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/segmented_choice.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace testsupport;
using settings::BullBearSummaryParams;
using settings::BullBearSummaryView;
using settings::SummaryCoinCard;
using settings::SummaryRankRow;
using settings::SummaryStat;

namespace {

// Goes into the params and into the object-name lookups alike; a test that gives a view another id
// must also look its children up under that id.
const QString kId = QStringLiteral("trend");

void useTheme(ui::ThemeMode mode)
{
    testsupport::useBasicTheme(mode, true);
}

// The chip is returned without a parent, so whoever runs the builder has to place it in a widget
// tree or delete it.
QWidget *chip(const QString &text, QColor color)
{
    auto *c = new ui::InfoChip(text, color);
    c->setChipSize(ui::AppChipSize::Small);
    return c;
}

// The card's tap action keeps the raw taps pointer, so the counter has to outlive the card and the
// rows made from it. With a null pointer onTap stays empty, which is what makes a row inert.
SummaryCoinCard coin(const QString &symbol, bool bullish, int *taps = nullptr)
{
    SummaryCoinCard card;
    card.symbol = symbol;
    card.detail = QStringLiteral("4h");
    const QColor tone = bullish ? QColor(0x4C, 0xAF, 0x50) : QColor(0xFF, 0x52, 0x52);
    // Tags are builders rather than widgets, so a copied card can produce fresh chips whenever a
    // row is laid out. They run after coin() has returned, hence the captures by value.
    card.tags = {[tone, bullish] { return chip(bullish ? QStringLiteral("Strong Buy") : QStringLiteral("Strong Sell"), tone); },
                 [] { return chip(QStringLiteral("MACD"), QColor(0x21, 0x96, 0xF3)); }};
    // The default QColor() is an invalid colour: Volume carries no bullish or bearish tone, while
    // the two other stats do.
    card.stats = {{QStringLiteral("Score"), bullish ? QStringLiteral("82") : QStringLiteral("-64"), tone},
                  {QStringLiteral("24h"), bullish ? QStringLiteral("+3.42%") : QStringLiteral("-2.10%"), tone},
                  {QStringLiteral("Volume"), QStringLiteral("1.2B"), QColor()}};
    card.footerStat = SummaryStat{QStringLiteral("Reason"), QStringLiteral("EMA stack aligned, MACD above signal"), QColor()};
    if (taps)
        card.onTap = [taps] { ++*taps; };
    return card;
}

// Both counts must stay within 0 to 5, because names.at() asserts on an index past the list. If
// they add up to more than 5, some symbols land on both sides.
BullBearSummaryParams params(int bullish, int bearish, const QString &side = QStringLiteral("BULLISH"))
{
    static const QStringList names{"BTCUSDT", "ETHUSDT", "SOLUSDT", "XRPUSDT", "BNBUSDT"};
    BullBearSummaryParams p;
    p.id = kId;
    p.selectedSide = side;
    for (int i = 0; i < bullish; ++i)
        p.bullishCards.append(coin(names.at(i), true));
    // Bearish coins are taken from the end of the list so the two sides differ: a count of 2 reads
    // indexes 4 and 3, giving BNBUSDT and then XRPUSDT.
    for (int i = 0; i < bearish; ++i)
        p.bearishCards.append(coin(names.at(names.size() - 1 - i), false));
    // The labels have to stay translatable after the params are built: followsTheLanguage()
    // switches the locale on a finished view and expects new segment titles without new params.
    p.bullishLabel = settings::topBullishCount();
    p.bearishLabel = settings::topBearishCount();
    p.aboutText = QStringLiteral("Coins ranked by trend strength across timeframes.");
    p.emptyText = QStringLiteral("No coins on this side right now.");
    return p;
}

// A window holding the view at a size.
struct Shown {
    // Owns everything shown: adding the view to this window's layout makes the window its parent,
    // so the raw view pointer is valid just as long as the window.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    BullBearSummaryView *view = nullptr;

    // The params come in by value and are moved into the view, so a test can go on editing its own
    // copy and pass it to setParams() later.
    Shown(BullBearSummaryParams p, QSize size)
    {
        window->setAutoFillBackground(true);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(16, 16, 16, 16);
        view = new BullBearSummaryView(std::move(p));
        column->addWidget(view);
        window->resize(size);
        window->show();
        // A window that is not exposed in time gives a warning and the constructor carries on; the
        // checks in the test then decide the result.
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("window not exposed");
        pump(20);
    }
};

// Keeps the selector's own order, which the tests rely on: bullish at index 0, bearish at index 1.
QStringList segmentLabels(BullBearSummaryView *view)
{
    QStringList labels;
    for (ui::SegmentButton *b : require<ui::SegmentedChoice>(view, BullBearSummaryView::selectorKey(kId))->segments())
        labels.append(b->label());
    return labels;
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row,
// with init() and cleanup() around each run.
class BullBearSummaryViewTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // prefs is built from *store, so the store is declared first and, members being destroyed in
    // reverse, goes last.
    std::unique_ptr<platform::JsonFilePreferenceStore> store;
    std::unique_ptr<settings::ColorPreferences> prefs;

private Q_SLOTS:
    void init()
    {
        useTheme(ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        store = std::make_unique<platform::JsonFilePreferenceStore>(dir.filePath(QStringLiteral("prefs.json")));
        prefs = std::make_unique<settings::ColorPreferences>(*store);
        // The temporary directory lives as long as the test object, so prefs.json can carry over
        // from one test to the next. Setting the preset here gives each test the same start
        // whatever the file holds.
        prefs->applyColorPreset(settings::ColorPreset::GreenUp);
        // The params carry no colour preferences; the view picks them up through this global
        // pointer, so it has to be set before a view is built.
        settings::setCurrentColorPreferences(prefs.get());
    }
    void cleanup()
    {
        // The global pointer does not own prefs, so it is cleared before the object goes away;
        // otherwise it would dangle until the next init().
        settings::setCurrentColorPreferences(nullptr);
        prefs.reset();
        store.reset();
        // The catalogue is a singleton, and a test that ends in Chinese would otherwise hand that
        // locale to whatever runs next in the process.
        l10n::CurrentCatalogue::instance().setLocale(u"en");
    }

    void cardsOfTheShownSide_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<int>("bullish");
        QTest::addColumn<int>("bearish");
        QTest::addColumn<QStringList>("symbols");
        QTest::newRow("3 bullish") << "BULLISH" << 3 << 0 << QStringList{"BTCUSDT", "ETHUSDT", "SOLUSDT"};
        QTest::newRow("0 bearish") << "BEARISH" << 3 << 0 << QStringList{};
        // The bearish symbols are expected from the back of the sample list, and the single
        // bullish coin must not show up among them.
        QTest::newRow("2 bearish") << "BEARISH" << 1 << 2 << QStringList{"BNBUSDT", "XRPUSDT"};
        QTest::newRow("0 bullish") << "BULLISH" << 0 << 2 << QStringList{};
    }
    void cardsOfTheShownSide()
    {
        QFETCH(QString, side);
        QFETCH(int, bullish);
        QFETCH(int, bearish);
        QFETCH(QStringList, symbols);
        Shown s(params(bullish, bearish, side), {1280, 800});
        // Both titles carry their own side's count whichever side is shown: the row "2 bearish"
        // expects "Top Bullish (1)" and "Top Bearish (2)".
        QCOMPARE(segmentLabels(s.view), (QStringList{QStringLiteral("Top Bullish (%1)").arg(bullish),
                                                     QStringLiteral("Top Bearish (%1)").arg(bearish)}));
        // Object names use the side in lower case, while selectedSide is matched in upper case.
        const QString key = side.toLower();
        QStringList shown;
        QList<int> ranks;
        for (SummaryRankRow *row : s.view->rows()) {
            shown.append(row->card().symbol);
            ranks.append(row->rank());
            QCOMPARE(row->objectName(), BullBearSummaryView::cardKey(kId, key, row->card().symbol));
        }
        QCOMPARE(shown, symbols);
        QList<int> expectedRanks;
        // Ranks count from 1 within the shown side, so two bearish coins are 1 and 2 even when
        // bullish coins exist. An empty side expects an empty list.
        for (int i = 1; i <= symbols.size(); ++i)
            expectedRanks.append(i);
        QCOMPARE(ranks, expectedRanks);
        QCOMPARE(isShown(s.window.get(), BullBearSummaryView::emptyKey(kId, key)), symbols.isEmpty());
        // The hidden side must not have an empty message at all, even when it has no coins, as in
        // the row "3 bullish" with 0 bearish.
        QVERIFY(!findOrNull(s.window.get(), BullBearSummaryView::emptyKey(kId, key == "bullish" ? "bearish" : "bullish")));
    }

    // The match is exact and case-sensitive: "BULLISH" picks the bullish side, and anything else,
    // including "bullish" and an empty string, falls to bearish.
    void anySideButBullishShowsBearish_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<bool>("bullish");
        QTest::newRow("BULLISH") << "BULLISH" << true;
        QTest::newRow("BEARISH") << "BEARISH" << false;
        QTest::newRow("lower case") << "bullish" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("unknown") << "SIDEWAYS" << false;
    }
    void anySideButBullishShowsBearish()
    {
        QFETCH(QString, side);
        QFETCH(bool, bullish);
        Shown s(params(2, 2, side), {1280, 800});
        QCOMPARE(s.view->bullishShown(), bullish);
        // The selector receives the resolved side, not the raw text: for "SIDEWAYS" it still
        // reports "BEARISH", so one segment is marked as chosen.
        QCOMPARE(require<ui::SegmentedChoice>(s.view, BullBearSummaryView::selectorKey(kId))->selected().toString(),
                 bullish ? QStringLiteral("BULLISH") : QStringLiteral("BEARISH"));
    }

    void selectingASideTellsTheOwner()
    {
        QStringList heard;
        BullBearSummaryParams p = params(2, 1);
        p.onSideChanged = [&heard](const QString &side) { heard.append(side); };
        Shown s(p, {1280, 800});
        auto *selector = require<ui::SegmentedChoice>(s.view, BullBearSummaryView::selectorKey(kId));
        click(selector->segments().at(1));
        // Comparing the whole list also proves that one click reports once.
        QCOMPARE(heard, QStringList{"BEARISH"});
        // The view keeps no side of its own: it shows what the owner hands it.
        QVERIFY(s.view->bullishShown());
        // Plays the owner's part: it takes the reported side and hands it back through
        // setParams(). Shown received a copy, so p still holds its cards.
        p.selectedSide = QStringLiteral("BEARISH");
        s.view->setParams(p);
        pump();
        QCOMPARE(s.view->rows().size(), 1);
        QCOMPARE(s.view->rows().at(0)->rank(), 1);
        QCOMPARE(s.view->rows().at(0)->card().symbol, QStringLiteral("BNBUSDT"));
    }

    // The accent depends on side and preset together: bullish is green under GreenUp and red under
    // RedUp, and bearish is the reverse. A change of preset must reach a view that is already
    // showing, without new params.
    void accentFollowsTheColourConvention()
    {
        Shown s(params(1, 1), {1280, 800});
        QCOMPARE(s.view->accentColor(), QColor(0x4C, 0xAF, 0x50));
        QCOMPARE(s.view->rows().at(0)->accentColor(), QColor(0x4C, 0xAF, 0x50));
        prefs->applyColorPreset(settings::ColorPreset::RedUp);
        pump();
        QCOMPARE(s.view->accentColor(), QColor(0xFF, 0x52, 0x52));
        QCOMPARE(s.view->rows().at(0)->accentColor(), QColor(0xFF, 0x52, 0x52));
        // The preset is still RedUp here, so the bearish row is expected in green; going back to
        // GreenUp then turns the same row red.
        BullBearSummaryParams p = params(1, 1, QStringLiteral("BEARISH"));
        s.view->setParams(p);
        pump();
        QCOMPARE(s.view->rows().at(0)->accentColor(), QColor(0x4C, 0xAF, 0x50));
        prefs->applyColorPreset(settings::ColorPreset::GreenUp);
        pump();
        QCOMPARE(s.view->rows().at(0)->accentColor(), QColor(0xFF, 0x52, 0x52));
    }

    void nameLine_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("hasDetail");
        QTest::addColumn<QString>("expected");
        QTest::newRow("timeframe") << "1h" << true << "BTCUSDT · 1h";
        // An empty detail and an absent one must read alike: the separator is dropped with the
        // detail, leaving "BTCUSDT" without a trailing dot.
        QTest::newRow("empty detail") << "" << true << "BTCUSDT";
        QTest::newRow("no detail") << "" << false << "BTCUSDT";
    }
    void nameLine()
    {
        QFETCH(QString, detail);
        QFETCH(bool, hasDetail);
        QFETCH(QString, expected);
        BullBearSummaryParams p = params(1, 0);
        // The explicit optional gives both branches of the conditional a common type; a plain
        // QString and nullopt have none.
        p.bullishCards[0].detail = hasDetail ? std::optional<QString>(detail) : std::nullopt;
        Shown s(p, {1280, 800});
        QWidget *line = require(s.view, SummaryRankRow::nameKey(QStringLiteral("BTCUSDT")));
        QCOMPARE(line->findChild<ui::PaintedText *>()->text(), expected);
    }

    void cardWithoutTapActionIsInert()
    {
        BullBearSummaryParams p = params(0, 0);
        int taps = 0;
        // The two cards differ in their tap action, so the differences checked below in chevron,
        // focus and clicks come from onTap.
        p.bullishCards = {coin(QStringLiteral("BTCUSDT"), true, &taps), coin(QStringLiteral("ETHUSDT"), true)};
        Shown s(p, {1280, 800});
        SummaryRankRow *tappable = s.view->rows().at(0);
        SummaryRankRow *inert = s.view->rows().at(1);
        QVERIFY(tappable->isTappable());
        QVERIFY(!inert->isTappable());
        QVERIFY(tappable->findChild<QLabel *>(QString::fromLatin1(SummaryRankRow::kChevron)));
        QVERIFY(!inert->findChild<QLabel *>(QString::fromLatin1(SummaryRankRow::kChevron)));
        QCOMPARE(inert->focusPolicy(), Qt::NoFocus);
        click(inert);
        QCOMPARE(taps, 0);
        click(tappable);
        QCOMPARE(taps, 1);
        tappable->setFocus();
        QTest::keyClick(tappable, Qt::Key_Space);
        QTest::keyClick(tappable, Qt::Key_Return);
        // One mouse click plus Space and Return makes 3: both keys act like a click on a row that
        // can be tapped.
        QCOMPARE(taps, 3);
    }

    // Width alone does not decide: 619 and 620 both expect two rows, the second because of its
    // tag, and 760 is the narrowest width here that expects one.
    void cardWidthPicksTheLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("619") << 619 << false;
        // At 620 px the one-row card's name part is too narrow for the "Strong Buy" tag.
        QTest::newRow("620, a tag too wide for the name part") << 620 << false;
        QTest::newRow("760") << 760 << true;
        QTest::newRow("360") << 360 << false;
        QTest::newRow("1100") << 1100 << true;
    }
    void cardWidthPicksTheLayout()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        // The card gets a tap action so that a missing chevron can come from the layout alone, not
        // from the card being inert.
        int taps = 0;
        // The row is its own top-level window, with no layout margins around it, so the width set
        // below is the card's width.
        SummaryRankRow row(coin(QStringLiteral("BTCUSDT"), true, &taps), 1, QColor(0x4C, 0xAF, 0x50), 2, 3);
        row.resize(width, 120);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Checked first because a window system or a minimum size may refuse the requested width,
        // and the layout would then be judged at another one.
        QCOMPARE(row.width(), width);
        QCOMPARE(row.isWide(), wide);
        QVERIFY(findOrNull(&row, SummaryRankRow::nameKey(QStringLiteral("BTCUSDT"))));
        QVERIFY(findOrNull(&row, SummaryRankRow::badgesKey(QStringLiteral("BTCUSDT"))));
        // The chevron belongs to the one-row card.
        QCOMPARE(bool(row.findChild<QLabel *>(QString::fromLatin1(SummaryRankRow::kChevron))), wide);
    }

    // A tag never shows cut: a card too narrow for its widest tag beside the name puts the tags
    // on their own line, or stays two rows rather than one; a card that narrows (the navigation
    // opening beside the list) re-places them.
    void tagsAreNeverCut_data()
    {
        // Equal widths test a fresh layout; a smaller second width tests tags that were already
        // placed and have to move.
        QTest::addColumn<int>("startWidth");
        QTest::addColumn<int>("width");
        QTest::newRow("360") << 360 << 360;
        QTest::newRow("500") << 500 << 500;
        QTest::newRow("640") << 640 << 640;
        QTest::newRow("760") << 760 << 760;
        QTest::newRow("1100") << 1100 << 1100;
        QTest::newRow("600 narrowed to 380") << 600 << 380;
        QTest::newRow("1100 narrowed to 660") << 1100 << 660;
    }
    void tagsAreNeverCut()
    {
        QFETCH(int, startWidth);
        QFETCH(int, width);
        SummaryCoinCard card = coin(QStringLiteral("BTCUSDT"), false, nullptr);
        // ToneBadge replaces the chips from coin() so that the search by type below finds exactly
        // these two, one short and one long enough to strain the narrow widths.
        card.tags = {[] { return new ui::ToneBadge(QStringLiteral("Now: Bearish"), QColor(0xFF, 0x52, 0x52), true); },
                     [] { return new ui::ToneBadge(QStringLiteral("Latest observation: 12-19 22:05"), QColor(0x90, 0x90, 0x90), false); }};
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *row = new SummaryRankRow(card, 1, QColor(0xFF, 0x52, 0x52), 2, 3);
        column->addWidget(row);
        // The stretch takes the spare height of the 400 px window, so the row is not pulled taller
        // than it needs.
        column->addStretch(1);
        window.resize(startWidth, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Resizing after the window is exposed makes the row narrow from a finished layout. The
        // widths are the window's; the row itself is smaller by the layout's margins.
        window.resize(width, 400);
        QTRY_COMPARE(window.width(), width);
        pump();
        const QList<ui::ToneBadge *> badges = row->findChildren<ui::ToneBadge *>();
        QCOMPARE(badges.size(), 2);
        for (ui::ToneBadge *badge : badges) {
            QVERIFY(badge->isVisible());
            // A badge's geometry is relative to its parent, which need not be the row, so its
            // corner is mapped into row coordinates for the second containment check.
            const QRect inRow(badge->mapTo(row, QPoint(0, 0)), badge->size());
            // A badge squeezed below its size hint would cut its text even while lying fully
            // inside its parent, so width and position are checked separately.
            QVERIFY2(badge->width() >= badge->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(badge->width()).arg(badge->sizeHint().width())));
            QVERIFY(badge->parentWidget()->rect().contains(badge->geometry()));
            QVERIFY2(row->rect().contains(inRow), qPrintable(QStringLiteral("%1,%2 %3x%4 of %5").arg(inRow.x()).arg(inRow.y())
                                                                   .arg(inRow.width()).arg(inRow.height()).arg(row->width())));
        }
    }

    // With stats, footer and tags gone, the name must still be visible and the height above zero,
    // and the tag container must not be created at all.
    void narrowCardWithoutStatsKeepsItsHead()
    {
        SummaryCoinCard card = coin(QStringLiteral("BTCUSDT"), true);
        card.stats.clear();
        card.footerStat.reset();
        card.tags.clear();
        SummaryRankRow row(card, 4, QColor(0x4C, 0xAF, 0x50), 2, 3);
        row.resize(360, 80);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(!row.isWide());
        QVERIFY(findOrNull(&row, SummaryRankRow::nameKey(QStringLiteral("BTCUSDT")))->isVisible());
        QVERIFY(!findOrNull(&row, SummaryRankRow::badgesKey(QStringLiteral("BTCUSDT"))));
        QVERIFY(row.sizeHint().height() > 0);
    }

    void explanationByWindowSize()
    {
        {
            // The inner block destroys this wide window before the compact one opens, so a single
            // view exists at a time.
            Shown s(params(2, 1), {1280, 800});
            QVERIFY(isShown(s.window.get(), BullBearSummaryView::aboutTextKey(kId)));
            QVERIFY(!findOrNull(s.window.get(), BullBearSummaryView::aboutKey(kId)));
            QCOMPARE(require<QLabel>(s.view, BullBearSummaryView::aboutTextKey(kId))->text(), s.view->params().aboutText);
        }
        // At 420 px the inline text gives way to a button that opens the same text in a dialog;
        // the two forms must not exist together.
        Shown s(params(2, 1), {420, 720});
        QVERIFY(!findOrNull(s.window.get(), BullBearSummaryView::aboutTextKey(kId)));
        auto *about = require<QPushButton>(s.window.get(), BullBearSummaryView::aboutKey(kId));
        QCOMPARE(about->text(), QStringLiteral("About this view"));
        click(about);
        QTRY_VERIFY(ui::currentModal(s.window.get()));
        QWidget *dialog = ui::currentModal(s.window.get());
        QCOMPARE(dialog->objectName(), QString::fromLatin1(BullBearSummaryView::kAboutDialog));
        bool textShown = false;
        // The labels are searched by content, so the test does not depend on where in the dialog
        // the text sits.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            textShown = textShown || label->text() == s.view->params().aboutText;
        QVERIFY(textShown);
        auto *done = require<QPushButton>(dialog, QString::fromLatin1(BullBearSummaryView::kAboutDone));
        QCOMPARE(done->text(), QStringLiteral("Done"));
        click(done);
        QTRY_VERIFY(!ui::currentModal(s.window.get()));
        // Growing the window into the wide class brings the inline text back.
        s.window->resize(1280, 800);
        QTRY_VERIFY(isShown(s.window.get(), BullBearSummaryView::aboutTextKey(kId)));
        QVERIFY(!findOrNull(s.window.get(), BullBearSummaryView::aboutKey(kId)));
    }

    void followsTheLanguage()
    {
        Shown s(params(3, 1), {1280, 800});
        l10n::CurrentCatalogue::instance().setLocale(u"zh");
        pump();
        const l10n::AppLocalizations &zh = l10n::CurrentCatalogue::instance().catalogue();
        // The expected titles come from the Chinese catalogue with the same counts, 3 and 1, so a
        // reworded translation does not break the test.
        QCOMPARE(segmentLabels(s.view), (QStringList{zh.topBullishTitle(3), zh.topBearishTitle(1)}));
        // Guards the comparison above, which would also pass if the catalogue had stayed in
        // English.
        QVERIFY(segmentLabels(s.view).at(0) != QStringLiteral("Top Bullish (3)"));
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("light 1280") << false << 1280;
        QTest::newRow("light 420") << false << 420;
        QTest::newRow("dark 1280") << true << 1280;
        QTest::newRow("dark 420") << true << 420;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        const ui::ThemeMode mode = dark ? ui::ThemeMode::Dark : ui::ThemeMode::Light;
        // Replaces the light theme from init() and must come before the view is built, so the
        // picture shows the view as created in that theme.
        useTheme(mode);
        BullBearSummaryParams p = params(3, 2);
        int taps = 0;
        p.bullishCards[0].onTap = [&taps] { ++taps; };
        Shown s(p, {width, 820});
        const QString theme = mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        QCOMPARE(s.view->rows().size(), 3);
        // Works for the two widths in the table: 1280 expects one-row cards and 420 expects
        // two-row ones. Widths in between would need their own rule.
        QCOMPARE(s.view->rows().at(0)->isWide(), width >= 1280);
        // Cards keep their own height; the free space of the list stays below them.
        for (SummaryRankRow *row : s.view->rows())
            QCOMPARE(row->height(), row->heightForWidth(row->width()));
        saveScreenshot(s.window.get(), QStringLiteral("bull_bear_summary_%1_%2").arg(theme).arg(width));
    }

    void screenshotChinese()
    {
        // The locale is set before the view exists, so this covers building in Chinese, whereas
        // followsTheLanguage() covers switching.
        l10n::CurrentCatalogue::instance().setLocale(u"zh");
        Shown s(params(3, 2, QStringLiteral("BEARISH")), {420, 760});
        saveScreenshot(s.window.get(), QStringLiteral("bull_bear_summary_zh"));
    }

    void screenshotRedUp()
    {
        // Here the preset is in place before the view is built, so the red bullish accent is its
        // first colour and not the result of an update.
        prefs->applyColorPreset(settings::ColorPreset::RedUp);
        Shown s(params(3, 2), {1280, 700});
        QCOMPARE(s.view->accentColor(), QColor(0xFF, 0x52, 0x52));
        saveScreenshot(s.window.get(), QStringLiteral("bull_bear_summary_red_up"));
    }

    void gallery()
    {
        // Both sides, an empty side, wide and narrow cards, and the About dialog in one picture each.
        QWidget window;
        window.setAutoFillBackground(true);
        auto *grid = new QHBoxLayout(&window);
        auto *left = new BullBearSummaryView(params(2, 0));
        auto *middle = new BullBearSummaryView(params(2, 0, QStringLiteral("BEARISH")));
        BullBearSummaryParams narrow = params(0, 2, QStringLiteral("BEARISH"));
        // Shares a window with two views that use kId; its own id keeps its object names apart
        // from theirs.
        narrow.id = QStringLiteral("narrow");
        auto *right = new BullBearSummaryView(narrow);
        right->setFixedWidth(380);
        // After the fixed 380 px on the right, about 1500 px are shared 2 to 1, leaving the left
        // view roughly 1000 px, enough for one-row cards.
        grid->addWidget(left, 2);
        grid->addWidget(middle, 1);
        grid->addWidget(right);
        window.resize(1900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pump(20);
        QVERIFY(left->rows().at(0)->isWide());
        // The left view also uses kId, but it shows the bullish side and has cards, so this name
        // can match the middle view alone.
        QVERIFY(isShown(&window, BullBearSummaryView::emptyKey(kId, QStringLiteral("bearish"))));
        QVERIFY(!right->rows().at(0)->isWide());
        saveScreenshot(&window, QStringLiteral("bull_bear_summary_gallery"));

        Shown compact(params(2, 1), {420, 720});
        click(require<QPushButton>(compact.window.get(), BullBearSummaryView::aboutKey(kId)));
        QTRY_VERIFY(ui::currentModal(compact.window.get()));
        pump(20);
        saveScreenshot(compact.window.get(), QStringLiteral("bull_bear_summary_about_dialog"));
        // The dialog is closed and its end awaited before compact goes out of scope, so its window
        // is not destroyed under an open modal.
        click(require<QPushButton>(ui::currentModal(compact.window.get()), QString::fromLatin1(BullBearSummaryView::kAboutDone)));
        QTRY_VERIFY(!ui::currentModal(compact.window.get()));
    }
};

QV_TEST_CLASS(BullBearSummaryViewTest)

#include "bull_bear_summary_view_test.moc"
