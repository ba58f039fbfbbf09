/*
 * Turns the scanner state into the parameters of the two-sided bullish and bearish summary. The
 * filtered leaderboard is split by direction, each row becomes a card with badges, figures and a
 * tap action, and the cards are packed with the labels and callbacks. Cards copy their texts and
 * colours when built, so a later change of theme, filters or data shows only after building again.
 * The callbacks reach the state through a guarded pointer.
 */
#include "signals/intelligence/scanner_summary_view.h"

#include "auth/session_state.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_view_body.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "widget_kit/candle_times.h"

#include <QPointer>

namespace sig {

// The key depends on the symbol alone, so two cards of the same coin would share it.
QString scannerNowBadgeKey(const QString &symbol)
{
    return QStringLiteral("scanner-intelligence-now-") + symbol;
}

// Asks for the whole ranked list, since leaderLimit would otherwise cut rows before they are
// split. Each side then takes its own first topLimit rows: with a limit of 2, the order bullish,
// bullish, bullish, bearish drops the third row and still takes the fourth. Rows with another
// direction go to neither side.
ScannerSummarySides scannerSummarySides(const ScannerSummarySection &summary, const ScannerRowFilters &filters)
{
    ScannerSummarySides sides;
    const size_t limit = size_t(summary.topLimit);
    for (const ScannerLeaderRow *row : leaderboardRows(summary.leaders, filters, false)) {
        if (row->direction == QLatin1String("BULLISH") && sides.bullish.size() < limit)
            sides.bullish.push_back(row);
        else if (row->direction == QLatin1String("BEARISH") && sides.bearish.size() < limit)
            sides.bearish.push_back(row);
    }
    return sides;
}

settings::SummaryCoinCard buildLeaderCard(const l10n::AppLocalizations &l, const ScannerLeaderRow &row,
                                          const std::optional<QString> &stateTimeframe,
                                          const std::function<void(const QString &symbol)> &openInReplay,
                                          const QString &timeZone)
{
    const ui::ColorScheme &colors = ui::theme().colors();
    settings::SummaryCoinCard card;
    card.symbol = row.symbol;
    const QString &direction = row.direction;
    const QString &latest = row.latestDirection;
    // Only a full reversal counts, such as a BULLISH row whose latest direction is BEARISH. An
    // empty or other latest direction adds no badge.
    const bool turned = (direction == QLatin1String("BULLISH") && latest == QLatin1String("BEARISH"))
                        || (direction == QLatin1String("BEARISH") && latest == QLatin1String("BULLISH"));
    if (turned) {
        const QString text = l.siNow(formatDirection(l, SignalValue(latest)));
        const QColor color = scannerDirectionColor(latest);
        const QString key = scannerNowBadgeKey(card.symbol);
        // The tag is a factory that runs later, so it captures copies and not the row. Each call
        // makes a new badge without a parent, leaving the parenting to whoever calls it.
        card.tags.append([text, color, key]() -> QWidget * {
            auto *badge = new ui::ToneBadge(text, color, true);
            badge->setObjectName(key);
            return badge;
        });
    }
    QString observed = widget_kit::shortDateTimeText(row.lastObservedAt, timeZone);
    if (observed.isEmpty())
        observed = QStringLiteral("—");
    const QString observedText = l.siLatestObservation(observed);
    const QColor muted = colors.onSurfaceVariant;
    card.tags.append([observedText, muted]() -> QWidget * { return new ui::ToneBadge(observedText, muted, false); });

    const qint64 changes = row.directionChanges;
    // Confidence takes the colour of the row's overall direction, even when the badge above shows
    // the opposite one. Direction changes stand out from 1 upwards and stay muted at 0.
    card.stats = {
        {l.siConfidence(), numtext::fixed(row.confidence, 1), scannerDirectionColor(direction)},
        {l.siStability(), numtext::fixed(row.stability, 1) + QLatin1Char('%'), colors.onSurface},
        {l.siDirectionChanges(), QString::number(changes),
         changes > 0 ? settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00)) : muted},
    };
    card.footerStat = settings::SummaryStat{
        l.siScannerEvents(),
        l.siEventCounts(QString::number(row.earlyCount), QString::number(row.breakoutCount),
                        QString::number(row.confirmedCount), QString::number(row.failedCount)),
        colors.onSurface};
    // Without a symbol or a callback onTap stays unset, so there is never a tap that opens an
    // empty coin.
    if (!card.symbol.isEmpty() && openInReplay) {
        const QString symbol = card.symbol;
        card.onTap = [openInReplay, symbol] { openInReplay(symbol); };
    }
    card.showChartButton = true;
    // The row's own timeframe wins; the state's is the fallback and may itself be absent.
    card.chartTimeframe = row.timeframe.isEmpty() ? stateTimeframe : std::optional<QString>(row.timeframe);
    return card;
}

settings::BullBearSummaryParams scannerSummaryParams(const l10n::AppLocalizations &l, ScannerIntelligenceState &state,
                                                     settings::ChartButtonFactory chartButton)
{
    settings::BullBearSummaryParams params;
    params.id = QString::fromLatin1(kScannerSummaryId);
    params.selectedSide = state.leaderSide();
    // The callbacks can outlive the state. The guarded pointer turns null when the state is
    // destroyed, and they then do nothing.
    QPointer<ScannerIntelligenceState> guard(&state);
    params.onSideChanged = [guard](const QString &side) {
        if (guard)
            guard->setLeaderSide(side);
    };
    const auto open = [guard](const QString &symbol) {
        if (guard)
            guard->openInReplay(symbol);
    };
    // Without data both card lists stay empty, while the labels and texts below are still set. The
    // rows in `sides` point into the state's data and are used only inside this block.
    if (state.data()) {
        const ScannerSummarySides sides = scannerSummarySides(state.data()->summary, state.rowFilters());
        for (const ScannerLeaderRow *row : sides.bullish)
            params.bullishCards.append(buildLeaderCard(l, *row, state.timeframe(), open, state.session().timezone()));
        for (const ScannerLeaderRow *row : sides.bearish)
            params.bearishCards.append(buildLeaderCard(l, *row, state.timeframe(), open, state.session().timezone()));
    }
    params.bullishLabel = settings::topBullishCount();
    params.bearishLabel = settings::topBearishCount();
    params.aboutText = l.siSummaryAbout();
    params.emptyText = l.siSummaryEmpty();
    params.chartButton = std::move(chartButton);
    return params;
}

} // namespace sig
