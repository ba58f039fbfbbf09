#pragma once
// The colours of the data tables: the accent of headers and links, and the background of a trade
// row by its market regime, shared by every table that lists trades: ranging rows in amber,
// high-volatility rows in the falling colour of the market colour scheme (so red in the default
// scheme and green where red means rising), no fill otherwise.
#include "settings/market_colors.h"

#include <QColor>
#include <QString>

#include <optional>

namespace settings {

// The sorted header, its arrow, symbol links and (at 10 %) the heading row of a data table.
inline constexpr Argb kTableAccentColor = 0xFF00BCD4;
inline constexpr double kTableHeadingOpacity = 0.10;

// By `marketRegime` upper-cased: RANGING, HIGH_VOLATILITY, or nothing.
std::optional<QColor> regimeRowFill(const QString &marketRegime, bool dark, const MarketColorScheme &scheme);

// The row colour: the selection colour (the theme's primary at 12 %) for a selected row, else its
// regime fill.
std::optional<QColor> resolveChipFillColor(bool selected, const QColor &primary, const std::optional<QColor> &regimeFill);

} // namespace settings
