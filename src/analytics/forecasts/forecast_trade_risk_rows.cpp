#include "analytics/forecasts/forecast_trade_risk_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "core/json_coercion.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "ui/theme.h"

#include <algorithm>
#include <map>

namespace analytics {

namespace trade_risk_parts {

const QString trDash = QStringLiteral("—");

const json::Value *trField(const json::Object &o, const char *key) { return o.if_contains(key); }

// horizon -> entry
using TradeEntries = ForecastSectionEntries;
struct Trade {
    QString key;
    TradeEntries entries;
    const json::Object *first = nullptr;
};

bool tradeBefore(const Trade &a, const Trade &b)
{
    const json::Value *ia = trField(*a.first, "trade_id");
    const json::Value *ib = trField(*b.first, "trade_id");
    if (isFiniteNumber(ia) && isFiniteNumber(ib)) {
        const double x = numberOf(*ia);
        const double y = numberOf(*ib);
        if (x != y)
            return x < y;
    } else {
        const QString x = json::compactText(a.first->if_contains("trade_id"));
        const QString y = json::compactText(b.first->if_contains("trade_id"));
        if (x != y)
            return x < y;
    }
    return a.key < b.key;
}

MetricsTableRow headingRow(const QString &symbol, const QString &text, int columns)
{
    MetricsTableRow row;
    row.label = symbol + QLatin1Char('\n') + text;
    row.emphasised = true;
    for (int i = 0; i < columns; ++i)
        row.cells.append(MetricsTableCell{});
    return row;
}

} // namespace trade_risk_parts

QString tradeRiskKey(const json::Object &entry)
{
    using namespace trade_risk_parts;
    return QStringList{json::compactText(entry.if_contains("book_key")), json::compactText(entry.if_contains("trade_id")),
                       json::compactText(entry.if_contains("timeframe")), json::compactText(entry.if_contains("direction"))}
        .join(QLatin1Char(':'));
}

QList<TradeRiskBook> tradeRiskBooks(const QString &symbol, const ForecastEntries &shown, const ForecastEntries &all,
                                    const ForecastViewState &filters, const ForecastCardContext &c, int windowDays)
{
    using namespace trade_risk_parts;
    const l10n::AppLocalizations &t = c.texts;
    // book key -> trade key -> trade
    std::map<QString, std::map<QString, Trade>> books;
    for (int h : c.horizons) {
        const ForecastRecord *record = shown.value(h, nullptr);
        if (!record || !record->shadow)
            continue;
        const json::Value *list = trField(record->object(), "trade_risks");
        if (!list || !list->is_array())
            continue;
        for (const json::Value &v : list->as_array()) {
            if (!v.is_object() || !tradeRiskEntryMatches(v.as_object(), filters))
                continue;
            const json::Object &entry = v.as_object();
            const QString tradeKey = tradeRiskKey(entry);
            Trade &trade = books[json::compactText(entry.if_contains("book_key"))][tradeKey];
            trade.key = tradeKey;
            if (!trade.first)
                trade.first = &entry;
            if (!trade.entries.contains(h))
                trade.entries.insert(h, &entry);
        }
    }
    QList<TradeRiskBook> out;
    if (books.empty())
        return out;
    const QColor stop = forecastFallingColor(c.scheme, c.colors);
    const QColor target = forecastRisingColor(c.scheme, c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    const QList<MetricsTableRow> readiness = readinessRows(shown, all, c);
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    for (auto &[bookKey, tradesByKey] : books) {
        std::vector<Trade> trades;
        for (auto &[k, trade] : tradesByKey)
            trades.push_back(trade);
        std::stable_sort(trades.begin(), trades.end(), tradeBefore);
        TradeRiskBook book;
        book.key = bookKey;
        book.label = sig::describeShadowBookKey(*trades.front().first, t);
        book.rows = readiness;
        for (const Trade &trade : trades) {
            const json::Object &first = *trade.first;
            const QString timeframe = json::compactText(first.if_contains("timeframe"));
            book.rows.append(headingRow(symbol,
                                        QLatin1Char('#') + json::compactText(first.if_contains("trade_id")) + QStringLiteral(" · ")
                                            + (timeframe.isEmpty() ? trDash : timeframe) + QStringLiteral(" · ")
                                            + sig::formatDirection(t, sig::SignalValue(trField(first, "direction"))),
                                        int(c.horizons.size())));
            const auto add = [&](const QString &label, const std::function<MetricsTableCell(const json::Object &entry, int h)> &cell) {
                book.rows.append(buildSectionRow(label, c.horizons, trade.entries, cell));
            };
            add(t.forecastReferencePriceRow(), [&](const json::Object &e, int h) {
                const json::Value *price = trField(e, "reference_price");
                if (!price || price->is_null()) {
                    if (const ForecastRecord *record = shown.value(h, nullptr))
                        price = trField(record->object(), "reference_price");
                }
                return plain(formatForecastPrice(price));
            });
            add(t.forecastFrozenStopRow(),
                [&](const json::Object &e, int) { return tintedMetricsCell(formatForecastPrice(trField(e, "active_stop")), stop, true); });
            add(t.forecastFrozenTargetRow(),
                [&](const json::Object &e, int) { return tintedMetricsCell(formatForecastPrice(trField(e, "target")), target, true); });
            const auto percent = [&](const char *key) {
                return [key, plain](const json::Object &e, int) {
                    const json::Value *v = trField(e, key);
                    return plain(isFiniteNumber(v) ? formatFixed3(v) + QLatin1Char('%') : QStringLiteral("—"));
                };
            };
            add(t.forecastStopDistanceRow(), percent("stop_distance_pct"));
            add(t.forecastTargetDistanceRow(), percent("target_distance_pct"));
            // Where the trade has no entry, the row tells a filtered-out entry from a missing one.
            MetricsTableRow rates;
            rates.label = t.forecastRatesCaption();
            for (int h : c.horizons) {
                QString text;
                if (const json::Object *e = trade.entries.value(h, nullptr)) {
                    text = forecastStatusText(json::memberString(*e, "status"), t);
                } else {
                    text = t.forecastUnavailable();
                    const ForecastRecord *record = shown.value(h, nullptr);
                    const json::Value *list = record && record->shadow ? trField(record->object(), "trade_risks") : nullptr;
                    if (list && list->is_array()) {
                        for (const json::Value &v : list->as_array()) {
                            if (v.is_object() && tradeRiskKey(v.as_object()) == trade.key) {
                                text = t.forecastExcludedByFilters();
                                break;
                            }
                        }
                    }
                }
                MetricsTableCell cell = tintedMetricsCell(text, caution);
                cell.semanticLabel = rates.label + QStringLiteral(": ") + text;
                rates.cells.append(cell);
            }
            book.rows.append(rates);
            const auto rate = [&](const char *key, std::optional<QColor> color, bool bold) {
                return [=](const json::Object &e, int) {
                    if (!tradeRiskRatesAvailable(e))
                        return color ? tintedMetricsCell(QStringLiteral("—"), muted) : MetricsTableCell{QStringLiteral("—")};
                    return tintedMetricsCell(formatPercent1(trField(mapAt(e, "rates"), key)), color, bold);
                };
            };
            add(t.forecastStopFirstRow(), rate("stop_first", stop, true));
            add(t.forecastTargetFirstRow(), rate("target_first", target, false));
            add(t.forecastNeitherRow(), rate("unresolved", std::nullopt, false));
            add(t.forecastCheckReplaySamples(), [&](const json::Object &e, int) { return plain(formatAsSent(trField(e, "n"))); });
        }
        book.rows.append(headingRow(symbol, t.forecastBookLevelHeading(windowDays), int(c.horizons.size())));
        ForecastSectionEntries bookFigures;
        for (int h : c.horizons) {
            const ForecastRecord *record = shown.value(h, nullptr);
            if (!record || !record->shadow)
                continue;
            const json::Value *figures = trField(mapAt(mapAt(*record, "forward_policy_validation"), "risk_by_book"),
                                                 bookKey.toUtf8().constData());
            if (figures && figures->is_object())
                bookFigures.insert(h, &figures->as_object());
        }
        const auto addBook = [&](const QString &label, const std::function<MetricsTableCell(const json::Object &)> &cell) {
            book.rows.append(buildSectionRow(label, c.horizons, bookFigures, [&](const json::Object &e, int) { return cell(e); }));
        };
        addBook(QStringLiteral("Brier"), [&](const json::Object &e) {
            const json::Value *brier = trField(e, "brier");
            return tintedMetricsCell(formatFixed3(brier), lowerIsBetterColor(brier, trField(e, "neither_baseline_brier"), c));
        });
        addBook(t.forecastNeitherBaselineRow(), [&](const json::Object &e) { return plain(formatFixed3(trField(e, "neither_baseline_brier"))); });
        addBook(t.forecastOutcomeCountsRow(), [&](const json::Object &e) {
            const json::Object &counts = mapAt(e, "counts");
            if (counts.empty())
                return plain(QStringLiteral("—"));
            const auto count = [&](const char *key) {
                const json::Value *v = trField(counts, key);
                return v && !v->is_null() ? formatAsSent(v) : QStringLiteral("0");
            };
            return plain(count("stop_first") + QStringLiteral(" / ") + count("target_first") + QStringLiteral(" / ") + count("unresolved"));
        });
        addBook(t.forecastCheckReplaySamples(), [&](const json::Object &e) { return plain(formatAsSent(trField(e, "n"))); });
        out.append(std::move(book));
    }
    return out;
}

} // namespace analytics
