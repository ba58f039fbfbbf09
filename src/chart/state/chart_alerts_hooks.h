#pragma once
// What the chart header uses of the price alerts: the engine's change notifications, the number of
// a coin's switched-on alerts and the coin's alert screen. The composition root fills it from the
// alert engine and the alert screen hooks; an empty part counts as no alerts and does nothing.
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace ui {
class Notifier;
}

namespace chart {

struct ChartAlertAccess {
    QPointer<ui::Notifier> changes;
    std::function<int(const QString &coin)> enabledAlertCount;
    std::function<void(QWidget *from, const QString &coin, std::optional<double> currentPrice)> openSymbolAlerts;
};

} // namespace chart
