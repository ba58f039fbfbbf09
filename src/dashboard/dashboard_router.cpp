#include "dashboard/dashboard_router.h"

#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "widget_kit/pair_symbols.h"

#include <QWidget>

namespace dashboard {

namespace {

// Dialogs and sheets over a window close one by one; the bound keeps a modal that refuses to
// close from holding the loop.
constexpr int kMaxModalsClosed = 32;

void closeModalsOver(QWidget *window)
{
    for (int i = 0; i < kMaxModalsClosed; ++i) {
        QWidget *modal = ui::currentModal(window);
        if (!modal)
            return;
        ui::popDialog(modal);
    }
}

} // namespace

void DashboardRouter::attachDashboard(Handler handler, QWidget *dashboardRoute)
{
    m_owner = handler.owner;
    m_show = std::move(handler.show);
    m_route = dashboardRoute;
    setAvailable(true);
}

void DashboardRouter::detachDashboard(const QObject *owner)
{
    if (!holdsMyChartHandler(owner))
        return;
    m_owner = nullptr;
    m_show = nullptr;
    m_route = nullptr;
    setAvailable(false);
}

bool DashboardRouter::holdsMyChartHandler(const QObject *owner) const
{
    return owner && m_show && m_owner.data() == owner;
}

void DashboardRouter::setAvailable(bool available)
{
    if (m_myChartAvailable == available)
        return;
    m_myChartAvailable = available;
    Q_EMIT myChartAvailableChanged(available);
    notifyListeners();
}

QCoro::Task<void> DashboardRouter::openInMyChart(QWidget *context, QString symbol, std::optional<QString> timeframe)
{
    const QString pair = widget_kit::chartPairSymbol(symbol);
    if (!m_show || !m_owner || pair.isEmpty())
        co_return;
    ui::Navigator *navigator = ui::navigatorOf(context);
    if (navigator && m_route && navigator->holdsPage(m_route)) {
        closeModalsOver(navigator->window());
        while (navigator->currentPage() != m_route && navigator->canPop())
            navigator->pop();
    }
    std::optional<QString> frame;
    if (timeframe && !timeframe->trimmed().isEmpty())
        frame = timeframe->trimmed();
    // A copy: the handler may detach (and so clear the stored one) while it runs.
    const ShowSymbol show = m_show;
    co_await show(pair, frame);
}

} // namespace dashboard
