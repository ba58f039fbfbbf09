/*
 * Works out the on/off state of a card's chips from the monitor's alert list and runs the saves
 * behind them. No switch position is stored here: each query searches the monitor's list again,
 * and the monitor's change signal is passed on so that listeners know to ask again. What is kept
 * is the set of running saves and the last failure text.
 */
#include "alerts/rsi_divergence_alert_card_state.h"

#include "alerts/rsi_divergence_monitor.h"
#include "api/error_texts.h"
#include "l10n/catalogue.h"
#include "market_data/binance_access.h"
#include "ui/messenger.h"

#include <QDebug>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

namespace alerts {

const QStringList &RsiDivergenceAlertCardState::timeframes()
{
    static const QStringList list{QStringLiteral("15m"), QStringLiteral("30m"), QStringLiteral("1h"),
                                  QStringLiteral("4h")};
    return list;
}

RsiDivergenceAlertCardState::RsiDivergenceAlertCardState(QString symbol, RsiDivergenceMonitor &monitor, QWidget *card)
    : ui::Notifier(card), m_symbol(std::move(symbol)), m_monitor(monitor), m_card(card)
{
    connect(&m_monitor, &ui::Notifier::changed, this, &RsiDivergenceAlertCardState::notifyListeners);
}

const RsiDivergenceAlert *RsiDivergenceAlertCardState::findRsiDivergenceAlert(const QString &timeframe) const
{
    const QString pair = market::toUsdtPairSymbol(m_symbol);
    for (const RsiDivergenceAlert &a : m_monitor.alerts()) {
        // The result points into the monitor's own list, so use it at once; a reload or a save
        // replaces the elements.
        if (a.timeframe == timeframe && market::toUsdtPairSymbol(a.symbol) == pair)
            return &a;
    }
    return nullptr;
}

bool RsiDivergenceAlertCardState::isSelected(const QString &timeframe) const
{
    const RsiDivergenceAlert *alert = findRsiDivergenceAlert(timeframe);
    return alert && alert->enabled;
}

bool RsiDivergenceAlertCardState::isSwitchEnabled(const QString &timeframe) const
{
    return m_monitor.token() && !m_saving.contains(timeframe);
}

QCoro::Task<void> RsiDivergenceAlertCardState::onSaveDivergenceAlert(QString timeframe, bool enabled,
                                                                     const l10n::AppLocalizations &texts)
{
    if (m_saving.contains(timeframe))
        co_return;
    // What is needed after the wait is taken now, since the card, and this object with it, may be
    // gone by then.
    const QPointer<ui::Messenger> messenger(ui::messengerOf(m_card));
    const QPointer<RsiDivergenceAlertCardState> self(this);
    const QString failure = texts.divergenceAlertSaveFailed();
    RsiDivergenceMonitor &monitor = m_monitor;
    const QString symbol = m_symbol;
    m_saving.insert(timeframe);
    m_refusal.clear();
    notifyListeners();
    std::optional<QString> refused;
    try {
        co_await monitor.upsertRsiDivergenceAlert(symbol, timeframe, enabled);
    } catch (const std::exception &error) {
        qWarning().noquote() << "RSI divergence alert save failed:" << error.what();
        if (!self) {
            if (messenger)
                messenger->showText(failure, kFailureMs);
            co_return;
        }
        // Reached only while this object lives, because the catalogue is looked up through the
        // card.
        refused = failure + QLatin1Char('\n') + api::localizedErrorMessage(l10n::catalogueOf(m_card), error);
    }
    if (!self)
        co_return;
    // Success and failure both end here. After a failure the monitor's list is unchanged, so the
    // chip keeps its former state.
    m_saving.remove(timeframe);
    if (refused)
        m_refusal = *refused;
    notifyListeners();
}

} // namespace alerts
