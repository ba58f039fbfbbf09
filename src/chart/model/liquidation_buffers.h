#pragma once
// The forced liquidations a chart has seen, per stream symbol, for the last 5 symbols it followed:
// at most 48 hours and 20,000 events each, with the periods in which the chart followed another
// symbol recorded as gaps, so the panel can tell "no events" from "not listening".
#include "market_data/liquidation_stream.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace chart {

inline constexpr int kMaxLiquidationBuffers = 5;
inline constexpr int kMaxLiquidationEvents = 20000;
inline constexpr qint64 kLiquidationRetentionMs = 172800000;  // 48 hours

struct LiquidationBuffer {
    qint64 startedAtMs = 0;  // when the chart first followed the symbol
    std::vector<market::Liquidation> events;  // arrival order
    QList<std::pair<qint64, qint64>> gaps;    // (from, to) while the chart followed another symbol
    std::optional<qint64> leftAtMs;           // when the chart last switched away
};

class LiquidationBuffers {
public:
    // The chart switches away from the symbol it follows (if any) and to `streamSymbol`: its
    // buffer continues with the time away as a gap, or a new one starts; it becomes the newest,
    // and the oldest beyond 5 go.
    void follow(const std::optional<QString> &previous, const QString &streamSymbol, qint64 nowMs);
    // The chart stops following `streamSymbol` at `nowMs`.
    void leave(const QString &streamSymbol, qint64 nowMs);
    // Adds an event to the symbol's buffer and drops those older than 48 hours or beyond 20,000.
    // False when the symbol has no buffer.
    bool add(const QString &streamSymbol, const market::Liquidation &event, qint64 nowMs);

    const LiquidationBuffer *buffer(const QString &streamSymbol) const;
    // Oldest inserted first.
    QStringList symbols() const;

private:
    std::vector<std::pair<QString, LiquidationBuffer>> m_buffers;
};

} // namespace chart
