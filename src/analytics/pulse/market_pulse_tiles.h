#pragma once
// The status of one Market Pulse tile (a row of one coin and timeframe, or none), the readings of
// its MACD profiles, its tooltip text and the alignment filter. Plain functions; colours follow
// the user's rising colour and custom role colours.
#include "analytics/pulse/market_pulse_types.h"

#include <QColor>
#include <QString>

#include <vector>

namespace l10n { class AppLocalizations; }

namespace analytics {

enum class PulseStatusKind { Missing, Stale, Incomplete, Bullish, Bearish, Conflict, Mixed, Neutral };

struct PulseTileStatus {
    PulseStatusKind kind = PulseStatusKind::Missing;
    QColor color;
    QString icon;   // material icon name
    QString label;  // Mixed may end in " ▲" or " ▼"
};

PulseTileStatus pulseTileStatus(const l10n::AppLocalizations &l, PulseRow row);
// The eight statuses of the legend, in its order.
std::vector<PulseTileStatus> pulseLegendStatuses(const l10n::AppLocalizations &l);

// "Bullish" (holds BULL), "Bearish" (holds BEAR), else "Neutral".
QString technicalDirectionLabel(const l10n::AppLocalizations &l, const QString &value);
// 0 as "0"; |v| >= 1 with three decimals; otherwise three significant digits.
QString pulseHistogramText(double value);
// A whole number, halves away from zero.
QString pulseRoundedText(double value);

// The row's profile readings: `profile_details` as a list or its JSON text, the listed profiles
// it lacks added as MISSING, ordered by `macd_profiles` (unlisted last, then by name).
std::vector<PulseProfileReading> pulseProfileDetails(const QStringList &profiles, const PulseCell &row);
QString pulseTileTooltip(const l10n::AppLocalizations &l, const QStringList &profiles, PulseRow row,
                         const QString &key, const QString &timeframe, const QString &statusLabel,
                         const QString &timeZone = QString());

bool matchesPulseAlignment(const QString &filter, PulseRow row);

} // namespace analytics
