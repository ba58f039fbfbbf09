/*
 * Turns the texts typed into a new trade into checked values, and the checked values into a
 * request body. The checks keep no state: they take raw field text and return the first problem
 * found, or nothing when it passes. Prices are read through typedDecimal, so the required check
 * and the side comparison agree on what a number is. newTradeBody repeats no check and expects
 * validated values. The remaining functions normalise symbols, limit entry dates and pick a
 * prefill from earlier trades.
 */
#include "trades/book/new_trade_form.h"

#include "core/json_coercion.h"
#include "trades/book/trade_record.h"
#include "trades/book/trades_api.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace trades {

QString normalizeTradeSymbol(const QString &coin)
{
    QString pair = coin.trimmed().toUpper();
    // Empty stays empty instead of becoming "/USDT"; tradeSymbolsOfCoins relies on that to drop
    // entries without a symbol.
    if (!pair.isEmpty() && !pair.contains(QLatin1Char('/')))
        pair += QStringLiteral("/USDT");
    return pair;
}

QStringList tradeSymbolsOfCoins(const json::Array &coins)
{
    // Duplicates are judged after normalising: "btc" and "BTC/USDT" give one entry.
    QSet<QString> seen;
    QStringList pairs;
    for (const json::Value &coin : coins) {
        QString text;
        if (coin.is_object())
            text = json::memberText(coin.as_object(), "symbol");
        const QString pair = normalizeTradeSymbol(text);
        if (pair.isEmpty() || seen.contains(pair))
            continue;
        seen.insert(pair);
        pairs << pair;
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

std::optional<double> typedDecimal(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    const QString trimmed = text.trimmed();
    if (!plain.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double n = trimmed.toDouble(&ok);
    // Several hundred digits match the pattern yet exceed the range of a double; they are refused
    // here.
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

std::optional<NewTradeProblem> validateLeverage(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
    const QString trimmed = text.trimmed();
    // Three digits at most keep toInt within range. A text that fails the pattern counts as 0 and
    // falls to the range test: "1.5" gives 0 and is refused, "007" gives 7 and passes.
    const int leverage = digits.match(trimmed).hasMatch() ? trimmed.toInt() : 0;
    if (leverage < 1 || leverage > 200)
        return NewTradeProblem::InvalidLeverage;
    return std::nullopt;
}

std::optional<NewTradeProblem> validateRequiredAmount(const QString &text)
{
    if (text.trimmed().isEmpty())
        return NewTradeProblem::Required;
    if (!typedDecimal(text))
        return NewTradeProblem::InvalidAmount;
    return std::nullopt;
}

namespace {

// An entry price that does not read yields no side problem, since its own field check reports it.
// Equality is refused: with entry 100 a LONG target of 100 fails and 100.5 passes.
std::optional<NewTradeProblem> takeProfitSideError(double target, const QString &entryText, const QString &direction)
{
    const std::optional<double> entry = typedDecimal(entryText);
    if (!entry)
        return std::nullopt;
    if (direction == QLatin1String("LONG") && target <= *entry)
        return NewTradeProblem::LongTakeProfitNotAbove;
    if (direction == QLatin1String("SHORT") && target >= *entry)
        return NewTradeProblem::ShortTakeProfitNotBelow;
    return std::nullopt;
}

} // namespace

std::optional<NewTradeProblem> validateStopLoss(const QString &text, const QString &entryText, const QString &direction)
{
    if (const auto problem = validateRequiredAmount(text))
        return problem;
    // validateRequiredAmount has just parsed the same text, so the optional holds a value.
    const double sl = *typedDecimal(text);
    const std::optional<double> entry = typedDecimal(entryText);
    if (!entry)
        return std::nullopt;
    if (direction == QLatin1String("LONG") && sl >= *entry)
        return NewTradeProblem::LongStopLossNotBelow;
    if (direction == QLatin1String("SHORT") && sl <= *entry)
        return NewTradeProblem::ShortStopLossNotAbove;
    return std::nullopt;
}

std::optional<NewTradeProblem> validateTakeProfit(const QString &text, const QString &entryText, const QString &direction)
{
    if (const auto problem = validateRequiredAmount(text))
        return problem;
    return takeProfitSideError(*typedDecimal(text), entryText, direction);
}

std::optional<NewTradeProblem> validateOptionalTakeProfit(const QString &text, const QString &entryText,
                                                          const QString &direction)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<double> target = typedDecimal(text);
    if (!target)
        return NewTradeProblem::InvalidAmount;
    return takeProfitSideError(*target, entryText, direction);
}

QDateTime minuteOf(const QDateTime &dateTime)
{
    const QTime t = dateTime.time();
    QDateTime minute = dateTime;
    // Replacing only the time part keeps the date and the time zone of the argument.
    minute.setTime(QTime(t.hour(), t.minute()));
    return minute;
}

QString formatEntryTime(const QDateTime &entryTime)
{
    const QDate d = entryTime.date();
    const QTime t = entryTime.time();
    const QChar zero = QLatin1Char('0');
    // 7 March 2025, 9:05 becomes "2025-03-07T09:05:00". The text carries no offset; newTradeBody
    // sends the zone name separately.
    return QStringLiteral("%1-%2-%3T%4:%5:00")
        .arg(d.year(), 4, 10, zero)
        .arg(d.month(), 2, 10, zero)
        .arg(d.day(), 2, 10, zero)
        .arg(t.hour(), 2, 10, zero)
        .arg(t.minute(), 2, 10, zero);
}

EntryDateRange entryDateRange(const QDate &today)
{
    // For 10 June 2025 the range ends on 1 January 2026.
    return {today, QDate(today.year() + 1, 1, 1)};
}

QDate entryPickerStart(const QDate &entryDate, const EntryDateRange &range)
{
    if (!entryDate.isValid() || entryDate < range.first)
        return range.first;
    if (entryDate > range.last)
        return range.last;
    return entryDate;
}

// Prices go out as the typed strings, so no rounding through a double occurs. Blank optional
// fields are left out of the body altogether.
json::Object newTradeBody(const NewTradeValues &v)
{
    json::Object body;
    body["symbol"] = json::str(v.symbol);
    body["direction"] = json::str(v.direction);
    body["entry_price"] = json::str(v.entryPrice.trimmed());
    body["entry_time"] = json::str(formatEntryTime(v.entryTime));
    body["timezone"] = json::str(v.timezone.trimmed().isEmpty() ? QStringLiteral("UTC") : v.timezone);
    body["sl"] = json::str(v.stopLoss.trimmed());
    body["tp"] = json::str(v.takeProfit.trimmed());
    if (!v.takeProfit2.trimmed().isEmpty())
        body["tp2"] = json::str(v.takeProfit2.trimmed());
    if (!v.takeProfit3.trimmed().isEmpty())
        body["tp3"] = json::str(v.takeProfit3.trimmed());
    if (!v.description.trimmed().isEmpty())
        body["description"] = json::str(v.description.trimmed());
    body["status"] = json::str(v.status);
    body["confidence_score"] = v.confidenceScore;
    // An unreadable text would become 0 here, so validateLeverage has to pass first.
    body["leverage"] = v.leverage.trimmed().toInt();
    body["margin_mode"] = json::str(v.marginMode);
    return body;
}

LeveragePrefill leveragePrefillOf(const QList<StrategyTrade> &trades, const QString &symbol)
{
    LeveragePrefill prefill;
    for (const StrategyTrade &trade : trades) {
        if (trade.symbol != symbol)
            continue;
        bool ok = false;
        const int leverage = trade.leverageText.toInt(&ok);
        if (ok)
            prefill.leverage = leverage;
        if (trade.marginModeText == QLatin1String("CROSS") || trade.marginModeText == QLatin1String("ISOLATED"))
            prefill.marginMode = trade.marginModeText;
        // The first match ends the search even when its leverage or mode did not read; older
        // trades are not consulted to fill the gap.
        break;
    }
    return prefill;
}

} // namespace trades
