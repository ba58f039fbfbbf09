#include "auth/session_state.h"

#include <QDateTime>
#include <QTimer>

namespace auth {

SessionState::SessionState(QObject *parent) : ui::Notifier(parent) {}

SessionState::~SessionState()
{
    cancelExpiryTimer();
}

void SessionState::cancelExpiryTimer()
{
    if (m_expiryTimer)
        m_expiryTimer->stop();
    m_armedExpiry.reset();
}

qint64 SessionState::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void SessionState::setClock(Clock clock) { m_clock = std::move(clock); }

} // namespace auth
