/*
 * Turns a tracker reply into the content of the two-sided summary and into the row of side counts.
 * For each side, buildTrendRankings gets the filtered, ordered and shortened rows from
 * rankedSideRows and passes them one by one to buildRankingCard. The rows point into the reply,
 * while the finished cards hold their own copies of the texts and colours. Taps and side changes
 * travel back to the state through closures, and the state then notifies its listeners.
 */
#include "analytics/trends/trend_rankings.h"

#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_vocabulary.h"
#include "core/json_coercion.h"
#include "core/number_format.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/widgets/summary_top_limit.h"
#include "settings/widgets/widget_options.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace analytics {

namespace trend_rankings_parts {

constexpr QRgb kInfoFallback = 0xFF03A9F4;
constexpr QRgb kCautionFallback = 0xFFFFA000;
constexpr int kCountGap = 12;
constexpr int kCountLineGap = 4;

// The comparison is exact and case-sensitive, so a row whose status is empty or outside these four
// codes never reaches the ranking.
bool holdsSide(const QString &status)
{
    return status == QLatin1String("building") || status == QLatin1String("strong") || status == QLatin1String("steady")
           || status == QLatin1String("counter_trend");
}


} // namespace trend_rankings_parts

using namespace trend_rankings_parts;

// The result borrows its rows from `reply` and must not be used after that reply is released.
std::vector<TrendRow> rankedSideRows(const TrendTrackerReply *reply, const QString &side)
{
    std::vector<TrendRow> rows;
    for (TrendRow row : trendRows(reply)) {
        if (row->side == side && holdsSide(row->status))
            rows.push_back(row);
    }
    // A missing value or strength change counts as 0. Among rows of equal alignment the sign of
    // the value is ignored: -70 comes before 55 because 70 > 55, yet an aligned 10 still precedes
    // an unaligned -70. Rows equal in every key keep the order of the reply.
    std::stable_sort(rows.begin(), rows.end(), [](TrendRow a, TrendRow b) {
        const bool alignedA = a->aligned;
        const bool alignedB = b->aligned;
        if (alignedA != alignedB)
            return alignedA;
        const double valueA = std::abs(a->value.value_or(0));
        const double valueB = std::abs(b->value.value_or(0));
        if (valueA != valueB)
            return valueA > valueB;
        const double strengthA = a->strengthChange.value_or(0);
        const double strengthB = b->strengthChange.value_or(0);
        if (strengthA != strengthB)
            return strengthA > strengthB;
        return a->symbol < b->symbol;
    });
    const std::size_t limit = std::size_t(reply ? reply->summaryTopLimit : settings::kDefaultSummaryTopLimit);
    // Only a longer list is cut. Resizing a shorter one up to the limit would pad it with null
    // rows, which the card loop dereferences.
    if (rows.size() > limit)
        rows.resize(limit);
    return rows;
}

settings::SummaryCoinCard buildRankingCard(const l10n::AppLocalizations &l, const TrendCoin &row, int windowHours,
                                           const std::function<void(const QString &)> &open)
{
    const ui::ColorScheme &colors = ui::theme().colors();
    settings::SummaryCoinCard card;
    card.symbol = row.symbol;
    QString status = row.status;
    // A row that came without a status is labelled and coloured as steady.
    if (!row.statusPresent)
        status = QStringLiteral("steady");
    const QString statusText = trendStatusLabel(l, status);
    const QColor statusColor = trendStatusColor(status);
    // Tags are factories, not widgets: each call makes a new badge. Text and colour are captured
    // by value because `row` may be gone by then.
    card.tags.append([statusText, statusColor]() -> QWidget * { return new ui::ToneBadge(statusText, statusColor, true); });
    const double value = row.value.value_or(0);
    if (row.aligned) {
        const QString text = l.ttWithMacro();
        // The symbol makes the key distinct per coin, for example "trend-tracker-with-macro:BTC".
        const QString key = QString::fromLatin1(kTrendWithMacroKey) + card.symbol;
        const QColor color = trendScoreColor(value);
        card.tags.append([text, key, color]() -> QWidget * { return ui::keyed(new ui::ToneBadge(text, color, true), key); });
    }
    // The number shows the magnitude only, while the colour is chosen from the signed value: -70
    // is written from 70 but coloured as -70.
    card.stats.append({l.ttIntraday(), trendWholeNumber(std::abs(value)), trendScoreColor(value)});
    const double strength = row.strengthChange.value_or(0);
    const QColor strengthColor =
        strength > 0   ? settings::chartRoleColor(settings::ChartColor::Info, QColor::fromRgba(kInfoFallback))
        : strength < 0 ? settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kCautionFallback))
                       : colors.onSurfaceVariant;
    card.stats.append({l.ttRankStrength(), (strength > 0 ? QStringLiteral("+") : QString()) + trendWholeNumber(strength),
                       strengthColor});
    // An absent price change shows a dash in the neutral colour, which keeps it apart from a real
    // change of 0.
    if (row.priceChangePct) {
        const double change = *row.priceChangePct;
        card.stats.append({l.ttMetricPrice(windowHours), numtext::formatSignedPercent(change), trendScoreColor(change)});
    } else {
        card.stats.append({l.ttMetricPrice(windowHours), QStringLiteral("-"), colors.onSurfaceVariant});
    }
    card.footerStat = settings::SummaryStat{
        l.ttMetricMacro(), macroTrendLabel(l, row.trend) + QStringLiteral(" · ") + formatMacroHold(row, windowHours),
        colors.onSurface};
    if (open && !card.symbol.isEmpty()) {
        // The card outlives this call, so the tap keeps its own copy of the symbol instead of a
        // reference into the row.
        const QString symbol = card.symbol;
        card.onTap = [open, symbol] { open(symbol); };
    }
    return card;
}

settings::BullBearSummaryParams buildTrendRankings(const l10n::AppLocalizations &l, TrendTrackerState &state)
{
    // The closures may be called after the state is destroyed. The QPointer is null by then, and
    // the tap or side change does nothing.
    QPointer<TrendTrackerState> guard(&state);
    const auto open = [guard](const QString &symbol) {
        if (guard)
            guard->openRankingCoin(symbol);
    };
    settings::BullBearSummaryParams params;
    params.id = QString::fromLatin1(kTrendSummaryId);
    params.selectedSide = state.summarySide();
    params.onSideChanged = [guard](const QString &side) {
        if (guard)
            guard->selectSummarySide(side);
    };
    // The raw pointer stays valid through both loops because the state keeps its share of the
    // reply and nothing here replaces it.
    const TrendTrackerReply *reply = state.reply().get();
    for (TrendRow row : rankedSideRows(reply, QStringLiteral("LONG")))
        params.bullishCards.append(buildRankingCard(l, *row, state.windowHours(), open));
    for (TrendRow row : rankedSideRows(reply, QStringLiteral("SHORT")))
        params.bearishCards.append(buildRankingCard(l, *row, state.windowHours(), open));
    params.bullishLabel = settings::topBullishCount();
    params.bearishLabel = settings::topBearishCount();
    params.aboutText = l.ttSummaryAbout();
    params.emptyText = l.ttSummaryEmpty();
    return params;
}

// The row is made without a parent, so the caller has to place it in a layout or give it a parent.
// The layout takes in the three legend items, which makes them children of the row and deletes
// them with it.
QWidget *buildTrendSideCounts(const l10n::AppLocalizations &l, const TrendTrackerReply *reply)
{
    const TrendSideCounts counts = trendSideCounts(reply);
    auto *row = new QWidget;
    auto *flow = new ui::FlowLayout(row, kCountGap, kCountLineGap);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(settings::legendDotItem(settings::resolvedUpColor(), l.ttCountBullish(int(counts.rising))));
    flow->addWidget(settings::legendDotItem(settings::resolvedDownColor(), l.ttCountBearish(int(counts.falling))));
    flow->addWidget(settings::legendDotItem(ui::theme().colors().outline, l.ttCountNeutral(int(counts.flat))));
    return row;
}

} // namespace analytics
