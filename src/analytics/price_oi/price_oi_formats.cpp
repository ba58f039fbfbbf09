/*
 * Maps the analysis codes to the colours and localized texts that the Price / OI views draw with.
 * The colour lookups compare the code exactly and end in an unconditional return, so an empty or
 * unmatched code still gets a usable colour. Nothing is cached between calls, and nothing here
 * folds case, so callers must pass codes already in upper case.
 */
#include "analytics/price_oi/price_oi_formats.h"

#include "analytics/price_oi/price_oi_types.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signal_vocabulary/label_formatters.h"

namespace analytics {

QColor priceOiUpColor()
{
    // Green and red go to the scheme in the same order here and in priceOiDownColor, and the
    // scheme picks between them. Keep the two calls aligned, or rise and fall could come out
    // alike.
    return settings::currentMarketColorScheme().upColor(QColor::fromRgba(kPriceOiGreen), QColor::fromRgba(kPriceOiRed));
}

QColor priceOiDownColor()
{
    return settings::currentMarketColorScheme().downColor(QColor::fromRgba(kPriceOiGreen), QColor::fromRgba(kPriceOiRed));
}

namespace price_oi_format_parts {

QColor neutralRole()
{
    return settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(kPriceOiNeutralGrey));
}

QColor warningRole()
{
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor::fromRgba(kPriceOiWarningFallback));
}

} // namespace price_oi_format_parts

using namespace price_oi_format_parts;

QColor priceOiActionColor(const QString &c)
{
    if (c == QLatin1String("NEW_LONGS"))
        return settings::newLongsColor();
    if (c == QLatin1String("NEW_SHORTS"))
        return settings::chartRoleColor(settings::ChartColor::OiNewShorts);
    if (c == QLatin1String("SHORT_COVERING"))
        return settings::chartRoleColor(settings::ChartColor::OiShortCovering);
    if (c == QLatin1String("LONG_LIQUIDATION"))
        return settings::longLiquidationColor();
    // A constant rather than neutralRole(), so an unmatched action does not follow the neutral
    // role's colour as an unmatched bias or move does.
    return QColor::fromRgba(kPriceOiNeutralGrey);
}

QColor priceOiBiasColor(const QString &c)
{
    if (c == QLatin1String("BULLISH"))
        return priceOiUpColor();
    if (c == QLatin1String("BEARISH"))
        return priceOiDownColor();
    if (c == QLatin1String("MIXED"))
        return warningRole();
    return neutralRole();
}

QColor priceOiMoveColor(const QString &c)
{
    if (c == QLatin1String("UP"))
        return priceOiUpColor();
    if (c == QLatin1String("DOWN"))
        return priceOiDownColor();
    return neutralRole();
}

QColor fundingRiskColor(const QString &c)
{
    // Neither crowded state borrows the rising or falling colour, so crowding cannot be mistaken
    // for a price direction.
    if (c == QLatin1String("CROWDED_LONG"))
        return warningRole();
    if (c == QLatin1String("CROWDED_SHORT"))
        return settings::chartRoleColor(settings::ChartColor::Special, QColor::fromRgba(kPriceOiSpecialFallback));
    return neutralRole();
}

QString priceOiActionLabel(const l10n::AppLocalizations &l, const QString &code)
{
    // The wording is delegated to the shared formatter, which therefore also decides what an
    // unmatched code reads.
    return sig::formatParticipationAction(l, sig::SignalValue(code));
}

QString priceOiRegimeLabel(const l10n::AppLocalizations &l, const QString &c)
{
    if (c == QLatin1String("HEALTHY_BULLISH_TREND"))
        return l.poiRegimeHealthyBullish();
    if (c == QLatin1String("LIQUIDATION_REBOUND_WATCH"))
        return l.poiRegimeLiquidationRebound();
    if (c == QLatin1String("BEARISH_CONTINUATION"))
        return l.poiRegimeBearishContinuation();
    if (c == QLatin1String("SHORT_SQUEEZE_WATCH"))
        return l.poiRegimeShortSqueeze();
    // An empty code ends here too, so the regime chip shows the neutral text instead of standing
    // blank.
    return l.poiNeutral();
}

QString fundingRiskLabel(const l10n::AppLocalizations &l, const QString &c)
{
    if (c == QLatin1String("CROWDED_LONG"))
        return l.poiCrowdedLong();
    if (c == QLatin1String("CROWDED_SHORT"))
        return l.poiCrowdedShort();
    return l.poiFundingNormal();
}

} // namespace analytics
