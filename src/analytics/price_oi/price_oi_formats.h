#pragma once
// The vocabulary every Price / OI view shares: the market-action, regime, bias, move and funding
// colours and labels. Codes are read with priceOiCode (upper-cased, not trimmed); an unknown or
// absent code takes the neutral label and colour. Colours are resolved at each call, so the
// user's colour choices recolour every view at its next rebuild.
#include <QColor>
#include <QString>

namespace l10n { class AppLocalizations; }

namespace analytics {

inline constexpr QRgb kPriceOiNeutralGrey = 0xFF9E9E9E;
inline constexpr QRgb kPriceOiWarningFallback = 0xFFFF9800;
inline constexpr QRgb kPriceOiSpecialFallback = 0xFF9C27B0;
inline constexpr QRgb kPriceOiGreen = 0xFF4CAF50;
inline constexpr QRgb kPriceOiRed = 0xFFF44336;

// The rising and falling colours of the user's convention (#4CAF50 and #F44336).
QColor priceOiUpColor();
QColor priceOiDownColor();

// New Longs, New Shorts, Short Covering, Long Liquidation; anything else #9E9E9E (fixed).
QColor priceOiActionColor(const QString &code);
// BULLISH rising, BEARISH falling, MIXED the warning role, else the neutral role.
QColor priceOiBiasColor(const QString &code);
// UP rising, DOWN falling, else the neutral role.
QColor priceOiMoveColor(const QString &code);
QColor fundingRiskColor(const QString &code);

QString priceOiActionLabel(const l10n::AppLocalizations &l, const QString &code);
QString priceOiRegimeLabel(const l10n::AppLocalizations &l, const QString &code);
QString fundingRiskLabel(const l10n::AppLocalizations &l, const QString &code);

} // namespace analytics
