#include "analytics/confirmation/confirmation_types.h"

#include "core/json_coercion.h"
#include "core/lifetime_bound.h"
#include "core/number_text.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace analytics {

double parseDoubleOrZero(const json::Value *value) { return json::parseDoubleLoose(value); }

int toIntOrZero(const json::Value *value)
{
    const qint64 v = json::parseIntLoose(value);
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString confirmationSortText(const sig::SignalValue &value)
{
    return value.isAbsent() ? QStringLiteral("null") : value.text();
}

QString formatConfirmationPair(const QString &symbol)
{
    QString text = symbol.trimmed().toUpper();
    if (text.isEmpty() || text.contains(QLatin1Char('/')))
        return text;
    if (text.endsWith(QLatin1String("USDT")) && text.size() > 4)
        text.chop(4);
    return text + QStringLiteral("/USDT");
}

QString formatConfirmationPair(const sig::SignalValue &value) { return formatConfirmationPair(value.text()); }

QString formatConfirmationNumber(double value)
{
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("-");
    return numtext::fixed(value, std::abs(value) >= 1 ? 2 : 6);
}

namespace {

const json::Value *confirmationMember(const json::Object &row QV_LIFETIMEBOUND, const char *key)
{
    const auto it = row.find(key);
    return it == row.end() ? nullptr : &it->value();
}

double numberAt(const json::Object &row, const char *key) { return parseDoubleOrZero(confirmationMember(row, key)); }
int wholeAt(const json::Object &row, const char *key) { return toIntOrZero(confirmationMember(row, key)); }
sig::SignalValue valueAt(const json::Object &row, const char *key) { return sig::SignalValue(confirmationMember(row, key)); }

QString symbolKeyOf(const ConfirmationRow &row) { return widget_kit::symbolMatchKey(row.symbol.text()); }

// Exactly equal to the filter; an absent member never equals one.
bool confirmationCodeMatches(const sig::SignalValue &value, const QString &filter)
{
    return filter == QLatin1String("ALL") || (value.isText() && value.text() == filter);
}

} // namespace

ConfirmationRow readConfirmationRow(const json::Object &row)
{
    ConfirmationRow r;
    r.symbol = valueAt(row, "symbol");
    r.timeframe = valueAt(row, "timeframe");
    r.direction = valueAt(row, "direction");
    r.status = valueAt(row, "status");
    r.sourceLatestAt = valueAt(row, "source_latest_at");
    r.confluenceScore = numberAt(row, "confluence_score");
    r.bullishScore = numberAt(row, "bullish_score");
    r.bearishScore = numberAt(row, "bearish_score");
    r.scannerConfidence = numberAt(row, "scanner_confidence");
    r.price = numberAt(row, "price");
    r.breakoutLevel = numberAt(row, "breakout_level");
    r.supportLevel = numberAt(row, "support_level");
    r.resistanceLevel = numberAt(row, "resistance_level");
    r.bullishConfirmations = wholeAt(row, "bullish_confirmations");
    r.bearishConfirmations = wholeAt(row, "bearish_confirmations");
    r.opposingConfirmations = wholeAt(row, "opposing_confirmations");
    r.higherTimeframeConfirmations = wholeAt(row, "higher_timeframe_confirmations");
    r.macdBullishProfiles = wholeAt(row, "macd_bullish_profiles");
    r.macdBearishProfiles = wholeAt(row, "macd_bearish_profiles");
    r.macdNeutralProfiles = wholeAt(row, "macd_neutral_profiles");
    r.breakoutStatus = valueAt(row, "breakout_status");
    r.priceOiDirection = valueAt(row, "price_oi_direction");
    r.priceOiAction = valueAt(row, "price_oi_action");
    r.tdContext = valueAt(row, "td_context");
    r.riskContext = valueAt(row, "risk_context");
    r.macdAgreement = valueAt(row, "macd_agreement");
    if (const json::Value *evidence = confirmationMember(row, "evidence"); evidence && !evidence->is_null()) {
        if (const json::Array *list = evidence->if_array()) {
            QList<ConfirmationEvidence> entries;
            for (const json::Value &element : *list) {
                if (const json::Object *e = element.if_object())
                    entries.append({valueAt(*e, "source"), valueAt(*e, "direction"), numberAt(*e, "weight")});
            }
            r.evidence = std::move(entries);
        } else {
            r.evidenceMalformed = true;
        }
    }
    return r;
}

ConfirmationReply readConfirmationReply(const json::Object &reply)
{
    ConfirmationReply out;
    if (const json::Array *data = json::array(json::find(reply, QStringLiteral("data")))) {
        out.rows.reserve(data->size());
        for (const json::Value &element : *data) {
            if (const json::Object *row = element.if_object())
                out.rows.push_back(readConfirmationRow(*row));
        }
    }
    if (const QString updated = json::compactText(json::find(reply, QStringLiteral("last_updated"))); !updated.isEmpty())
        out.lastUpdated = updated;
    out.summaryTopLimit = settings::summaryTopLimit(&reply);
    return out;
}

bool matchesConfirmationFilters(const ConfirmationRow &row, const ConfirmationFilters &filters)
{
    if (!confirmationCodeMatches(row.direction, filters.direction) || !confirmationCodeMatches(row.status, filters.status))
        return false;
    return filters.symbol == QLatin1String("ALL") || symbolKeyOf(row) == widget_kit::symbolMatchKey(filters.symbol);
}

bool compareConfirmationRows(const ConfirmationRow &a, const ConfirmationRow &b, widget_kit::MarketConfirmationSort sort)
{
    switch (sort) {
    case widget_kit::MarketConfirmationSort::strongest:
        return a.confluenceScore > b.confluenceScore;
    case widget_kit::MarketConfirmationSort::newest:
        return confirmationSortText(a.sourceLatestAt) > confirmationSortText(b.sourceLatestAt);
    case widget_kit::MarketConfirmationSort::symbol:
        break;
    }
    return confirmationSortText(a.symbol) < confirmationSortText(b.symbol);
}

std::vector<const ConfirmationRow *> filteredSortedRows(const ConfirmationReply *reply, const ConfirmationFilters &filters,
                                                        widget_kit::MarketConfirmationSort sort)
{
    std::vector<const ConfirmationRow *> rows;
    if (!reply)
        return rows;
    const bool anySymbol = filters.symbol == QLatin1String("ALL");
    const QString symbolKey = anySymbol ? QString() : widget_kit::symbolMatchKey(filters.symbol);
    rows.reserve(reply->rows.size());
    for (const ConfirmationRow &row : reply->rows) {
        if (confirmationCodeMatches(row.direction, filters.direction) && confirmationCodeMatches(row.status, filters.status)
            && (anySymbol || symbolKeyOf(row) == symbolKey))
            rows.push_back(&row);
    }
    if (sort == widget_kit::MarketConfirmationSort::strongest) {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const ConfirmationRow *x, const ConfirmationRow *y) { return x->confluenceScore > y->confluenceScore; });
        return rows;
    }
    // Each row's key made once, not once per comparison.
    const bool newest = sort == widget_kit::MarketConfirmationSort::newest;
    std::vector<std::pair<QString, const ConfirmationRow *>> keyed;
    keyed.reserve(rows.size());
    for (const ConfirmationRow *row : rows)
        keyed.emplace_back(confirmationSortText(newest ? row->sourceLatestAt : row->symbol), row);
    if (newest)
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    else
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &x, const auto &y) { return x.first < y.first; });
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].second;
    return rows;
}

QString confirmationRowIdentity(const ConfirmationRow &row)
{
    return QStringLiteral("market-confirmation:") + confirmationSortText(row.symbol) + QLatin1Char(':')
           + confirmationSortText(row.timeframe);
}

std::vector<const ConfirmationRow *> symbolFilteredRows(const ConfirmationReply *reply, const QString &symbolFilter)
{
    std::vector<const ConfirmationRow *> rows;
    if (!reply)
        return rows;
    const bool any = symbolFilter == QLatin1String("ALL");
    const QString key = any ? QString() : widget_kit::symbolMatchKey(symbolFilter);
    for (const ConfirmationRow &row : reply->rows) {
        if (any || symbolKeyOf(row) == key)
            rows.push_back(&row);
    }
    return rows;
}

QStringList confirmationSymbolOptions(const ConfirmationReply *reply)
{
    std::vector<std::pair<QString, QString>> options;  // display pair, symbol
    QSet<QString> seen;
    if (reply) {
        for (const ConfirmationRow &row : reply->rows) {
            const QString &symbol = row.symbol.text();
            if (symbol.isEmpty() || seen.contains(symbol))
                continue;
            seen.insert(symbol);
            options.emplace_back(formatConfirmationPair(symbol), symbol);
        }
    }
    std::stable_sort(options.begin(), options.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    out.reserve(int(options.size()));
    for (const auto &option : options)
        out.append(option.second);
    return out;
}

QStringList confirmationBarSymbolOptions(const QStringList &options, const QString &symbolFilter)
{
    QStringList out = options;
    if (symbolFilter != QLatin1String("ALL") && confirmationShownSymbol(options, symbolFilter) == QLatin1String("ALL"))
        out.append(symbolFilter);
    return out;
}

QString confirmationShownSymbol(const QStringList &options, const QString &symbolFilter)
{
    if (symbolFilter == QLatin1String("ALL"))
        return symbolFilter;
    const QString key = widget_kit::symbolMatchKey(symbolFilter);
    for (const QString &option : options) {
        if (widget_kit::symbolMatchKey(option) == key)
            return option;
    }
    return QStringLiteral("ALL");
}

} // namespace analytics
