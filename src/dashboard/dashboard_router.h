#pragma once
// How any screen opens a coin in the dashboard's Va Zerud section. The live dashboard attaches its
// handler (and the route that shows it) while it may show Va Zerud and detaches when it goes;
// while nothing is attached, openInMyChart() does nothing. One router for the run.
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace dashboard {

class DashboardRouter : public ui::Notifier {
    Q_OBJECT
public:
    // Shows a display pair (with a timeframe or none) in Va Zerud.
    using ShowSymbol = std::function<QCoro::Task<void>(QString pair, std::optional<QString> timeframe)>;
    // A handler is known by its owner (the dashboard's state): only that owner detaches it.
    struct Handler {
        QObject *owner = nullptr;
        ShowSymbol show;
    };

    using ui::Notifier::Notifier;

    // Stores the handler and the navigator page that shows the dashboard; Va Zerud is available.
    void attachDashboard(Handler handler, QWidget *dashboardRoute);
    // Clears handler and route only when the stored handler is this owner's; otherwise nothing.
    void detachDashboard(const QObject *owner);
    bool holdsMyChartHandler(const QObject *owner) const;

    // A dashboard is attached and may show Va Zerud.
    bool myChartAvailable() const { return m_myChartAvailable; }
    QWidget *dashboardRoute() const { return m_route; }

    // Shows a coin in Va Zerud from any screen: nothing without a handler or for a symbol whose
    // link form is empty ("ALL"); while the dashboard's route is active in the navigator that
    // holds `context`, the dialogs, sheets and pages above it close first.
    QCoro::Task<void> openInMyChart(QWidget *context, QString symbol, std::optional<QString> timeframe = std::nullopt);

Q_SIGNALS:
    void myChartAvailableChanged(bool available);

private:
    void setAvailable(bool available);

    QPointer<QObject> m_owner;
    ShowSymbol m_show;
    QPointer<QWidget> m_route;
    bool m_myChartAvailable = false;
};

} // namespace dashboard
