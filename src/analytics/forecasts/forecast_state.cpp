#include "analytics/forecasts/forecast_state.h"

#include "analytics/forecasts/forecast_api.h"
#include "analytics/forecasts/forecast_formats.h"
#include "auth/session_state.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/linked_coin.h"
#include "widget_kit/refresh_ticker.h"

#include <set>

namespace analytics {

namespace {

// "BTC/USDT" as the backend names the symbol: "BTCUSDT".
QString backendSymbol(const QString &pair)
{
    QString s = pair.trimmed().toUpper();
    s.remove(QLatin1Char('/'));
    return s;
}

bool fullModeOf(const auth::SessionState &session) { return session.isAdmin() || session.isSubadmin(); }

} // namespace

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
    m_sessionToken = m_services.session ? m_services.session->token() : QString();
    m_fullMode = m_services.session && fullModeOf(*m_services.session);
    m_choices = forecastViewStateFromVariant(initialViewState, m_fullMode);
    if (linkedCoin && linkedCoin->linkingEnabled() && linkedCoin->linkedSymbol() && !linkedCoin->isLinkedCoinSuspended()) {
        const QString linked = backendSymbol(*linkedCoin->linkedSymbol());
        if (!linked.isEmpty() && linked != m_choices.symbol) {
            m_choices.symbol = linked;
            m_checkRestoredSymbol = true;
        }
    }
    m_dashboardVisible = std::move(dashboardVisible);
    loadMarketForecast(false);

    widget_kit::RefreshTickerSetup setup;
    setup.schedule = widget_kit::RefreshSchedule::fixed(std::chrono::seconds(kForecastRefreshSeconds));
    setup.onTick = [this] { loadMarketForecast(false); };
    setup.activity = m_services.activity;
    setup.dashboardVisible = [this] { return !m_dashboardVisible || m_dashboardVisible(); };
    setup.widget = shown;
    setup.timers = m_services.timers;
    setup.clock = m_services.clock;
    m_ticker = std::make_unique<widget_kit::RefreshTicker>(std::move(setup), this);
}

void MarketForecastState::dispose()
{
    if (!m_life.isMounted())
        return;
    m_life.dispose();
    m_ticker.reset();
}

bool MarketForecastState::isServerPaginated() const
{
    return m_reply && !forecastPagination(*m_reply).empty();
}

ForecastPageModel MarketForecastState::pageModel() const
{
    return buildForecastPage(m_reply.get(), m_choices, m_fullMode, m_horizons);
}

QList<QPair<QString, QString>> MarketForecastState::knownBooks() const
{
    if (!m_reply)
        return knownForecastBooks(m_facets, {});
    const PreparedForecasts prepared = prepareForecastRecords(m_reply->if_contains("data"), m_horizons);
    return knownForecastBooks(m_facets, prepared.records);
}

QStringList MarketForecastState::knownTimeframes() const
{
    if (!m_reply)
        return knownTradeTimeframes(m_facets, {});
    const PreparedForecasts prepared = prepareForecastRecords(m_reply->if_contains("data"), m_horizons);
    return knownTradeTimeframes(m_facets, prepared.records);
}

void MarketForecastState::setLoading(bool loading)
{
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
    const ForecastQuery filters = forecastQueryFilters(m_choices, m_fullMode);
    const size_t view = size_t(std::clamp(m_choices.viewIndex, 0, 2));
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
    if (!ticket)
        co_return;
    if (reply) {
        applyForecastReply(std::move(*reply));
    } else {
        m_reply.reset();
        m_hiddenAfterError = true;
    }
    setLoading(false);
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

void MarketForecastState::applyForecastReply(json::Object reply)
{
    auto held = std::make_shared<const json::Object>(std::move(reply));
    const json::Object &r = *held;
    m_reply = held;
    bool choicesChanged = false;
    if (const json::Value *facets = r.if_contains("facets"); facets && facets->is_object())
        m_facets = facets->get_object();
    const json::Value *paginationValue = r.if_contains("pagination");
    const bool carriesPagination = paginationValue && paginationValue->is_object();
    const size_t view = size_t(std::clamp(m_choices.viewIndex, 0, 2));
    if (carriesPagination) {
        const json::Value *page = paginationValue->get_object().if_contains("page");
        if (page && (page->is_int64() || page->is_uint64())) {
            const qint64 n = page->is_int64() ? page->get_int64() : qint64(std::min<quint64>(page->get_uint64(), kForecastMaxPage));
            m_choices.pageByView[view] = int(std::clamp<qint64>(n, 1, kForecastMaxPage));
            choicesChanged = true;
        }
    }
    const auto clearStale = [&](QString &filter) {
        filter.clear();
        choicesChanged = true;
        if (carriesPagination)
            m_reloadRequested = true;
    };
    if (m_checkRestoredSymbol) {
        m_checkRestoredSymbol = false;
        const json::Value *symbols = m_facets.if_contains("symbols");
        if (symbols && symbols->is_array() && !m_choices.symbol.isEmpty()) {
            bool held = false;
            for (const json::Value &s : symbols->get_array())
                held = held || (s.is_string() && json::toQString(s.get_string()) == m_choices.symbol);
            if (!held)
                clearStale(m_choices.symbol);
        }
    }
    m_horizons = horizonsFromReply(r);
    if (!m_choices.horizon.isEmpty()) {
        bool ok = false;
        const int h = m_choices.horizon.toInt(&ok);
        if (!ok || !m_horizons.contains(h))
            clearStale(m_choices.horizon);
    }
    if (m_fullMode && (!m_choices.book.isEmpty() || !m_choices.tradeTimeframe.isEmpty())) {
        std::set<QString> books;
        std::set<QString> timeframes;
        if (const json::Value *data = r.if_contains("data"); data && data->is_array()) {
            for (const json::Value &item : data->get_array()) {
                if (!item.is_object())
                    continue;
                const json::Object &record = item.get_object();
                const std::optional<int> h = recordHorizonMinutes(record);
                if (!h || !m_horizons.contains(*h))
                    continue;
                if (const json::Value *risks = record.if_contains("trade_risks"); risks && risks->is_array()) {
                    for (const json::Value &entry : risks->get_array()) {
                        if (!entry.is_object())
                            continue;
                        const QString book = textAt(entry.get_object(), "book_key");
                        if (!book.isEmpty())
                            books.insert(book);
                        const QString timeframe = textAt(entry.get_object(), "timeframe");
                        if (!timeframe.isEmpty())
                            timeframes.insert(timeframe);
                    }
                }
                for (const QString &key : shadowBaselineBookKeys(record))
                    books.insert(key);
            }
        }
        const auto listedOr = [this](const char *key, const char *member, const std::set<QString> &known,
                                     const QString &value) {
            const json::Value *listed = m_facets.if_contains(key);
            if (listed && listed->is_array()) {
                for (const json::Value &v : listed->get_array()) {
                    const json::Value *text = member ? (v.is_object() ? v.get_object().if_contains(member) : nullptr) : &v;
                    if (text && text->is_string() && json::toQString(text->get_string()) == value)
                        return true;
                }
                return false;
            }
            return known.count(value) > 0;
        };
        if (!m_choices.book.isEmpty() && !listedOr("books", "book_key", books, m_choices.book))
            clearStale(m_choices.book);
        if (!m_choices.tradeTimeframe.isEmpty() && !listedOr("timeframes", nullptr, timeframes, m_choices.tradeTimeframe))
            clearStale(m_choices.tradeTimeframe);
    }
    m_hiddenAfterError = false;
    if (choicesChanged)
        reportChoices();
}

void MarketForecastState::applyFilterChange(const std::function<void(ForecastViewState &)> &change, bool resetPages)
{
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
    if (token == m_sessionToken && full == m_fullMode)
        return;
    m_sessionToken = token;
    m_fullMode = full;
    m_life.nextLoad();
    m_reply.reset();
    m_facets = json::Object();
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
    m_life.afterFrame([this] { loadMarketForecast(true); });
}

} // namespace analytics
