#include "dashboard/dashboard_router.h"

#include <QCoreApplication>

namespace dashboard {

DashboardRouter &DashboardRouter::instance()
{
    static DashboardRouter *router = new DashboardRouter(QCoreApplication::instance());
    return *router;
}

void DashboardRouter::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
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
