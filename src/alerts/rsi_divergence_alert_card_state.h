#pragma once
// The state of a coin's RSI-divergence alert card: one switch per timeframe, showing what the
// monitor holds for the coin. Turning a switch saves that timeframe's alert; while the save runs the
// timeframe is in the saving set and its switch is disabled. Saves of different timeframes may run
// at once. The state lives as a child of its card and goes with it.
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;

namespace l10n { class AppLocalizations; }

namespace alerts {

class RsiDivergenceMonitor;
struct RsiDivergenceAlert;

class RsiDivergenceAlertCardState : public ui::Notifier {
    Q_OBJECT
public:
    static constexpr int kFailureMs = 4000;
    // "15m", "30m", "1h", "4h".
    static const QStringList &timeframes();

    RsiDivergenceAlertCardState(QString symbol, RsiDivergenceMonitor &monitor, QWidget *card);

    const QString &symbol() const { return m_symbol; }
    const QSet<QString> &saving() const { return m_saving; }
    // The first alert the monitor holds whose symbol names the same exchange pair as the card's
    // ("BTC", "btcusdt" and "BTC/USDT" are one pair) and whose timeframe is the given one.
    const RsiDivergenceAlert *findRsiDivergenceAlert(const QString &timeframe) const;
    // On when that alert is there and enabled.
    bool isSelected(const QString &timeframe) const;
    // Off while nobody is signed in to the monitor and while the timeframe saves.
    bool isSwitchEnabled(const QString &timeframe) const;

    // Saves the timeframe's alert through the monitor; a failure becomes the card's message with
    // its reason (refusal()), or, once the card has gone, shows for 4 s on the card's messenger
    // (taken before the save); it does not pass on. A timeframe already saving is left alone.
    QCoro::Task<void> onSaveDivergenceAlert(QString timeframe, bool enabled, const l10n::AppLocalizations &texts);
    // The last failed save's message, until the next save starts; empty when there is none.
    const QString &refusal() const { return m_refusal; }

private:
    QString m_symbol;
    RsiDivergenceMonitor &m_monitor;
    QWidget *m_card;
    QSet<QString> m_saving;
    QString m_refusal;
};

} // namespace alerts
