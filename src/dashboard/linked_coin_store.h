#pragma once
// The coin linked across the dashboard's widgets and the coins the user picked lately. A coin
// picked in one widget's coin filter becomes the linked coin, which the other widgets follow; the
// quick picks offer the recent coins first. One store for the run; its keys belong to the device.
#include "ui/future.h"
#include "ui/widgets/coin_link.h"
#include "widget_kit/linked_coin.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace dashboard {

inline constexpr char kLinkedCoinEnabledPref[] = "linked_coin_enabled_v1";
inline constexpr char kLinkedCoinSymbolPref[] = "linked_coin_symbol_v1";
inline constexpr char kRecentSymbolsPref[] = "quick_pick_recent_symbols_v1";
inline constexpr int kMaxRecentSymbols = 5;
inline constexpr std::chrono::milliseconds kLinkedCoinPause{5000};

// The hosted widgets reach it as their widget_kit::LinkedCoinSource (HostedWidgetParams::linkedCoin,
// the chart's services); the quick picks see it as their ui::CoinLinkSource (the root provides it
// to the tree).
class LinkedCoinStore : public ui::CoinLinkSource, public widget_kit::LinkedCoinSource {
    Q_OBJECT
public:
    // Milliseconds since the epoch (the suspension's clock).
    using Clock = std::function<qint64()>;

    explicit LinkedCoinStore(Clock now = {}, QObject *parent = nullptr);

    bool linkingEnabled() const override { return m_linkingEnabled; }
    const std::optional<QString> &linkedSymbol() const override { return m_linkedSymbol; }
    // Display pairs, newest first, at most five, no repeats.
    const QStringList &recentSymbols() const override { return m_recentSymbols; }
    // normalizeQuickPickSymbol.
    std::optional<QString> quickPickPair(const QString &value) const override;
    // Set by pauseLinkedCoinSwitch(): until then no screen is handed the linked coin.
    const std::optional<qint64> &suspendUntil() const { return m_suspendUntil; }

    // Reads the three keys once per run (the linked coin only while none is linked yet) and
    // notifies; later calls give the same future. A failure is printed and the values stay.
    ui::Future<ui::Done> ensureLinkedCoinLoaded();
    // Records a coin the user picked: the recent list always, the linked coin while linking is on.
    void setLinkedCoin(const std::optional<QString> &symbol);
    void setLinkedCoin(const QString &symbol) override { setLinkedCoin(std::optional<QString>(symbol)); }
    // Writes linked_coin_symbol_v1; a failure is printed and otherwise ignored.
    void saveLinkedCoin(const QString &symbol);
    // Switches linking; turning it on links `currentSymbol` when it names a coin.
    void setLinkingEnabled(bool enabled, const std::optional<QString> &currentSymbol) override;
    // Keeps the linked coin from screens for the next five seconds.
    void pauseLinkedCoinSwitch();
    bool isLinkedCoinSuspended() const override;

    // After the load: while linking is on, not suspended, and the linked coin differs from the
    // screen's coin (both in display pair form), records the hand-over in `request` and gives the
    // linked coin; otherwise nothing. `request` must outlive the call.
    QCoro::Task<std::optional<QString>> pendingLinkedCoinSwitch(widget_kit::LinkedSymbolRequest &request,
                                                                std::optional<QString> screenSymbol) override;

private:
    void load();
    qint64 now() const;

    Clock m_now;
    bool m_linkingEnabled = true;
    std::optional<QString> m_linkedSymbol;
    QStringList m_recentSymbols;
    std::optional<qint64> m_suspendUntil;
    std::optional<ui::Future<ui::Done>> m_loadFuture;
};

} // namespace dashboard
