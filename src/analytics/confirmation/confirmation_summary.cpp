/*
 * Turns the raw rows of a confirmation reply into a ranked, shortened list of pairs for one side,
 * BULLISH or BEARISH. Rows are gathered by pair, a pair is kept when the asked side holds its own
 * against the other, and the kept pairs are sorted by their strongest reading and cut to the
 * limit. One comparison serves both to pick that reading and to order the pairs. The groups point
 * into the reply's rows, so the reply must outlive them.
 */
#include "analytics/confirmation/confirmation_summary.h"

#include "analytics/confirmation/confirmation_types.h"
#include "core/json_coercion.h"
#include "settings/widgets/summary_top_limit.h"
#include "signal_vocabulary/column_values.h"

#include <algorithm>

namespace analytics {

namespace {

const QString kBullish = QStringLiteral("BULLISH");
const QString kBearish = QStringLiteral("BEARISH");
const QString kConfirmed = QStringLiteral("CONFIRMED");

// Holds the readings of both sides, so that they can be weighed against each other.
struct PairReadings {
    QString pair;
    std::vector<const json::Object *> readings;
};

} // namespace

int confirmationStatusRank(const QString &status)
{
    if (status == kConfirmed)
        return 3;
    if (status == u"DEVELOPING")
        return 2;
    if (status == u"WATCH")
        return 1;
    // Rank 0 keeps a row out of the summary, so a further status needs a rank here before it can
    // appear.
    return 0;
}

bool compareConfirmationReadings(const json::Object &a, const json::Object &b)
{
    const int ra = confirmationStatusRank(json::memberCompactText(a, "status"));
    const int rb = confirmationStatusRank(json::memberCompactText(b, "status"));
    // Status outweighs score: CONFIRMED at 40 comes before DEVELOPING at 90. Equal readings give
    // false both ways, as sorting requires.
    if (ra != rb)
        return ra > rb;
    return parseDoubleOrZero(confirmationMember(a, "confluence_score"))
         > parseDoubleOrZero(confirmationMember(b, "confluence_score"));
}

std::vector<ConfirmationSummaryGroup> groupConfirmationsBySide(const json::Object *reply, const QString &side)
{
    std::vector<ConfirmationSummaryGroup> groups;
    if (side != kBullish && side != kBearish)
        return groups;
    const QString other = side == kBullish ? kBearish : kBullish;

    std::vector<PairReadings> pairs;
    for (const json::Object *row : confirmationRows(reply)) {
        if (confirmationStatusRank(json::memberCompactText(*row, "status")) == 0)
            continue;
        const QString direction = json::memberCompactText(*row, "direction");
        if (direction != kBullish && direction != kBearish)
            continue;
        const QString symbol = json::memberCompactText(*row, "symbol");
        if (symbol.isEmpty())
            continue;
        const QString pair = formatConfirmationPair(symbol);
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PairReadings &p) { return p.pair == pair; });
        if (it == pairs.end()) {
            pairs.push_back({pair, {}});
            // push_back may move the elements, so the iterator is taken afresh.
            it = std::prev(pairs.end());
        }
        it->readings.push_back(row);
    }

    for (const PairReadings &p : pairs) {
        std::vector<const json::Object *> mine;
        int others = 0, mineConfirmed = 0, otherConfirmed = 0;
        for (const json::Object *row : p.readings) {
            const QString direction = json::memberCompactText(*row, "direction");
            const bool confirmed = json::memberCompactText(*row, "status") == kConfirmed;
            if (direction == side) {
                mine.push_back(row);
                mineConfirmed += confirmed;
            } else if (direction == other) {
                ++others;
                otherConfirmed += confirmed;
            }
        }
        if (mine.empty() || int(mine.size()) < others)
            continue;
        // On equal counts the confirmed readings decide. One bullish WATCH against one bearish
        // CONFIRMED shows the pair under BEARISH only; if the confirmed counts are equal too, it
        // appears under both sides.
        if (int(mine.size()) == others && mineConfirmed < otherConfirmed)
            continue;
        ConfirmationSummaryGroup group;
        group.symbol = p.pair;
        group.best = mine.front();
        json::Array timeframes;
        for (const json::Object *row : mine) {
            // Only a strictly stronger reading takes over, so the earliest of equals stays.
            if (compareConfirmationReadings(*row, *group.best))
                group.best = row;
            const json::Value *timeframe = settings::recordTimeframe(*row);
            timeframes.push_back(timeframe ? *timeframe : json::Value());
        }
        group.timeframes = sig::orderTimeframes(timeframes);
        // Other directions were dropped while gathering, so the rest all belong to the opposite
        // side.
        group.opposing = int(p.readings.size() - mine.size());
        groups.push_back(std::move(group));
    }

    std::stable_sort(groups.begin(), groups.end(), [](const ConfirmationSummaryGroup &a, const ConfirmationSummaryGroup &b) {
        if (compareConfirmationReadings(*a.best, *b.best))
            return true;
        if (compareConfirmationReadings(*b.best, *a.best))
            return false;
        if (a.timeframes.size() != b.timeframes.size())
            return a.timeframes.size() > b.timeframes.size();
        // Each pair has one group, so the symbol settles any remaining tie.
        return a.symbol < b.symbol;
    });
    // Cut after sorting, so the weakest pairs are the ones that go.
    const int limit = settings::summaryTopLimit(reply);
    if (int(groups.size()) > limit)
        groups.resize(size_t(limit));
    return groups;
}

} // namespace analytics
