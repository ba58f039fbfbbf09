// The reading of the MACD profiles: direction words, the momentum phase, the agreement with its
// ties, stability, the strength score with its rounding and clamp, direction changes, the role
// entries and the propagation rules, and the chip texts in two languages.
#include "support/test_registry.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "signals/history/macd_insights_view.h"
#include "signals/history/macd_profile_insights.h"
#include "signals/history/signal_history_types.h"

#include <QTest>

using sig::MacdDirectionBias;
using sig::MacdMomentumPhase;
using sig::MacdPropagationStatus;

namespace {

// One profile's reading in one row. A null direction or an empty role leaves its key out of the
// JSON, while the two histograms are written even at their default of 0.
struct Reading {
    QString direction;
    double histogram = 0;
    double previous = 0;
    QString role;
};

// Rows of readings of the profiles p0, p1, ... in order.
json::Array rowsOf(const QList<QList<Reading>> &rows)
{
    // Builds the JSON by hand in the reply's shape: each inner list becomes one row, and the
    // position of a reading in it becomes its profile key, so the second reading of a row is p1.
    json::Array out;
    int i = 0;
    for (const QList<Reading> &readings : rows) {
        json::Object profiles;
        int p = 0;
        for (const Reading &r : readings) {
            json::Object reading;
            // The test is for null and not for empty, so a reading given "" still writes a
            // direction key with an empty text.
            if (!r.direction.isNull())
                reading["direction"] = json::str(r.direction);
            reading["histogram"] = r.histogram;
            reading["prev_histogram"] = r.previous;
            if (!r.role.isEmpty())
                reading["role"] = json::str(r.role);
            QByteArray storage;
            // The storage buffer is declared outside the expression so that the bytes behind the
            // key outlive the insertion.
            profiles[json::sv(QStringLiteral("p%1").arg(p++), storage)] = std::move(reading);
        }
        json::Object row;
        // The hour is 10 plus the row's index: row 0 is 10:00 and row 6 is 16:00. Tests that name
        // a timestamp count on this.
        row["timestamp"] = json::str(QStringLiteral("2025-12-17T%1:00:00+00:00").arg(10 + i++, 2, 10, QLatin1Char('0')));
        row["macd_profiles"] = std::move(profiles);
        out.push_back(std::move(row));
    }
    return out;
}

// The result points into the array passed in, so callers keep that array in a named local for as
// long as the insights read it; a temporary would leave the pointers dangling. Each row has to be
// an object, as rowsOf makes them.
QList<const json::Object *> pointers(const json::Array &rows)
{
    QList<const json::Object *> out;
    for (const json::Value &row : rows)
        out.append(&row.get_object());
    return out;
}

// The keys match those of rowsOf: 3 gives p0, p1 and p2. Asking for more keys than a row has
// readings describes profiles missing from that row.
QStringList profileKeys(int n)
{
    QStringList keys;
    for (int i = 0; i < n; ++i)
        keys << QStringLiteral("p%1").arg(i);
    return keys;
}

QList<std::optional<QString>> texts(const QStringList &list)
{
    QList<std::optional<QString>> out;
    for (const QString &t : list)
        out.append(t == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(t));
    return out;
}

} // namespace

// Qt Test runs a slot once for each row of its _data twin. QFETCH finds a column by name and type,
// so a renamed or retyped column has to change in both. Enums travel through the tables as int and
// are cast again in the comparison.
class MacdProfileInsightsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the insights read of a held reply up front: its rows that are objects and its
    // profiles; a reply without them, or none, gives no rows and no insights.
    void historyRowsRead_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("profiles");
        // Of the four entries only the two objects count; the 3 and the null are dropped without
        // ending the reading.
        QTest::newRow("rows and profiles") << QByteArray(R"({"data":[{"a":1},3,null,{"b":2}],"profiles":["m1","m2"]})") << 2
                                           << QStringList{"m1", "m2"};
        // Both members are present but of the wrong type, an object and a text, and each reads as
        // an empty list.
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"a":1},"profiles":"m1"})") << 0 << QStringList{};
        QTest::newRow("no members") << QByteArray("{}") << 0 << QStringList{};
    }
    void historyRowsRead()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, rows);
        // The reply sits behind a shared pointer because the rows are only pointers into it. The
        // comparison of held below is one of pointers, so a copied document would fail it.
        const auto held = std::make_shared<const json::Object>(json::decode(reply).as_object());
        const std::shared_ptr<const sig::MacdHistoryRows> read = sig::readMacdHistoryRows(held);
        QCOMPARE(int(read->rows.size()), rows);
        QTEST(read->profiles, "profiles");
        QCOMPARE(read->held, held);
        // A null reply still has to give a result that can be dereferenced, with empty rows, and
        // not a null pointer.
        QVERIFY(sig::readMacdHistoryRows(nullptr)->rows.isEmpty());
        if (rows == 0)
            QVERIFY(!sig::computeMacdInsights(*read));
    }

    void directionWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bias");
        QTest::newRow("LONG") << "LONG" << int(MacdDirectionBias::bullish);
        // Letter case and surrounding blanks do not count: "long " reads like "LONG", and " sell"
        // below reads as bearish.
        QTest::newRow("long with a blank") << "long " << int(MacdDirectionBias::bullish);
        QTest::newRow("BUY") << "BUY" << int(MacdDirectionBias::bullish);
        QTest::newRow("up") << "up" << int(MacdDirectionBias::bullish);
        QTest::newRow("BEARISH") << "BEARISH" << int(MacdDirectionBias::bearish);
        QTest::newRow("sell") << " sell" << int(MacdDirectionBias::bearish);
        // Whole words are matched, not beginnings: "BULL" is neutral although "BEARISH" is a known
        // word. Unknown and empty texts end up neutral as well.
        QTest::newRow("BULL is no word here") << "BULL" << int(MacdDirectionBias::neutral);
        QTest::newRow("empty") << "" << int(MacdDirectionBias::neutral);
    }
    void directionWords()
    {
        QFETCH(QString, text);
        QFETCH(int, bias);
        QCOMPARE(int(sig::parseMacdDirection(std::optional<QString>(text))), bias);
        // An absent direction gives the same bias as an unknown text. This does not depend on the
        // table and simply runs again with each row.
        QCOMPARE(int(sig::parseMacdDirection(std::optional<QString>())), int(MacdDirectionBias::neutral));
    }

    void momentumPhase_data()
    {
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("phase");
        // The sign of the current value h picks the side, and its comparison with the previous
        // value p picks accelerating or weakening: 2 after 1 is positive and rising.
        QTest::newRow("rising positive") << 2.0 << 1.0 << int(MacdMomentumPhase::bullishAccelerating);
        QTest::newRow("falling positive") << 1.0 << 2.0 << int(MacdMomentumPhase::bullishWeakening);
        // Zero belongs to the bullish side, so a rise from -1 to 0 already counts as bullish and
        // accelerating.
        QTest::newRow("zero from below") << 0.0 << -1.0 << int(MacdMomentumPhase::bullishAccelerating);
        // On the negative side the sense turns round: going from -1 to -2 moves away from zero and
        // so accelerates.
        QTest::newRow("falling negative") << -2.0 << -1.0 << int(MacdMomentumPhase::bearishAccelerating);
        QTest::newRow("rising negative") << -1.0 << -2.0 << int(MacdMomentumPhase::bearishWeakening);
        // Equal values are flat whatever their sign; 1.5 after 1.5 is not a bullish phase.
        QTest::newRow("equal") << 1.5 << 1.5 << int(MacdMomentumPhase::flat);
    }
    void momentumPhase()
    {
        QFETCH(double, h);
        QFETCH(double, p);
        QFETCH(int, phase);
        QCOMPARE(int(sig::macdMomentumPhase(h, p)), phase);
        // Without a current histogram there is nothing to compare, so the phase is flat whatever
        // the previous value is.
        QCOMPARE(int(sig::macdMomentumPhase(std::nullopt, p)), int(MacdMomentumPhase::flat));
    }

    void agreement_data()
    {
        QTest::addColumn<QStringList>("directions");
        QTest::addColumn<int>("bias");
        QTest::addColumn<int>("agreeing");
        QTest::addColumn<int>("total");
        // The words are turned into biases before they are counted, so three different words for
        // bullish make 3 of 3.
        QTest::newRow("three words agree") << QStringList{"LONG", "BUY", "UP"} << int(MacdDirectionBias::bullish) << 3 << 3;
        // With no single largest group the bias is mixed, and the agreeing count is the size of
        // one tied group: 2 of 4, not 4.
        QTest::newRow("two against two") << QStringList{"LONG", "LONG", "SHORT", "SHORT"} << int(MacdDirectionBias::mixed) << 2 << 4;
        // The two absent entries vote neutral and outnumber the one SHORT, so neutral wins with 2
        // of 3. They also stay in the total.
        QTest::newRow("a missing one is neutral")
            << QStringList{"SHORT", "<none>", "<none>"} << int(MacdDirectionBias::neutral) << 2 << 3;
        // An empty list is no error: it gives mixed with 0 of 0, which the strength score then has
        // to accept as its total.
        QTest::newRow("none") << QStringList{} << int(MacdDirectionBias::mixed) << 0 << 0;
    }
    void agreement()
    {
        QFETCH(QStringList, directions);
        QFETCH(int, bias);
        QFETCH(int, agreeing);
        QFETCH(int, total);
        const sig::MacdProfileAgreement a = sig::macdProfileAgreement(texts(directions));
        QCOMPARE(int(a.bias), bias);
        QCOMPARE(a.agreeing, agreeing);
        QCOMPARE(a.total, total);
    }

    void strengthRoundsAndClamps_data()
    {
        QTest::addColumn<int>("agreeing");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("strengthening");
        QTest::addColumn<int>("opposing");
        QTest::addColumn<bool>("crossover");
        QTest::addColumn<int>("stable");
        QTest::addColumn<QList<int>>("points");  // score, agreement, momentum, stability, crossover, penalty
        // Agreement is 4/4 x 55 = 55, momentum 4/4 x 20 = 20 and stability 6/6 x 15 = 15. Without
        // a crossover or an opposing profile the sum is 90.
        QTest::newRow("all agree") << 4 << 4 << 4 << 0 << false << 6 << QList<int>{90, 55, 20, 15, 0, 0};
        // 1/6 x 15 = 2.5 rounds up to 3; 55 / 2 = 27.5 rounds to 28.
        QTest::newRow("halves away from zero") << 1 << 2 << 0 << 1 << false << 1 << QList<int>{21, 28, 0, 3, 0, 10};
        // 1/3 x 55 = 18.3 rounds to 18 and the penalty is 3/3 x 20 = 20, so the sum would be -2.
        // The score stops at 0 while its parts keep their own values.
        QTest::newRow("penalty floors at 0") << 1 << 3 << 0 << 3 << false << 0 << QList<int>{0, 18, 0, 0, 0, 20};
        // Forty stable candles earn the same 15 points as six, so the full marks are 55 + 20 + 15
        // + 10 = 100 and no more.
        QTest::newRow("crossover and long stability") << 3 << 3 << 3 << 0 << true << 40 << QList<int>{100, 55, 20, 15, 10, 0};
        // A total of 0 would be a division by zero in the agreement share; the row expects zero in
        // every part instead.
        QTest::newRow("no profiles counts as one") << 0 << 0 << 0 << 0 << false << 0 << QList<int>{0, 0, 0, 0, 0, 0};
    }
    void strengthRoundsAndClamps()
    {
        QFETCH(int, agreeing);
        QFETCH(int, total);
        QFETCH(int, strengthening);
        QFETCH(int, opposing);
        QFETCH(bool, crossover);
        QFETCH(int, stable);
        QFETCH(QList<int>, points);
        // The bias is bullish in every row, so the table varies only the counts, the crossover and
        // the stable candles.
        const sig::MacdSignalStrength s = sig::macdSignalStrength({MacdDirectionBias::bullish, agreeing, total}, strengthening,
                                                                  opposing, crossover, stable);
        // The outer parentheses are needed: without them the preprocessor would take the commas
        // inside the braces for separators of macro arguments.
        QCOMPARE((QList<int>{s.score, s.agreementPoints, s.momentumPoints, s.stabilityPoints, s.crossoverPoints,
                             s.oppositionPenalty}),
                 points);
    }

    void propagation_data()
    {
        QTest::addColumn<QStringList>("directions");
        QTest::addColumn<QList<int>>("indices");  // -1: no change
        QTest::addColumn<int>("status");
        // Equal neighbours are allowed in the order: 10, 12, 12, 15 still runs forward from the
        // first role to the last.
        QTest::newRow("early first") << QStringList{"LONG", "LONG", "LONG", "LONG"} << QList<int>{10, 12, 12, 15}
                                     << int(MacdPropagationStatus::sequential);
        // The second role changed at row 9, before the first at row 10, and that one step back is
        // enough to break the sequence.
        QTest::newRow("setup before early") << QStringList{"LONG", "LONG", "LONG", "LONG"} << QList<int>{10, 9, 12, 15}
                                            << int(MacdPropagationStatus::notSequential);
        // The indices are those of the sequential case above, so only the differing last direction
        // can cause the result: alignment comes before order.
        QTest::newRow("trend disagrees") << QStringList{"LONG", "LONG", "LONG", "SHORT"} << QList<int>{10, 12, 12, 15}
                                         << int(MacdPropagationStatus::notAligned);
        // Both entries agree, but on neutral, and a shared neutral does not count as aligned even
        // though the changes run in order.
        QTest::newRow("neutral first") << QStringList{"FLAT", "FLAT"} << QList<int>{1, 2} << int(MacdPropagationStatus::notAligned);
        // With a single entry all indices are trivially equal, which reads as synchronized and not
        // as sequential.
        QTest::newRow("one role, one change") << QStringList{"SHORT"} << QList<int>{4} << int(MacdPropagationStatus::synchronized);
        // 7 and 7 would also pass as an order that does not step back; equality at one row takes
        // precedence.
        QTest::newRow("all at once") << QStringList{"LONG", "LONG"} << QList<int>{7, 7} << int(MacdPropagationStatus::synchronized);
        // The directions agree, so alignment is met, but one role has no change to place in the
        // order.
        QTest::newRow("no change yet") << QStringList{"LONG", "LONG"} << QList<int>{7, -1}
                                       << int(MacdPropagationStatus::insufficientHistory);
        // An empty list has no shared direction, so it is reported as not aligned and not as
        // lacking history.
        QTest::newRow("no entries") << QStringList{} << QList<int>{} << int(MacdPropagationStatus::notAligned);
    }
    void propagation()
    {
        QFETCH(QStringList, directions);
        QFETCH(QList<int>, indices);
        QFETCH(int, status);
        QList<std::optional<int>> idx;
        for (int i : indices)
            idx.append(i < 0 ? std::nullopt : std::optional<int>(i));
        QCOMPARE(int(sig::macdPropagationStatus(texts(directions), idx)), status);
    }

    // Four LONG profiles with rising positive histograms, unchanged for six rows: 90 points.
    void steadyBullishProfilesScoreNinety()
    {
        QList<QList<Reading>> rows;
        // Row i holds the histogram 2 + i after 1 + i, so every row rises by itself and continues
        // the row before it. All values are positive, which leaves no crossover to find.
        for (int i = 0; i < 6; ++i)
            rows.append(QList<Reading>(4, Reading{QStringLiteral("LONG"), 2.0 + i, 1.0 + i, QString()}));
        const json::Array data = rowsOf(rows);
        // The first member, the held reply, is null because the local array owns the rows here; it
        // has to outlive this call.
        const auto insights = sig::computeMacdInsights({nullptr, pointers(data), profileKeys(4)});
        QVERIFY(insights);
        // 55 for agreement, 20 for momentum and 15 for six stable candles, with neither crossover
        // points nor a penalty.
        QCOMPARE(insights->strength.score, 90);
        QCOMPARE(int(insights->agreement.bias), int(MacdDirectionBias::bullish));
        QCOMPARE(insights->stability.stableCandles, 6);
        QCOMPARE(insights->stability.recentChanges, 0);
        QVERIFY(!insights->recentCrossover);
        QCOMPARE(insights->strengthening, 4);
        const l10n::CataloguePtr en = l10n::lookupAppLocalizations(u"en");
        // The texts are made from the insights and one catalogue, so fixed English strings can
        // check them without a widget.
        const sig::MacdInsightTexts t = sig::macdInsightTexts(*en, *insights);
        QCOMPARE(t.strength, QStringLiteral("Signal strength: Bullish 90/100"));
        QCOMPARE(t.strengthTooltip, QStringLiteral("Agreement points: 55/55\nMomentum points: 20/20\nStability points: 15/15\n"
                                                   "Crossover points: 0/10\nOpposition penalty: -0"));
        QCOMPARE(t.stability, QStringLiteral("Stable: Stable candles 6, Recent changes 0"));
        QCOMPARE(t.momentum, QStringLiteral("Momentum: 4 strengthening, 0 weakening"));
        QCOMPARE(t.agreement, QStringLiteral("Bullish 4/4"));
        QCOMPARE(sig::macdScoreColor(90), sig::macdBiasColor(MacdDirectionBias::bullish));
    }

    void mixedProfilesHaveNoOpposition()
    {
        // The braces nest as rows, then the profiles of a row, then the fields of a reading: this
        // is one row with four profiles.
        const json::Array data = rowsOf({{{"LONG", 1, 0}, {"LONG", 1, 0}, {"SHORT", -1, 0}, {"SHORT", -1, 0}}});
        const auto insights = sig::computeMacdInsights({nullptr, pointers(data), profileKeys(4)});
        QCOMPARE(int(insights->agreement.bias), int(MacdDirectionBias::mixed));
        QCOMPARE(insights->agreement.agreeing, 2);
        // With 2 against 2 there is no winning side to oppose, so the two falling SHORT profiles
        // cost nothing.
        QCOMPARE(insights->opposing, 0);
        QCOMPARE(insights->strength.oppositionPenalty, 0);
        QCOMPARE(sig::macdBiasColor(MacdDirectionBias::mixed), QColor(0xFF, 0xC1, 0x07));
    }

    // A profile of `profiles` missing from the last row is neutral in the agreement and skipped by
    // momentum and opposition.
    void missingProfileCountsOnlyInTheAgreement()
    {
        // The SHORT profile goes from -1 to -2, so it would count as an opponent of the bullish
        // majority if it were still in the row.
        json::Array data = rowsOf({{{"LONG", 2, 1}, {"LONG", 2, 1}, {"SHORT", -2, -1}}});
        data[0].as_object()["macd_profiles"].as_object().erase("p2");
        const auto insights = sig::computeMacdInsights({nullptr, pointers(data), profileKeys(3)});
        // The total comes from the list of profile keys, not from the row: three keys with two
        // readings still make 3, and the two LONG readings win over one neutral.
        QCOMPARE(insights->agreement.total, 3);
        QCOMPARE(insights->agreement.agreeing, 2);
        QCOMPARE(int(insights->agreement.bias), int(MacdDirectionBias::bullish));
        QCOMPARE(insights->opposing, 0);
        QCOMPARE(insights->strengthening, 2);
    }

    void crossoverWithinTheLastThreeSteps_data()
    {
        QTest::addColumn<QList<double>>("histograms");
        QTest::addColumn<bool>("crossover");
        // Five rows make four steps, of which the last three count. Here 0 to 0.5 is the last step
        // and crosses.
        QTest::newRow("0 to positive") << QList<double>{-3, -2, -1, 0, 0.5} << true;
        // The last three steps are 1 to 0, 0 to 0 and 0 to 0: neither falling onto zero nor
        // staying there is a crossover.
        QTest::newRow("0 to 0") << QList<double>{1, 1, 0, 0, 0} << false;
        // The change from -1 to 1 is the first of the four steps and so lies just outside the
        // three that count.
        QTest::newRow("too long ago") << QList<double>{-1, 1, 2, 3, 4} << false;
        QTest::newRow("positive to negative") << QList<double>{1, 2, 3, 2, -1} << true;
    }
    void crossoverWithinTheLastThreeSteps()
    {
        QFETCH(QList<double>, histograms);
        QFETCH(bool, crossover);
        QList<QList<Reading>> rows;
        // The previous histogram equals the current one in every row, so a crossover can be found
        // only by comparing rows. The direction stays LONG to keep direction changes out of it.
        for (double h : histograms)
            rows.append({Reading{QStringLiteral("LONG"), h, h}});
        const json::Array data = rowsOf(rows);
        QCOMPARE(sig::computeMacdInsights({nullptr, pointers(data), profileKeys(1)})->recentCrossover, crossover);
    }

    void singleRow()
    {
        // One row has no earlier row to compare with: it is one stable candle, worth 1/6 x 15 =
        // 2.5, rounded to 3 points. Both roles are LONG, but neither has a change, so the
        // propagation lacks history.
        const json::Array data = rowsOf({{{"LONG", 1, 0, "early"}, {"LONG", 1, 0, "trend"}}});
        const auto insights = sig::computeMacdInsights({nullptr, pointers(data), profileKeys(2)});
        QCOMPARE(insights->stability.stableCandles, 1);
        QCOMPARE(insights->strength.stabilityPoints, 3);
        QCOMPARE(insights->stability.recentChanges, 0);
        QVERIFY(!insights->recentCrossover);
        QCOMPARE(int(insights->propagation), int(MacdPropagationStatus::insufficientHistory));
    }

    void noisyAndRoleEntries()
    {
        // p0 (early) flips every row, p1 (trend, later the same role twice) changes once.
        QList<QList<Reading>> rows;
        // Even rows give p0 SHORT and odd rows LONG; p1 turns LONG at row 3 and p2 is LONG
        // throughout. The role texts differ in blanks and case, so they match only once they are
        // normalised.
        for (int i = 0; i < 7; ++i)
            rows.append({Reading{i % 2 ? QStringLiteral("LONG") : QStringLiteral("SHORT"), 1, 0, QStringLiteral(" Early")},
                         Reading{i >= 3 ? QStringLiteral("LONG") : QStringLiteral("SHORT"), 1, 0, QStringLiteral("trend")},
                         Reading{QStringLiteral("LONG"), 1, 0, QStringLiteral("TREND")}});
        const json::Array data = rowsOf(rows);
        const auto insights = sig::computeMacdInsights({nullptr, pointers(data), profileKeys(3)});
        // Steps 1..6: p0 changes 6 times, p1 once at row 3: 7 >= 2 x 3 is noisy.
        QCOMPARE(insights->stability.recentChanges, 7);
        QVERIFY(insights->stability.noisy);
        // Three profiles give two entries, because "trend" and "TREND" are one role.
        QCOMPARE(insights->roles.size(), 2);
        QCOMPARE(insights->roles[0].role, QStringLiteral("early"));
        QCOMPARE(insights->roles[0].profile, QStringLiteral("p0"));
        // The flips of p0 run up to the last row, so its latest change is at index 6, whose
        // timestamp is 10 + 6 = 16 hours.
        QCOMPARE(insights->roles[0].index, std::optional<int>(6));
        // The row's own timestamp: the widget shows it in the user's time zone.
        QCOMPARE(insights->roles[0].timestamp, std::optional<QString>(QStringLiteral("2025-12-17T16:00:00+00:00")));
        // The later profile of the same role replaces the earlier; p2 never changed.
        QCOMPARE(insights->roles[1].profile, QStringLiteral("p2"));
        QCOMPARE(insights->roles[1].index, std::optional<int>());
        const l10n::CataloguePtr zh = l10n::lookupAppLocalizations(u"zh_Hant");
        const sig::MacdInsightTexts t = sig::macdInsightTexts(*zh, *insights);
        QVERIFY(t.agreementTooltip.startsWith(QStringLiteral("最新方向變化\n早期: ")));
        QVERIFY(t.agreementTooltip.contains(QStringLiteral("趨勢: ")));
        QVERIFY(t.agreementTooltip.contains(QStringLiteral("所選期間無變化")));
        // In the last row p0 is SHORT, since 6 is even, while the trend entry is LONG: the roles
        // are not aligned, whatever their changes were.
        QVERIFY(t.agreementTooltip.endsWith(QStringLiteral("傳導: 未對齊")));
        // A role without a label in the catalogue is shown under its own text.
        QCOMPARE(sig::macdRoleLabel(*zh, QStringLiteral("fast")), QStringLiteral("fast"));
    }

    // The insights walk back from the newest row; over rows with gaps (a profile without a
    // reading in some rows) they agree with the plain forward reading of every row.
    void backwardWalkAgreesWithTheForwardReading()
    {
        // The list mixes plain words with a leading blank and a text that is only "x", so the
        // comparison also passes through the parsing of directions and not only through equal
        // strings.
        const QStringList words{QStringLiteral("LONG"), QStringLiteral("SHORT"), QStringLiteral("neutral"),
                                QStringLiteral(" bullish"), QStringLiteral("x")};
        // The fixed seed makes the same tables on every run, so a failing round can be repeated.
        // The unsigned multiplication wraps on overflow, which is well defined.
        quint32 seed = 12345;
        auto next = [&seed](quint32 below) {
            seed = seed * 1664525u + 1013904223u;
            // The low eight bits are dropped before the remainder, because the low bits of such a
            // generator repeat after few steps. The result lies between 0 and below - 1.
            return (seed >> 8) % below;
        };
        for (int round = 0; round < 40; ++round) {
            const int profiles = 1 + int(next(4));
            const int n = 1 + int(next(30));
            json::Array data;
            QList<QList<std::optional<QString>>> directions;
            for (int r = 0; r < n; ++r) {
                json::Object readings;
                QList<std::optional<QString>> row;
                for (int p = 0; p < profiles; ++p) {
                    // About one reading in five is left out of both structures: as an absent entry
                    // in the direction table and as a missing key in the JSON row.
                    if (next(5) == 0) {
                        row.append(std::nullopt);
                        continue;
                    }
                    // Odd rounds draw only from LONG and SHORT, which gives many true changes;
                    // even rounds draw from all five words.
                    const QString word = words[int(next(round % 2 ? 2 : 5))];
                    json::Object reading;
                    reading["direction"] = json::str(word);
                    // The cast to int comes before the subtraction: on the unsigned result 0 - 1
                    // would wrap to a huge value instead of giving -1.
                    reading["histogram"] = double(int(next(3)) - 1);
                    QByteArray storage;
                    readings[json::sv(QStringLiteral("p%1").arg(p), storage)] = std::move(reading);
                    row.append(word);
                }
                json::Object object;
                object["timestamp"] = json::str(QStringLiteral("2025-12-17T10:%1:00Z").arg(r, 2, 10, QLatin1Char('0')));
                object["macd_profiles"] = std::move(readings);
                data.push_back(std::move(object));
                directions.append(row);
            }
            const auto insights = sig::computeMacdInsights({nullptr, pointers(data), profileKeys(profiles)});
            QVERIFY(insights);
            // This function gets the complete table of directions, so it serves as the reference
            // for the stability that the insights work out from the JSON rows.
            const sig::MacdProfileStability stability = sig::macdProfileStability(directions);
            QCOMPARE(insights->stability.stableCandles, stability.stableCandles);
            QCOMPARE(insights->stability.recentChanges, stability.recentChanges);
            // Per profile, the latest present reading whose previous present reading differs.
            const QList<sig::MacdDirectionChange> changes = sig::latestDirectionChanges({nullptr, pointers(data), profileKeys(profiles)});
            for (int p = 0; p < profiles; ++p) {
                std::optional<MacdDirectionBias> previous;
                int latest = -1;
                for (int r = 0; r < n; ++r) {
                    // A gap is passed over and does not reset the previous bias: LONG, missing,
                    // SHORT is one change, at the third row.
                    if (!directions[r][p])
                        continue;
                    const MacdDirectionBias bias = sig::parseMacdDirection(directions[r][p]);
                    // Biases are compared, not texts, so two different words for the same bias are
                    // no change.
                    if (previous && *previous != bias)
                        latest = r;
                    previous = bias;
                }
                // -1 means no change on both sides: a profile absent from the list must also have
                // none in the loop above.
                int found = -1;
                for (const sig::MacdDirectionChange &change : changes)
                    if (change.profile == QStringLiteral("p%1").arg(p))
                        found = change.rowIndex;
                QCOMPARE(found, latest);
            }
        }
    }

    // Each half takes away one of the two things needed: first a row without profile keys, then a
    // key without rows. Both give an empty result, not insights with a score of 0.
    void nothingWithoutRowsOrProfiles()
    {
        const json::Array data = rowsOf({{{"LONG", 1, 0}}});
        QVERIFY(!sig::computeMacdInsights({nullptr, pointers(data), {}}));
        QVERIFY(!sig::computeMacdInsights({nullptr, {}, profileKeys(1)}));
    }
};

// The class carries Q_OBJECT inside a .cpp file, so the generated .moc has to be included here,
// after the declaration it refers to.
QV_TEST_CLASS(MacdProfileInsightsTest)
#include "macd_profile_insights_test.moc"
