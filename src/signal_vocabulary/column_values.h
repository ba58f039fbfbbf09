#pragma once
// The display text of a table cell by its column name, the price text of a value, and the fixed
// order of timeframes: the fallbacks and helpers that the signal tables, record views, trade lists
// and analysis widgets share. Never fail.
#include "signal_vocabulary/signal_keys.h"

#include <QString>
#include <QStringList>

namespace sig {

// A value read leniently (a number, or a text without "," and "$") in "#,##0.00######" (en_US:
// "27,123.50", "0.00001235"); "-" when it does not read as a number.
QString formatPriceValue(const SignalValue &value);

// First rule that applies: the column "leverage" as a whole number and "x" (the text cut at its
// first ".", "1x" when it does not read); price-like columns (a name holding "price" or "pnl", or
// sl, tp, tp2, tp3, trailing_sl, avg_win, avg_loss) in the price pattern; "_pct" columns with two
// decimals ("-" for no number); else the value's text (empty when absent), a plain decimal text
// without its trailing zeros and then without a trailing point ("12.50" -> "12.5", "3.000" -> "3").
QString formatColumnValue(const QString &column, const SignalValue &value);

// The distinct non-empty texts (trimmed) in the order 5m, 15m, 30m, 1h, 2h, 4h, 6h, 8h, 12h, 1d,
// texts outside that list after them in text order.
QStringList orderTimeframes(const QStringList &timeframes);

} // namespace sig
