/*
 * Keeps the last applied reply beside the user's view settings and derives from both the lists and
 * counts to draw. A load reads the reply and hands it to applyReply, which rebuilds the symbol
 * options, stores the reply and notifies; figures() then computes afresh on demand. Choices of
 * category, tile, symbol, sort and strength become a partial change that updateStrategySignalsView
 * merges, announces to listeners and then reports to the host. The symbol filter in force depends
 * on the current reply's options, so it can differ from the stored choice.
 */
#include "signals/strategy/strategy_signals_state.h"

#include "auth/session_state.h"
#include "signals/signals_api.h"
#include "ui/after_frame.h"
#include "ui/async.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>

namespace sig {

StrategySignalsState::StrategySignalsState(SignalsApi &api, auth::SessionState &session,
                                           StrategySignalsViewState initial, Callbacks callbacks, QObject *parent)
    : ui::Notifier(parent), m_api(api), m_session(session), m_callbacks(std::move(callbacks)), m_view(std::move(initial))
{
}

StrategySignalsState::~StrategySignalsState()
{
    // The loads in flight must end before the members they would write to are destroyed.
    dispose();
}

void StrategySignalsState::dispose()
{
    m_life.dispose();
}

std::optional<QString> StrategySignalsState::lastUpdated() const
{
    if (!m_reply)
        return std::nullopt;
    return m_reply->lastUpdated;
}

void StrategySignalsState::setStrategySignalsLoading(bool loading)
{
    // Listeners hear of it only when setWhileMounted returns true; the callback below is scheduled
    // either way.
    if (m_life.setWhileMounted(m_loading, loading))
        notifyListeners();
    if (!m_callbacks.onLoadingChanged)
        return;
    // The flag is captured by value, so a deferred report carries the value of its own call even
    // if m_loading has changed since.
    m_life.afterFrame([this, loading] {
        if (m_callbacks.onLoadingChanged)
            m_callbacks.onLoadingChanged(loading);
    });
}

QCoro::Task<void> StrategySignalsState::loadStrategySignals()
{
    // A newer load owns the reply, the error flag and the loading flag.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    // The scope is handed on to whichever path ends the load, with or without a request.
    ui::BusyScope busy(ticket, [this](bool on) { setStrategySignalsLoading(on); });
    if (m_session.token().isEmpty())
        return widget_kit::SymbolState::nothingToLoad(std::move(busy));
    return ui::runLoad(
        std::move(busy), ticket, "Error loading strategy signals: ", [this] { return m_api.strategySignals(); },
        [this](json::Object reply) { applyReply(readStrategySignalsReply(reply)); },
        [this](const std::exception &) {
            // The flag stays set during a retry, as only applyReply clears it; m_reply is left
            // alone.
            m_hasError = true;
            notifyListeners();
        });
}

void StrategySignalsState::applyReply(StrategySignalsReply reply)
{
    QStringList options;
    for (const auto &list : reply.lists)
        for (const StrategySignal &signal : list) {
            const QString symbol = signal.baseSymbol.trimmed().toUpper();
            if (!symbol.isEmpty())
                options.append(symbol);
        }
    // std::unique drops only neighbouring duplicates and effectiveSymbolFilter searches by
    // bisection, so both need the sort. The symbols btc, ETH and BTC become BTC, BTC, ETH and end
    // as BTC, ETH.
    options.sort();
    options.erase(std::unique(options.begin(), options.end()), options.end());
    m_symbolOptions = options;
    m_reply = std::move(reply);
    m_hasError = false;
    ++m_replyRevision;
    notifyListeners();
}

// A chosen symbol that the current reply lacks counts as "ALL", but m_view keeps it, so it takes
// effect again once a reply contains it. With the options BTC and ETH, a stored SOL gives "ALL";
// before the first reply there are no options and every choice does.
QString StrategySignalsState::effectiveSymbolFilter() const
{
    if (m_view.symbol == QLatin1String("ALL"))
        return m_view.symbol;
    return std::binary_search(m_symbolOptions.begin(), m_symbolOptions.end(), m_view.symbol) ? m_view.symbol
                                                                                             : QStringLiteral("ALL");
}

bool StrategySignalsState::matchesSymbol(const StrategySignal &signal, const QString &filter) const
{
    return filter == QLatin1String("ALL") || signal.baseSymbol.toUpper() == filter;
}

bool StrategySignalsState::matchesStrategyFilters(const StrategySignal &signal, const QString &filter) const
{
    if (!matchesSymbol(signal, filter))
        return false;
    const QString &direction = m_view.direction;
    // "MIXED" is the view's word for signals whose direction was normalized to "NEUTRAL"; no
    // signal read from a reply carries "MIXED" itself.
    if (direction == QLatin1String("MIXED")) {
        if (signal.direction != QLatin1String("NEUTRAL"))
            return false;
    } else if (direction != QLatin1String("ALL") && signal.direction != direction) {
        return false;
    }
    if (m_view.tradeReadyOnly && !signal.tradeReady)
        return false;
    return signal.strength >= m_view.minStrength;
}

// Leaves out direction and trade readiness, so the summary counts stay put while the user switches
// between those tiles.
bool StrategySignalsState::matchesSymbolAndStrength(const StrategySignal &signal, const QString &filter) const
{
    return matchesSymbol(signal, filter) && signal.strength >= m_view.minStrength;
}

int StrategySignalsState::compareStrategySignals(const StrategySignal &a, const StrategySignal &b) const
{
    switch (m_view.sort) {
    // A strength of 90 against 70 gives -20, so the stronger goes first. Strengths read from a
    // reply lie in 0..100, so the difference can't overflow.
    case StrategySignalSort::strongest: return b.strength - a.strength;
    // Compared as text and negated: later texts go first and signals without a timestamp go last.
    case StrategySignalSort::newest: return -QString::compare(a.timestamp, b.timestamp);
    case StrategySignalSort::symbol: return QString::compare(a.baseSymbol, b.baseSymbol);
    }
    return 0;
}

// One pass fills two sets of counts under different filters. With minimum strength 50 and
// direction "BULLISH", a bullish signal of 80 and a bearish one of 60 give summaryAll 2 but a
// category count of 1.
StrategySignalsFigures StrategySignalsState::figures() const
{
    StrategySignalsFigures figures;
    figures.symbolFilter = effectiveSymbolFilter();
    figures.symbolOptions = m_symbolOptions;
    const QString &filter = figures.symbolFilter;
    for (StrategySignalCategory category : kStrategyCategories) {
        int count = 0;
        for (const StrategySignal &signal : list(category)) {
            if (matchesSymbolAndStrength(signal, filter)) {
                ++figures.summaryAll;
                if (signal.direction == QLatin1String("BULLISH"))
                    ++figures.summaryBullish;
                else if (signal.direction == QLatin1String("BEARISH"))
                    ++figures.summaryBearish;
                else
                    ++figures.summaryMixed;
                if (signal.tradeReady)
                    ++figures.summaryTradeReady;
            }
            if (!matchesStrategyFilters(signal, filter))
                continue;
            ++count;
            // The pointer refers to the element inside m_reply, so the figures must not be used
            // after another reply is applied.
            if (category == m_view.category)
                figures.shown.push_back(&signal);
        }
        figures.categoryCounts[size_t(category)] = count;
    }
    // Taken before filtering, which tells a category without signals from one whose signals are
    // all filtered out.
    figures.currentRawEmpty = list(m_view.category).empty();
    // Equal signals keep the reply's order.
    std::stable_sort(figures.shown.begin(), figures.shown.end(),
                     [this](const StrategySignal *a, const StrategySignal *b) { return compareStrategySignals(*a, *b) < 0; });
    return figures;
}

StrategySignalCategory StrategySignalsState::categoryWithMostTradeReady() const
{
    const QString filter = effectiveSymbolFilter();
    StrategySignalCategory best = m_view.category;
    int bestCount = 0;
    for (StrategySignalCategory category : kStrategyCategories) {
        int count = 0;
        for (const StrategySignal &signal : list(category))
            if (signal.tradeReady && matchesSymbolAndStrength(signal, filter))
                ++count;
        // The strict comparison lets the earlier category win a tie: counts of 2, 2 and 1 give
        // mega. When all counts are 0, the current category stays.
        if (count > bestCount) {
            bestCount = count;
            best = category;
        }
    }
    return best;
}

void StrategySignalsState::updateStrategySignalsView(const StrategySignalsViewChange &change)
{
    if (change.tradeReadyOnly)
        m_view.tradeReadyOnly = *change.tradeReadyOnly;
    if (change.minStrength)
        m_view.minStrength = *change.minStrength;
    if (change.direction)
        m_view.direction = *change.direction;
    if (change.symbol)
        m_view.symbol = *change.symbol;
    if (change.category)
        m_view.category = *change.category;
    if (change.sort)
        m_view.sort = *change.sort;
    notifyListeners();
    if (m_callbacks.onViewStateChanged) {
        // Calling a local copy keeps the function object alive until it returns, even if the call
        // leads to this state being destroyed.
        const auto report = m_callbacks.onViewStateChanged;
        report(m_view);
    }
}

void StrategySignalsState::selectCategory(StrategySignalCategory category)
{
    StrategySignalsViewChange change;
    change.category = category;
    updateStrategySignalsView(change);
}

// A tile sets both the trade-ready flag and the direction, so tiles replace one another: "BULLISH"
// after "TRADE_READY" clears the flag, and an unlisted key resets both. Everything goes into one
// change, hence one notification.
void StrategySignalsState::selectStrategyDirectionTile(const QString &key)
{
    StrategySignalsViewChange change;
    const bool tradeReady = key == QLatin1String("TRADE_READY");
    change.tradeReadyOnly = tradeReady;
    const bool direction =
        key == QLatin1String("BULLISH") || key == QLatin1String("BEARISH") || key == QLatin1String("MIXED");
    change.direction = direction ? key : QStringLiteral("ALL");
    if (tradeReady) {
        // Counted under the symbol filter and minimum strength, which the tile does not change.
        change.category = categoryWithMostTradeReady();
    }
    updateStrategySignalsView(change);
}

// No symbol means "ALL". The linked coin is told last, after listeners and host have the new
// settings, and is not told of a reset to "ALL".
void StrategySignalsState::selectStrategySymbol(const std::optional<QString> &symbol)
{
    StrategySignalsViewChange change;
    change.symbol = symbol.value_or(QStringLiteral("ALL"));
    updateStrategySignalsView(change);
    if (symbol && *symbol != QLatin1String("ALL") && m_callbacks.setLinkedCoin) {
        const auto link = m_callbacks.setLinkedCoin;
        link(*symbol);
    }
}

// An empty choice is ignored, whereas an empty symbol choice resets the filter.
void StrategySignalsState::selectSort(const std::optional<StrategySignalSort> &sort)
{
    if (!sort)
        return;
    StrategySignalsViewChange change;
    change.sort = sort;
    updateStrategySignalsView(change);
}

void StrategySignalsState::selectMinStrength(const std::optional<int> &strength)
{
    if (!strength)
        return;
    StrategySignalsViewChange change;
    change.minStrength = strength;
    updateStrategySignalsView(change);
}

void StrategySignalsState::toggleLegend()
{
    m_showLegend = !m_showLegend;
    notifyListeners();
}

void StrategySignalsState::toggleExpanded(const QString &key)
{
    // remove() returns whether the key was there, so a failed removal means the card was collapsed
    // and is now expanded.
    if (!m_expandedKeys.remove(key))
        m_expandedKeys.insert(key);
    notifyListeners();
}

} // namespace sig
