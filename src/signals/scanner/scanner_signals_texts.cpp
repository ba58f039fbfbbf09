/*
 * Turns scanner codes, counts and symbols into the labels, colours and tooltip text shown to the
 * user. Trend codes first pass through normalizedScannerTrend, so labels and colours accept any
 * letter case and treat unknown codes as neutral. Labels come from the catalogue and colours from
 * the user's settings, with the constants below as the defaults handed to those settings. Nothing
 * is cached, so each call uses the settings and language of that moment.
 */
#include "signals/scanner/scanner_signals_texts.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "widget_kit/column_labels.h"

#include <QWidget>

namespace sig {

namespace scanner_texts_parts {

// These are ARGB values with full alpha in the top byte.
constexpr QRgb kScannerGreen = 0xFF4CAF50;
constexpr QRgb kScannerRed = 0xFFF44336;
constexpr QRgb kScannerNeutral = 0xFF9E9E9E;
constexpr QRgb kScannerCaution = 0xFFFFA000;

} // namespace scanner_texts_parts

using namespace scanner_texts_parts;

QString scannerTrendLabel(const l10n::AppLocalizations &l, const QString &code)
{
    const QString trend = normalizedScannerTrend(code);
    if (trend == QLatin1String("ALL"))
        return l.ssigAll();
    if (trend == QLatin1String("BULLISH"))
        return l.ssigBullish();
    if (trend == QLatin1String("BEARISH"))
        return l.ssigBearish();
    if (trend == QLatin1String("MIXED"))
        return l.ssigMixed();
    return l.ssigNeutral();
}

// ALL has a label but no colour of its own, so it ends up with the neutral role. The up and down
// cases pass green and red in the same order and leave the choice between them to the scheme.
QColor scannerTrendColor(const QString &code)
{
    const QString trend = normalizedScannerTrend(code);
    const settings::MarketColorScheme scheme = settings::currentMarketColorScheme();
    if (trend == QLatin1String("BULLISH"))
        return scheme.upColor(QColor::fromRgba(kScannerGreen), QColor::fromRgba(kScannerRed));
    if (trend == QLatin1String("BEARISH"))
        return scheme.downColor(QColor::fromRgba(kScannerGreen), QColor::fromRgba(kScannerRed));
    if (trend == QLatin1String("MIXED"))
        return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kScannerCaution));
    return settings::chartRoleColor(settings::ChartColor::Neutral, QColor::fromRgba(kScannerNeutral));
}

QColor scannerNetColor(qint64 net, const QColor &muted)
{
    return net > 0 ? scannerTrendColor(QStringLiteral("BULLISH")) : net < 0 ? scannerTrendColor(QStringLiteral("BEARISH")) : muted;
}

// The value stays as received while only the label is formatted, so "BTCUSDT" is shown as
// "BTC/USDT". Duplicates are removed by value, which means "BTC" and "BTCUSDT" would be two
// options with the same label.
QList<QPair<QString, QString>> scannerSymbolOptions(const l10n::AppLocalizations &l, const QStringList &available,
                                                    const QString &symbol)
{
    QList<QPair<QString, QString>> options;
    for (const QString &value : scannerSymbolOptionValues(available, symbol))
        options.append({value, value == QLatin1String("ALL") ? l.ssigAll() : scannerPairLabel(value)});
    return options;
}

// Both tests for "ALL" are exact, so the arguments should come normalised as from
// readScannerSymbol and readScannerSort; a lower-case "all" would be shown as the pair "ALL/USDT".
QString scannerSignalsFilterSummary(const l10n::AppLocalizations &l, const QString &symbol, const QString &sort)
{
    QString text = symbol == QLatin1String("ALL") ? l.ssigAll() : scannerPairLabel(symbol);
    if (sort != QLatin1String("ALL"))
        text += QStringLiteral(" · ") + scannerTrendLabel(l, sort);
    return text;
}

QString scannerSignalTooltip(const QWidget *context, const ScannerSignalRow &row)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(context);
    // Lines named after a table column take their label by column key, so the tooltip uses the
    // same lookup as column labels; the rest use catalogue texts.
    const auto label = [context](const char *key) { return widget_kit::columnLabel(context, QString::fromLatin1(key)); };
    const QString n = QStringLiteral(": ");
    QStringList lines;
    lines << row.symbol;
    lines << label("trend") + n + scannerTrendLabel(l, row.trend);
    lines << label("price") + n + formatScannerPrice(row.price);
    lines << label("confidence_score") + n + numtext::fixed(row.confidence, 1);
    lines << l.ssigBullish() + n + QString::number(row.bullish) + QStringLiteral("  ") + l.ssigBearish() + n
                 + QString::number(row.bearish);
    lines << l.ssigNeutral() + n + QString::number(row.neutral) + QStringLiteral("  ") + l.ssigSamples() + n
                 + QString::number(row.samples);
    lines << l.ssigEarlySignal() + QStringLiteral(": ↑") + QString::number(row.earlyLong) + QStringLiteral("  ↓")
                 + QString::number(row.earlyShort);
    lines << label("timeframe") + n + QString::number(row.timeframes);
    return lines.join(QLatin1Char('\n'));
}

} // namespace sig
