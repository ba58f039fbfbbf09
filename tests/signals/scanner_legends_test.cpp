// The legends of Scanner Intelligence: the entries of each section, the Signal Replay legend with
// and without trades, its keys, the red-up swap and a user's caution colour, and the header's
// legend toggle that follows them.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "l10n/catalogue.h"
#include "settings/app_theme.h"
#include "settings/market_colors.h"
#include "settings/widgets/legend_toggle.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_legends.h"
#include "ui/theme.h"

#include <QPainter>
#include <QTest>

using namespace testsupport;
using namespace intelligencetest;

namespace legends_test_parts {

// Keeps the order of the entries, so comparing the result with a list checks count, order and
// wording in one step. No entries give an empty list.
QStringList labelsOf(const std::vector<sig::ScannerLegendEntry> &entries)
{
    QStringList labels;
    for (const sig::ScannerLegendEntry &e : entries)
        labels << e.label;
    return labels;
}

// Returns a reference into the vector it is given, so callers keep that vector in a local of their
// own. With a label used twice the first entry wins; a label that is absent throws, which ends the
// test instead of comparing some other entry.
const sig::ScannerLegendEntry &entryLabelled(const std::vector<sig::ScannerLegendEntry> &entries, const QString &label)
{
    for (const sig::ScannerLegendEntry &e : entries)
        if (e.label == label)
            return e;
    throw std::runtime_error("no legend entry " + label.toStdString());
}

// Draws the trade-entry sample off screen and reads one pixel near its middle. The painter gets no
// colour from here, so the result shows which colour it looks up by itself at the moment of
// painting.
QColor paintedTriangle()
{
    QImage image(13, 13, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; cleared to transparent, a pixel the painter misses
    // cannot pass for its colour.
    image.fill(Qt::transparent);
    QPainter p(&image);
    widget_kit::TradeEntryLegendPainter{}.paint(p, QSizeF(13, 13));
    // Painting is finished before the image is read.
    p.end();
    return image.pixelColor(6, 7);
}

} // namespace legends_test_parts

using namespace legends_test_parts;

class ScannerLegendsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScannerIntelligenceRig> rig;

    // Looked up through the rig's window on each call, so it works only between init() and
    // cleanup(), while a rig exists.
    const l10n::AppLocalizations &l() const { return l10n::catalogueOf(rig->window.get()); }

private Q_SLOTS:
    // Each test, and each data row, gets a rig of its own, so colours or choices set on one rig's
    // objects do not carry over. The themes come first because the rig shows its window in its
    // constructor.
    void init()
    {
        settings::applyAppThemes();
        rig = std::make_unique<ScannerIntelligenceRig>();
        rig->signIn();
    }
    void cleanup() { rig.reset(); }

    // The labels are compared in order. Only the replay legend varies with the reply here, so the
    // other sections are given an empty one.
    void entriesBySection_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("labels");
        // The nine entries that the replay legend has in any case; "Trade entry" is the tenth and
        // comes last.
        const QStringList replayWithoutTrades{"Price",           "Support",         "Resistance",
                                              "Early warning",   "Breakout watch",  "Breakout / breakdown",
                                              "Confirmed breakout", "Failed breakout", "Confidence"};
        QTest::newRow("rotation") << "rotation" << QByteArray("{}") << QStringList{"Bullish", "Bearish", "Neutral", "Breakouts"};
        QTest::newRow("confluence") << "confluence" << QByteArray("{}") << QStringList{"Bullish", "Bearish", "Neutral"};
        QTest::newRow("funnel") << "funnel" << QByteArray("{}") << QStringList{"Bullish", "Bearish"};
        QTest::newRow("summary") << "leaders" << QByteArray("{}") << QStringList{};
        QTest::newRow("outcomes") << "outcomes" << QByteArray("{}") << QStringList{};
        // The builder gives this view no entries, yet headerToggleFollowsTheLegend expects the
        // page to offer the toggle for it. An empty list here therefore does not mean that the
        // toggle is hidden.
        QTest::newRow("breakout lifecycle") << "recentBreakouts" << QByteArray("{}") << QStringList{};
        QTest::newRow("replay, no trade list") << "replay" << QByteArray("{}") << replayWithoutTrades;
        QTest::newRow("replay, trades not a list") << "replay" << QByteArray(R"({"trade_outcomes":{"a":1}})") << replayWithoutTrades;
        QTest::newRow("replay, no trade objects") << "replay" << QByteArray(R"({"trade_outcomes":[1,"x",null]})") << replayWithoutTrades;
        // One object in the list is enough: the 7 is passed over and the trade after it adds the
        // entry. In the row above, [1,"x",null] holds no object and adds nothing.
        QTest::newRow("replay, one trade") << "replay" << QByteArray(R"({"trade_outcomes":[7,{"symbol":"BTCUSDT"}]})")
                                           << replayWithoutTrades + QStringList{"Trade entry"};
    }
    void entriesBySection()
    {
        QFETCH(QString, section);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, labels);
        const std::optional<sig::ScannerIntelligenceReply> data = sig::readScannerIntelligenceReply(objectOf(reply));
        // The name is dereferenced unchecked, so the section column must hold names that
        // intelligenceViewFromName knows.
        QCOMPARE(labelsOf(sig::buildSectionLegend(l(), *sig::intelligenceViewFromName(section), data)), labels);
    }

    void replayKeysAndSamples()
    {
        // An empty object already counts as a trade, which gives all ten entries and fixes the
        // indices used below: 0 to 2 the level lines, 3 to 7 the statuses, 8 the confidence, 9 the
        // trade.
        const auto entries = sig::buildSectionLegend(l(), sig::IntelligenceView::replay, sig::readScannerIntelligenceReply(objectOf(R"({"trade_outcomes":[{}]})")));
        QStringList keys;
        QList<int> glyphs;
        for (const sig::ScannerLegendEntry &e : entries) {
            keys << e.key;
            glyphs << int(e.glyphs.size());
        }
        // The three level lines carry no key; the other seven do, and the page's tests find the
        // painted markers by these keys.
        QCOMPARE(keys, (QStringList{"", "", "", "replay-legend:early", "replay-legend:WATCH", "replay-legend:BREAKOUT",
                                    "replay-legend:CONFIRMED", "replay-legend:FAILED", "replay-legend:confidence",
                                    "replay-legend:trade"}));
        // The level lines have no glyphs and are described by their thickness instead. Early
        // warning, breakout and confirmed show two samples each, the rest a single one.
        QCOMPARE(glyphs, (QList<int>{0, 0, 0, 2, 1, 2, 2, 1, 1, 1}));
        QCOMPARE(entries[0].thickness, 3.0);
        QCOMPARE(entries[1].thickness, 2.0);
        // The status samples are the replay chart's own markers.
        const widget_kit::BreakoutMarkerColors scheme{ui::theme().colors().surface, ui::theme().colors().error};
        // The second of the two confirmed samples is the falling one, hence the down colour in the
        // comparison. std::get throws if the glyph is another kind of painter, so a changed order
        // of glyphs fails here too.
        const auto &confirmed = std::get<widget_kit::LegendMarkerPainter>(entries[6].glyphs[1]).marker;
        QCOMPARE(confirmed, *widget_kit::breakoutLevelLineStyle(QStringLiteral("CONFIRMED"), widget_kit::conventionDownColor(), scheme));
        QCOMPARE(std::get<widget_kit::LegendDotPainter>(entries[8].glyphs[0]).radius, 1.5);
    }

    void redUpSwapsTheSamples_data()
    {
        QTest::addColumn<bool>("redUp");
        QTest::newRow("green rising") << false;
        QTest::newRow("red rising") << true;
    }
    // Builds the legends after the preset is applied and passes them no colours: they have to find
    // the rig's preferences, which the rig installed for its window.
    void redUpSwapsTheSamples()
    {
        QFETCH(bool, redUp);
        if (redUp)
            rig->colors.applyColorPreset(settings::ColorPreset::RedUp);
        const QColor green(0x22, 0xC5, 0x5E), red(0xEF, 0x44, 0x44);
        // Rising and falling swap as a pair: with the preset, Bullish and Support turn red while
        // Bearish and Resistance turn green.
        const QColor rising = redUp ? red : green, falling = redUp ? green : red;
        const auto rotation = sig::buildSectionLegend(l(), sig::IntelligenceView::rotation, std::nullopt);
        QCOMPARE(entryLabelled(rotation, QStringLiteral("Bullish")).color, rising);
        QCOMPARE(entryLabelled(rotation, QStringLiteral("Bearish")).color, falling);
        // The replay legend is complete enough without a reply: its level lines are there before
        // anything has loaded.
        const auto replay = sig::buildSectionLegend(l(), sig::IntelligenceView::replay, std::nullopt);
        QCOMPARE(entryLabelled(replay, QStringLiteral("Support")).color, rising);
        QCOMPARE(entryLabelled(replay, QStringLiteral("Resistance")).color, falling);
        // The trade triangle is painted in the rising colour, so it swaps along with Bullish and
        // Support.
        QCOMPARE(paintedTriangle(), rising);
    }

    // The Breakouts swatch takes its colour from the caution role, so a user's own colour for that
    // role must reach it unchanged.
    void cautionColourOfTheUser()
    {
        rig->colors.setCustomRoleColor(settings::ChartColor::Caution, QColor(0x12, 0x34, 0x56));
        const auto rotation = sig::buildSectionLegend(l(), sig::IntelligenceView::rotation, std::nullopt);
        const sig::ScannerLegendEntry &breakouts = entryLabelled(rotation, QStringLiteral("Breakouts"));
        QCOMPARE(breakouts.kind, sig::ScannerLegendEntry::Kind::OutlinedSwatch);
        QCOMPARE(breakouts.color, QColor(0x12, 0x34, 0x56));
    }

    void headerToggleFollowsTheLegend()
    {
        // This one body answers every request of the test, whichever view is selected later. It is
        // set before the page exists, since the page loads by itself.
        rig->serve(fixture(QStringLiteral("leaders")));
        sig::ScannerIntelligenceServices services;
        services.api = &rig->api;
        services.session = &rig->session;
        services.canSeeShadowBookSections = [] { return true; };
        auto *page = new sig::ScannerIntelligencePage(services, {}, rig->window.get());
        rig->window->layout()->addWidget(page);
        QTRY_VERIFY(!page->state().loading());
        // Looks the toggle up afresh at each call, as selecting a view may show or hide it.
        const auto toggleShown = [&] { return isShown(page, QString::fromLatin1(sig::ScannerIntelligencePage::kLegendToggle)); };
        // The page starts on the summary, whose legend is empty: neither the toggle nor the legend
        // row may show.
        QVERIFY(!toggleShown());
        QVERIFY(!page->legend()->isVisible());
        // Views with and without the toggle alternate, so both showing and hiding are exercised.
        // The funnel has to stay last, because the checks after the loop read its legend.
        for (const auto &[view, shown] : {std::pair{sig::IntelligenceView::rotation, true}, {sig::IntelligenceView::outcomes, false},
                                          {sig::IntelligenceView::replay, true}, {sig::IntelligenceView::recentBreakouts, true},
                                          {sig::IntelligenceView::funnel, true}}) {
            page->state().selectView(view);
            // Compared right after the selection, without waiting: the toggle depends on the
            // selected view and not on the reply still to come.
            QCOMPARE(toggleShown(), shown);
            QCOMPARE(page->showsLegendToggle(), shown);
        }
        // On the funnel: two entries, hidden with the legend.
        QVERIFY(page->legend()->isVisible());
        QCOMPARE(page->legend()->entryViews().size(), 2);
        click(require<settings::LegendToggleButton>(page, QString::fromLatin1(sig::ScannerIntelligencePage::kLegendToggle)));
        // The click changes the state and the legend row follows it. The toggle itself stays,
        // since it is the way to bring the legend back.
        QVERIFY(!page->state().showLegend());
        QVERIFY(!page->legend()->isVisible());
        // The replay legend's markers carry their keys.
        click(require<settings::LegendToggleButton>(page, QString::fromLatin1(sig::ScannerIntelligencePage::kLegendToggle)));
        // The legend was switched on again before this, or the replay markers would stay hidden
        // and the wait below would run out.
        page->state().selectView(sig::IntelligenceView::replay);
        QTRY_VERIFY(isShown(page, QStringLiteral("replay-legend:CONFIRMED")));
        // Nine and not ten: the reply served here brings no trade, so the legend ends at
        // Confidence.
        QCOMPARE(page->legend()->entryViews().size(), 9);
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in this .cpp file.
QV_TEST_CLASS(ScannerLegendsTest)
#include "scanner_legends_test.moc"
