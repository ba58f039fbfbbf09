// One Trend Tracker coin row: the duration texts, the note (the live reversal winning), the
// evidence cells shown or hidden by the row's fields, rounding half away from zero, and the
// symbol link opening the trimmed symbol.
#include "trend_tracker_rig.h"

#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "analytics/trends/trend_coin_row.h"
#include "analytics/trends/trend_vocabulary.h"
#include "l10n/catalogue.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QTest>

using namespace trendtest;

namespace {

// The texts of a built row: every painted text in order, joined by "|".
QStringList rowTexts(QWidget *row)
{
    // findChildren walks the whole tree under the row, so texts nested in cells are found too. A
    // text whose parent is an InfoChip is left out, because a chip's label is checked through the
    // chip itself, and empty texts are dropped so that a blank label cannot shift the expected
    // list.
    QStringList texts;
    for (ui::PaintedText *t : row->findChildren<ui::PaintedText *>())
        if (!t->text().isEmpty() && !qobject_cast<ui::InfoChip *>(t->parentWidget()))
            texts << t->text();
    return texts;
}

} // namespace

// QtTest calls a _data slot before init(), once for all its rows, so the data slots build plain
// values and leave the rig alone. init() and cleanup() then run around each row, which gives every
// row a fresh rig.
class TrendCoinRowTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TrendRig> rig;
    // The expected notes below are English sentences, so they match only while the catalogue
    // returned here is the English one.
    const l10n::AppLocalizations &l() const { return l10n::catalogueOf(nullptr); }

    // Reads the JSON row the way a reply's row is read and builds one card from it, owned by the
    // caller. The default window of 6 is where the "6h" in the price cell's expected text comes
    // from.
    std::unique_ptr<QWidget> build(const json::Object &row, int window = 6, std::function<void(const QString &)> open = {})
    {
        analytics::TrendRowContext context;
        context.windowHours = window;
        context.onOpenCoin = std::move(open);
        // This coin dies when build() returns, while the card lives on in the caller. The row is
        // handed its address, so whatever the card shows or opens later has to be taken from the
        // coin during the build call.
        const analytics::TrendCoin coin = analytics::readTrendCoin(row);
        std::unique_ptr<QWidget> card(analytics::buildTrendCoinRow(context, &coin));
        // The card has no parent and no layout to size it, so it gets a fixed size here.
        card->resize(900, 200);
        return card;
    }

private Q_SLOTS:
    void init() { rig = std::make_unique<TrendRig>(); }
    void cleanup() { rig.reset(); }

    // Age and hold come from the same minutes but are worded differently: 135 minutes is "2h 15m"
    // as an age and "2h" as a hold. From 1440 minutes on both show whole days.
    void durations_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("age");
        QTest::addColumn<QString>("hold");
        // Without minutes the two part ways: the age is a dash, while the hold says it lasted at
        // least the whole window, here "24h+".
        QTest::newRow("nothing: - and W h+") << QByteArray("{}") << 24 << "-" << "24h+";
        QTest::newRow("59 min") << QByteArray(R"({"trend_age_minutes": 59, "hold_minutes": 59})") << 6 << "59m" << "59m";
        QTest::newRow("60 min") << QByteArray(R"({"trend_age_minutes": 60, "hold_minutes": 60})") << 6 << "1h 0m" << "1h";
        QTest::newRow("135 min") << QByteArray(R"({"trend_age_minutes": 135, "hold_minutes": 135})") << 6 << "2h 15m" << "2h";
        QTest::newRow("1439 min") << QByteArray(R"({"trend_age_minutes": 1439, "hold_minutes": 1439})") << 6 << "23h 59m" << "23h";
        QTest::newRow("1440 min") << QByteArray(R"({"trend_age_minutes": 1440, "hold_minutes": 1440})") << 6 << "1d" << "1d";
        // 2879 minutes is one minute short of two days and still reads "1d", so days are cut and
        // not rounded. The age is sent as text here to show that it is read as a number all the
        // same.
        QTest::newRow("2879 min") << QByteArray(R"({"trend_age_minutes": "2879", "hold_minutes": 2879})") << 6 << "1d" << "1d";
        // The flag replaces the 20 minutes by the window, so the age reads "6h+". The hold has no
        // minutes in this row and reaches the same text by its own fallback.
        QTest::newRow("lower bound wins") << QByteArray(R"({"trend_age_minutes": 20, "trend_age_lower_bound": true})") << 6 << "6h+" << "6h+";
        // A flag counts when it is the JSON value true; the text "true" leaves it off, so the age
        // stays "20m". The hold falls back to the window of 1 hour.
        QTest::newRow("lower bound as text") << QByteArray(R"({"trend_age_minutes": 20, "trend_age_lower_bound": "true"})") << 1 << "20m" << "1h+";
    }
    void durations()
    {
        QFETCH(QByteArray, row);
        QFETCH(int, window);
        QFETCH(QString, age);
        QFETCH(QString, hold);
        const analytics::TrendCoin r = analytics::readTrendCoin(trendObject(row));
        QCOMPARE(analytics::formatTrendAge(r, window), age);
        QCOMPARE(analytics::formatMacroHold(r, window), hold);
    }

    // The rows go from no data to the statuses, and pair a status with and without the field that
    // its sentence needs.
    void notes_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("note");
        QTest::newRow("nothing") << QByteArray("{}") << "No clear intraday direction. Nothing to act on yet.";
        // Status and side alone would give the "Strong and stable" note of the next row. The
        // reversal replaces it, and the side it names is lifecycle_direction (Short), not side
        // (Long).
        QTest::newRow("live reversal wins over strong")
            << QByteArray(R"({"status": "strong", "side": "LONG", "live_reversal": true, "lifecycle_direction": "SHORT"})")
            << "The live reading turned Short in the last few minutes; the 30-minute reading has not caught up yet. Provisional until it does.";
        QTest::newRow("live reversal as text does not count")
            << QByteArray(R"({"status": "strong", "side": "LONG", "live_reversal": "true"})") << "Strong and stable on the Long side.";
        // With no side to name, the sentence changes as a whole instead of leaving a gap in the
        // other one.
        QTest::newRow("fading without side") << QByteArray(R"({"status": "fading"})")
                                             << "Lost its intraday direction in the last hour. Treat earlier readings as weaker.";
        QTest::newRow("fading short") << QByteArray(R"({"status": "fading", "side": "SHORT"})")
                                      << "The Short side lost strength in the last hour. If you follow it, watch for a turn.";
        QTest::newRow("counter trend") << QByteArray(R"({"status": "counter_trend", "side": "SHORT", "trend": "STRONG_UP"})")
                                       << "Intraday Short runs against the Strong Up macro trend, often a pullback. Wait until it rejoins or breaks the macro trend.";
        QTest::newRow("building aligned") << QByteArray(R"({"status": "building", "side": "LONG", "aligned": true})")
                                          << "The Long side gained strength in the last hour and agrees with the macro trend: the clearest case to study.";
        // The count arrives as the text "4" and still ends up in the sentence.
        QTest::newRow("choppy") << QByteArray(R"({"status": "choppy", "side_changes": "4"})")
                                << "Switched side 4 times in this window. No clear direction, usually best to wait.";
        // Statuses are matched with their exact case, so "Steady" is unknown and falls to the
        // quiet note even though a side is given.
        QTest::newRow("Steady in capitals is quiet") << QByteArray(R"({"status": "Steady", "side": "LONG"})")
                                                     << "No clear intraday direction. Nothing to act on yet.";
    }
    void notes()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, note);
        QCOMPARE(analytics::trendRowNote(l(), analytics::readTrendCoin(trendObject(row))), note);
    }

    // A row with only its symbol: the neutral header, the fallback chips and note, and exactly
    // the cells that are always there.
    void onlyASymbol()
    {
        // The window is 24 here, so the hold fallback in the list below reads "24h+".
        const json::Object row = trendObject(R"({"symbol": "BTC"})");
        auto card = build(row, 24);
        QCOMPARE(card->objectName(), QStringLiteral("trend-tracker-row:BTC"));
        auto *intraday = card->findChild<ui::PaintedText *>(QStringLiteral("trend-tracker-intraday:BTC"));
        QCOMPARE(intraday->text(), QStringLiteral("Intraday Neutral 0"));
        QCOMPARE(intraday->effectiveColor(), ui::theme().colors().outline);
        QVERIFY(card->findChild<ui::InfoChip *>(QStringLiteral("trend-tracker-lifecycle-chip:")));
        QCOMPARE(card->findChild<ui::InfoChip *>(QStringLiteral("trend-tracker-lifecycle-chip:"))->label(), QStringLiteral("Dormant"));
        QCOMPARE(card->findChild<ui::InfoChip *>(QStringLiteral("trend-tracker-status-chip:quiet"))->label(), QStringLiteral("Quiet"));
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("trend-tracker-timeline:BTC")));
        // The whole list is compared, so a cell that appears without its field fails the test as
        // surely as a missing one. Live, higher timeframe, changed, price and first seen are
        // absent because the row has none of their fields.
        QCOMPARE(rowTexts(card.get()),
                 QStringList({"Intraday Neutral 0", "No clear intraday direction. Nothing to act on yet.", "Macro ", "24h+",
                              "Velocity ", "0/h", "Confidence ", "0%", "Confirmations ", "0", "Trend age ", "-",
                              "Confirming timeframe ", "-"}));
        // The sparkline is built even when there is no series, and simply holds no values.
        auto *line = card->findChild<analytics::TrendSparkline *>(QStringLiteral("trend-sparkline:BTC"));
        QVERIFY(line->values().empty());
    }

    // The key is the middle of the cell's object name, and the text is the cell's painted texts
    // joined by "|", so "Live 15m |+13/h ▲" is a label followed by a value.
    void cells_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");  // empty: the cell is hidden
        // The score is shown without its sign, since the side is given in words: -72.6 becomes
        // "Short 73".
        QTest::newRow("short score rounds half away") << QByteArray(R"({"value": -72.6, "side": "SHORT"})") << "intraday" << "Intraday Short 73";
        QTest::newRow("live hidden when not fresh") << QByteArray(R"({"live_velocity": 12})") << "live" << "";
        QTest::newRow("live fresh as text hidden") << QByteArray(R"({"live_fresh": "true", "live_velocity": 12})") << "live" << "";
        // 12.5 rounds away from zero to +13, and the positive acceleration adds the upward arrow.
        // In the next row -12.4 rounds to -12 and the negative acceleration turns the arrow down.
        QTest::newRow("live speeding up") << QByteArray(R"({"live_fresh": true, "live_velocity": 12.5, "live_acceleration": 1})") << "live" << "Live 15m |+13/h ▲";
        QTest::newRow("live slowing, negative") << QByteArray(R"({"live_fresh": true, "live_velocity": -12.4, "live_acceleration": -1})") << "live" << "Live 15m |-12/h ▼";
        QTest::newRow("higher against") << QByteArray(R"({"higher_timeframe_side": "OPPOSE"})") << "higher" << "1h/4h |Against";
        // The side is compared with its case, so lower-case "agree" is not taken as agreement and
        // reads Mixed.
        QTest::newRow("higher mixed") << QByteArray(R"({"higher_timeframe_side": "agree"})") << "higher" << "1h/4h |Mixed";
        QTest::newRow("higher empty hidden") << QByteArray(R"({"higher_timeframe_side": ""})") << "higher" << "";
        // The cell needs a previous stage, a current stage that differs from it and an age. The
        // three rows after this one take these away in turn; a missing current stage still counts
        // as a change, to Dormant.
        QTest::newRow("changed") << QByteArray(R"({"previous_lifecycle": "emerging", "lifecycle": "accelerating", "lifecycle_age_minutes": 15})") << "transition" << "Changed |Emerging → Accelerating · 15m";
        QTest::newRow("changed to a missing stage") << QByteArray(R"({"previous_lifecycle": "emerging", "lifecycle_age_minutes": 3})") << "transition" << "Changed |Emerging → Dormant · 3m";
        QTest::newRow("same stage hides changed") << QByteArray(R"({"previous_lifecycle": "emerging", "lifecycle": "emerging", "lifecycle_age_minutes": 3})") << "transition" << "";
        QTest::newRow("no age hides changed") << QByteArray(R"({"previous_lifecycle": "emerging", "lifecycle": "failed"})") << "transition" << "";
        // Zero is a value and shows as "0.00%"; the cell goes away when the field is absent, as
        // the next row shows.
        QTest::newRow("price 0") << QByteArray(R"({"price_change_pct": 0})") << "price" << "Price 6h |0.00%";
        QTest::newRow("price missing") << QByteArray(R"({})") << "price" << "";
    }
    void cells()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, key);
        QFETCH(QString, text);
        json::Object r = trendObject(row);
        // The symbol is the last part of the cells' object names, so it is set here once instead
        // of in every data row.
        r["symbol"] = json::str(QStringLiteral("ETH"));
        auto card = build(r);
        QWidget *cell = card->findChild<QWidget *>(QStringLiteral("trend-tracker-") + key + QStringLiteral(":ETH"));
        // An empty expected text means that no such widget exists in the card, which is stricter
        // than one that exists but is invisible.
        if (text.isEmpty()) {
            QVERIFY(!cell);
            return;
        }
        QVERIFY(cell);
        // A cell is either a painted text itself, like the intraday one, or a container of
        // several. findChildren does not return the widget it is called on, so the cell has to be
        // looked at separately.
        QStringList parts;
        if (auto *painted = qobject_cast<ui::PaintedText *>(cell))
            parts << painted->text();
        for (ui::PaintedText *t : cell->findChildren<ui::PaintedText *>())
            parts << t->text();
        QCOMPARE(parts.join(QLatin1Char('|')), text);
    }

    void firstSeen_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<bool>("shown");
        QTest::newRow("differs") << QByteArray(R"({"detected_timeframe": "5m", "strongest_timeframe": "15m"})") << true;
        // The two timeframes differ only in the spaces around them and count as the same, so both
        // are trimmed before they are compared.
        QTest::newRow("the same") << QByteArray(R"({"detected_timeframe": " 15m", "strongest_timeframe": "15m "})") << false;
        QTest::newRow("empty") << QByteArray(R"({"detected_timeframe": "", "strongest_timeframe": "15m"})") << false;
    }
    // The data rows carry no symbol, so the cell is looked for by its label text and not by an
    // object name.
    void firstSeen()
    {
        QFETCH(QByteArray, row);
        QFETCH(bool, shown);
        auto card = build(trendObject(row));
        QCOMPARE(rowTexts(card.get()).contains(QStringLiteral("First seen ")), shown);
    }

    // The symbol shows as typed and opens trimmed, by click and by keyboard; an empty one is text.
    void symbolLink()
    {
        // Both cards write into this one list, so its final size also shows that the empty link
        // added nothing.
        QStringList opened;
        const json::Object row = trendObject(R"({"symbol": " <b>BTC</b> "})");
        auto card = build(row, 6, [&opened](const QString &s) { opened << s; });
        card->show();
        auto *link = card->findChild<analytics::TrendSymbolLink *>();
        // Spaces and tags are kept in what the link holds. What reaches the callback has lost the
        // outer spaces but keeps the tags, which are plain characters here and not markup.
        QCOMPARE(link->symbol(), QStringLiteral(" <b>BTC</b> "));
        QCOMPARE(testsupport::shownToolTip(link->toolTip()), QStringLiteral("Trend lanes"));
        QTest::mouseClick(link, Qt::LeftButton);
        link->setFocus();
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(opened, QStringList({"<b>BTC</b>", "<b>BTC</b>"}));
        // The callback is passed this time too, so it is the empty symbol, and not a missing
        // callback, that makes the link inert.
        auto empty = build(trendObject(R"({"symbol": ""})"), 6, [&opened](const QString &s) { opened << s; });
        empty->show();
        auto *plain = empty->findChild<analytics::TrendSymbolLink *>();
        QCOMPARE(plain->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(plain, Qt::LeftButton);
        QCOMPARE(opened.size(), 2);
    }
};

// The class carries Q_OBJECT inside a .cpp file, so its moc output has to be included here, after
// the class.
QV_TEST_CLASS(TrendCoinRowTest)
#include "trend_coin_row_test.moc"
