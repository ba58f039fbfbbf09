#pragma once
// The breakout feed's state: the filters the user chose, the last good reply and its symbols, the
// busy flag and the last failure. Each filter change saves the six settings and loads; only the
// newest load (a generation of its widget_kit::SymbolState) applies its reply, its failure and the
// end of the busy flag. A chosen coin that the
// reply does not list falls back to "ALL" once (the page told, the settings saved, one more load).
#include "signals/breakouts/breakout_feed_types.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace auth { class SessionState; }

namespace sig {

class SignalsApi;

class BreakoutFeedState : public ui::Notifier {
    Q_OBJECT
public:
    BreakoutFeedState(SignalsApi &api, auth::SessionState &session, BreakoutFeedView view, QObject *parent = nullptr);
    ~BreakoutFeedState() override;

    const BreakoutFeedView &view() const { return m_view; }
    // Takes the page's new description: a new coin or minimum timeframe is saved and loaded, a new
    // refresh tick loads.
    void setView(BreakoutFeedView view);

    const BreakoutFeedReply *reply() const { return m_reply ? &*m_reply : nullptr; }
    const QStringList &symbols() const { return m_symbols; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const BreakoutFilters &filters() const { return m_filters; }
    bool showLegend() const { return m_showLegend; }
    // Counts the replies applied.
    int replyRevision() const { return m_replyRevision; }

    // First insertion: the page's coin and minimum timeframe (when it has one), the stored window,
    // direction, timeframe (only without the page's), status and legend, then the first load.
    void start();
    // Reads the stored settings under the user's scope; a value of another type ends the reading
    // with a debug line (what was read stays).
    void loadBreakoutFeedPreferences();
    // Fetches and applies one reply; never fails outward.
    QCoro::Task<void> loadBreakoutFeed();
    // Writes the six settings in order, each under the user's scope.
    void saveBreakoutFeedPreferences();

    void selectBreakoutSymbol(const std::optional<QString> &symbol);
    void selectBreakoutTimeframe(const std::optional<QString> &timeframe);
    void selectBreakoutDirection(const std::optional<QString> &direction);
    void selectBreakoutStatus(const std::optional<QString> &status);
    void selectBreakoutWindow(int hours);

    // Ends every load in flight without effect.
    void dispose();
    // Takes a reply as a successful load does (the benchmark drives it without a network).
    void applyReply(BreakoutFeedReply reply);

private:
    void setBreakoutFeedLoading(bool loading);
    void saveAndLoad();
    void acceptReply(BreakoutFeedReply reply);

    SignalsApi &m_api;
    auth::SessionState &m_session;
    BreakoutFeedView m_view;
    widget_kit::SymbolState m_life{this};

    std::optional<BreakoutFeedReply> m_reply;
    QStringList m_symbols;
    bool m_loading = false;
    std::optional<QString> m_error;
    BreakoutFilters m_filters;
    bool m_showLegend = true;
    int m_replyRevision = 0;
};

} // namespace sig
