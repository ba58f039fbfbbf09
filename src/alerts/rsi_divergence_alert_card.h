#pragma once
// A coin's RSI-divergence alert card at the foot of its price-alert screen: one chip per timeframe
// (15m, 30m, 1h, 4h) showing whether the monitor holds an enabled alert for the coin. A chip does
// not change by itself when pressed: it shows the new state once the monitor has the saved alert.
// The card is the registry kind `rsi_divergence_alert_card`; the coin comes as the host's
// `initialSymbol`.
#include "ui/screen.h"
#include "widget_kit/hosted_widget.h"

#include <QHash>

class QLabel;
class QToolButton;

namespace widget_kit { class WidgetKinds; }

namespace alerts {

class RsiDivergenceMonitor;
class RsiDivergenceAlertCardState;

class RsiDivergenceAlertCard : public ui::Screen, public widget_kit::HostedWidget {
    Q_OBJECT
public:
    static constexpr char kTitle[] = "rsi-divergence-card-title";
    static constexpr char kRule[] = "rsi-divergence-card-rule";
    static constexpr char kCaution[] = "rsi-divergence-card-caution";
    static constexpr char kWhere[] = "rsi-divergence-card-where";
    static constexpr char kMessage[] = "rsi-divergence-card-message";
    // Followed by the timeframe ("rsi-divergence-card-chip-1h").
    static constexpr char kChipPrefix[] = "rsi-divergence-card-chip-";

    RsiDivergenceAlertCard(QString symbol, RsiDivergenceMonitor &monitor, QWidget *parent = nullptr);

    QWidget *widget() override { return this; }
    void setHostParams(const widget_kit::HostedWidgetParams &) override {}

    RsiDivergenceAlertCardState &state() const { return *m_state; }
    QToolButton *chip(const QString &timeframe) const { return m_chips.value(timeframe); }

protected:
    void retranslate() override;

private:
    void refreshChips();

    RsiDivergenceAlertCardState *m_state;
    QLabel *m_title;
    QLabel *m_rule;
    QLabel *m_caution;
    QLabel *m_where;
    QLabel *m_message;
    QHash<QString, QToolButton *> m_chips;
};

struct RsiDivergenceCardServices {
    RsiDivergenceMonitor *monitor = nullptr;
};

// Registers the card's kind; without a monitor nothing is registered (the placeholder stays).
void registerRsiDivergenceCardKinds(widget_kit::WidgetKinds &kinds, RsiDivergenceCardServices services);

} // namespace alerts
