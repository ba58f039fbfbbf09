#include "signals/macd_profile/personal_macd_profile_state.h"

#include "ui/async.h"

#include <QUuid>

namespace sig {

const QStringList &PersonalMacdProfileState::roles()
{
    static const QStringList list{QStringLiteral("early"), QStringLiteral("setup"), QStringLiteral("confirm"),
                                  QStringLiteral("trend")};
    return list;
}

const QStringList &PersonalMacdProfileState::periodKeys()
{
    static const QStringList list{QStringLiteral("fast_period"), QStringLiteral("slow_period"),
                                  QStringLiteral("signal_period")};
    return list;
}

PersonalMacdProfileState::PersonalMacdProfileState(api::TokenSource token, timing::TimerFactory timers,
                                                   PersonalMacdProfileHooks hooks, QObject *parent)
    : ui::Notifier(parent), m_client(std::move(token)), m_timers(std::move(timers)), m_hooks(std::move(hooks)),
      m_formKey(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

PersonalMacdProfileState::~PersonalMacdProfileState()
{
    dispose();
}

void PersonalMacdProfileState::startPersonalMacdProfilePage()
{
    if (m_disposed)
        return;
    m_periodFields.clear();
    for (const QString &role : roles()) {
        RolePeriods periods;
        for (const QString &key : periodKeys())
            periods.insert(key, QString());
        m_periodFields.insert(role, periods);
    }
    runLoad(true);
}

void PersonalMacdProfileState::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_pollTimer)
        m_pollTimer->cancel();
    m_pollTimer.reset();
    m_periodFields.clear();
}

bool PersonalMacdProfileState::isPersonalMacdPreparing() const
{
    return status == QLatin1String("PENDING") || status == QLatin1String("PROCESSING");
}

void PersonalMacdProfileState::schedulePersonalMacdPoll()
{
    if (m_disposed)
        return;
    if (!isPersonalMacdPreparing()) {
        if (m_pollTimer)
            m_pollTimer->cancel();
        m_pollTimer.reset();
        return;
    }
    if (isPolling())
        return;
    m_pollTimer = std::make_unique<timing::RepeatingTimer>(m_timers);
    m_pollTimer->start(kPollEvery, [this] {
        if (m_hooks.paused && m_hooks.paused())
            return;
        runLoad(false);
    });
}

void PersonalMacdProfileState::runLoad(bool showLoading)
{
    if (m_disposed || !m_hooks.load)
        return;
    ui::startDetached(this, m_hooks.load(*this, showLoading), "Personal MACD profile load failed: ");
}

} // namespace sig
