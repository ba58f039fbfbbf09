#pragma once
// Where code without a screen opens things on the dashboard: ready while a signed-in home is shown.
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace dashboard {

class DashboardRouter : public ui::Notifier {
    Q_OBJECT
public:
    using ui::Notifier::Notifier;

    bool ready() const { return m_shownHomes > 0; }
    // A signed-in home was shown for the first time, or went away after being shown.
    void homeShown();
    void homeGone();

    // Opens the symbol in the chart section of the dashboard.
    QCoro::Task<void> openInMyChart(QWidget *context, QString symbol);
    const QString &lastOpenedSymbol() const { return m_lastOpened; }

Q_SIGNALS:
    void readyChanged(bool ready);
    void symbolOpened(const QString &symbol);

private:
    int m_shownHomes = 0;
    QString m_lastOpened;
};

} // namespace dashboard
