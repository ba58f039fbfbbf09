#pragma once
// The two buttons at the right end of the chart header: the bell with the number of the user's
// switched-on price alerts for the chart's coin (none while signed out), which opens the coin's
// alert screen, and "More" with "Edit panels" (only with a panel) and "Share".
#include "chart/state/chart_alerts_hooks.h"

#include <QToolButton>

#include <functional>

class QLabel;

namespace chart {

class PriceChartState;

// The chart's coin: the payload's symbol, else the chart's.
QString chartCoinOf(const PriceChartState &state);
// The last candle's close, when the payload's last candle has one.
std::optional<double> chartLastClose(const PriceChartState &state);

// The dense icon-button look of the one-row header: 20 px icon, no padding, 32 × 30.
void applyDenseIconButtonStyle(QToolButton *button);

class PriceAlertsButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-chart-alerts";
    static constexpr char kBadgeKey[] = "price-chart-alerts-badge";

    PriceAlertsButton(PriceChartState &state, ChartAlertAccess access, bool compact, QWidget *parent = nullptr);
    int count() const { return m_count; }
    QLabel *badge() const { return m_badge; }
    // Follows the chart (sign-in, coin); the alerts are followed on their own.
    void refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void retranslate();
    void restyle();
    void placeBadge();
    void open();

    PriceChartState &m_state;
    ChartAlertAccess m_access;
    bool m_compact;
    int m_count = 0;
    QLabel *m_badge;
};

struct ChartMoreActions {
    std::function<bool()> hasPanels;
    std::function<void()> editPanels;
    std::function<void()> share;
};

class ChartMoreButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-chart-more";
    static constexpr char kEditPanelsItem[] = "price-chart-more:edit-panels";
    static constexpr char kShareItem[] = "price-chart-more:share";

    ChartMoreButton(ChartMoreActions actions, bool compact, QWidget *parent = nullptr);
    void openMenu();

private:
    void retranslate();

    ChartMoreActions m_actions;
};

} // namespace chart
