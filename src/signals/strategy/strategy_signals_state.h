#pragma once
// The state of the strategy signals widget: the last good reply of the backend's strategy
// signals, the user's view settings, the expanded cards, and the figures the views draw (lists
// per category, counts, the shown list). Only the newest load (a generation of its
// widget_kit::SymbolState) applies its reply, sets the error flag and clears the loading flag; a
// failed load keeps the last good reply.
#include "signals/strategy/strategy_signals_types.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

// What the views draw, derived from the reply and the view settings.
struct StrategySignalsFigures {
    QString symbolFilter;  // the filter in force
    QStringList symbolOptions;
    // The current category's list after the filters, sorted (indices into its list).
    std::vector<const StrategySignal *> shown;
    bool currentRawEmpty = true;
    std::array<int, 3> categoryCounts{};  // after the list filter
    // The summary list (symbol and minimum strength only).
    int summaryAll = 0;
    int summaryBullish = 0;
    int summaryBearish = 0;
    int summaryMixed = 0;
    int summaryTradeReady = 0;
};

// A change of the view settings; absent fields stay.
struct StrategySignalsViewChange {
    std::optional<bool> tradeReadyOnly;
    std::optional<int> minStrength;
    std::optional<QString> direction;
    std::optional<QString> symbol;
    std::optional<StrategySignalCategory> category;
    std::optional<StrategySignalSort> sort;
};

class StrategySignalsState : public ui::Notifier {
    Q_OBJECT
public:
    struct Callbacks {
        // Told the loading flag after the frame in which it was set.
        std::function<void(bool)> onLoadingChanged;
        // Told all six settings after every settings change.
        std::function<void(const StrategySignalsViewState &)> onViewStateChanged;
        // The chosen coin, other than "ALL", for the linked coin.
        std::function<void(const QString &)> setLinkedCoin;
    };

    // Starts with the settings and does not load: the owner calls load().
    StrategySignalsState(SignalsApi &api, auth::SessionState &session, StrategySignalsViewState initial,
                         Callbacks callbacks, QObject *parent = nullptr);
    ~StrategySignalsState() override;

    const StrategySignalsViewState &view() const { return m_view; }
    bool loading() const { return m_loading; }
    bool hasError() const { return m_hasError; }
    bool hasReply() const { return m_reply.has_value(); }
    const StrategySignalsReply *reply() const { return m_reply ? &*m_reply : nullptr; }
    double minConfirmations() const { return m_reply ? m_reply->minConfirmations : 2.0; }
    const std::vector<StrategySignal> &list(StrategySignalCategory category) const
    {
        return m_reply ? m_reply->lists[size_t(category)] : m_noSignals;
    }
    // The reply's last_updated as text; nothing without a reply or the key.
    std::optional<QString> lastUpdated() const;
    bool showLegend() const { return m_showLegend; }
    const QSet<QString> &expandedKeys() const { return m_expandedKeys; }
    // Counts the replies applied.
    int replyRevision() const { return m_replyRevision; }

    // Loads the reply; ends when the load has ended and never fails outward.
    QCoro::Task<void> loadStrategySignals();

    StrategySignalsFigures figures() const;
    QString effectiveSymbolFilter() const;
    bool matchesSymbol(const StrategySignal &signal, const QString &filter) const;
    bool matchesStrategyFilters(const StrategySignal &signal, const QString &filter) const;
    bool matchesSymbolAndStrength(const StrategySignal &signal, const QString &filter) const;
    // <0 when a goes first under the current sort, >0 when b does, 0 when equal.
    int compareStrategySignals(const StrategySignal &a, const StrategySignal &b) const;
    StrategySignalCategory categoryWithMostTradeReady() const;

    // Settings changes: one notification and one report each.
    void updateStrategySignalsView(const StrategySignalsViewChange &change);
    void selectCategory(StrategySignalCategory category);
    void selectStrategyDirectionTile(const QString &key);
    void selectStrategySymbol(const std::optional<QString> &symbol);
    void selectSort(const std::optional<StrategySignalSort> &sort);
    void selectMinStrength(const std::optional<int> &strength);

    // Not reported: the widget's own legend flag and the expanded cards.
    void toggleLegend();
    void toggleExpanded(const QString &key);
    bool isExpanded(const QString &key) const { return m_expandedKeys.contains(key); }

    // Ends every load in flight without effect.
    void dispose();

    // Takes a read reply as a successful load does (the benchmark drives it without a network).
    void applyReply(StrategySignalsReply reply);

private:
    void setStrategySignalsLoading(bool loading);

    SignalsApi &m_api;
    auth::SessionState &m_session;
    Callbacks m_callbacks;
    widget_kit::SymbolState m_life{this};

    StrategySignalsViewState m_view;
    std::optional<StrategySignalsReply> m_reply;
    std::vector<StrategySignal> m_noSignals;
    QStringList m_symbolOptions;
    bool m_loading = false;
    bool m_hasError = false;
    bool m_showLegend = true;
    QSet<QString> m_expandedKeys;
    int m_replyRevision = 0;
};

} // namespace sig
