#include "analytics/confirmation/confirmation_summary.h"

#include "analytics/confirmation/confirmation_types.h"
#include "signal_vocabulary/column_values.h"

#include <algorithm>

namespace analytics {

namespace {

const QString kBullish = QStringLiteral("BULLISH");
const QString kBearish = QStringLiteral("BEARISH");
const QString kConfirmed = QStringLiteral("CONFIRMED");

struct PairReadings {
    QString pair;
    std::vector<const ConfirmationRow *> readings;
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
    return 0;
}

bool compareConfirmationReadings(const ConfirmationRow &a, const ConfirmationRow &b)
{
    const int ra = confirmationStatusRank(a.status.text());
    const int rb = confirmationStatusRank(b.status.text());
    if (ra != rb)
        return ra > rb;
    return a.confluenceScore > b.confluenceScore;
}

std::vector<ConfirmationSummaryGroup> groupConfirmationsBySide(const ConfirmationReply *reply, const QString &side)
{
    std::vector<ConfirmationSummaryGroup> groups;
    if (!reply || (side != kBullish && side != kBearish))
        return groups;
    const QString other = side == kBullish ? kBearish : kBullish;

    std::vector<PairReadings> pairs;
    for (const ConfirmationRow &row : reply->rows) {
        if (confirmationStatusRank(row.status.text()) == 0)
            continue;
        const QString &direction = row.direction.text();
        if (direction != kBullish && direction != kBearish)
            continue;
        const QString &symbol = row.symbol.text();
        if (symbol.isEmpty())
            continue;
        const QString pair = formatConfirmationPair(symbol);
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const PairReadings &p) { return p.pair == pair; });
        if (it == pairs.end()) {
            pairs.push_back({pair, {}});
            it = std::prev(pairs.end());
        }
        it->readings.push_back(&row);
    }

    for (const PairReadings &p : pairs) {
        std::vector<const ConfirmationRow *> mine;
        int others = 0, mineConfirmed = 0, otherConfirmed = 0;
        for (const ConfirmationRow *row : p.readings) {
            const QString &direction = row->direction.text();
            const bool confirmed = row->status.text() == kConfirmed;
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
        if (int(mine.size()) == others && mineConfirmed < otherConfirmed)
            continue;
        ConfirmationSummaryGroup group;
        group.symbol = p.pair;
        group.best = mine.front();
        QStringList timeframes;
        for (const ConfirmationRow *row : mine) {
            if (compareConfirmationReadings(*row, *group.best))
                group.best = row;
            timeframes.append(row->timeframe.text());
        }
        group.timeframes = sig::orderTimeframes(timeframes);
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
        return a.symbol < b.symbol;
    });
    const int limit = reply->summaryTopLimit;
    if (int(groups.size()) > limit)
        groups.resize(size_t(limit));
    return groups;
}

} // namespace analytics
