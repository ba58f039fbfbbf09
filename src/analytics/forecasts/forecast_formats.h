#pragma once
// The shared vocabulary of the market forecasts: status and quality texts, number, price and time
// formats, the colours of rising, falling, caution and muted values, and the tests of what counts
// as a published forecast. Small functions without state.
#include "analytics/forecasts/forecast_types.h"

#include <QColor>
#include <QString>
#include <QTimeZone>

namespace l10n {
class AppLocalizations;
}
namespace settings {
class MarketColorScheme;
}
namespace ui {
struct ColorScheme;
}

namespace analytics {

// A number other than NaN and the infinities; absent, null, text and true are not.
inline bool isFiniteNumber(const ForecastFigure &figure) { return figure.finite; }
// The value's own text as sent (an integer without decimals, a text unchanged); "—" when absent or null.
QString formatAsSent(const ForecastFigure &figure);

// Codes are compared exactly: "shadow" is not the published status.
QString forecastStatusText(const QString &code, const l10n::AppLocalizations &t);
QString modelQualityText(const QString &code, const l10n::AppLocalizations &t);
QString reliabilityStatusText(const QString &code, const l10n::AppLocalizations &t);
// Unknown codes read as the code itself.
QString qualityCheckLabel(const QString &code, const l10n::AppLocalizations &t);
// Unknown codes read as "—".
QString candidateModelText(const QString &code, const l10n::AppLocalizations &t);

// "1d", "4h", "30m": days when the minutes are a multiple of 1440, else hours when a multiple of
// 60, else minutes (the remainder is taken non-negative, so 0 is "0d").
QString horizonLabel(int minutes);

// A finite number with 3 decimals (0.0005 -> "0.001", -0.0001 -> "-0.000"), else "—".
QString formatFixed3(const ForecastFigure &figure);
QString formatFixed3(double number);
// A finite fraction as a percentage with 1 decimal (0.8 -> "80.0%"), else "—".
QString formatPercent1(const ForecastFigure &figure);
// Below 1 in magnitude 4 significant digits (0.012345 -> "0.01235"), else 3 decimals, else "—".
QString formatForecastPrice(const ForecastFigure &figure);
// "2025-06-01 20:00:00 +08:00" in `zone`; "—" for a value that is not a finite number above 0 or
// lies beyond the representable dates.
QString formatForecastTime(const ForecastFigure &figure, const QTimeZone &zone);

// The colours of the forecast panels, for the display's colour scheme.
QColor forecastRisingColor(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors);
QColor forecastFallingColor(const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors);
QColor mutedTextColor(const ui::ColorScheme &colors);
QColor cautionColor(const ui::ColorScheme &colors);
// "UP"/"LONG" rising, "DOWN"/"SHORT" falling, "MIXED" caution, anything else muted (any case).
QColor forecastDirectionColor(const QString &direction, const settings::MarketColorScheme &scheme, const ui::ColorScheme &colors);

// A published forecast whose target lies exactly `horizonMinutes` after its source and whose
// reference price and median are positive.
bool hasPublishedPriceEstimate(const ForecastRecord &record, int horizonMinutes);

// The validation window in days: the first record's forward_policy_validation.window_days, else
// the reply's validation_window_days (`replyWindowDays`), else 14.
int rollingWindowDays(const QList<ForecastRecord> &records, const ForecastFigure &replyWindowDays);

} // namespace analytics
