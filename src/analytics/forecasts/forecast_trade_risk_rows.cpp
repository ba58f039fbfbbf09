/*
 * Turns the shadow records of one symbol into trade-risk tables, one for each book. A first pass
 * over the horizons groups the entries that pass the filters by book and trade key. A second pass
 * sorts each book's trades and writes the readiness rows, then a heading and rows for each trade,
 * then the book's own figures. The grouping holds pointers into the records behind `shown`, so
 * those must stay alive and unchanged during the call.
 */
#include "analytics/forecasts/forecast_trade_risk_rows.h"

#include "analytics/forecasts/forecast_evidence_rows.h"
#include "analytics/forecasts/forecast_filters.h"
#include "analytics/forecasts/forecast_formats.h"
#include "analytics/forecasts/forecast_record_rows.h"
#include "l10n/app_localizations.h"
#include "signal_vocabulary/label_formatters.h"
#include "signal_vocabulary/shadow_book_labels.h"
#include "ui/theme.h"

#include <algorithm>
#include <map>

namespace analytics {

namespace trade_risk_parts {

const QString trDash = QStringLiteral("—");

// horizon -> entry
using TradeEntries = QMap<int, const ForecastTradeRisk *>;
// One trade across the horizons. The pointers borrow from the records' trade-risk lists; `first`
// is the entry at the earliest visited horizon that has one, and supplies the heading and the sort
// id.
struct Trade {
    QString key;
    TradeEntries entries;
    const ForecastTradeRisk *first = nullptr;
};

bool tradeBefore(const Trade &a, const Trade &b)
{
    const ForecastFigure &ia = a.first->tradeId;
    const ForecastFigure &ib = b.first->tradeId;
    if (ia.finite && ib.finite) {
        // Numeric ids compare as numbers, so 9 comes before 10, which text order would reverse.
        // Equal numbers fall through to the key.
        if (ia.number != ib.number)
            return ia.number < ib.number;
    } else if (ia.text != ib.text) {
        return ia.text < ib.text;
    }
    return a.key < b.key;
}

// The blank cells give a heading as many cells as there are value columns. They carry no semantic
// label, as the row is not built by buildEntryRow.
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
        for (const ForecastTradeRisk &entry : record->sections->tradeRisks) {
            if (!tradeRiskEntryMatches(entry, filters))
                continue;
            Trade &trade = books[entry.bookText][entry.key];
            trade.key = entry.key;
            if (!trade.first)
                trade.first = &entry;
            // If one record lists the same trade key twice, the first entry stays for that
            // horizon, in line with how `first` is chosen.
            if (!trade.entries.contains(h))
                trade.entries.insert(h, &entry);
        }
    }
    QList<TradeRiskBook> out;
    // Without a matching entry there is no book, so the readiness rows and the book figures are
    // left out too.
    if (books.empty())
        return out;
    // The stop takes the falling colour and the target the rising one, whichever direction the
    // trade has.
    const QColor stop = forecastFallingColor(c.scheme, c.colors);
    const QColor target = forecastRisingColor(c.scheme, c.colors);
    const QColor muted = mutedTextColor(c.colors);
    const QColor caution = cautionColor(c.colors);
    // Readiness does not depend on the book, so it is worked out once and each book starts with
    // the same rows.
    const QList<MetricsTableRow> readiness = readinessRows(shown, all, c);
    const auto plain = [](QString text) { return MetricsTableCell{std::move(text)}; };
    for (auto &[bookKey, tradesByKey] : books) {
        std::vector<Trade> trades;
        for (auto &[k, trade] : tradesByKey)
            trades.push_back(trade);
        std::stable_sort(trades.begin(), trades.end(), tradeBefore);
        TradeRiskBook book;
        book.key = bookKey;
        // front() is valid here because a book key enters the map only together with a trade.
        book.label = sig::describeShadowBookKey(trades.front().first->book, t);
        book.rows = readiness;
        for (const Trade &trade : trades) {
            const ForecastTradeRisk &first = *trade.first;
            const QString &timeframe = first.timeframe.text;
            book.rows.append(headingRow(symbol,
                                        QLatin1Char('#') + first.tradeId.text + QStringLiteral(" · ")
                                            + (timeframe.isEmpty() ? trDash : timeframe) + QStringLiteral(" · ")
                                            + sig::formatDirection(t, first.directionValue),
                                        int(c.horizons.size())));
            const auto add = [&](const QString &label, const std::function<MetricsTableCell(const ForecastTradeRisk &entry, int h)> &cell) {
                book.rows.append(buildEntryRow(label, c.horizons, trade.entries, cell));
            };
            add(t.forecastReferencePriceRow(), [&](const ForecastTradeRisk &e, int h) {
                const ForecastFigure *price = &e.referencePrice;
                // The entry's own price comes first. Only an absent or null one is replaced by the
                // record's reference price; a price of another kind is kept and formatted as it
                // is.
                if (price->kind == ForecastFigure::Kind::Absent || price->kind == ForecastFigure::Kind::Null) {
                    if (const ForecastRecord *record = shown.value(h, nullptr))
                        price = &record->sections->referencePrice;
                }
                return plain(formatForecastPrice(*price));
            });
            add(t.forecastFrozenStopRow(),
                [&](const ForecastTradeRisk &e, int) { return tintedMetricsCell(formatForecastPrice(e.activeStop), stop, true); });
            add(t.forecastFrozenTargetRow(),
                [&](const ForecastTradeRisk &e, int) { return tintedMetricsCell(formatForecastPrice(e.target), target, true); });
            // The returned lambda outlives this call's parameter, so it holds the member pointer
            // by value.
            const auto percent = [plain](ForecastFigure ForecastTradeRisk::*member) {
                return [member, plain](const ForecastTradeRisk &e, int) {
                    const ForecastFigure &v = e.*member;
                    return plain(v.finite ? formatFixed3(v) + QLatin1Char('%') : QStringLiteral("—"));
                };
            };
            add(t.forecastStopDistanceRow(), percent(&ForecastTradeRisk::stopDistancePct));
            add(t.forecastTargetDistanceRow(), percent(&ForecastTradeRisk::targetDistancePct));
            // Where the trade has no entry, the row tells a filtered-out entry from a missing one.
            MetricsTableRow rates;
            // Built by hand because buildEntryRow does not call its builder at a horizon without
            // an entry, which is just where this row has a reason to give.
            rates.label = t.forecastRatesCaption();
            for (int h : c.horizons) {
                QString text;
                if (const ForecastTradeRisk *e = trade.entries.value(h, nullptr)) {
                    text = forecastStatusText(e->status.string(), t);
                } else {
                    text = t.forecastUnavailable();
                    const ForecastRecord *record = shown.value(h, nullptr);
                    if (record && record->shadow) {
                        for (const ForecastTradeRisk &other : record->sections->tradeRisks) {
                            // This list is unfiltered. Suppose a trade passes at 60 minutes but
                            // its entry at 240 does not: the key is still found in the 240 record,
                            // so that cell says excluded. Without the key, or without a shadow
                            // record, it stays unavailable.
                            if (other.key == trade.key) {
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
            const auto rate = [&](ForecastFigure ForecastTradeRisk::*member, std::optional<QColor> color, bool bold) {
                return [=](const ForecastTradeRisk &e, int) {
                    // One rate that is not finite hides all three. The stop and target rows then
                    // show a muted dash, and the row without a colour a plain one.
                    if (!e.ratesAvailable)
                        return color ? tintedMetricsCell(QStringLiteral("—"), muted) : MetricsTableCell{QStringLiteral("—")};
                    return tintedMetricsCell(formatPercent1(e.*member), color, bold);
                };
            };
            add(t.forecastStopFirstRow(), rate(&ForecastTradeRisk::stopFirst, stop, true));
            add(t.forecastTargetFirstRow(), rate(&ForecastTradeRisk::targetFirst, target, false));
            add(t.forecastNeitherRow(), rate(&ForecastTradeRisk::unresolved, std::nullopt, false));
            add(t.forecastCheckReplaySamples(), [&](const ForecastTradeRisk &e, int) { return plain(formatAsSent(e.n)); });
        }
        book.rows.append(headingRow(symbol, t.forecastBookLevelHeading(windowDays), int(c.horizons.size())));
        QMap<int, const ForecastBookRisk *> bookFigures;
        for (int h : c.horizons) {
            const ForecastRecord *record = shown.value(h, nullptr);
            if (!record || !record->shadow)
                continue;
            // constFind reads the record's own map without detaching it, so the pointer stored
            // below stays valid while the record lives. The match is between the risk_by_book key
            // and the entries' book text.
            const auto figures = record->sections->riskByBook.constFind(bookKey);
            if (figures != record->sections->riskByBook.cend())
                bookFigures.insert(h, &*figures);
        }
        const auto addBook = [&](const QString &label, const std::function<MetricsTableCell(const ForecastBookRisk &)> &cell) {
            book.rows.append(buildEntryRow(label, c.horizons, bookFigures, [&](const ForecastBookRisk &e, int) { return cell(e); }));
        };
        addBook(QStringLiteral("Brier"), [&](const ForecastBookRisk &e) {
            return tintedMetricsCell(formatFixed3(e.brier), lowerIsBetterColor(e.brier, e.neitherBaselineBrier, c));
        });
        addBook(t.forecastNeitherBaselineRow(), [&](const ForecastBookRisk &e) { return plain(formatFixed3(e.neitherBaselineBrier)); });
        addBook(t.forecastOutcomeCountsRow(), [&](const ForecastBookRisk &e) {
            // No counts at all gives a dash, while a single absent or null count reads as 0:
            // counts of 3 and 5 without a third give "3 / 5 / 0".
            if (!e.counts)
                return plain(QStringLiteral("—"));
            const auto count = [](const ForecastFigure &v) {
                return v.present() && v.kind != ForecastFigure::Kind::Null ? formatAsSent(v) : QStringLiteral("0");
            };
            return plain(count(e.stopFirstCount) + QStringLiteral(" / ") + count(e.targetFirstCount) + QStringLiteral(" / ")
                         + count(e.unresolvedCount));
        });
        addBook(t.forecastCheckReplaySamples(), [&](const ForecastBookRisk &e) { return plain(formatAsSent(e.n)); });
        out.append(std::move(book));
    }
    return out;
}

} // namespace analytics
