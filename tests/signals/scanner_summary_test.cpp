// The Summary section: the number of cards per side (summaryTopLimit, with the positive fraction
// below 1 counting as 10), the sides, the "Now:" badge, the stat colours and texts, the chart
// button's timeframe and the tap that opens Signal Replay.
#include "scanner_intelligence_rig.h"

#include "support/test_registry.h"

#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "settings/color_preferences.h"
#include "settings/widgets/summary_top_limit.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_summary_view.h"
#include "signals/intelligence/scanner_view_body.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace intelligencetest;

namespace scanner_summary_test_parts {

// Joins the symbols in row order, so that one text comparison checks both which rows a side holds
// and how they are ranked. The pointers are only read here; the rows belong to the reply they came
// from.
QString summarySymbolsOf(const std::vector<const sig::ScannerLeaderRow *> &rows)
{
    QStringList symbols;
    for (const sig::ScannerLeaderRow *row : rows)
        symbols << row->symbol;
    return symbols.join(QLatin1Char(','));
}

} // namespace scanner_summary_test_parts

using namespace scanner_summary_test_parts;

// The slots share no members and each builds its own input. Only card() needs the platform in
// place, and it installs and removes its doubles itself.
class ScannerSummaryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void topLimit_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("limit");
        QTest::newRow("absent") << QByteArray("{}") << 10;
        QTest::newRow("3.7 truncates") << QByteArray(R"({"summary_top_limit":3.7})") << 3;
        // Only a JSON number counts. The text "5" is not converted and gives the default of 10,
        // just like a missing or null value.
        QTest::newRow("text 5") << QByteArray(R"({"summary_top_limit":"5"})") << 10;
        QTest::newRow("0") << QByteArray(R"({"summary_top_limit":0})") << 10;
        QTest::newRow("negative") << QByteArray(R"({"summary_top_limit":-4})") << 10;
        QTest::newRow("0.5 is positive but below 1") << QByteArray(R"({"summary_top_limit":0.5})") << 10;
        QTest::newRow("1") << QByteArray(R"({"summary_top_limit":1})") << 1;
        QTest::newRow("null") << QByteArray(R"({"summary_top_limit":null})") << 10;
        // The value is far beyond the range of int, where a plain conversion from double is
        // undefined in C++. It has to be held at the largest int instead.
        QTest::newRow("huge") << QByteArray(R"({"summary_top_limit":1e300})") << std::numeric_limits<int>::max();
    }
    void topLimit()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, limit);
        const json::Object object = objectOf(reply);
        QCOMPARE(settings::summaryTopLimit(&object), limit);
        // Having no reply at all is allowed and gives the default, so callers may pass a null
        // pointer before anything has loaded.
        QCOMPARE(settings::summaryTopLimit(nullptr), 10);
    }

    void sides()
    {
        json::Object reply = objectOf(fixture(QStringLiteral("leaders")));
        sig::ScannerRowFilters filters;
        filters.leaderLimit = 1;  // the summary never applies the length
        sig::ScannerIntelligenceReply read = sig::readScannerIntelligenceReply(reply);
        sig::ScannerSummarySides sides = sig::scannerSummarySides(read.summary, filters);
        QCOMPARE(summarySymbolsOf(sides.bullish), QStringLiteral("SOLUSDT,BTCUSDT"));
        QCOMPARE(summarySymbolsOf(sides.bearish), QStringLiteral("ETHUSDT,XRPUSDT"));
        // 1.9 is cut to 1, and the limit holds for each side separately: one bullish and one
        // bearish row remain, the first of each earlier list.
        reply["summary_top_limit"] = 1.9;
        read = sig::readScannerIntelligenceReply(reply);
        // The sides hold pointers to rows, not copies. Once read has been replaced they have to be
        // built again before any symbol is looked up through them.
        sides = sig::scannerSummarySides(read.summary, filters);
        QCOMPARE(summarySymbolsOf(sides.bullish), QStringLiteral("SOLUSDT"));
        QCOMPARE(summarySymbolsOf(sides.bearish), QStringLiteral("ETHUSDT"));
        // A direction filter works on the summary too, although the length filter does not: asking
        // for BEARISH leaves the bullish side empty.
        filters.directionFilter = QStringLiteral("BEARISH");
        QVERIFY(sig::scannerSummarySides(read.summary, filters).bullish.empty());
    }

    // The reply names no limit, so the default cuts the 15 rows to 10. The numbers start at 10 to
    // give every symbol the same length, B10 to B24.
    void fifteenBullishShowTen()
    {
        QByteArray text = "{\"leaderboard\":[";
        for (int i = 0; i < 15; ++i)
            text += QByteArray(i ? "," : "") + "{\"symbol\":\"B" + QByteArray::number(10 + i) + "\",\"direction\":\"BULLISH\"}";
        text += "]}";
        // The reply is a temporary that lives until the end of this expression. Taking only the
        // size here is fine, but keeping the sides would leave pointers to rows that are gone.
        QCOMPARE(sig::scannerSummarySides(sig::readScannerIntelligenceReply(objectOf(text)).summary, {}).bullish.size(), size_t(10));
        QCOMPARE(settings::topBullishCount()(10), QStringLiteral("Top Bullish (10)"));
    }

    void card_data()
    {
        QTest::addColumn<QByteArray>("row");
        QTest::addColumn<QString>("now");  // "": no badge
        QTest::addColumn<QString>("observed");
        QTest::addColumn<QStringList>("stats");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("timeframe");
        // Several rules meet in this row. The latest direction differs from the row's own, so the
        // badge appears. The stability is read although it comes as text, 81.25 is rounded to
        // 81.3, and the row's 1h wins over the default timeframe. A bare clock time is trimmed and
        // shown as it is, with no zone applied.
        QTest::newRow("turned bearish") << QByteArray(R"({"symbol":"SOLUSDT","direction":"BULLISH","latest_direction":"bearish","timeframe":"1h","confidence":81.25,"stability":"72.5","direction_changes":2,"last_observed_at":" 09:25 ","early_count":3,"breakout_count":1,"confirmed_count":1,"failed_count":0})")
                                        << "Now: Bearish" << "Latest observation: 09:25" << QStringList{"81.3", "72.5%", "2"} << true
                                        << "Early warnings 3 · Breakouts 1 · Confirmed 1 · Failed 0" << "1h";
        // 14:05 UTC is 22:05 in the zone card() passes, eight hours ahead. The next row writes the
        // same instant with its offset and has to give the same text.
        QTest::newRow("a backend time, in the user's zone") << QByteArray(R"({"symbol":"ETHUSDT","direction":"BULLISH","last_observed_at":"2026-12-19T14:05:00Z"})")
                                                            << "" << "Latest observation: 12-19 22:05" << QStringList{"0.0", "0.0%", "0"} << false
                                                            << "Early warnings 0 · Breakouts 0 · Confirmed 0 · Failed 0" << "15m";
        QTest::newRow("a time with its offset") << QByteArray(R"({"symbol":"ETHUSDT","direction":"BULLISH","last_observed_at":"2026-12-19T22:05:00+08:00"})")
                                                << "" << "Latest observation: 12-19 22:05" << QStringList{"0.0", "0.0%", "0"} << false
                                                << "Early warnings 0 · Breakouts 0 · Confirmed 0 · Failed 0" << "15m";
        // A neutral latest direction brings no badge even though it differs from BULLISH. Missing
        // numbers show as zeros, while a missing time shows as a dash.
        QTest::newRow("neutral latest, missing numbers") << QByteArray(R"({"symbol":"BTCUSDT","direction":"BULLISH","latest_direction":"NEUTRAL"})")
                                                         << "" << "Latest observation: —" << QStringList{"0.0", "0.0%", "0"} << false
                                                         << "Early warnings 0 · Breakouts 0 · Confirmed 0 · Failed 0" << "15m";
    }
    void card()
    {
        QFETCH(QByteArray, row);
        QFETCH(QString, now);
        QFETCH(QString, observed);
        QFETCH(QStringList, stats);
        QFETCH(bool, warning);
        QFETCH(QString, events);
        QFETCH(QString, timeframe);
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        // Declared before the doubles and the guard, so the folder is removed last, after the
        // platform that was given a file in it has been uninstalled.
        QTemporaryDir dir;  // the zone name is checked through the platform's zone list
        const platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("prefs.json")));
        Q_UNUSED(doubles);
        // A failing QCOMPARE returns from the slot at once. The guard removes the doubles on that
        // path too, so they do not leak into later cases.
        const auto uninstall = qScopeGuard([] { platform::uninstallAll(); });
        QStringList opened;
        const sig::ScannerLeaderRow leader = sig::readScannerLeaderRow(objectOf(row));
        const settings::SummaryCoinCard card =
            sig::buildLeaderCard(l, leader, QStringLiteral("15m"), [&opened](const QString &s) { opened << s; },
                                 QStringLiteral("Asia/Kuala_Lumpur"));
        // The observation tag is present in every row and comes last. The "Now" badge, when there
        // is one, stands before it, which is why the checks use first() and last().
        QCOMPARE(card.tags.size(), now.isEmpty() ? 1 : 2);
        if (!now.isEmpty()) {
            // A tag is a function that builds its widget. The one built here has no parent to
            // delete it, so the test takes ownership.
            std::unique_ptr<QWidget> badge(card.tags.first()());
            QCOMPARE(badge->objectName(), sig::scannerNowBadgeKey(card.symbol));
            QCOMPARE(static_cast<ui::ToneBadge *>(badge.get())->isEmphasised(), true);
        }
        std::unique_ptr<QWidget> last(card.tags.last()());
        QVERIFY(!static_cast<ui::ToneBadge *>(last.get())->isEmphasised());
        QCOMPARE(static_cast<ui::ToneBadge *>(last.get())->plainText()->text(), observed);
        QStringList values;
        for (const settings::SummaryStat &stat : card.stats)
            values << stat.value;
        QCOMPARE(values, stats);
        // The confidence takes the colour of the row's own direction, not of the latest one: the
        // row that has turned bearish still expects the bullish colour.
        QCOMPARE(card.stats.at(0).color, sig::scannerDirectionColor(QStringLiteral("BULLISH")));
        const QColor warningColor = settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00));
        // Compares in both directions: the third stat, the number of direction changes, must have
        // the warning colour at 2 changes and must not have it at 0.
        QCOMPARE(card.stats.at(2).color == warningColor, warning);
        QCOMPARE(card.footerStat->value, events);
        QCOMPARE(card.chartTimeframe, std::optional<QString>(timeframe));
        QVERIFY(card.showChartButton);
        // The tap has to pass the card's own symbol to the callback, once. The list would show a
        // second call as an extra entry.
        card.onTap();
        QCOMPARE(opened, QStringList{card.symbol});
    }

    void nowBadgeTexts()
    {
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        QCOMPARE(l.siNow(QStringLiteral("Bearish")), QStringLiteral("Now: Bearish"));
        QCOMPARE(l.siLatestObservation(QStringLiteral("—")), QStringLiteral("Latest observation: —"));
    }

    // With no symbol there is nothing to open, so onTap stays empty and has to be tested before it
    // is called. With no timeframe in the row and no default passed in, the chart button gets none
    // either.
    void cardWithoutSymbolIsInert()
    {
        const l10n::AppLocalizations &l = l10n::CurrentCatalogue::instance().catalogue();
        const settings::SummaryCoinCard card =
            sig::buildLeaderCard(l, sig::readScannerLeaderRow(objectOf(R"({"direction":"BEARISH"})")), std::nullopt, [](const QString &) {});
        QVERIFY(card.symbol.isEmpty());
        QVERIFY(!card.onTap);
        QCOMPARE(card.chartTimeframe, std::nullopt);
    }

    // Case does not matter, the two sides must be told apart by colour, and a row without a
    // direction is coloured as neutral.
    void directionColours()
    {
        QCOMPARE(sig::scannerDirectionColor(QStringLiteral("bullish")), sig::scannerDirectionColor(QStringLiteral("BULLISH")));
        QVERIFY(sig::scannerDirectionColor(QStringLiteral("BULLISH")) != sig::scannerDirectionColor(QStringLiteral("BEARISH")));
        QCOMPARE(sig::scannerDirectionColor(QString()), sig::scannerDirectionColor(QStringLiteral("NEUTRAL")));
    }
};

QV_TEST_CLASS(ScannerSummaryTest)
#include "scanner_summary_test.moc"
