#include "dashboard/dashboard_router.h"

namespace dashboard {

void DashboardRouter::homeShown()
{
    if (++m_shownHomes != 1)
        return;
    Q_EMIT readyChanged(true);
    notifyListeners();
}

void DashboardRouter::homeGone()
{
    if (m_shownHomes == 0 || --m_shownHomes != 0)
        return;
    Q_EMIT readyChanged(false);
    notifyListeners();
}

QCoro::Task<void> DashboardRouter::openInMyChart(QWidget *context, QString symbol)
{
    Q_UNUSED(context);
    m_lastOpened = symbol;
    Q_EMIT symbolOpened(symbol);
    co_return;
}

} // namespace dashboard
