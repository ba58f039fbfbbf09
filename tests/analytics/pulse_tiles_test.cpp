// Market Pulse tiles: the status tests in table order, histogram numbers, the profile readings of
// the tooltip (a list, its JSON text, invalid text, listed profiles missing), the tooltip as plain
// text, the timeframe columns and the alignment filter.
#include "market_pulse_rig.h"

#include "support/test_registry.h"

#include "analytics/pulse/market_pulse_tiles.h"
#include "l10n/catalogue.h"

#include <QTest>

using namespace pulsetest;

namespace {

// A row as the state holds it: the JSON read through the row reader.
analytics::PulseCell pulseTestRow(const QString &source, const QString &alignment, const QString &direction = {})
{
    // The row goes through the JSON reader, not straight into the struct, so lower-case codes in
    // the tables are upper-cased as in a reply. An empty direction is left out altogether instead
    // of being sent as an empty text.
    json::Object row;
    row["source_status"] = json::str(source);
    row["alignment"] = json::str(alignment);
    if (!direction.isEmpty())
        row["macd_direction"] = json::str(direction);
    return analytics::readPulseCell(row);
}

analytics::PulseReplyRecord pulseRecord() { return analytics::readMarketPulseReply(pulseObject()); }

const l10n::AppLocalizations &pulseEnglish()
{
    // The static pointer keeps the catalogue alive, so the returned reference stays valid. The
    // English texts are looked up by name and do not depend on the current locale.
    static const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
    return *en;
}

} // namespace

// The functions are called directly on records read from JSON; no widget, rig or state passes from
// one test to the next.
class PulseTilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void status_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("label");
        // The alignment would read as Bullish, but the source status is tested first and ends the
        // search.
        QTest::newRow("missing scanner") << "MISSING_SCANNER" << "BULLISH_ALIGNED" << "" << "Missing";
        QTest::newRow("stale before the alignment") << "STALE" << "BULLISH_ALIGNED" << "" << "Stale";
        // Shares its label with the incomplete status below; the alignment is not needed for
        // either.
        QTest::newRow("scanner only") << "SCANNER_ONLY" << "" << "" << "Incomplete";
        QTest::newRow("incomplete") << "incomplete" << "MIXED" << "" << "Incomplete";
        // The text holds both BULLISH and DIVERGENCE, and the side is tested before the
        // divergence. A divergence that names no side is left for Conflict.
        QTest::newRow("bullish divergence is Bullish") << "COMPLETE" << "BULLISH_DIVERGENCE" << "" << "Bullish";
        QTest::newRow("bearish aligned") << "COMPLETE" << "BEARISH_ALIGNED" << "" << "Bearish";
        QTest::newRow("divergence alone is Conflict") << "COMPLETE" << "DIVERGENCE" << "" << "Conflict";
        QTest::newRow("mixed, bearish in lower case") << "complete" << "MIXED" << "bearish" << "Mixed \u25BC";
        QTest::newRow("mixed, bullish") << "COMPLETE" << "mixed" << "BULLISH" << "Mixed \u25B2";
        // UP is not one of the two known directions, so the label gets no arrow instead of a
        // guess.
        QTest::newRow("mixed, no direction") << "COMPLETE" << "MIXED" << "UP" << "Mixed";
        // A complete row without an alignment is Neutral, not Missing.
        QTest::newRow("empty alignment") << "COMPLETE" << "" << "" << "Neutral";
    }
    void status()
    {
        QFETCH(QString, source);
        QFETCH(QString, alignment);
        QFETCH(QString, direction);
        QFETCH(QString, label);
        const analytics::PulseCell row = pulseTestRow(source, alignment, direction);
        QCOMPARE(analytics::pulseTileStatus(pulseEnglish(), &row).label, label);
    }

    void histogram_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Zero is written bare, without decimals.
        QTest::newRow("zero") << 0.0 << "0";
        // Three decimals, rounded: 12.3456 becomes 12.346.
        QTest::newRow("large") << 12.3456 << "12.346";
        QTest::newRow("minus one") << -1.0 << "-1.000";
        QTest::newRow("half keeps its zeros") << 0.5 << "0.500";
        // Three decimals would leave -0.000 and hide both the value and its sign, so a tiny number
        // keeps six.
        QTest::newRow("tiny") << -0.000123 << "-0.000123";
    }
    void histogram()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(analytics::pulseHistogramText(value), text);
    }

    void profileLines_data()
    {
        // The index of a row in the fixture reply; the rows differ in how they send their profile
        // details.
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("lines");
        // The lines follow the profile list of the reply, so the reading that is lacking still
        // gets its line, as Missing, between the other two. The figures use the histogram format:
        // zero is bare and the tiny delta keeps six decimals.
        QTest::newRow("a list lacking one profile")
            << 0 << QStringList{"fast: Bullish  H 0  \u0394 -0.000123", "standard: Missing", "slow: Bullish  H 12.346  \u0394 0.500"};
        QTest::newRow("its JSON text") << 1 << QStringList{"fast: Missing", "standard: Stale", "slow: Missing"};
        // Text that does not decode counts as an empty list, so all three profiles are Missing.
        // That differs from the absent details below, which give no lines at all.
        QTest::newRow("invalid text") << 2 << QStringList{"fast: Missing", "standard: Missing", "slow: Missing"};
        QTest::newRow("absent") << 3 << QStringList{};
    }
    void profileLines()
    {
        QFETCH(int, row);
        QFETCH(QStringList, lines);
        // The reply stays in a local because the rows are taken from it by address; it must live
        // as long as they are used.
        const analytics::PulseReplyRecord reply = pulseRecord();
        const std::vector<analytics::PulseRow> rows = analytics::pulseRows(&reply);
        const QStringList profiles = reply.profiles;
        const QString tooltip = analytics::pulseTileTooltip(pulseEnglish(), profiles, rows[size_t(row)], QStringLiteral("K"),
                                                            QStringLiteral("5m"), QStringLiteral("S"));
        QStringList all = tooltip.split(QLatin1Char('\n'));
        // The profile lines close the tooltip, so the tail is compared. With three lines expected,
        // the last three are taken.
        QCOMPARE(all.mid(all.size() - lines.size()), lines);
        // With no lines expected the compare above matches empty with empty and proves nothing.
        // The last line must then be the BBI line, which shows that no profile line follows it.
        if (lines.isEmpty())
            QVERIFY(all.last().startsWith(QStringLiteral("BBI")));
    }

    void tooltipIsPlainText()
    {
        const analytics::PulseReplyRecord reply = pulseRecord();
        const std::vector<analytics::PulseRow> rows = analytics::pulseRows(&reply);
        // The symbol carries markup on purpose: it must come back letter for letter, neither
        // escaped nor dropped. The empty profile list keeps profile lines out of this tooltip.
        const QString tooltip = analytics::pulseTileTooltip(pulseEnglish(), {}, rows[0], QStringLiteral("<b>BTC</b>"),
                                                            QStringLiteral("5m"), QStringLiteral("Bullish"));
        const QStringList lines = tooltip.split(QLatin1Char('\n'));
        // value() gives an empty text past the end, so a tooltip that is too short fails the
        // compare instead of reading out of range.
        QCOMPARE(lines.value(0), QStringLiteral("<b>BTC</b> 5m"));
        QCOMPARE(lines.value(2), QStringLiteral("Alignment score: 83"));
        QCOMPARE(lines.value(4), QStringLiteral("KDJ/BBI: Aligned (Bullish)"));
        QVERIFY(lines.contains(QStringLiteral("Scanner: 05-12 10:25 (5m)")));
        QVERIFY(lines.contains(QStringLiteral("MACD: 05-12 10:20 (10m)")));
        // No row: two lines.
        QCOMPARE(analytics::pulseTileTooltip(pulseEnglish(), {}, nullptr, QStringLiteral("K"), QStringLiteral("1d"),
                                             QStringLiteral("Missing")),
                 QStringLiteral("K 1d\nSource status: Missing"));
    }

    // Keys drop "/", the first spelling labels them; the columns follow the fixed order.
    void symbolsAndColumns()
    {
        const analytics::PulseReplyRecord reply = pulseRecord();
        const std::vector<analytics::PulseRow> rows = analytics::pulseRows(&reply);
        // Five rows make three keys, as rows of one coin share a key.
        QCOMPARE(int(rows.size()), 5);
        const analytics::PulseSymbols symbols = analytics::pulseSymbols(rows);
        QCOMPARE(symbols.keys, (QStringList{"BTCUSDT", "ETHUSDT", "SOLUSDT"}));
        QCOMPARE(symbols.label(QStringLiteral("BTCUSDT")), QStringLiteral("BTC/USDT"));
        QCOMPARE(analytics::pulseTimeframes(&reply, rows), (QStringList{"5m", "1h", "4h", "1d"}));
        json::Object odd;
        // Two known timeframes out of order, two unknown ones and a blank. The known ones come
        // first in the fixed order, 5m then 1d; the unknown follow sorted as text, 2d before 3m;
        // the blank is dropped.
        odd["timeframes"] = json::decode("[\"1d\", \"5m\", \"3m\", \"2d\", \"\"]");
        const analytics::PulseReplyRecord oddRead = analytics::readMarketPulseReply(odd);
        QCOMPARE(analytics::pulseTimeframes(&oddRead, {}), (QStringList{"5m", "1d", "2d", "3m"}));
        // The way back from a key to the spelling the reply sent. A coin the reply does not have
        // comes back as the key itself.
        QCOMPARE(analytics::rawPulseSymbol(&reply, QStringLiteral("BTCUSDT")), QStringLiteral("BTC/USDT"));
        QCOMPARE(analytics::rawPulseSymbol(&reply, QStringLiteral("XRPUSDT")), QStringLiteral("XRPUSDT"));
        // The year and the seconds are cut away and the "T" becomes a space.
        QCOMPARE(analytics::shortPulseTimestamp(QStringLiteral("2024-05-12T10:30:00Z")), QStringLiteral("05-12 10:30"));
        // One character short of a full minute, so the text comes back whole instead of being cut
        // wrongly.
        QCOMPARE(analytics::shortPulseTimestamp(QStringLiteral("2024-05-12T10:3")), QStringLiteral("2024-05-12T10:3"));
    }

    // The reply reader: rows are the objects of `combined_heatmap`; codes upper-cased, texts as the
    // readers show them; numbers loose, but the histogram delta only as a JSON number; the profile
    // readings from a list or its JSON text (a text that does not decode: an empty list).
    void replyReader_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("score");
        QTest::addColumn<qint64>("bullish");
        // As -1 stands for no delta, no row may send -1 itself; the row with a negative number
        // uses -2.
        QTest::addColumn<double>("delta");      // -1: none
        QTest::addColumn<int>("profiles");      // -1: none
        // The 7 among the details is not an object and is skipped, which leaves one reading.
        QTest::newRow("as sent") << QByteArray(R"({"symbol":"BTC/USDT","source_status":"complete","alignment_score":83.4,
                                      "bullish_profiles":3,"macd_histogram_delta":0.5,"profile_details":[{"macd_profile":"fast"},7]})")
                                 << "BTC/USDT" << "COMPLETE" << 83.4 << qint64(3) << 0.5 << 1;
        // The score and the count accept numbers in quotes, but a quoted delta reads as none. The
        // details are a list inside a text and are decoded a second time, giving two readings.
        QTest::newRow("texts read as numbers, not the delta")
            << QByteArray("{\"symbol\":7,\"alignment_score\":\"12.5\",\"bullish_profiles\":\"2\",\"macd_histogram_delta\":\"0.5\","
                          "\"profile_details\":\"[{\\\"macd_profile\\\":\\\"slow\\\"},{\\\"macd_profile\\\":\\\"fast\\\"}]\"}")
            << "7" << "" << 12.5 << qint64(2) << -1.0 << 2;
        // Null reads as an empty text or as zero. Details that do not decode give an empty list,
        // 0, not the -1 of absent details.
        QTest::newRow("null and invalid text") << QByteArray(R"({"symbol":null,"source_status":null,"alignment_score":null,
                                                    "macd_histogram_delta":null,"profile_details":"not json"})")
                                               << "" << "" << 0.0 << qint64(0) << -1.0 << 0;
        // An empty text counts as no details at all, unlike the invalid text above.
        QTest::newRow("empty text and a number") << QByteArray(R"({"profile_details":"","macd_histogram_delta":-2})") << ""
                                                 << "" << 0.0 << qint64(0) << -2.0 << -1;
        // A lone object is not taken as a list of one, and true is not taken as the count 1.
        QTest::newRow("an object of details") << QByteArray(R"({"profile_details":{"macd_profile":"fast"},"bullish_profiles":true})")
                                              << "" << "" << 0.0 << qint64(0) << -1.0 << -1;
    }
    void replyReader()
    {
        QFETCH(QByteArray, row);
        QFETCH(double, delta);
        QFETCH(int, profiles);
        // The row is set among a number, a text and a null, so the size of 1 below shows that
        // entries other than objects are skipped. The blank profile name is dropped, and the
        // numbers 1 and 5 become texts.
        const analytics::PulseReplyRecord read = analytics::readMarketPulseReply(
            json::decode("{\"combined_heatmap\":[3,\"x\"," + row + ",null],\"macd_profiles\":[\"fast\",\"\",1],\"last_updated\":5}")
                .as_object());
        // A failed compare leaves the test here, before front() is called on an empty list.
        QCOMPARE(int(read.rows.size()), 1);
        QCOMPARE(read.profiles, (QStringList{"fast", "1"}));
        QCOMPARE(read.lastUpdated, QStringLiteral("5"));
        const analytics::PulseCell &cell = read.rows.front();
        QTEST(cell.symbol, "symbol");
        QTEST(cell.sourceStatus, "source");
        QTEST(cell.alignmentScore, "score");
        QTEST(cell.bullishProfiles, "bullish");
        QCOMPARE(cell.macdHistogramDelta.value_or(-1.0), delta);
        // Tells absent details, -1, from a list that is present but empty, 0.
        QCOMPARE(cell.profileDetails ? int(cell.profileDetails->size()) : -1, profiles);
    }

    // Rows that repeat texts read each as sent, a code upper-cased where it is one and as sent
    // where it is a text, also inside details lists sent as JSON text.
    void repeatedTextsAcrossRows()
    {
        // "complete" is sent as a status, a technical direction and a symbol, and "partial" as a
        // status and a direction. A reader that kept one converted form for each text would show
        // the upper-case one in the wrong place. The first two details texts differ just in the
        // profile name, so mixing them up would show as well.
        const QByteArray rows =
            "[{\"symbol\":\"BTC/USDT\",\"source_status\":\"complete\",\"technical_direction\":\"complete\","
            "\"profile_details\":\"[{\\\"macd_profile\\\":\\\"slow\\\",\\\"source_status\\\":\\\"partial\\\"}]\"},"
            "{\"symbol\":\"BTC/USDT\",\"source_status\":\"Complete\",\"technical_direction\":\"complete\","
            "\"profile_details\":\"[{\\\"macd_profile\\\":\\\"fast\\\",\\\"source_status\\\":\\\"partial\\\"}]\"},"
            "{\"symbol\":\"complete\",\"source_status\":\"complete\","
            "\"profile_details\":[{\"macd_profile\":\"slow\",\"direction\":\"partial\"}]}]";
        const analytics::PulseReplyRecord read =
            analytics::readMarketPulseReply(json::decode("{\"combined_heatmap\":" + rows + "}").as_object());
        QCOMPARE(int(read.rows.size()), 3);
        const QStringList symbols{read.rows[0].symbol, read.rows[1].symbol, read.rows[2].symbol};
        QCOMPARE(symbols, (QStringList{"BTC/USDT", "BTC/USDT", "complete"}));
        // Three rows, two spellings: "Complete" and "complete" end as the same code.
        for (const analytics::PulseCell &cell : read.rows)
            QCOMPARE(cell.sourceStatus, QStringLiteral("COMPLETE"));
        QCOMPARE(read.rows[0].technicalDirection, QStringLiteral("complete"));
        QCOMPARE(read.rows[1].technicalDirection, QStringLiteral("complete"));
        QCOMPARE(read.rows[0].profileDetails->at(0).profile, QStringLiteral("slow"));
        QCOMPARE(read.rows[0].profileDetails->at(0).sourceStatus, QStringLiteral("PARTIAL"));
        QCOMPARE(read.rows[1].profileDetails->at(0).profile, QStringLiteral("fast"));
        QCOMPARE(read.rows[1].profileDetails->at(0).sourceStatus, QStringLiteral("PARTIAL"));
        QCOMPARE(read.rows[2].profileDetails->at(0).profile, QStringLiteral("slow"));
        // The same word as the PARTIAL above, but direction is a text here and keeps its lower
        // case.
        QCOMPARE(read.rows[2].profileDetails->at(0).direction, QStringLiteral("partial"));
    }

    // Rows whose members come in another order, or with some left out, read as each row sends them:
    // the reader expects the first row's order but never depends on it.
    void membersInAnyOrder()
    {
        // The second row shuffles the members, the third has just a timeframe and the fourth
        // leaves out bbi_tag in the middle. A reader that went by position would put values into
        // the wrong members.
        const QByteArray rows =
            "[{\"symbol\":\"A\",\"timeframe\":\"1h\",\"kdj_tag\":\"up\",\"bbi_tag\":2,\"bullish_profiles\":3},"
            "{\"bullish_profiles\":4,\"bbi_tag\":\"down\",\"timeframe\":\"4h\",\"symbol\":\"B\",\"kdj_tag\":null},"
            "{\"timeframe\":\"1d\"},"
            "{\"symbol\":\"C\",\"timeframe\":\"5m\",\"kdj_tag\":\"up\",\"bullish_profiles\":5}]";
        const analytics::PulseReplyRecord read =
            analytics::readMarketPulseReply(json::decode("{\"combined_heatmap\":" + rows + "}").as_object());
        QCOMPARE(int(read.rows.size()), 4);
        QStringList seen;
        for (const analytics::PulseCell &cell : read.rows)
            seen << cell.symbol + QLatin1Char('/') + cell.timeframe + QLatin1Char('/') + cell.kdjTag.text() + QLatin1Char('/')
                        + cell.bbiTag.text() + QLatin1Char('/') + QString::number(cell.bullishProfiles);
        // Empty places show that nothing carries over from an earlier row: C has no bbi_tag and
        // must not get "down" from B, and the row without a count reads 0, not 4.
        QCOMPARE(seen, (QStringList{"A/1h/up/2/3", "B/4h//down/4", "/1d///0", "C/5m/up//5"}));
        QVERIFY(read.rows[0].kdjTag.isText());
        // The joined text above shows 2 for a number and for a text alike, so the kind is checked
        // apart.
        QVERIFY(!read.rows[0].bbiTag.isText());  // a number stays a number
        // A null tag counts as absent, the same as one that is not sent.
        QVERIFY(read.rows[1].kdjTag.isAbsent());
    }

    void filter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<bool>("passes");
        // ALL is the one filter here that lets a stale row through; the others also ask for a
        // complete source.
        QTest::newRow("all passes stale") << "ALL" << "STALE" << "MIXED" << true;
        QTest::newRow("mixed needs complete") << "MIXED" << "STALE" << "MIXED" << false;
        // The filters overlap: this alignment passes CONFLICT for its divergence and BEARISH, in
        // the next row, for its side. A tile has a single label, so the filter cannot be derived
        // from the label.
        QTest::newRow("conflict takes bearish divergence") << "CONFLICT" << "COMPLETE" << "BEARISH_DIVERGENCE" << true;
        QTest::newRow("bearish takes bearish divergence") << "BEARISH" << "COMPLETE" << "BEARISH_DIVERGENCE" << true;
        // BULLISH and BEARISH match a longer alignment that holds the word, but NEUTRAL needs the
        // whole text.
        QTest::newRow("neutral is exact") << "NEUTRAL" << "COMPLETE" << "NEUTRAL_ISH" << false;
        QTest::newRow("bullish") << "BULLISH" << "complete" << "bullish_aligned" << true;
    }
    void filter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, source);
        QFETCH(QString, alignment);
        QFETCH(bool, passes);
        const analytics::PulseCell row = pulseTestRow(source, alignment);
        QCOMPARE(analytics::matchesPulseAlignment(filter, &row), passes);
        // A cell without a row passes ALL and no other filter; this is checked again for the
        // filter of each data row.
        QCOMPARE(analytics::matchesPulseAlignment(filter, nullptr), filter == QLatin1String("ALL"));
    }
};

QV_TEST_CLASS(PulseTilesTest)
#include "pulse_tiles_test.moc"
