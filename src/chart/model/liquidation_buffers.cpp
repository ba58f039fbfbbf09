/*
 * Buffers sit in a vector whose order is the order in which symbols were last followed, with the
 * current one at the back. Leaving a symbol stamps its buffer, and following it again turns that
 * stamp into a gap and moves the buffer to the back, so trimming from the front drops the symbol
 * followed longest ago. Adding an event touches an existing buffer and does not create one.
 */
#include "chart/model/liquidation_buffers.h"

#include <algorithm>

namespace chart {

void LiquidationBuffers::leave(const QString &streamSymbol, qint64 nowMs)
{
    for (auto &[key, buffer] : m_buffers)
        if (key == streamSymbol)
            buffer.leftAtMs = nowMs;
}

void LiquidationBuffers::follow(const std::optional<QString> &previous, const QString &streamSymbol, qint64 nowMs)
{
    // Runs before the lookup, so following the same symbol again just records a gap of zero length
    // at nowMs.
    if (previous)
        leave(*previous, nowMs);
    LiquidationBuffer buffer;
    buffer.startedAtMs = nowMs;
    const auto it = std::find_if(m_buffers.begin(), m_buffers.end(), [&](const auto &e) { return e.first == streamSymbol; });
    if (it != m_buffers.end()) {
        buffer = std::move(it->second);
        m_buffers.erase(it);
        if (buffer.leftAtMs)
            buffer.gaps.append({*buffer.leftAtMs, nowMs});
        buffer.leftAtMs.reset();
    }
    m_buffers.emplace_back(streamSymbol, std::move(buffer));
    while (int(m_buffers.size()) > kMaxLiquidationBuffers)
        m_buffers.erase(m_buffers.begin());
}

bool LiquidationBuffers::add(const QString &streamSymbol, const market::Liquidation &event, qint64 nowMs)
{
    const auto it = std::find_if(m_buffers.begin(), m_buffers.end(), [&](const auto &e) { return e.first == streamSymbol; });
    if (it == m_buffers.end())
        return false;
    std::vector<market::Liquidation> &events = it->second.events;
    events.push_back(event);
    const qint64 cut = nowMs - kLiquidationRetentionMs;
    size_t drop = 0;
    // Stops at the first event that is recent enough once the count fits, so an older event that
    // arrived behind it stays until it reaches the front.
    while (drop < events.size() && (events[drop].timeMs < cut || events.size() - drop > size_t(kMaxLiquidationEvents)))
        ++drop;
    if (drop > 0)
        events.erase(events.begin(), events.begin() + qsizetype(drop));
    return true;
}

const LiquidationBuffer *LiquidationBuffers::buffer(const QString &streamSymbol) const
{
    for (const auto &[key, buffer] : m_buffers)
        if (key == streamSymbol)
            return &buffer;
    return nullptr;
}

QStringList LiquidationBuffers::symbols() const
{
    QStringList out;
    for (const auto &e : m_buffers)
        out.append(e.first);
    return out;
}

} // namespace chart
