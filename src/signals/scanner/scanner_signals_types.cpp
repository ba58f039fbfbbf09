/*
 * Reads a JSON summary reply into plain records and holds the rules for ordering, scaling and
 * formatting them. readScannerSignalsReply is the entry point: it gathers rows, symbols and update
 * time, falling back to empty or default values where fields are missing. The rows can then be
 * sorted by a trend or ranked by net, both in place. Bar drawing needs scannerRowsScale over all
 * rows first, then scannerDistribution for each row against that scale. The functions keep no
 * state between calls apart from constant lookup objects.
 */
#include "signals/scanner/scanner_signals_types.h"

#include "core/json_coercion.h"
#include "core/number_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace sig {

namespace scanner_types_parts {

// The sort keys of an option, each compared larger first.
std::array<qint64, 2> sortKeys(const ScannerSignalRow &row, const QString &sort)
{
    if (sort == QLatin1String("BULLISH"))
        return {row.bullish, -row.bearish};
    if (sort == QLatin1String("BEARISH"))
        return {row.bearish, -row.bullish};
    if (sort == QLatin1String("NEUTRAL"))
        return {row.neutral, 0};
    // MIXED: the smaller side, then the closer balance.
    return {std::min(row.bullish, row.bearish), -std::abs(row.bullish - row.bearish)};
}

QString textOrEmpty(const json::Value *value)
{
    return json::textOf(value).value_or(QString());
}

} // namespace scanner_types_parts

using namespace scanner_types_parts;

QString scannerChartTypeName(ScannerChartType type)
{
    return type == ScannerChartType::table ? QStringLiteral("table") : QStringLiteral("bar");
}

// Besides feeding the choice list, this is the set of values that readScannerSort and
// sortScannerSignalRows accept. It is built on the first call, and the returned reference stays
// valid.
const QStringList &scannerSortOptions()
{
    static const QStringList options{QStringLiteral("ALL"), QStringLiteral("BULLISH"), QStringLiteral("BEARISH"),
                                     QStringLiteral("NEUTRAL"), QStringLiteral("MIXED")};
    return options;
}

// Unlike the sort, the symbol is not checked against a list, so " btcusdt " becomes "BTCUSDT" and
// an unknown coin passes through.
QString readScannerSymbol(const std::optional<QString> &stored)
{
    const QString symbol = stored.value_or(QString()).trimmed().toUpper();
    return symbol.isEmpty() ? QStringLiteral("ALL") : symbol;
}

QString readScannerSort(const std::optional<QString> &stored)
{
    const QString sort = stored.value_or(QString()).trimmed().toUpper();
    return scannerSortOptions().contains(sort) ? sort : QStringLiteral("ALL");
}

// The match is exact, with no trimming or case folding: "Table" gives the bar chart.
ScannerChartType readScannerChartType(const std::optional<QString> &stored)
{
    return stored && (*stored == QLatin1String("table") || *stored == QLatin1String("rows")) ? ScannerChartType::table
                                                                                              : ScannerChartType::bar;
}

// Spaces are not trimmed, so " BULLISH" counts as NEUTRAL.
QString normalizedScannerTrend(const QString &code)
{
    const QString upper = code.toUpper();
    if (upper == QLatin1String("ALL") || upper == QLatin1String("BULLISH") || upper == QLatin1String("BEARISH")
        || upper == QLatin1String("MIXED"))
        return upper;
    return QStringLiteral("NEUTRAL");
}

// A missing key yields a null pointer from if_contains, which the readers turn into empty text or
// 0. A row without a trend therefore becomes NEUTRAL.
ScannerSignalRow readScannerSignalRow(const json::Object &row, int replyIndex)
{
    ScannerSignalRow r;
    r.symbol = textOrEmpty(row.if_contains("symbol"));
    r.trend = normalizedScannerTrend(textOrEmpty(row.if_contains("trend")));
    r.bullish = json::parseIntLoose(row.if_contains("bullish_count"));
    r.bearish = json::parseIntLoose(row.if_contains("bearish_count"));
    r.neutral = json::parseIntLoose(row.if_contains("neutral_count"));
    r.samples = json::parseIntLoose(row.if_contains("sample_count"));
    r.confidence = json::parseDoubleLoose(row.if_contains("confidence_score"));
    r.price = json::parseDoubleLoose(row.if_contains("price"));
    r.earlyLong = json::parseIntLoose(row.if_contains("early_warning_long_count"));
    r.earlyShort = json::parseIntLoose(row.if_contains("early_warning_short_count"));
    r.timeframes = json::parseIntLoose(row.if_contains("timeframe_count"));
    r.replyIndex = replyIndex;
    return r;
}

std::vector<ScannerSignalRow> readScannerSignalRows(const json::Object *summary)
{
    std::vector<ScannerSignalRow> rows;
    if (!summary)
        return rows;
    const json::Value *data = summary->if_contains("data");
    if (!data || !data->is_array())
        return rows;
    const json::Array &list = data->as_array();
    rows.reserve(list.size());
    int index = 0;
    for (const json::Value &item : list) {
        if (item.is_object())
            rows.push_back(readScannerSignalRow(item.as_object(), index));
        // The index also advances over skipped items, so replyIndex is the place in the reply's
        // list: an object, a number and an object give rows with 0 and 2.
        ++index;
    }
    return rows;
}

// Guards against a sample count smaller than its parts: 10 samples with counts 6, 3 and 4 give 13,
// while 20 samples give 20.
qint64 rowSampleTotal(const ScannerSignalRow &row)
{
    return std::max(row.samples, row.bullish + row.bearish + row.neutral);
}

void sortScannerSignalRows(std::vector<ScannerSignalRow> &rows, const QString &sort)
{
    // The rows stay as they were passed in, so "ALL" does not restore the reply order after an
    // earlier sort or ranking.
    if (sort == QLatin1String("ALL") || !scannerSortOptions().contains(sort))
        return;
    std::stable_sort(rows.begin(), rows.end(), [&sort](const ScannerSignalRow &a, const ScannerSignalRow &b) {
        const auto ka = sortKeys(a, sort);
        const auto kb = sortKeys(b, sort);
        if (ka != kb)
            return ka > kb;
        if (a.confidence != b.confidence)
            return a.confidence > b.confidence;
        // Rows read from one reply have distinct indexes, so the result does not depend on the
        // order they arrive in.
        return a.replyIndex < b.replyIndex;
    });
}

void rankRowsByNet(std::vector<ScannerSignalRow> &rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ScannerSignalRow &a, const ScannerSignalRow &b) { return a.net() > b.net(); });
}

ScannerTrendSums sumTrendCounts(const std::vector<ScannerSignalRow> &rows)
{
    ScannerTrendSums sums;
    for (const ScannerSignalRow &row : rows) {
        sums.bullish += row.bullish;
        sums.bearish += row.bearish;
        sums.neutral += row.neutral;
        // The exact comparison works because the trend was normalised when the row was read.
        if (row.trend == QLatin1String("MIXED"))
            ++sums.mixedRows;
    }
    return sums;
}

// For counts of 0 or more and a scale no smaller than the row's total, the four parts add up to
// the scale. With 10 samples, counts 5, 2 and 1 and a scale of 16, the 2 uncovered samples join
// neutral: 5, 2, 3 and a gap of 6. A scale below the total gives a gap of 0.
ScannerDistribution scannerDistribution(const ScannerSignalRow &row, qint64 scale)
{
    ScannerDistribution d;
    const qint64 total = rowSampleTotal(row);
    d.bullish = std::max<qint64>(0, row.bullish);
    d.bearish = std::max<qint64>(0, row.bearish);
    d.neutral = std::max<qint64>(0, row.neutral) + std::max<qint64>(0, total - row.bullish - row.bearish - row.neutral);
    d.gap = std::max<qint64>(0, scale - total);
    return d;
}

qint64 scannerRowsScale(const std::vector<ScannerSignalRow> &rows)
{
    // Starting at 1 keeps the scale usable as a divisor when there are no rows or all totals are
    // 0.
    qint64 scale = 1;
    for (const ScannerSignalRow &row : rows)
        scale = std::max(scale, rowSampleTotal(row));
    return scale;
}

qint64 scannerAxisStep(qint64 top)
{
    // Adding 4 makes the integer division round up: a top of 12 gives 16 / 5 = 3, and a top of 0
    // gives 0, raised to 1.
    return std::max<qint64>(1, (top + 4) / 5);
}

QStringList availableScannerSymbols(const json::Object *summary)
{
    QStringList symbols;
    if (!summary)
        return symbols;
    const json::Value *list = summary->if_contains("available_symbols");
    if (!list || !list->is_array())
        return symbols;
    for (const json::Value &item : list->as_array()) {
        const QString text = json::compactText(item);
        if (!text.isEmpty())
            symbols << text;
    }
    return symbols;
}

QStringList scannerSymbolOptionValues(const QStringList &available, const QString &symbol)
{
    QStringList values{QStringLiteral("ALL")};
    for (const QString &s : available)
        if (!values.contains(s))
            values << s;
    // The current pick is added even when the reply does not list it, so the choice list can still
    // show it. The comparison is case-sensitive.
    if (!values.contains(symbol))
        values << symbol;
    return values;
}

QString scannerPairLabel(const QString &symbol)
{
    QString upper = symbol.toUpper();
    // This test must come before the next one: "ETH/USDT" also ends in "USDT", and chopping that
    // would give "ETH//USDT".
    if (upper.endsWith(QLatin1String("/USDT")))
        return upper;
    if (upper.endsWith(QLatin1String("USDT")))
        upper.chop(4);
    return upper + QStringLiteral("/USDT");
}

ScannerSignalsSummary readScannerSignalsReply(const json::Object &reply)
{
    ScannerSignalsSummary summary;
    summary.symbol = json::textOf(reply.if_contains("symbol"));
    summary.rows = readScannerSignalRows(&reply);
    summary.availableSymbols = availableScannerSymbols(&reply);
    if (const json::Value *updated = reply.if_contains("last_updated"))
        summary.lastUpdated = json::compactText(updated);
    const json::Value *data = reply.if_contains("data");
    // An absent or null list is an ordinary empty summary; a value of another type sets the flag,
    // so callers can tell the two apart.
    summary.malformed = data && !data->is_null() && !data->is_array();
    return summary;
}

// Works on its own copy, taken by value, and also keeps the symbol the summary was made for.
ScannerSignalsSummary clearedScannerSummary(ScannerSignalsSummary summary)
{
    summary.rows.clear();
    summary.lastUpdated.reset();
    summary.malformed = false;
    return summary;
}

QString formatScannerPrice(double price)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also gives "-".
    if (!(price > 0) || !std::isfinite(price))
        return QStringLiteral("-");
    const int decimals = price >= 1000 ? 2 : price >= 1 ? 4 : price >= 0.01 ? 6 : 8;
    QString text = numtext::fixed(price, decimals);
    static const QRegularExpression trailing(QStringLiteral("\\.?0+$"));
    // Without a decimal point the pattern would eat significant zeros, turning "100" into "1".
    // With one, "1500.00" becomes "1500" and "0.500000" becomes "0.5".
    if (text.contains(QLatin1Char('.')))
        text.remove(trailing);
    return text;
}

QString scannerNetText(qint64 net)
{
    // Only the plus sign is added by hand, as QString::number already writes the minus.
    return net > 0 ? QStringLiteral("+") + QString::number(net) : QString::number(net);
}

// Only a slash separates the coin, so "btc/usdt" gives "BTC" but "BTCUSDT" stays whole.
QString scannerBarBaseSymbol(const QString &symbol)
{
    const qsizetype slash = symbol.indexOf(QLatin1Char('/'));
    return (slash < 0 ? symbol : symbol.left(slash)).toUpper();
}

// The side being sorted by comes first, with MIXED using the bullish order. "ALL" and unknown
// options fall through to a single line with the confidence without decimals.
QStringList scannerBarCaptionLines(const ScannerSignalRow &row, const QString &sort)
{
    const QString up = QStringLiteral("▲") + QString::number(row.bullish);
    const QString down = QStringLiteral("▼") + QString::number(row.bearish);
    if (sort == QLatin1String("BULLISH") || sort == QLatin1String("MIXED"))
        return {up, down};
    if (sort == QLatin1String("BEARISH"))
        return {down, up};
    if (sort == QLatin1String("NEUTRAL"))
        return {QStringLiteral("●") + QString::number(row.neutral)};
    return {numtext::fixed(row.confidence, 0)};
}

} // namespace sig
