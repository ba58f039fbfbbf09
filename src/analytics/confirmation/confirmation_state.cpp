/*
 * Keeps what one view of the market confirmations shows, fetches it and tells the listeners when
 * it changes. start() has to come first, because loads are refused until m_life has started; it
 * queues the first load for after a frame and sets up the ticker that repeats it silently.
 * Direction, status, symbol and sort are applied to the held reply each time rows() is called, so
 * of these choices only the minimum of sources, which goes out with the request, needs a new
 * fetch. The symbol travels both ways: a choice made here is handed to the host's sources, and a
 * move of the shared coin comes back through onSharedSymbolChanged().
 */
#include "analytics/confirmation/confirmation_state.h"

#include "analytics/confirmation/confirmation_api.h"
#include "auth/session_state.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_activity_state.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/pair_symbols.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/refresh_ticker.h"

#include <QDebug>

namespace analytics {

MarketConfirmationInsightsState::MarketConfirmationInsightsState(ConfirmationServices services, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services))
{
}

MarketConfirmationInsightsState::~MarketConfirmationInsightsState() { dispose(); }

void MarketConfirmationInsightsState::start(const widget_kit::MarketConfirmationQuery &query, Host host, QWidget *shown)
{
    // A refused start leaves everything below untouched, so the query and host already held stay
    // in force.
    if (!m_life.start())
        return;
    m_query = query;
    m_host = std::move(host);
    m_shown = shown;
    m_filters.direction = query.direction;
    m_filters.status = query.status;
    m_minimum = query.minimumSources;
    m_sort = query.sort;
    const widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    // The shared coin wins over the query's symbol, which stays in m_query as the fallback for
    // setHost().
    m_filters.symbol = shared && shared->symbol() ? *shared->symbol() : query.symbol;
    m_view = query.view.value_or(widget_kit::MarketConfirmationView::summary);
    listenTo(m_host.sharedSymbol.data());
    if (m_host.sharedSymbol)
        ui::startDetached(this, syncSharedSymbol(), "Syncing the shared confirmation symbol failed: ");
    // Runs to its end before the first load is queued, so the saved legend and view are in place
    // by then.
    restorePreferences();
    m_life.afterFrame([this] { loadMarketConfirmation(false); });
    if (m_services.activity) {
        // The baseline for onActivityChanged(), which acts only on a flip: a view started during a
        // pause still sees the first resume as a change.
        m_wasPaused = m_services.activity->paused();
        m_activityConnection = connect(m_services.activity, &ui::Notifier::changed, this,
                                       &MarketConfirmationInsightsState::onActivityChanged);
    }
    scheduleRefresh();
}

void MarketConfirmationInsightsState::setHost(Host host)
{
    if (!m_life.keepHost(m_host, std::move(host)))
        return;
    listenTo(m_host.sharedSymbol.data());
    const widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
    // Without a shared symbol this returns to the symbol given to start(), not to the one last
    // chosen in the view.
    m_filters.symbol = shared && shared->symbol() ? *shared->symbol() : m_query.symbol;
    notifyListeners();
    // Also without a new source: the sync with the one before stops.
    ui::startDetached(this, syncSharedSymbol(), "Syncing the shared confirmation symbol failed: ");
}

void MarketConfirmationInsightsState::listenTo(widget_kit::SharedSymbolSource *source)
{
    m_life.follow(source, [this] { onSharedSymbolChanged(); });
}

void MarketConfirmationInsightsState::onSharedSymbolChanged()
{
    if (const std::optional<QString> coin = m_life.movedCoin(m_filters.symbol)) {
        m_filters.symbol = *coin;
        notifyListeners();
    }
}

QCoro::Task<void> MarketConfirmationInsightsState::syncSharedSymbol()
{
    // The shared coin's own restore first: then this view's symbol is offered to it, and what it
    // holds is followed. A newer source's sync stops this one.
    QPointer<widget_kit::SharedSymbolSource> source = m_host.sharedSymbol;
    widget_kit::SymbolState::StartUp steps;
    steps.sharedSymbol = source;
    steps.restore = [this, source] {
        // The restore step can run later, when the source may already be destroyed; the QPointer
        // is then null and there is nothing to sync.
        if (!source)
            return;
        source->setSharedSymbolIfUnset(m_filters.symbol);
        onSharedSymbolChanged();
    };
    steps.restoreFailure = "Syncing the shared confirmation symbol failed: ";
    return m_life.runStartUp(std::move(steps));
}

void MarketConfirmationInsightsState::restorePreferences()
{
    try {
        platform::PreferenceStore &store = m_services.preferences ? *m_services.preferences : platform::preferences();
        // toggleLegend() and saveView() build their keys the same way, scoped to the user when
        // there is a session. A change in one place only would leave saved values unfound.
        const auto key = [this](const char *name) {
            return m_services.session ? widget_kit::userScopedPrefKey(*m_services.session, QString::fromLatin1(name))
                                      : QString::fromLatin1(name);
        };
        // Both values are read before either is applied, so an exception from the store leaves the
        // legend and the view as they were.
        const std::optional<bool> legend = store.getBool(key(kConfirmationLegendPref));
        const std::optional<QString> view = store.getString(key(kConfirmationViewPref));
        if (!m_life.isMounted())
            return;
        bool changed = false;
        if (legend && *legend != m_showLegend) {
            m_showLegend = *legend;
            changed = true;
        }
        // A view named by the query beats the saved one, and a saved name that matches no view is
        // ignored.
        if (!m_query.view && view) {
            if (const auto named = widget_kit::marketConfirmationViewNamed(*view); named && *named != m_view) {
                m_view = *named;
                changed = true;
            }
        }
        if (changed)
            notifyListeners();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Error loading Market Confirmation preferences: ") + QString::fromUtf8(error.what());
    }
}

void MarketConfirmationInsightsState::scheduleRefresh()
{
    // The old ticker goes before the mounted check, so a call on an unmounted state still leaves
    // no timer behind.
    m_ticker.reset();
    if (!m_life.isMounted())
        return;
    widget_kit::RefreshTickerSetup setup;
    setup.schedule = widget_kit::RefreshSchedule::jitteredOnce(std::chrono::seconds(kConfirmationRefreshSeconds));
    setup.onTick = [this] {
        loadMarketConfirmation(true);
        if (m_resumePending) {
            // The load after a pause: then a new timer with a period of its own.
            m_resumePending = false;
            // Waits for a frame because scheduleRefresh() destroys the ticker, and this callback
            // is being run by that very ticker.
            m_life.afterFrame([this] { scheduleRefresh(); });
        }
    };
    setup.activity = m_services.activity;
    setup.stopWhilePaused = true;
    setup.resumeDelay = std::chrono::milliseconds(kConfirmationResumeDelayMs);
    // Reads m_host at each call, so a host replaced through setHost() counts without a new ticker.
    setup.dashboardVisible = [this] { return !m_host.dashboardVisible || m_host.dashboardVisible(); };
    setup.widget = m_shown;
    setup.jitter = m_services.jitter;
    setup.timers = m_services.timers;
    setup.clock = m_services.clock;
    m_ticker = std::make_unique<widget_kit::RefreshTicker>(std::move(setup), this);
}

void MarketConfirmationInsightsState::onActivityChanged()
{
    const bool paused = m_services.activity && m_services.activity->paused();
    // The notifier may fire without the pause flag having flipped; such calls must not touch
    // m_resumePending.
    if (paused == m_wasPaused)
        return;
    m_wasPaused = paused;
    // A pause cancels a pending resume load (the ticker stops); a resume waits for its load.
    m_resumePending = !paused;
}

void MarketConfirmationInsightsState::loadMarketConfirmation(bool silent)
{
    if (!m_life.isMounted() || !m_life.started())
        return;
    // Taken before the busy scope and the request, which both carry it: from here on the results
    // of earlier loads are out of date.
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    // A silent load with no reply to show yet counts as loading, not refreshing. Both flags can be
    // on at once, when a visible load overtakes a silent one, so the end clears the two together.
    // Switching on does not notify, since the call below does so once the old failure is cleared
    // too.
    ui::BusyScope busy(ticket, [this, silent](bool on) {
        if (!on)
            m_loading = m_refreshing = false;
        else if (!silent || !m_reply)
            m_loading = true;
        else
            m_refreshing = true;
        if (!on)
            notifyListeners();
    });
    // Only the failure is cleared. The last reply stays, so the views can go on showing its rows
    // during the load and after a failed one.
    m_errorText.reset();
    m_error = nullptr;
    notifyListeners();
    if (!silent && m_host.onLoadingChanged)
        m_host.onLoadingChanged(true);
    ui::startDetached(this, fetchConfirmations(std::move(busy), ticket, silent), "Unable to load market confirmations: ");
}

QCoro::Task<void> MarketConfirmationInsightsState::fetchConfirmations(ui::BusyScope busy, ui::Generation::Ticket ticket,
                                                                      bool silent)
{
    // The host's callback outlives a disposed state: the end of a non-silent load is always told.
    const std::function<void(bool)> report = silent ? std::function<void(bool)>() : m_host.onLoadingChanged;
    api::ApiClient *client = m_services.client;
    const QString token = m_services.session ? m_services.session->token() : QString();
    const QString timezone = m_services.session ? m_services.session->timezone() : QString();
    // Without a token or a client no request is made and no error is set; the busy scope is
    // released so that the flags fall, and the host still hears that loading ended.
    if (!token.isEmpty() && client) {
        // The request captures plain values and not this state, so a minimum chosen while it runs
        // affects only the next load.
        auto loading = ui::runLoad(
            std::move(busy), ticket, "Unable to load market confirmations: ",
            [client, minimum = m_minimum, timezone] { return fetchMarketConfirmationSummary(*client, minimum, timezone); },
            [this](json::Object reply) {
                // A new object replaces the handle instead of changing the old reply in place, so
                // a view that holds replyHandle() can finish drawing from the earlier rows.
                m_reply = std::make_shared<const ConfirmationReply>(readConfirmationReply(reply));
                notifyListeners();
            },
            [this](const std::exception &failure) {
                m_errorText = QString::fromUtf8(failure.what());
                // Called inside the load's handler: the failure in flight, for its localized text.
                m_error = std::current_exception();
                notifyListeners();
            });
        co_await std::move(loading);
    } else {
        busy.release();
    }
    if (report)
        report(false);
}

void MarketConfirmationInsightsState::dispose()
{
    // The destructor calls this as well, so a second call has to end here.
    if (!m_life.dispose())
        return;
    m_ticker.reset();
    disconnect(m_activityConnection);
}

widget_kit::MarketConfirmationQuery MarketConfirmationInsightsState::currentQuery() const
{
    // Built from the current choices, not from the query given to start(). The legend flag, the
    // summary side and the opened cards are not carried over.
    return widget_kit::newMarketConfirmationQuery(m_filters.direction, m_filters.status, m_filters.symbol, m_minimum,
                                                 m_sort, m_view);
}

std::vector<const ConfirmationRow *> MarketConfirmationInsightsState::rows() const
{
    // The pointers lead into the held reply. A caller that keeps them past the next load must hold
    // replyHandle() too.
    return filteredSortedRows(m_reply.get(), m_filters, m_sort);
}

void MarketConfirmationInsightsState::toggleLegend()
{
    m_showLegend = !m_showLegend;
    notifyListeners();
    // Copied now, so each of two quick taps saves its own value, whatever the flag is when the
    // write runs.
    const bool shown = m_showLegend;
    ui::afterFrame(this, [this, shown] {
        platform::PreferenceStore &store = m_services.preferences ? *m_services.preferences : platform::preferences();
        const QString name = QString::fromLatin1(kConfirmationLegendPref);
        store.setBool(m_services.session ? widget_kit::userScopedPrefKey(*m_services.session, name) : name, shown);
    });
}

void MarketConfirmationInsightsState::setRowExpanded(const QString &identity, bool expanded)
{
    // Nobody is notified. Identities are not removed when their row leaves the reply, so a row
    // that comes back is open again.
    if (expanded)
        m_expanded.insert(identity);
    else
        m_expanded.remove(identity);
}

void MarketConfirmationInsightsState::applyReplyForTest(ConfirmationReply reply)
{
    // Takes no ticket, so a load still in flight can replace this reply.
    m_reply = std::make_shared<const ConfirmationReply>(std::move(reply));
    m_loading = false;
    m_refreshing = false;
    notifyListeners();
}

void MarketConfirmationInsightsState::setSummarySide(const QString &side)
{
    if (side == m_summarySide)
        return;
    m_summarySide = side;
    notifyListeners();
}

void MarketConfirmationInsightsState::changeView(widget_kit::MarketConfirmationView view)
{
    if (view != m_view) {
        m_view = view;
        notifyListeners();
    }
    // Saved even when the view is unchanged: choosing again a view that came from the query makes
    // it the user's saved one.
    saveView();
}

void MarketConfirmationInsightsState::saveView()
{
    try {
        platform::PreferenceStore &store = m_services.preferences ? *m_services.preferences : platform::preferences();
        const QString name = QString::fromLatin1(kConfirmationViewPref);
        // Stored by name, which restorePreferences() turns back into a view with
        // marketConfirmationViewNamed().
        store.setString(m_services.session ? widget_kit::userScopedPrefKey(*m_services.session, name) : name,
                        widget_kit::marketConfirmationViewName(m_view));
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("Error saving Market Confirmation view: ") + QString::fromUtf8(error.what());
    }
}

void MarketConfirmationInsightsState::selectConfirmationSymbol(const QString &symbol)
{
    if (symbol.isEmpty())
        return;
    QString chosen = symbol;
    // With a shared coin the symbol is brought to pair form before the comparison, so another
    // spelling of the current pair is no change. A symbol that cannot be formatted is kept as
    // given.
    if (m_host.sharedSymbol)
        chosen = widget_kit::formatPairSymbol(std::optional<QString>(symbol)).value_or(symbol);
    if (chosen == m_filters.symbol)
        return;
    // Set before the coin is shared, so that when the source reports the change back, the filter
    // already holds it.
    m_filters.symbol = chosen;
    notifyListeners();
    widget_kit::SymbolState::shareChosenCoin(m_host, chosen);
}

void MarketConfirmationInsightsState::openSummaryCandidates(const QString &side, const QString &symbol)
{
    m_view = widget_kit::MarketConfirmationView::candidates;
    // Set directly, because tapDirectionPill() would switch the side off if it were already
    // selected.
    m_filters.direction = side;
    m_filters.status = QStringLiteral("ALL");
    // Needed here, since selectConfirmationSymbol() returns without notifying when the symbol is
    // empty or already chosen.
    notifyListeners();
    selectConfirmationSymbol(symbol);
    saveView();
}

void MarketConfirmationInsightsState::tapDirectionPill(const QString &direction)
{
    const QString all = QStringLiteral("ALL");
    // With BULLISH selected, a second tap on it gives ALL. With direction ALL and status WATCH,
    // the All pill leaves the direction as it is but still passes the check below, which clears
    // the status.
    const QString next = direction == all || m_filters.direction == direction ? all : direction;
    if (next == m_filters.direction && m_filters.status == all)
        return;
    m_filters.direction = next;
    m_filters.status = all;
    notifyListeners();
}

void MarketConfirmationInsightsState::tapStatusPill(const QString &status)
{
    const QString all = QStringLiteral("ALL");
    // Tapping CONFIRMED while BULLISH is selected gives status CONFIRMED and direction ALL;
    // tapping it again gives ALL for both.
    const QString next = m_filters.status == status ? all : status;
    if (next == m_filters.status && m_filters.direction == all)
        return;
    m_filters.status = next;
    m_filters.direction = all;
    notifyListeners();
}

void MarketConfirmationInsightsState::chooseMinimum(int minimum)
{
    if (minimum == m_minimum)
        return;
    m_minimum = minimum;
    notifyListeners();
    // The rows already held stay on show, chosen under the old minimum, until the new reply
    // arrives.
    loadMarketConfirmation(false);
}

void MarketConfirmationInsightsState::chooseSort(widget_kit::MarketConfirmationSort sort)
{
    if (sort == m_sort)
        return;
    m_sort = sort;
    notifyListeners();
}

PendingConfirmationFilters MarketConfirmationInsightsState::pendingFilters(const QString &shownSymbol) const
{
    PendingConfirmationFilters pending;
    pending.status = m_filters.status;
    // The symbol the bar shows may differ from the filter, so it is marked untouched and Apply
    // ignores it unless the user picks one.
    pending.symbol = shownSymbol;
    pending.symbolTouched = false;
    pending.minimum = m_minimum;
    pending.sort = m_sort;
    return pending;
}

void MarketConfirmationInsightsState::applyPendingFilters(PendingConfirmationFilters pending)
{
    if (!m_life.isMounted())
        return;
    // The shared coin may have moved while the sheet was open. If it opened on BTC and the coin is
    // now ETH, an Apply that changed only the sort keeps ETH.
    if (!pending.symbolTouched) {
        const widget_kit::SharedSymbolSource *shared = m_host.sharedSymbol.data();
        pending.symbol = shared && shared->symbol() ? *shared->symbol() : m_filters.symbol;
    }
    // Compared before m_minimum is overwritten below.
    const bool minimumChanged = pending.minimum != m_minimum;
    m_filters.status = pending.status;
    m_filters.symbol = pending.symbol;
    m_minimum = pending.minimum;
    m_sort = pending.sort;
    notifyListeners();
    if (m_host.sharedSymbol)
        m_host.sharedSymbol->applyLinkedSymbol(pending.symbol);
    // Only a symbol chosen in the sheet moves the linked coin; applying a new sort or status must
    // not change it for the other widgets.
    if (pending.symbolTouched && m_host.linkedCoin)
        m_host.linkedCoin->setLinkedCoin(pending.symbol);
    if (minimumChanged)
        loadMarketConfirmation(false);
}

} // namespace analytics
