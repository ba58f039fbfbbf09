#pragma once
// Market Pulse's summary: the coins whose every MACD profile points one way on a timeframe,
// each listed on its dominant side and ranked, as the cards of settings::BullBearSummaryView.
// The records and their order are pure; the cards follow the user's rising colour.
#include "analytics/pulse/market_pulse_types.h"
#include "settings/widgets/bull_bear_summary_view.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace l10n { class AppLocalizations; }

namespace analytics {

class MarketPulseState;

inline constexpr char kPulseSummaryId[] = "market-pulse";

// "BULLISH" or "BEARISH" when every listed profile (n of `macd_profiles`, empty texts dropped)
// points that way on the row; "" otherwise, and always when n is 0.
QString unanimousProfileSide(const PulseCell &row, int profileCount);
// "BULLISH" / "BEARISH" for a complete row aligned exactly BULLISH_ALIGNED / BEARISH_ALIGNED.
QString scannerAlignedSide(const PulseCell &row);
// Only a JSON number counts: above 0 for the bullish side, below 0 for the bearish one.
bool isStrengtheningOnSide(const PulseCell &row, const QString &side);

struct PulseSideRecord {
    QString symbol;                 // the rows' `symbol` text, "/" kept
    QStringList sideTimeframes;     // market order
    QStringList scannerTimeframes;  // reply order
    int strengthening = 0;
    int opposing = 0;
    double bestScore = 0;
};

// Scanner timeframes, side timeframes, strengthening, best score (all more first), then symbol.
bool comparePulseSideRecords(const PulseSideRecord &a, const PulseSideRecord &b);
// The records of one side in rank order, cut at the reply's top limit.
std::vector<PulseSideRecord> buildPulseSideRecords(const PulseReplyRecord *reply, const QString &side);
// The footer: side timeframes joined by " · ", a scanner timeframe followed by " ✓".
QString pulseTimeframesText(const PulseSideRecord &record);

settings::SummaryCoinCard buildPulseSideCard(const l10n::AppLocalizations &l, const PulseSideRecord &record,
                                             const QString &side, const std::function<void(const QString &)> &open);
settings::BullBearSummaryParams buildPulseSummary(const l10n::AppLocalizations &l, MarketPulseState &state,
                                                  settings::ChartButtonFactory chartButton);

} // namespace analytics
