#pragma once
// Where code without a screen opens things on the dashboard: ready once the dashboard is shown.
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace dashboard {

class DashboardRouter : public ui::Notifier {
    Q_OBJECT
public:
    static DashboardRouter &instance();

    bool ready() const { return m_ready; }
    void setReady(bool ready);

    // Opens the symbol in the chart section of the dashboard.
    QCoro::Task<void> openInMyChart(QWidget *context, QString symbol);
    const QString &lastOpenedSymbol() const { return m_lastOpened; }

Q_SIGNALS:
    void symbolOpened(const QString &symbol);

private:
    using ui::Notifier::Notifier;
    bool m_ready = false;
    QString m_lastOpened;
};

} // namespace dashboard
