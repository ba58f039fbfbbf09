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
    return QStringLiteral("macd");
}

std::optional<HistoryMode> historyModeFromName(const QString &name)
{
    for (HistoryMode mode : kHistoryModes)
        if (historyModeName(mode) == name)
            return mode;
    return std::nullopt;
}

int restoredWindowHours(std::optional<qint64> stored)
{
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
    return text.size() >= 16 ? text.left(16) : text;
}

QList<const json::Object *> historyRecordList(const json::Value *value)
{
    QList<const json::Object *> rows;
    if (!value || !value->is_array())
        return rows;
    rows.reserve(qsizetype(value->get_array().size()));
    for (const json::Value &entry : value->get_array())
        if (entry.is_object())
            rows.append(&entry.get_object());
    return rows;
}

bool isJsonTrue(const json::Value *value)
{
    return value && value->is_bool() && value->get_bool();
}

SignalHistoryReply readSignalHistoryReply(json::Object reply)
{
    SignalHistoryReply read;
    read.symbol = json::textOf(reply.if_contains("symbol"));
    read.timeframe = json::textOf(reply.if_contains("timeframe"));
    read.availableTimeframes = json::textList(reply.if_contains("available_timeframes"));
    read.hasMore = isJsonTrue(reply.if_contains("has_more_history"));
    read.held = std::make_shared<const json::Object>(std::move(reply));
    return read;
}

} // namespace sig
