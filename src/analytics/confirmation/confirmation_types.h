#pragma once
// The market confirmation readings as the device reads them: the loose number readers, the symbol
// forms, the rows of a reply, the device-side filters and orders, and the panel's number text.
// Pure (the scanner screens share these): no widget, no request.
#include "core/json.h"
#include "widget_kit/market_confirmation_query.h"

#include <QString>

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
const json::Value *confirmationMember(const json::Object &row, const char *key);
// The text of a member, the empty text when it is absent or null.
QString confirmationText(const json::Object &row, const char *key);

// Upper case, every "/" removed, a trailing "USDT" dropped when more is left (USDT stays USDT).
QString symbolMatchKey(const QString &symbol);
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

// "market-confirmation:<symbol>:<timeframe>", an absent value reading "null": the card's identity.
QString confirmationRowIdentity(const json::Object &row);

} // namespace analytics
