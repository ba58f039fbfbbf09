/*
 * Runs the loading cycle of one market forecast view and keeps its reply, facets and choices in
 * step. start() reads the session, restores the choices, loads once and sets up the ticker; ticks,
 * filter changes and session changes all come back to loadMarketForecast(). Each load holds a
 * ticket, and its result is dropped if a newer load or a session change has taken over. An
 * accepted reply can clear filters it no longer supports, which may trigger one more load.
 */
#include "analytics/forecasts/forecast_state.h"

#include "analytics/forecasts/forecast_api.h"
#include "analytics/forecasts/forecast_formats.h"
#include "auth/session_state.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/refresh_ticker.h"

namespace analytics {

namespace {

// "BTC/USDT" as the backend names the symbol: "BTCUSDT".
QString backendSymbol(const QString &pair)
{
    // Trimmed and upper-cased so that it compares equal to the stored symbol and the facet list. A
    // blank pair gives an empty string, which start() ignores.
    QString s = pair.trimmed().toUpper();
    s.remove(QLatin1Char('/'));
    return s;
}

// Both roles get the full mode, which selects the endpoint, the page slot and the extra filter
// checks.
bool fullModeOf(const auth::SessionState &session) { return session.isAdmin() || session.isSubadmin(); }

} // namespace

// Only listens to the session; nothing is read or loaded before start(). Without a session the
// token stays empty, and loads return at once.
MarketForecastState::MarketForecastState(ForecastsServices services, QObject *parent)
    : ui::Notifier(parent), m_services(std::move(services))
{
    if (m_services.session) {
        connect(m_services.session, &auth::SessionState::tokenChanged, this, &MarketForecastState::onSessionChanged);
        connect(m_services.session, &auth::SessionState::profileChanged, this, &MarketForecastState::onSessionChanged);
    }
}

MarketForecastState::~MarketForecastState() { dispose(); }

void MarketForecastState::start(const QVariant &initialViewState, widget_kit::LinkedCoinSource *linkedCoin,
                                std::function<bool()> dashboardVisible, QWidget *shown)
{
    if (!m_life.start())
        return;
    // The mode must be known before the choices are restored, since the restore depends on it.
    m_sessionToken = m_services.session ? m_services.session->token() : QString();
    m_fullMode = m_services.session && fullModeOf(*m_services.session);
    m_choices = forecastViewStateFromVariant(initialViewState, m_fullMode);
    if (linkedCoin && linkedCoin->linkingEnabled() && linkedCoin->linkedSymbol() && !linkedCoin->isLinkedCoinSuspended()) {
        const QString linked = backendSymbol(*linkedCoin->linkedSymbol());
        if (!linked.isEmpty() && linked != m_choices.symbol) {
            m_choices.symbol = linked;
            // The linked coin may have no forecasts, so the first accepted reply checks it against
            // the listed symbols.
            m_checkRestoredSymbol = true;
        }
    }
    m_dashboardVisible = std::move(dashboardVisible);
    // The first load does not wait for the ticker, whose interval is a full minute.
    loadMarketForecast(false);

    widget_kit::RefreshTickerSetup setup;
    setup.schedule = widget_kit::RefreshSchedule::fixed(std::chrono::seconds(kForecastRefreshSeconds));
    setup.onTick = [this] { loadMarketForecast(false); };
    setup.activity = m_services.activity;
    // Reads the member at each call, so a query set later takes effect without a new ticker. No
    // query counts as visible.
    setup.dashboardVisible = [this] { return !m_dashboardVisible || m_dashboardVisible(); };
    setup.widget = shown;
    setup.timers = m_services.timers;
    setup.clock = m_services.clock;
    m_ticker = std::make_unique<widget_kit::RefreshTicker>(std::move(setup), this);
}

void MarketForecastState::dispose()
{
    if (!m_life.dispose())
        return;
    m_ticker.reset();
}

// False also when there is no reply, so a caller that needs data must test for the reply
// separately.
bool MarketForecastState::isServerPaginated() const { return m_reply && m_reply->pagination.serverPaged; }

ForecastPageModel MarketForecastState::pageModel() const { return buildForecastPage(m_reply, m_choices, m_fullMode); }

QList<QPair<QString, QString>> MarketForecastState::knownBooks() const
{
    return knownForecastBooks(m_facets, m_reply ? m_reply->records.records : QList<ForecastRecord>());
}

QStringList MarketForecastState::knownTimeframes() const
{
    return knownTradeTimeframes(m_facets, m_reply ? m_reply->records.records : QList<ForecastRecord>());
}

void MarketForecastState::setLoading(bool loading)
{
    // A forced load during a running one does not report a second start.
    if (loading == m_loading)
        return;
    m_loading = loading;
    if (onLoadingChanged)
        onLoadingChanged(loading);
}

void MarketForecastState::reportChoices()
{
    if (onChoicesChanged)
        onChoicesChanged(m_choices);
}

void MarketForecastState::loadMarketForecast(bool force)
{
    if (!m_life.isMounted() || !m_life.started())
        return;
    // Without a token nothing is requested. A tick during a running load is dropped, while a
    // forced call goes on and makes the running one stale.
    if (m_sessionToken.isEmpty() || (m_loading && !force))
        return;
    const ui::Generation::Ticket ticket = m_life.nextLoad();
    m_reloadRequested = false;
    setLoading(true);
    notifyListeners();
    // The load catches every failure itself: nothing escapes to be printed.
    ui::startDetached(this, load(ticket), "Loading the market forecast failed: ");
}

QCoro::Task<void> MarketForecastState::load(ui::Generation::Ticket ticket)
{
    // The filters, page and mode are copied before the first suspension, because the user or the
    // session may change them while the request runs.
    const ForecastQuery filters = forecastQueryFilters(m_choices, m_fullMode);
    const size_t view = size_t(std::clamp(m_choices.viewIndex, 0, 2));
    // Each sub-view has its own page, but the summary has just one list and uses slot 0. With
    // pages {1, 3, 2} and view 1, full mode asks for page 3 and the summary for page 1.
    const int page = m_choices.pageByView[m_fullMode ? view : 0];
    const int pageSize = m_choices.pageSize;
    const bool fullMode = m_fullMode;
    const int viewIndex = int(view);
    api::ApiClient &client = *m_services.client;
    std::optional<json::Object> reply;
    try {
        if (fullMode)
            reply = co_await fetchForecastView(client, filters, page, pageSize, viewIndex);
        else
            reply = co_await fetchForecastSummary(client, filters, page, pageSize);
    } catch (...) {
        // An API error, a network error or a malformed body: the forecasts are hidden below.
    }
    // A stale load must leave the loading flag alone too: it now belongs to the newer load or was
    // cleared by the session change.
    if (!ticket)
        co_return;
    if (reply) {
        applyForecastRecord(readForecastReply(std::move(*reply)));
    } else {
        m_reply.reset();
        m_hiddenAfterError = true;
    }
    setLoading(false);
    // The reply was fetched with a filter that has just been cleared, so it is dropped and fetched
    // again from page 1. Each such round has emptied at least one filter, so the rounds come to an
    // end.
    if (m_reloadRequested) {
        m_reloadRequested = false;
        m_choices.pageByView = {1, 1, 1};
        m_reply.reset();
        reportChoices();
        notifyListeners();
        loadMarketForecast(true);
        co_return;
    }
    notifyListeners();
}

void MarketForecastState::applyForecastRecord(ForecastReply reply)
{
    m_reply = std::move(reply);
    const ForecastReplyRecord &r = *m_reply;
    bool choicesChanged = false;
    // A reply without facets keeps the earlier ones, so the pickers do not lose their entries.
    if (r.facets)
        m_facets = *r.facets;
    const size_t view = size_t(std::clamp(m_choices.viewIndex, 0, 2));
    // The page the server reports replaces the requested one, held within the allowed range: a
    // reported 0 is stored as 1.
    if (r.pagination.carried && r.pagination.page) {
        m_choices.pageByView[view] = int(std::clamp<qint64>(*r.pagination.page, 1, kForecastMaxPage));
        choicesChanged = true;
    }
    // A paged reply was cut by the stale filter and must be fetched again; otherwise the page
    // model is simply rebuilt from the held reply.
    const auto clearStale = [&](QString &filter) {
        filter.clear();
        choicesChanged = true;
        if (r.pagination.carried)
            m_reloadRequested = true;
    };
    // Checked once only. If the facets list no symbols, the linked symbol is kept.
    if (m_checkRestoredSymbol) {
        m_checkRestoredSymbol = false;
        if (m_facets.symbols && !m_choices.symbol.isEmpty() && !m_facets.symbols->contains(m_choices.symbol))
            clearStale(m_choices.symbol);
    }
    m_horizons = r.horizons;
    if (!m_choices.horizon.isEmpty()) {
        bool ok = false;
        const int h = m_choices.horizon.toInt(&ok);
        if (!ok || !m_horizons.contains(h))
            clearStale(m_choices.horizon);
    }
    if (m_fullMode) {
        // The facet list decides when there is one; otherwise the values found in the reply's own
        // records do.
        const auto listedOr = [](const std::optional<QStringList> &listed, const QStringList &known, const QString &value) {
            return listed ? listed->contains(value) : known.contains(value);
        };
        if (!m_choices.book.isEmpty() && !listedOr(m_facets.bookKeys, r.recordBooks, m_choices.book))
            clearStale(m_choices.book);
        if (!m_choices.tradeTimeframe.isEmpty() && !listedOr(m_facets.timeframes, r.recordTimeframes, m_choices.tradeTimeframe))
            clearStale(m_choices.tradeTimeframe);
    }
    m_hiddenAfterError = false;
    if (choicesChanged)
        reportChoices();
}

void MarketForecastState::applyFilterChange(const std::function<void(ForecastViewState &)> &change, bool resetPages)
{
    // Decided before the change, while the reply that tells whether the server pages is still
    // held.
    const bool refetch = !m_reply || isServerPaginated();
    change(m_choices);
    if (resetPages)
        m_choices.pageByView = {1, 1, 1};
    if (refetch)
        m_reply.reset();
    m_scrollOffset = 0;
    reportChoices();
    notifyListeners();
    emit scrollToTop();
    if (refetch)
        loadMarketForecast(true);
}

void MarketForecastState::onSessionChanged()
{
    if (!m_life.started() || !m_life.isMounted() || !m_services.session)
        return;
    const QString token = m_services.session->token();
    const bool full = fullModeOf(*m_services.session);
    // Token and profile signals may both fire for one sign-in; only a real change of token or mode
    // resets the view.
    if (token == m_sessionToken && full == m_fullMode)
        return;
    m_sessionToken = token;
    m_fullMode = full;
    // Takes a new generation without loading, so a request of the former session can no longer
    // deliver. That request will not clear the loading flag, which is why it is cleared below.
    m_life.nextLoad();
    m_reply.reset();
    m_facets = ForecastFacets();
    setLoading(false);
    m_hiddenAfterError = false;
    m_checkRestoredSymbol = false;
    m_reloadRequested = false;
    // The horizon, direction, minimum probability and page size stay.
    ForecastViewState kept;
    kept.horizon = m_choices.horizon;
    kept.direction = m_choices.direction;
    kept.minimumProbability = m_choices.minimumProbability;
    kept.pageSize = m_choices.pageSize;
    m_choices = kept;
    reportChoices();
    notifyListeners();
    // Runs after the listeners have shown the emptied view. After a sign-out the token is empty
    // and this load returns at once.
    m_life.afterFrame([this] { loadMarketForecast(true); });
}

} // namespace analytics
