// Market Pulse's heat map as the user drives it: the combined map's coins and columns under each
// alignment chip, the filter summary, the symbol pick and its fallback, the chip rows by width,
// taps in both maps, and the screenshots of every view.
#include "market_pulse_rig.h"

#include "support/test_registry.h"

#include "analytics/pulse/market_pulse_state.h"
#include "analytics/pulse/market_pulse_widget.h"
#include "analytics/pulse/pulse_heatmap_view.h"
#include "analytics/pulse/pulse_tile_strip.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/quick_pick.h"
#include "widget_kit/widget_preference_keys.h"

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace testsupport;
using namespace pulsetest;

namespace {

// One "timeframe:label" text for each tile, in the strip's own order, so a comparison checks the
// order of the columns as well as their content.
QStringList tileColumns(const analytics::PulseTileStrip *strip)
{
    QStringList out;
    for (const analytics::PulseTile &tile : strip->tiles())
        out << tile.timeframe + QLatin1Char(':') + tile.status.label;
    return out;
}

// A strip's object name is the tiles key followed by the symbol, so cutting off the key's length
// leaves the symbol. The order is that of the strips on the map.
QStringList shownCoins(analytics::MarketPulseWidget *w)
{
    QStringList out;
    for (const analytics::PulseTileStrip *strip : w->strips())
        out << strip->objectName().mid(int(qstrlen(analytics::kPulseTilesKey)));
    return out;
}

// What a strip shows: each tile's column, status, score and whether it has a row and takes a tap,
// with its picture.
struct StripLook {
    QStringList tiles;
    QImage picture;
};

// Records a strip as plain values, so the record can still be compared after the strip is deleted.
// The texts tell what differs, and the picture catches what they can't, such as a colour.
StripLook lookOf(analytics::PulseTileStrip *strip)
{
    StripLook look;
    for (const analytics::PulseTile &tile : strip->tiles())
        look.tiles << QStringLiteral("%1:%2:%3:%4%5")
                          .arg(tile.timeframe, tile.status.label, tile.score)
                          .arg(int(tile.hasRow))
                          .arg(int(tile.tappable));
    look.picture = strip->grab().toImage();
    return look;
}

// The click goes to the strip, at the centre of the tile's rectangle in the strip's coordinates;
// `index` counts as in tiles(), from 0.
void tapTile(analytics::PulseTileStrip *strip, int index)
{
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tileRect(index).center());
}

} // namespace

// Each data row gets a new rig with the fixture served. The tests make their widget with show(),
// then act on it by mouse or through its state and wait for the map to follow.
class PulseHeatmapTest : public QObject {
    Q_OBJECT
    std::unique_ptr<PulseRig> rig;
    // The symbol and timeframe of each call to open the MACD view, in order. init empties it, so a
    // test sees only its own taps.
    QList<QPair<QString, QString>> opened;

    // Width, sign-in and stored preferences all come before the widget is made, so it starts with
    // the wanted view, chip and coin. It holds pointers into the rig, so the rig has to outlive
    // it.
    analytics::MarketPulseWidget *show(const QString &alignment = QStringLiteral("ALL"), const QString &symbol = QStringLiteral("ALL"),
                                       int width = 1280)
    {
        rig->window->resize(width, 800);
        rig->signIn();
        rig->prefs().setString(rig->scoped(widget_kit::pref::kMarketPulseViewPref), QStringLiteral("heatmap"));
        rig->prefs().setString(rig->scoped(analytics::kMarketPulseAlignmentPref), alignment);
        rig->prefs().setString(rig->scoped(analytics::kMarketPulseSymbolPref), symbol);
        widget_kit::HostedWidgetParams params;
        params.linkedCoin = &rig->linked;
        params.availableHeight = 760;
        params.onOpenFullScreen = [](const QVariant &) {};
        params.onOpenMacdInsights = [this](const QString &s, const QString &tf) { opened.append({s, tf}); };
        auto *widget = new analytics::MarketPulseWidget(rig->services(), params);
        // Adding the widget to the window's layout makes the window its parent, and so its owner.
        rig->window->layout()->addWidget(widget);
        // The macro returns without a value when it fails, which a function that returns a pointer
        // can't do, so it sits in a lambda. After a failure show() still goes on and returns the
        // widget.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(widget->state().reply() && !widget->state().loading(), 10000); }();
        return widget;
    }

private Q_SLOTS:
    // The fixture is served before any test calls show(), whose widget asks for it at once. A test
    // that needs another reply serves it later.
    void init()
    {
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        rig = std::make_unique<PulseRig>();
        rig->serve(pulseFixture());
        opened.clear();
    }
    void cleanup()
    {
        rig.reset();
        l10n::CurrentCatalogue::instance().setLocale(u"en");
        ui::theme().setMode(ui::ThemeMode::Light);
    }

    // An empty coin list means the map has to show its no-data view. An empty third column means
    // that BTCUSDT's tiles are not checked in that row.
    void combined_data()
    {
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QStringList>("btc");  // the tiles of BTCUSDT's card
        QTest::newRow("all: every column, the listed 1d too")
            << "ALL" << QStringList{"BTCUSDT", "ETHUSDT", "SOLUSDT"}
            << QStringList{"5m:Bullish", "1h:Mixed ▼", "4h:Missing", "1d:Missing"};
        // The chip narrows columns as well as coins: of BTCUSDT's four tiles only the mixed 1h one
        // is left.
        QTest::newRow("mixed: a stale mixed row gives no card") << "MIXED" << QStringList{"BTCUSDT"} << QStringList{"1h:Mixed ▼"};
        QTest::newRow("conflict takes a bearish divergence") << "CONFLICT" << QStringList{"ETHUSDT"} << QStringList{};
        QTest::newRow("bearish takes it too") << "BEARISH" << QStringList{"ETHUSDT"} << QStringList{};
        QTest::newRow("neutral: nothing") << "NEUTRAL" << QStringList{} << QStringList{};
    }
    // The chip's tap filters the combined map and is stored.
    void combined()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, coins);
        QFETCH(QStringList, btc);
        analytics::MarketPulseWidget *w = show();
        // Waits for the full map of three coins, so that the result after the tap is known to come
        // from the tap.
        QTRY_COMPARE(shownCoins(w).size(), 3);
        auto *button = require<analytics::PulseAlignmentChip>(w, QString::fromLatin1(analytics::kPulseAlignmentChipKey) + chip);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(w->state().alignmentFilter(), chip);
        // Writes the pending preferences now, so the stored value can be read without waiting for
        // a later save.
        w->state().flushMarketPulsePrefs();
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseAlignmentPref)), std::optional<QString>(chip));
        // Exactly the tapped chip is selected; the one that was on before has to go off.
        for (analytics::PulseAlignmentChip *c : w->chips())
            QCOMPARE(c->isSelected(), c->value() == chip);
        if (coins.isEmpty()) {
            QTRY_VERIFY(isShown(w, QString::fromLatin1(analytics::MarketPulseWidget::kNoData)));
            return;
        }
        QTRY_COMPARE(shownCoins(w), coins);
        if (!btc.isEmpty())
            QCOMPARE(tileColumns(w->strips().front()), btc);
        // Under this chip the first strip is ETHUSDT's, and only its bearish 1h column is left.
        if (chip == u"CONFLICT")
            QCOMPARE(tileColumns(w->strips().front()), QStringList{"1h:Bearish"});
    }

    void filterSummary_data()
    {
        // The summary is made of the coin and the chip's label at full width. `pick` is the coin
        // the dropdown has to show, which differs from the stored one when the reply lacks that
        // coin.
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("pick");
        QTest::newRow("wide mixed") << 1280 << "MIXED" << "ALL" << "All · MIXED" << "ALL";
        QTest::newRow("wide bullish one coin") << 1280 << "BULLISH" << "ETHUSDT" << "ETHUSDT · Bullish" << "ETHUSDT";
        QTest::newRow("narrow names the coin alone") << 400 << "BULLISH" << "ETHUSDT" << "ETHUSDT" << "ETHUSDT";
        QTest::newRow("a coin the reply lacks falls back to All") << 1280 << "ALL" << "XRPUSDT" << "All · All" << "ALL";
    }
    void filterSummary()
    {
        QFETCH(int, width);
        QFETCH(QString, alignment);
        QFETCH(QString, symbol);
        QFETCH(QString, summary);
        QFETCH(QString, pick);
        analytics::MarketPulseWidget *w = show(alignment, symbol, width);
        QTRY_COMPARE(w->filterBar()->summary(), summary);
        // The dropdown's key ends with its current pick, so finding it under this key already
        // proves what is picked.
        auto *dropdown = require<ui::QuickPickDropdown>(w, QString::fromLatin1(analytics::kPulseSymbolPickKey) + pick);
        // The All entry and the fixture's three coins. The stored coin that the reply lacks is not
        // added as a fifth.
        QCOMPARE(dropdown->spec().options.size(), 4);
        QCOMPARE(dropdown->spec().options[0].label, QStringLiteral("All"));
        QCOMPARE(dropdown->spec().options[1].label, QStringLiteral("BTC/USDT"));
        if (symbol == u"XRPUSDT") {
            // In memory only: the stored coin waits for the next save.
            QCOMPARE(w->state().selectedSymbol(), QStringLiteral("ALL"));
            // Even a forced write leaves XRPUSDT stored, because falling back to All does not
            // count as a change by the user. The coin can so be picked again when a later reply
            // has it.
            w->state().flushMarketPulsePrefs();
            QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)), std::optional<QString>(symbol));
            QTRY_COMPARE(shownCoins(w).size(), 3);
        }
    }

    // Wide: the chips sit in the controls and only All has a label; narrow: a row of their own,
    // every chip labelled.
    void chipRows()
    {
        analytics::MarketPulseWidget *w = show();
        // The number of chips is the same at both widths; only their place, height and labels
        // change.
        QTRY_COMPARE(w->chips().size(), 6);
        QVERIFY(!isShown(w, QString::fromLatin1(analytics::kPulseDirectionFilters)));
        for (analytics::PulseAlignmentChip *c : w->chips()) {
            QCOMPARE(c->showsLabel(), c->value() == u"ALL");
            QCOMPARE(c->height(), analytics::kPulseChipHeightWide);
        }
        // Crosses from wide to narrow on a living widget. The chips are asked for again
        // afterwards, since those from the wide layout may be gone.
        rig->window->resize(400, 800);
        QTRY_VERIFY(isShown(w, QString::fromLatin1(analytics::kPulseDirectionFilters)));
        QTRY_COMPARE(w->chips().size(), 6);
        for (analytics::PulseAlignmentChip *c : w->chips()) {
            QVERIFY(c->showsLabel());
            QCOMPARE(c->height(), analytics::kPulseChipHeightNarrow);
            QVERIFY(w->findChild<QScrollArea *>(QString::fromLatin1(analytics::kPulseDirectionFilters))->isAncestorOf(c));
        }
        // The legend wraps to a second line here, and the status line is tall enough for it.
        auto *status = w->findChild<QWidget *>(QString::fromLatin1(analytics::MarketPulseWidget::kStatusHeader));
        QVERIFY(status);
        const QList<QLabel *> legend = status->findChildren<QLabel *>();
        // A label whose top lies below the first label's top means the legend has wrapped.
        // Positions are mapped to the status line, because labels may sit in different parents.
        QTRY_VERIFY(std::any_of(legend.begin(), legend.end(), [&](QLabel *l) { return l->mapTo(status, QPoint()).y() > legend.front()->mapTo(status, QPoint()).y(); }));
        // The bottom edge of every visible label has to lie within the status line; otherwise the
        // second line would be cut off.
        for (QLabel *label : legend)
            if (label->isVisible())
                QVERIFY2(label->mapTo(status, QPoint(0, label->height())).y() <= status->height(), qPrintable(label->text()));
        saveScreenshot(rig->window.get(), QStringLiteral("market_pulse_chips_400_light_en"));
    }

    // A tile of the combined map selects the coin (and links it); one coin's tiles open the MACD
    // view, but a tile without a row does nothing.
    void taps()
    {
        analytics::MarketPulseWidget *w = show();
        QTRY_COMPARE(shownCoins(w).size(), 3);
        // The first tile of the first strip, which is BTCUSDT's. In the combined map a tap picks
        // the coin and does not open the MACD view.
        tapTile(w->strips().front(), 0);
        QCOMPARE(w->state().selectedSymbol(), QStringLiteral("BTCUSDT"));
        // The linked coin gets the form with a slash, while the state and the stored preference
        // keep BTCUSDT.
        QCOMPARE(rig->linked.setCoins, QStringList{QStringLiteral("BTC/USDT")});
        w->state().flushMarketPulsePrefs();
        QCOMPARE(rig->prefs().getString(rig->scoped(analytics::kMarketPulseSymbolPref)), std::optional<QString>(QStringLiteral("BTCUSDT")));
        QTRY_COMPARE(shownCoins(w), QStringList{QStringLiteral("BTCUSDT")});
        // Fetched after the switch to one coin, as the strip of the combined map may have been
        // replaced.
        analytics::PulseTileStrip *strip = w->strips().front();
        QCOMPARE(tileColumns(strip), (QStringList{"5m:Bullish", "1h:Mixed ▼", "4h:Missing", "1d:Missing"}));
        tapTile(strip, 2);  // 4h: no row
        QVERIFY(opened.isEmpty());
        tapTile(strip, 1);
        // The 1h tile passes on BTCUSDT and the 5m tile below BTC/USDT, so the receiver of this
        // call meets both spellings.
        QCOMPARE(opened, (QList<QPair<QString, QString>>{{QStringLiteral("BTCUSDT"), QStringLiteral("1h")}}));
        tapTile(strip, 0);
        QCOMPARE(opened.last(), (QPair<QString, QString>{QStringLiteral("BTC/USDT"), QStringLiteral("5m")}));
        // The coin's name in the combined map selects it too.
        w->state().selectPulseSymbol(QStringLiteral("ALL"));
        QTRY_COMPARE(shownCoins(w).size(), 3);
        QTest::mouseClick(require<QToolButton>(w, QString::fromLatin1(analytics::kPulseCoinKey) + QStringLiteral("ETHUSDT")),
                          Qt::LeftButton);
        QCOMPARE(w->state().selectedSymbol(), QStringLiteral("ETHUSDT"));
    }

    void sameCoinsRefresh_data()
    {
        QTest::addColumn<QByteArray>("next");
        QTest::addColumn<bool>("inPlace");
        // Changes only the first row's cells and keeps its symbol, so the set of coins stays the
        // same and the strips can be reused.
        json::Object rescored = pulseObject();
        json::Object first = rescored["combined_heatmap"].as_array()[0].as_object();
        first["alignment"] = json::str(QStringLiteral("BEARISH_ALIGNED"));
        first["alignment_score"] = 12.5;
        first["macd_direction"] = json::str(QStringLiteral("BEARISH"));
        rescored["combined_heatmap"].as_array()[0] = std::move(first);
        json::Object fewer = pulseObject();
        // Leaves out every row whose symbol begins with ETH. A row without a symbol counts as an
        // empty text and is kept.
        json::Array kept;
        for (const json::Value &row : fewer["combined_heatmap"].as_array())
            if (!json::string(row, QStringLiteral("symbol")).value_or(QString()).startsWith(QStringLiteral("ETH")))
                kept.push_back(row);
        fewer["combined_heatmap"] = std::move(kept);
        QTest::newRow("same coins, new cells: updated in place") << json::encode(rescored) << true;
        QTest::newRow("a coin gone: built again") << json::encode(fewer) << false;
    }
    // A refresh of the combined map shows what a map built from that reply shows, whether the
    // built coins were given their new cells in place or the map was built again.
    void sameCoinsRefresh()
    {
        QFETCH(QByteArray, next);
        QFETCH(bool, inPlace);
        analytics::MarketPulseWidget *w = show();
        QTRY_COMPARE(shownCoins(w).size(), 3);
        const StripLook before = lookOf(w->strips().front());
        // Marks the strip object itself. Strips built anew lack the property and read as false, so
        // the mark shows whether this one was updated or replaced.
        w->strips().front()->setProperty("sameCoinsProbe", true);
        // Hands the parsed reply straight to the state, so the refresh does not depend on a timer
        // or a request.
        w->state().setReply(std::make_shared<const analytics::PulseReplyRecord>(analytics::readMarketPulseReply(pulseObject(next))));
        QTRY_VERIFY(w->strips().front()->property("sameCoinsProbe").toBool() == inPlace);
        QCoreApplication::processEvents();
        const QStringList refreshedCoins = shownCoins(w);
        std::vector<StripLook> refreshed;
        for (analytics::PulseTileStrip *strip : w->strips())
            refreshed.push_back(lookOf(strip));
        // Guards the comparison below: if the changed cells looked like the old ones, a map that
        // was never refreshed would pass.
        if (inPlace)
            QVERIFY(refreshed.front().tiles != before.tiles);  // the fixture's change is visible
        // The looks are copies by now, so the widget can go. It is deleted first so that the new
        // one has the window to itself and gets the same room, which the pictures depend on.
        delete w;
        // The second widget loads the same reply in the ordinary way and so gives the standard for
        // the refreshed one.
        rig->serve(next);
        analytics::MarketPulseWidget *fresh = show();
        QTRY_COMPARE(shownCoins(fresh), refreshedCoins);
        QCoreApplication::processEvents();
        const std::vector<analytics::PulseTileStrip *> strips = fresh->strips();
        QCOMPARE(strips.size(), refreshed.size());
        for (size_t i = 0; i < strips.size(); ++i) {
            const StripLook built = lookOf(strips[i]);
            QCOMPARE(refreshed[i].tiles, built.tiles);
            // Sizes are compared first, so a layout difference is told apart from a difference in
            // drawing.
            QCOMPARE(refreshed[i].picture.size(), built.picture.size());
            QVERIFY2(refreshed[i].picture == built.picture, qPrintable(refreshedCoins.value(int(i))));
        }
    }

    // Four views, two widths, two themes and two languages make 32 rows. Each name holds all four
    // values, so no picture overwrites another.
    void screenshots_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("language");
        for (const char *view : {"summary", "heatmap_list", "heatmap_grid", "coin"})
            for (int width : {1280, 400})
                for (const char *theme : {"light", "dark"})
                    for (const char *language : {"en", "zh"})
                        QTest::newRow(qPrintable(QStringLiteral("market_pulse_%1_%2_%3_%4")
                                                     .arg(QLatin1String(view))
                                                     .arg(width)
                                                     .arg(QLatin1String(theme), QLatin1String(language))))
                            << QString::fromLatin1(view) << width << QString::fromLatin1(theme) << QString::fromLatin1(language);
    }
    void screenshots()
    {
        QFETCH(QString, view);
        QFETCH(int, width);
        QFETCH(QString, theme);
        QFETCH(QString, language);
        ui::theme().setMode(theme == u"dark" ? ui::ThemeMode::Dark : ui::ThemeMode::Light);
        l10n::CurrentCatalogue::instance().setLocale(language);
        // Saved before show(), so the widget finds its list or grid layout when it is made.
        rig->layouts.saveCardViewMode(QString::fromLatin1(analytics::kMarketPulseLayoutId),
                               view == u"heatmap_grid" ? settings::CardLayout::Grid : settings::CardLayout::List);
        analytics::MarketPulseWidget *w = show(QStringLiteral("ALL"), view == u"coin" ? QStringLiteral("BTCUSDT") : QStringLiteral("ALL"), width);
        // show() always stores the heat map as the view, so the summary has to be chosen on the
        // finished widget.
        if (view == u"summary")
            w->state().selectView(QStringLiteral("summary"));
        QTRY_VERIFY(w->content()->currentWidget()->isVisible());
        // A short wait for layout and painting to settle before the picture is taken.
        QTest::qWait(50);
        saveScreenshot(rig->window.get(), QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Adds the class to the test run; the moc include that follows belongs to the Q_OBJECT class
// defined above.
QV_TEST_CLASS(PulseHeatmapTest)
#include "pulse_heatmap_test.moc"
