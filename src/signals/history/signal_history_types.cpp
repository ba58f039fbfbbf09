/*
 * Turns stored choices and a JSON reply into the typed records the history widget works on, and
 * modes and queries into names and keys. readSignalHistoryReply is the main path: it copies the
 * header fields, reads or adopts the bias rows, then moves the reply into shared storage so that
 * the MACD rows can point into it. The readers do not reject a reply: an absent or mistyped member
 * becomes an empty, zero or unset value. No function keeps state between calls.
 */
#include "signals/history/signal_history_types.h"

#include "core/json_coercion.h"

namespace sig {

QString historyModeName(HistoryMode mode)
{
    switch (mode) {
    case HistoryMode::breadth: return QStringLiteral("breadth");
    case HistoryMode::timeline: return QStringLiteral("signals");
    case HistoryMode::macd: return QStringLiteral("macd");
    }
    // Reached just by a value outside the three enumerators, such as a cast integer; it lands on
    // the same mode as restoredMode's fallback.
    return QStringLiteral("macd");
}

std::optional<HistoryMode> historyModeFromName(const QString &name)
{
    // Inverts historyModeName by trying each mode, so the names live in one place. The match is
    // exact: "signals" gives timeline, while "timeline" or "Signals" gives nothing.
    for (HistoryMode mode : kHistoryModes)
        if (historyModeName(mode) == name)
            return mode;
    return std::nullopt;
}

int restoredWindowHours(std::optional<qint64> stored)
{
    // The comparison is made on the 64-bit value, so the cast below loses nothing. A stored 48
    // falls through to the default of 24.
    if (stored && (*stored == 6 || *stored == 24 || *stored == 168))
        return int(*stored);
    return kDefaultHistoryWindowHours;
}

HistoryMode restoredMode(const std::optional<QString> &stored)
{
    return stored ? historyModeFromName(*stored).value_or(HistoryMode::macd) : HistoryMode::macd;
}

QString historyRequestKey(HistoryMode mode, const QString &symbol, const QString &timeframe, int windowHours,
                          const QString &timezone)
{
    return QStringList{historyModeName(mode), symbol, timeframe, QString::number(windowHours), timezone}.join(QLatin1Char('|'));
}

QString timestampKey(const json::Value *value)
{
    const QString text = json::textOf(value).value_or(QString()).trimmed();
    // The text is cut, not parsed: "2024-05-01T10:15:30Z" becomes "2024-05-01T10:15", so times
    // that differ only in seconds share a key. No time zone is converted, and a shorter text is
    // kept whole.
    return text.size() >= 16 ? text.left(16) : text;
}

QList<const json::Object *> historyRecordList(const json::Value *value)
{
    QList<const json::Object *> rows;
    if (!value || !value->is_array())
        return rows;
    rows.reserve(qsizetype(value->get_array().size()));
    // The pointers hold only while the array lives unchanged, so a caller must keep its owner
    // alive for as long as it uses the list.
    for (const json::Value &entry : value->get_array())
        if (entry.is_object())
            rows.append(&entry.get_object());
    return rows;
}

bool isJsonTrue(const json::Value *value)
{
    // The kind is tested before get_bool, which requires a bool. The text "true" and the number 1
    // both give false.
    return value && value->is_bool() && value->get_bool();
}

QString historyTimestampOf(const json::Object &row)
{
    const json::Value *ts = row.if_contains("timestamp");
    return ts && ts->is_string() ? json::toQString(ts->get_string()) : QString();
}

HistoryBiasRows readHistoryBiasRows(const json::Object &reply)
{
    const auto numberAt = [](const json::Object &row, const char *key) { return json::number(row.if_contains(key)).value_or(0); };
    HistoryBiasRows rows;
    const json::Value *data = reply.if_contains("data");
    if (!data || !data->is_array())
        return rows;
    rows.reserve(data->get_array().size());
    for (const json::Value &entry : data->get_array()) {
        // Skips the same entries as historyRecordList, so index i here and in the MACD rows of one
        // reply means the same entry.
        if (!entry.is_object())
            continue;
        const json::Object &row = entry.get_object();
        HistoryBiasRow &read = rows.emplace_back();
        read.timestamp = historyTimestampOf(row);
        const json::Value *trend = row.if_contains("trend");
        read.trendText = json::textOf(trend);
        read.trend = SignalValue(trend);
        read.confidence = numberAt(row, "confidence_score");
        read.price = numberAt(row, "price");
        read.rsi = numberAt(row, "rsi_value");
        read.macdTag = SignalValue(row.if_contains("macd_tag"));
        read.bullish = numberAt(row, "bullish");
        read.neutral = numberAt(row, "neutral");
        read.bearish = numberAt(row, "bearish");
    }
    return rows;
}

SignalHistoryReply readSignalHistoryReply(json::Object reply, std::shared_ptr<const HistoryBiasRows> biasRows)
{
    SignalHistoryReply read;
    read.symbol = json::textOf(reply.if_contains("symbol"));
    read.timeframe = json::textOf(reply.if_contains("timeframe"));
    read.lastUpdated = json::textOf(reply.if_contains("last_updated"));
    read.availableSymbols = json::textList(reply.if_contains("available_symbols"));
    read.availableTimeframes = json::textList(reply.if_contains("available_timeframes"));
    read.hasMore = isJsonTrue(reply.if_contains("has_more_history"));
    if (const json::Value *data = reply.if_contains("data"); data && data->is_array())
        read.dataLength = int(data->get_array().size());
    // Must come before the next line, which moves the reply away; rows handed in by the caller
    // spare this second read.
    read.biasRows = biasRows ? std::move(biasRows) : std::make_shared<const HistoryBiasRows>(readHistoryBiasRows(reply));
    // The reply moves to its shared home before any row pointer is taken, so the pointers refer to
    // the stored object. Nothing may read `reply` after this.
    read.macdRows = readMacdHistoryRows(std::make_shared<const json::Object>(std::move(reply)));
    if (!read.macdRows->rows.isEmpty())
        if (const json::Value *cursor = read.macdRows->rows.first()->if_contains("timestamp_ms"); cursor && cursor->is_number())
            read.oldestTimeMs = qint64(cursor->to_number<double>());
    return read;
}

std::vector<MacdTrade> readMacdTrades(const json::Object &reply)
{
    std::vector<MacdTrade> trades;
    for (const json::Object *t : historyRecordList(reply.if_contains("trade_events"))) {
        MacdTrade &trade = trades.emplace_back();
        trade.entryKey = timestampKey(t->if_contains("entry_time"));
        trade.exitKey = timestampKey(t->if_contains("exit_time"));
        trade.pnl = json::number(t->if_contains("pnl"));
        // " long " counts as long; any other text gives false, not an error.
        trade.isLong = json::memberText(*t, "direction").trimmed().toUpper() == QLatin1String("LONG");
    }
    return trades;
}

std::shared_ptr<const MacdHistoryRows> readMacdHistoryRows(HistoryReplyJson held)
{
    auto read = std::make_shared<MacdHistoryRows>();
    // A null reply gives an empty record rather than a null pointer, but reply() on a record built
    // from it would have nothing to dereference.
    if (held) {
        read->rows = historyRecordList(held->if_contains("data"));
        read->profiles = json::textList(held->if_contains("profiles"));
    }
    // Comes last because the lines above still read through `held`. Moving the shared pointer
    // leaves the object where it is, so the row pointers stay valid.
    read->held = std::move(held);
    return read;
}

} // namespace sig
