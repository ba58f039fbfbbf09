#pragma once
// The market confirmation readings as the device reads them: the loose number readers, the symbol
// forms, the rows of a reply, the device-side filters and orders, and the panel's number text.
// Pure (the scanner screens share these): no widget, no request.
#include "core/json.h"
#include "widget_kit/market_confirmation_query.h"
#include "widget_kit/pair_symbols.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace analytics {

// A number as it is; anything else as its text read as a decimal number; 0 when it does not read.
double parseDoubleOrZero(const json::Value *value);
// A number's whole part (towards zero); a text read as an integer ("3.0" does not read); else 0.
int toIntOrZero(const json::Value *value);
// The text of a value for the orders: a string as it is, a number or flag as its text; "null" for
// an absent or null value.
QString confirmationSortText(const json::Value *value);
// A member of a row; null when absent.
const json::Value *confirmationMember(const json::Object &row QV_LIFETIMEBOUND, const char *key);

// widget_kit::symbolMatchKey of a value's text (the empty text when it is absent).
QString symbolMatchKey(const json::Value *value);
// Trimmed, upper case; empty and texts holding "/" unchanged; otherwise "<base>/USDT".
QString formatConfirmationPair(const QString &symbol);
QString formatConfirmationPair(const json::Value *value);

// "-" for 0 (also for an absent or unreadable value); 2 decimals from a magnitude of 1, else 6.
QString formatConfirmationNumber(const json::Value *value);

// The device-side choices of the view.
struct ConfirmationFilters {
    QString direction = QStringLiteral("ALL");
    QString status = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
};

// The object elements of the reply's `data`, in the reply's order (no reply, no list: none).
std::vector<const json::Object *> confirmationRows(const json::Object *reply);
bool matchesConfirmationFilters(const json::Object &row, const ConfirmationFilters &filters);
// Whether `a` goes before `b` in the order.
bool compareConfirmationRows(const json::Object &a, const json::Object &b, widget_kit::MarketConfirmationSort sort);
std::vector<const json::Object *> filteredSortedRows(const json::Object *reply, const ConfirmationFilters &filters,
                                                     widget_kit::MarketConfirmationSort sort);

// The reply's rows whose symbol has the filter's match key (all of them for "ALL"), in the
// reply's order: what the status strip counts.
std::vector<const json::Object *> symbolFilteredRows(const json::Object *reply, const QString &symbolFilter);
// The distinct non-empty symbols of the rows as they come (first kept), ordered by display pair.
QStringList confirmationSymbolOptions(const json::Object *reply);
// The options of the filter bar: the symbol options, and the filter itself at the end when it is
// not "ALL" and no option has its match key.
QStringList confirmationBarSymbolOptions(const QStringList &options, const QString &symbolFilter);
// What the bar shows: "ALL" for "ALL", else the first option with the filter's match key ("ALL"
// when none has).
QString confirmationShownSymbol(const QStringList &options, const QString &symbolFilter);

// The minimums offered (0 reads "All"), and the statuses the sheet offers, in order.
inline constexpr int kConfirmationMinimumChoices[] = {0, 3, 4, 5, 6, 8};
inline constexpr const char *kConfirmationStatusChoices[] = {"ALL",   "CONFIRMED", "DEVELOPING", "WATCH",
                                                             "CONFLICTED", "MIXED", "STALE"};
inline constexpr int kConfirmationHomeMinimum = 3;

// The sheet's pending copy of the filters (it lives while the sheet is open).
struct PendingConfirmationFilters {
    QString status = QStringLiteral("ALL");
    QString symbol = QStringLiteral("ALL");
    bool symbolTouched = false;
    int minimum = kConfirmationHomeMinimum;
    widget_kit::MarketConfirmationSort sort = widget_kit::MarketConfirmationSort::symbol;
    bool operator==(const PendingConfirmationFilters &) const = default;
};
// "Clear filters": every status, every symbol (touched), the home minimum, by symbol.
inline PendingConfirmationFilters clearedConfirmationFilters()
{
    PendingConfirmationFilters cleared;
    cleared.symbolTouched = true;
    return cleared;
}

// "market-confirmation:<symbol>:<timeframe>", an absent value reading "null": the card's identity.
QString confirmationRowIdentity(const json::Object &row);

} // namespace analytics
