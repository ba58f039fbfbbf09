#pragma once
// The state of one Market Confirmation Insights view: the last reply, held whole; the filters,
// sort and presentation; the busy flags and the last failure; the legend flag; and its life: the
// first load after the first frame, a silent refresh on a 67 s period jittered once per ticker
// that stops while the application is paused (a silent load 300 ms after it comes back, then a
// new period), the shared coin followed on the device (widget_kit::SymbolState). Each load takes a
// generation ticket first: only the latest load stores its reply, its failure and clears the busy
// flags; none after dispose().
#include "analytics/confirmation/confirmation_services.h"
#include "analytics/confirmation/confirmation_types.h"
#include "widget_kit/market_confirmation_query.h"
#include "ui/notifier.h"
#include "widget_kit/symbol_state.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QSet>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace widget_kit { class LinkedCoinSource; class RefreshTicker; class SharedSymbolSource; }

namespace analytics {

inline constexpr int kConfirmationRefreshSeconds = 67;
inline constexpr int kConfirmationResumeDelayMs = 300;
inline constexpr char kConfirmationLegendPref[] = "dashboard_market_confirmation_show_legend";
inline constexpr char kConfirmationViewPref[] = "dashboard_market_confirmation_view";

class MarketConfirmationInsightsState : public ui::Notifier {
    Q_OBJECT
public:
    // What the host hands in (and hands again when it changes).
    struct Host {
        QPointer<widget_kit::SharedSymbolSource> sharedSymbol;
        std::function<void(bool)> onLoadingChanged;
        // Whether the hosting dashboard is shown; absent: shown.
        std::function<bool()> dashboardVisible;
        // The coin linked across the dashboard's widgets; null: never set from here.
        widget_kit::LinkedCoinSource *linkedCoin = nullptr;
    };

    explicit MarketConfirmationInsightsState(ConfirmationServices services, QObject *parent = nullptr);
    ~MarketConfirmationInsightsState() override;

    // First show: the query's choices (the shared coin, when it has one, as the symbol), the shared
    // coin's sync and the preferences (neither awaited), a load after the first frame, the ticker
    // (skipping while `shown` is not visible).
    void start(const widget_kit::MarketConfirmationQuery &query, Host host, QWidget *shown);
    // New host values: another shared coin source is followed from now on.
    void setHost(Host host);
    // Starts a load; never fails.
    void loadMarketConfirmation(bool silent = false);
    // Ends every load in flight without effect, the ticker and the listeners.
    void dispose();

    const ConfirmationReply *reply() const { return m_reply.get(); }
    // The reply held whole (the views keep it while they draw from it).
    const ConfirmationReplyHandle &replyHandle() const { return m_reply; }
    bool loading() const { return m_loading; }
    bool refreshing() const { return m_refreshing; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    std::exception_ptr error() const { return m_error; }
    bool showLegend() const { return m_showLegend; }
    const ConfirmationFilters &filters() const { return m_filters; }
    int minimumConfirmations() const { return m_minimum; }
    widget_kit::MarketConfirmationSort sort() const { return m_sort; }
    widget_kit::MarketConfirmationView view() const { return m_view; }
    const QString &summarySide() const { return m_summarySide; }
    quint64 requestGeneration() const { return m_life.loadGeneration(); }
    bool started() const { return m_life.started(); }
    const widget_kit::RefreshTicker *ticker() const { return m_ticker.get(); }
    // The choices as a query, for the full-screen copy.
    widget_kit::MarketConfirmationQuery currentQuery() const;
    // The reply's rows that pass the filters, in the chosen order (afresh on every call).
    std::vector<const ConfirmationRow *> rows() const;

    // Flips the legend, tells the views, then saves the flag (not awaited, failures ignored).
    void toggleLegend();

    // The side the Summary shows ("BULLISH" or "BEARISH"; not saved).
    void setSummarySide(const QString &side);
    // The presentation, then its save.
    void changeView(widget_kit::MarketConfirmationView view);
    // Writes the presentation's name under the user's key; a failure is only logged.
    void saveView();
    // The symbol filter (the shared coin's form when the view follows one), handed on to the shared
    // coin and the linked coin; an empty or equal symbol changes nothing.
    void selectConfirmationSymbol(const QString &symbol);
    // A Summary row: the Candidates of its side, every status, its symbol; then the save.
    void openSummaryCandidates(const QString &side, const QString &symbol);
    // The status strip: a direction pill ("ALL" for the All pill) or a status pill; a second tap on
    // the selected pill returns to "ALL"; each clears the other filter.
    void tapDirectionPill(const QString &direction);
    void tapStatusPill(const QString &status);
    // A different minimum reloads (not silently); the same one does nothing.
    void chooseMinimum(int minimum);
    void chooseSort(widget_kit::MarketConfirmationSort sort);
    // The sheet's copy of the filters, from the state and the symbol the bar shows.
    PendingConfirmationFilters pendingFilters(const QString &shownSymbol) const;
    // The sheet's Apply: status, symbol, minimum and sort at once (the direction stays); the
    // symbol to the shared coin, to the linked coin when it was chosen; a reload when the minimum
    // changed.
    void applyPendingFilters(PendingConfirmationFilters pending);
    // Whether the card of an identity is open (closed until opened); kept across re-sorts.
    bool rowExpanded(const QString &identity) const { return m_expanded.contains(identity); }
    void setRowExpanded(const QString &identity, bool expanded);

    // Takes a read reply as the latest load does (the benchmark, without a network).
    void applyReplyForTest(ConfirmationReply reply);

private:
    QCoro::Task<void> fetchConfirmations(ui::BusyScope busy, ui::Generation::Ticket ticket, bool silent);
    QCoro::Task<void> syncSharedSymbol();
    void restorePreferences();
    void scheduleRefresh();
    void onActivityChanged();
    void onSharedSymbolChanged();
    void listenTo(widget_kit::SharedSymbolSource *source);

    ConfirmationServices m_services;
    Host m_host;
    widget_kit::MarketConfirmationQuery m_query;
    widget_kit::SymbolState m_life{this};
    std::unique_ptr<widget_kit::RefreshTicker> m_ticker;
    QPointer<QWidget> m_shown;
    QMetaObject::Connection m_activityConnection;
    bool m_wasPaused = false;
    bool m_resumePending = false;

    ConfirmationReplyHandle m_reply;
    bool m_loading = true;
    bool m_refreshing = false;
    std::optional<QString> m_errorText;
    std::exception_ptr m_error;
    bool m_showLegend = true;
    ConfirmationFilters m_filters;
    int m_minimum = 3;
    widget_kit::MarketConfirmationSort m_sort = widget_kit::MarketConfirmationSort::symbol;
    widget_kit::MarketConfirmationView m_view = widget_kit::MarketConfirmationView::summary;
    QString m_summarySide = QStringLiteral("BULLISH");
    QSet<QString> m_expanded;
};

} // namespace analytics
