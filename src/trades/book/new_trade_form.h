#pragma once
// The rules of the new-trade form: a coin as a trading pair, the field checks, the entry time's
// text and range (the coin list is read by tradeSymbolsOfCoins, the body built by newTradeBody).
#include "trades/book/trade_record.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace trades {

inline constexpr int kNewTradeConfidenceStart = 80;
inline constexpr int kNewTradeMessageMs = 4000;

// Trimmed, upper case, "/USDT" appended when the text is not empty and holds no "/"
// ("eth" -> "ETH/USDT", "btc/usdc" -> "BTC/USDC").
QString normalizeTradeSymbol(const QString &coin);

// The problems a field of the form can have; each has one message.
enum class NewTradeProblem {
    Required,
    InvalidAmount,
    InvalidLeverage,
    LongStopLossNotBelow,
    ShortStopLossNotAbove,
    LongTakeProfitNotAbove,
    ShortTakeProfitNotBelow,
};

// The trimmed text as a plain unsigned decimal as typed: digits with at most one decimal point
// ("101.5", "7", "0.25", ".5"); nothing for anything else: a sign ("-5", "+3"), an exponent
// ("1e2"), separators, blanks inside, "inf" or "nan". The price fields take no other form.
std::optional<double> typedDecimal(const QString &text);

// Not digits alone (no sign), or outside 1..200.
std::optional<NewTradeProblem> validateLeverage(const QString &text);
// Empty: Required; not a number: InvalidAmount.
std::optional<NewTradeProblem> validateRequiredAmount(const QString &text);
// The amount, then the side against the entry price (skipped while the entry does not read).
std::optional<NewTradeProblem> validateStopLoss(const QString &text, const QString &entryText, const QString &direction);
std::optional<NewTradeProblem> validateTakeProfit(const QString &text, const QString &entryText, const QString &direction);
// Empty passes; otherwise as a take profit.
std::optional<NewTradeProblem> validateOptionalTakeProfit(const QString &text, const QString &entryText,
                                                          const QString &direction);

// The current minute: seconds and smaller parts dropped.
QDateTime minuteOf(const QDateTime &dateTime);
// YYYY-MM-DDTHH:MM:00, the year with at least four digits, the rest zero-padded.
QString formatEntryTime(const QDateTime &entryTime);

// The dates the entry date picker offers: from `today` to 1 January of the next year.
struct EntryDateRange {
    QDate first;
    QDate last;
};
EntryDateRange entryDateRange(const QDate &today);
// Where the picker opens: the entry date, clamped into the range.
QDate entryPickerStart(const QDate &entryDate, const EntryDateRange &range);

struct NewTradeValues {
    QString symbol;
    QString direction = QStringLiteral("LONG");
    QString entryPrice;
    QDateTime entryTime;       // the wall-clock time in `timezone`
    QString timezone;          // the session's zone name; "UTC" when empty
    QString stopLoss;
    QString takeProfit;
    QString takeProfit2;
    QString takeProfit3;
    QString description;
    QString status = QStringLiteral("open");
    int confidenceScore = kNewTradeConfidenceStart;
    QString leverage = QStringLiteral("1");
    QString marginMode = QStringLiteral("CROSS");
};

// The leverage and margin mode of the latest trade of `symbol` among a list reply's trades (the first one
// whose symbol is exactly the chosen one): a leverage that reads as an integer text, a mode that
// is CROSS or ISOLATED; nothing for what does not.
struct LeveragePrefill {
    std::optional<int> leverage;
    std::optional<QString> marginMode;
};
LeveragePrefill leveragePrefillOf(const QList<StrategyTrade> &trades, const QString &symbol);

} // namespace trades
