/*
 * Turns the current reply into the two ranked card lists of the summary, bullish and bearish. For
 * each side, the rows whose profiles are unanimous are grouped by coin, split into rows for and
 * against that side, and reduced to one record per coin that the side dominates. The records are
 * sorted, cut to the reply's limit and dressed as cards with texts, colours and a tap action.
 * Nothing is cached here, so each build works from the state's reply at that moment, and the
 * callbacks reach the state later through a guarded pointer.
 */
#include "analytics/pulse/market_pulse_summary.h"

#include "analytics/pulse/market_pulse_state.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/column_values.h"
#include "ui/theme.h"

#include <QHash>
#include <QPointer>

#include <algorithm>

namespace analytics {

namespace pulse_summary_parts {

// Read with fromRgba, so the top byte must stay FF; without it the fallback would be fully
// transparent.
constexpr QRgb kPulseSummaryWarning = 0xFFFF9800;

QString oppositeSide(const QString &side)
{
    return side == QLatin1String(kPulseSideBullish) ? QString::fromLatin1(kPulseSideBearish)
                                                    : QString::fromLatin1(kPulseSideBullish);
}

// Both defaults go to the scheme, which picks the one that stands for rising or falling. A side
// other than BULLISH gets the falling colour.
QColor pulseSideColor(const QString &side)
{
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    const QColor green = QColor::fromRgba(settings::kSummaryDefaultGreen);
    const QColor red = QColor::fromRgba(settings::kSummaryDefaultRed);
    return side == QLatin1String(kPulseSideBullish) ? scheme.upColor(green, red) : scheme.downColor(green, red);
}

} // namespace pulse_summary_parts

using namespace pulse_summary_parts;

QString unanimousProfileSide(const PulseCell &row, int profileCount)
{
    // Without this guard a row with no bullish profiles would match a count of 0 and pass as
    // unanimously bullish.
    if (profileCount <= 0)
        return {};
    // With 3 profiles, 3 bullish give BULLISH, while 2 bullish and 1 bearish fall through to the
    // empty text.
    if (row.bullishProfiles == profileCount)
        return QString::fromLatin1(kPulseSideBullish);
    if (row.bearishProfiles == profileCount)
        return QString::fromLatin1(kPulseSideBearish);
    return {};
}

QString scannerAlignedSide(const PulseCell &row)
{
    // The alignment of a row in another source status, such as STALE, is not consulted.
    if (row.sourceStatus != QLatin1String("COMPLETE"))
        return {};
    const QString &alignment = row.alignment;
    if (alignment == QLatin1String("BULLISH_ALIGNED"))
        return QString::fromLatin1(kPulseSideBullish);
    if (alignment == QLatin1String("BEARISH_ALIGNED"))
        return QString::fromLatin1(kPulseSideBearish);
    return {};
}

bool isStrengtheningOnSide(const PulseCell &row, const QString &side)
{
    // A missing delta counts for neither side, and so does a delta of exactly 0 below.
    if (!row.macdHistogramDelta)
        return false;
    const double delta = *row.macdHistogramDelta;
    return side == QLatin1String(kPulseSideBullish) ? delta > 0 : delta < 0;
}

bool comparePulseSideRecords(const PulseSideRecord &a, const PulseSideRecord &b)
{
    if (a.scannerTimeframes.size() != b.scannerTimeframes.size())
        return a.scannerTimeframes.size() > b.scannerTimeframes.size();
    if (a.sideTimeframes.size() != b.sideTimeframes.size())
        return a.sideTimeframes.size() > b.sideTimeframes.size();
    if (a.strengthening != b.strengthening)
        return a.strengthening > b.strengthening;
    if (a.bestScore != b.bestScore)
        return a.bestScore > b.bestScore;
    // A coin yields at most one record per side, so the symbol settles every remaining tie and the
    // order does not depend on std::sort, which is not stable.
    return a.symbol < b.symbol;
}

std::vector<PulseSideRecord> buildPulseSideRecords(const PulseReplyRecord *reply, const QString &side)
{
    std::vector<PulseSideRecord> out;
    // A null reply and a reply without profiles both end here with an empty list, so the reply can
    // be used below without another null check.
    const int n = reply ? int(reply->profiles.size()) : 0;
    if (n == 0)
        return out;
    const QString other = oppositeSide(side);
    struct Coin {
        std::vector<PulseRow> sideRows;
        std::vector<PulseRow> opposingRows;
    };
    // QHash has no fixed iteration order, so the coins' first appearance in the reply is kept
    // beside it.
    QStringList order;
    QHash<QString, Coin> coins;
    for (PulseRow row : pulseRows(reply)) {
        const QString &symbol = row->symbol;
        const QString unanimous = unanimousProfileSide(*row, n);
        // A row whose profiles disagree is dropped altogether: it supports no side and does not
        // count as opposing either.
        if (symbol.isEmpty() || unanimous.isEmpty())
            continue;
        // Must come before the lookup below, because operator[] inserts the coin and contains()
        // would then be true.
        if (!coins.contains(symbol))
            order << symbol;
        Coin &coin = coins[symbol];
        (unanimous == side ? coin.sideRows : coin.opposingRows).push_back(row);
    }
    for (const QString &symbol : order) {
        const Coin &coin = coins[symbol];
        // A coin needs at least as many rows on this side as against it: 3 to 2 stays, 2 to 3
        // goes.
        if (coin.sideRows.empty() || coin.sideRows.size() < coin.opposingRows.size())
            continue;
        // On equal row counts the scanner decides, by how many rows of each group it aligns with
        // that group's own side.
        if (coin.sideRows.size() == coin.opposingRows.size()) {
            const auto aligned = [](const std::vector<PulseRow> &rows, const QString &s) {
                return std::count_if(rows.begin(), rows.end(), [&](PulseRow r) { return scannerAlignedSide(*r) == s; });
            };
            // Only a smaller count drops the coin. At 2 rows each and scanner counts 2 to 1 it
            // stays here and is dropped from the other side's list; at 1 to 1 it passes for both
            // sides.
            if (aligned(coin.sideRows, side) < aligned(coin.opposingRows, other))
                continue;
        }
        PulseSideRecord record;
        record.symbol = symbol;
        QStringList timeframes;
        for (PulseRow row : coin.sideRows) {
            const QString &tf = row->timeframe;
            if (!tf.isEmpty() && !timeframes.contains(tf))
                timeframes << tf;
            if (scannerAlignedSide(*row) == side) {
                if (!record.scannerTimeframes.contains(tf))
                    record.scannerTimeframes << tf;
                // Only rows the scanner aligns with this side contribute their score, and since
                // the maximum starts at 0, a negative score leaves it at 0.
                record.bestScore = std::max(record.bestScore, row->alignmentScore);
            }
            // Counted per row, whether or not the scanner agrees with the side.
            if (isStrengtheningOnSide(*row, side))
                ++record.strengthening;
        }
        record.sideTimeframes = sig::orderTimeframes(timeframes);
        record.opposing = int(coin.opposingRows.size());
        out.push_back(std::move(record));
    }
    // Sorting comes before the cut, so that the cut removes the lowest ranked coins. A limit of 0
    // leaves no records.
    std::sort(out.begin(), out.end(), comparePulseSideRecords);
    const size_t limit = size_t(reply->summaryTopLimit);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

QString pulseTimeframesText(const PulseSideRecord &record)
{
    QStringList parts;
    // Side timeframes 15m, 1h and 4h with the scanner on 1h give "15m · 1h ✓ · 4h".
    for (const QString &tf : record.sideTimeframes)
        parts << (record.scannerTimeframes.contains(tf) ? tf + QStringLiteral(" \u2713") : tf);
    return parts.join(QStringLiteral(" \u00B7 "));
}

settings::SummaryCoinCard buildPulseSideCard(const l10n::AppLocalizations &l, const PulseSideRecord &record,
                                             const QString &side, const std::function<void(const QString &)> &open)
{
    const QColor sideColor = pulseSideColor(side);
    const ui::ColorScheme &colors = ui::theme().colors();
    const QColor muted = colors.onSurfaceVariant;
    const QColor warning = settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kPulseSummaryWarning));
    const int sides = int(record.sideTimeframes.size());
    const int scanner = int(record.scannerTimeframes.size());
    settings::SummaryCoinCard card;
    card.symbol = record.symbol;
    // The first two figures are set against the number of side timeframes, such as "2/3", and take
    // the side's colour from 1 upwards. Opposing is a plain count of rows and turns to the warning
    // colour from 1.
    card.stats = {
        {l.mpScannerAgrees(), QString::number(scanner) + QLatin1Char('/') + QString::number(sides), scanner >= 1 ? sideColor : muted},
        {l.mpStrengthening(), QString::number(record.strengthening) + QLatin1Char('/') + QString::number(sides),
         record.strengthening >= 1 ? sideColor : muted},
        {l.mpOpposing(), QString::number(record.opposing), record.opposing >= 1 ? warning : muted},
    };
    card.footerStat = settings::SummaryStat{l.mpTimeframes(), pulseTimeframesText(record), colors.onSurface};
    card.showChartButton = true;
    // The chart prefers a timeframe the scanner agrees on, the first in reply order, then the
    // first side timeframe in market order. With neither, the card's default stays.
    if (!record.scannerTimeframes.isEmpty())
        card.chartTimeframe = record.scannerTimeframes.first();
    else if (!record.sideTimeframes.isEmpty())
        card.chartTimeframe = record.sideTimeframes.first();
    if (open) {
        // The symbol and the callback are copied into the closure, because the record is gone by
        // the time the card is tapped.
        const QString symbol = record.symbol;
        card.onTap = [open, symbol] { open(symbol); };
    }
    return card;
}

settings::BullBearSummaryParams buildPulseSummary(const l10n::AppLocalizations &l, MarketPulseState &state,
                                                  settings::ChartButtonFactory chartButton)
{
    settings::BullBearSummaryParams params;
    params.id = QString::fromLatin1(kPulseSummaryId);
    params.selectedSide = state.summarySide();
    // The callbacks live in the returned params and may outlast the state; the pointer turns null
    // when the state is destroyed, and a late tap then does nothing.
    QPointer<MarketPulseState> guard(&state);
    params.onSideChanged = [guard](const QString &side) {
        if (guard)
            guard->selectSummarySide(side);
    };
    const std::function<void(const QString &)> open = [guard](const QString &symbol) {
        if (guard)
            guard->openCoinHeatmap(symbol);
    };
    // A borrowed pointer, used only during this call; the cards copy the texts they need from it.
    const PulseReplyRecord *reply = state.reply().get();
    const QString bullish = QString::fromLatin1(kPulseSideBullish);
    const QString bearish = QString::fromLatin1(kPulseSideBearish);
    for (const PulseSideRecord &record : buildPulseSideRecords(reply, bullish))
        params.bullishCards.append(buildPulseSideCard(l, record, bullish, open));
    for (const PulseSideRecord &record : buildPulseSideRecords(reply, bearish))
        params.bearishCards.append(buildPulseSideCard(l, record, bearish, open));
    params.bullishLabel = settings::topBullishCount();
    params.bearishLabel = settings::topBearishCount();
    params.aboutText = l.mpSummaryAbout();
    params.emptyText = l.mpSummaryEmpty();
    params.chartButton = std::move(chartButton);
    return params;
}

} // namespace analytics
