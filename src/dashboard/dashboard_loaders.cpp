/*
 * Fills a DashboardPageState from the backend through three coroutines that install() puts into
 * the state's hooks. A load that goes ahead raises its loading flag, awaits its replies, reduces
 * them with the helpers and read functions and stores the result inside state.update. It keeps a
 * QPointer to the state and tests it together with mounted() after awaiting, since the page can go
 * away meanwhile. The Market Brief runs its requests side by side, uses its two flags to keep
 * loads from overlapping and starts again when the timeframe changed under way.
 */
#include "dashboard/dashboard_loaders.h"

#include "api/announcement_calls.h"
#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "api/generic_table_calls.h"
#include "api/market_pulse_calls.h"
#include "api/pnl_report_calls.h"
#include "api/price_candles.h"
#include "auth/session_state.h"
#include "dashboard/dashboard_page_state.h"
#include "dashboard/my_coins_api.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/async.h"
#include "ui/messenger.h"
#include "widget_kit/pnl_report_types.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <memory>

namespace dashboard {

// ---- Pure helpers --------------------------------------------------------------------------------

QString jsonTextForm(const json::Value *value)
{
    // A missing value and a JSON null both give empty text, so the result of json::find can be
    // passed in unchecked. Integers keep all their digits; doubles, arrays and objects fall
    // through to their JSON encoding.
    if (!value || value->is_null())
        return {};
    if (value->is_string())
        return json::toQString(value->get_string());
    if (value->is_bool())
        return value->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value->is_int64())
        return QString::number(value->get_int64());
    if (value->is_uint64())
        return QString::number(value->get_uint64());
    return QString::fromUtf8(json::encode(*value));
}

QString baseAssetOf(const QString &symbol)
{
    // For example "btc/usdt" gives "BTC" and "ETHUSDT" gives "ETH". "BTC USDT" loses its ending
    // but keeps the space before it, so it gives "", and plain "USDT" gives "" too.
    QString text = symbol.trimmed().toUpper();
    const qsizetype slash = text.indexOf(QLatin1Char('/'));
    if (slash >= 0)
        text = text.left(slash);
    else if (text.endsWith(QLatin1String("USDT")))
        text.chop(4);
    for (const QChar c : text)
        if (c.isSpace())
            return {};
    return text;
}

namespace {

// Empty without coins; otherwise the object rows whose symbol's base asset is one of them.
json::Array keepRowsOfCoins(const json::Array &rows, const QSet<QString> &baseAssets)
{
    json::Array kept;
    if (baseAssets.isEmpty())
        return kept;
    // A row without a symbol has the base asset "", which userCoinBaseAssets never puts into its
    // set, so such a row is dropped.
    for (const json::Value &row : rows)
        if (row.is_object() && baseAssets.contains(baseAssetOf(jsonTextForm(json::find(row, QStringLiteral("symbol"))))))
            kept.push_back(row);
    return kept;
}

} // namespace

QCoro::Task<QSet<QString>> userCoinBaseAssets(api::ApiClient &client)
{
    const json::Array coins = co_await fetchUserCoins(client);
    QSet<QString> assets;
    for (const json::Value &coin : coins) {
        const QString asset = baseAssetOf(jsonTextForm(json::find(coin, QStringLiteral("symbol"))));
        if (!asset.isEmpty())
            assets.insert(asset);
    }
    co_return assets;
}

int minutesSinceClamped(std::chrono::milliseconds elapsed)
{
    // The cast drops the milliseconds: 61,999 ms is 61 s, and (61 + 59) / 60 gives 2 minutes. A
    // negative time, as after the clock was set back, becomes 0 and then 1; two days (2880
    // minutes) become 1440. The clamp comes before the narrowing to int, so a large value cannot
    // overflow.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const qint64 minutes = seconds > 0 ? (seconds + 59) / 60 : 0;
    return int(std::clamp<qint64>(minutes, 1, 1440));
}

std::optional<BenchmarkQuote> benchmarkQuoteFromCandles(const std::optional<json::Object> &reply, const QString &symbol)
{
    if (!reply || jsonTextForm(json::find(*reply, QStringLiteral("symbol"))) != symbol)
        return std::nullopt;
    // Per candle with a numeric close: the close, and its open when that is a number.
    std::vector<std::pair<double, std::optional<double>>> candles;
    if (const json::Array *data = json::array(json::find(*reply, QStringLiteral("data"))))
        for (const json::Value &item : *data) {
            if (!item.is_object())
                continue;
            const json::Value *close = json::find(item, QStringLiteral("close"));
            if (!close || !close->is_number())
                continue;
            const json::Value *open = json::find(item, QStringLiteral("open"));
            candles.emplace_back(close->to_number<double>(),
                                 open && open->is_number() ? std::optional<double>(open->to_number<double>()) : std::nullopt);
        }
    // The list is read as oldest first, so the last candle gives the current price; a close of
    // zero or below there means no quote at all.
    if (candles.empty() || candles.back().first <= 0)
        return std::nullopt;
    BenchmarkQuote quote{symbol, candles.back().first, std::nullopt};
    // With 25 candles the day-old one is at index 0, where a missing open leaves price24hAgo unset
    // because there is no earlier close. With 26 it is at index 1, and the close at index 0 can
    // stand in.
    if (candles.size() >= 25) {
        // The hourly candle 24 before the newest opened 24 hours before it: its open is the price
        // 24 hours back (its close is only 23 hours back). Without an open, the close before it.
        const size_t dayAgo = candles.size() - 25;
        if (candles[dayAgo].second)
            quote.price24hAgo = candles[dayAgo].second;
        else if (dayAgo > 0)
            quote.price24hAgo = candles[dayAgo - 1].first;
    }
    return quote;
}

QStringList briefTimeframes(const std::optional<BriefPulseReply> &pulseReply)
{
    static const QStringList known{QStringLiteral("15m"), QStringLiteral("1h"), QStringLiteral("4h")};
    QSet<QString> offered;
    if (pulseReply)
        for (const QString &timeframe : pulseReply->timeframes)
            offered.insert(timeframe);
    if (offered.isEmpty())
        return known;
    // The order comes from known, not from the reply: an offer of 4h and 15m gives 15m, 4h. An
    // offer with none of the three gives an empty list, so callers must test for that before
    // taking the first entry.
    QStringList shown;
    for (const QString &timeframe : known)
        if (offered.contains(timeframe))
            shown.append(timeframe);
    return shown;
}

// ---- Loads ---------------------------------------------------------------------------------------

DashboardLoaders::DashboardLoaders(DashboardPageState &state, api::PriceCandlesApi &candles, Clock clock,
                                   ShowMessage showMessage)
    : m_state(state), m_candles(candles), m_clock(std::move(clock)), m_showMessage(std::move(showMessage))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_showMessage)
        m_showMessage = [page = QPointer<DashboardPageState>(&state)](const QString &text) {
            if (page && page->m_view)
                if (ui::Messenger *messenger = ui::messengerOf(page->m_view))
                    messenger->showText(text, 4000);
        };
}

void DashboardLoaders::install(DashboardPageState &state, api::PriceCandlesApi &candles, Clock clock,
                               ShowMessage showMessage)
{
    // Each hook holds its own share of the loaders, which live until the last hook is dropped.
    // They keep plain references to the state and the candle API, so both must still exist
    // whenever a load uses them.
    auto loaders = std::make_shared<DashboardLoaders>(state, candles, std::move(clock), std::move(showMessage));
    DashboardHooks &hooks = state.hooks();
    hooks.loadMarketBrief = [loaders](bool silent) { return loaders->loadMarketBrief(silent); };
    hooks.loadOpenTrades = [loaders] { return loaders->loadOpenTrades(); };
    hooks.loadDailyPnlReport = [loaders] { return loaders->loadDailyPnlReport(); };
}

void DashboardLoaders::beginBriefLoad(DashboardPageState &state, bool silent)
{
    state.update([&] {
        // A silent load before any reply has nothing to refresh and counts as a first load.
        // Whichever flag is set also makes loadMarketBrief turn away further calls until it is
        // cleared.
        if (silent && (state.m_pulseReply || state.m_statusReply))
            state.m_marketBriefRefreshing = true;
        else
            state.m_marketBriefLoading = true;
        state.m_marketBriefError.reset();
    });
}

void DashboardLoaders::applyBriefReplies(DashboardPageState &state, BriefReplies replies)
{
    state.update([&] {
        state.m_pulseReply = std::move(replies.pulse);
        state.m_statusReply = std::move(replies.status);
        ++state.m_statusReplyGeneration;
        state.m_recentAlertRows = std::move(replies.recentAlertRows);
        state.m_benchmark = std::move(replies.benchmark);
        state.m_sinceRows = std::move(replies.sinceRows);
        // The load ends with its replies: one change, so the card builds once for them.
        state.m_marketBriefLoading = false;
        state.m_marketBriefRefreshing = false;
    });
}

QCoro::Task<AlertNotices> DashboardLoaders::loadSinceRows(int minutes)
{
    auto &services = m_state.services();
    // Failures end here as an empty result, so that missing rows since the last visit do not cost
    // the whole brief.
    try {
        const json::Object reply = co_await api::fetchCommonAnnouncements(services.backend, services.session.timezone(), minutes);
        co_return readBriefAlertNotices(reply, kAnnouncementRowCap);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Unable to load alerts since the last visit: ") + QString::fromUtf8(e.what());
    }
    co_return AlertNotices{};
}

QCoro::Task<std::optional<BenchmarkQuote>> DashboardLoaders::loadBenchmark()
{
    try {
        api::PriceCandleQuery query;
        query.symbol = QString::fromLatin1(kBenchmarkSymbol);
        query.limit = 25;
        query.timeframe = QStringLiteral("1h");
        query.timezone = m_state.services().session.timezone();
        const json::Object reply = co_await m_candles.fetchPriceCandles(query);
        co_return benchmarkQuoteFromCandles(reply);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Unable to load the Market Brief price: ") + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<void> DashboardLoaders::loadMarketBrief(bool silent)
{
    DashboardPageState &state = m_state;
    const auth::SessionState &session = state.services().session;
    // A call during a running load is dropped, not queued; a timeframe picked meanwhile is caught
    // by the comparison at the end.
    if (state.m_marketBriefLoading || state.m_marketBriefRefreshing || !session.hasToken())
        co_return;
    if (!state.mounted())
        co_return;
    // The state may be destroyed during an await, so afterwards the reference may be used only
    // once this pointer has been tested.
    QPointer<DashboardPageState> page(&state);
    beginBriefLoad(state, silent);

    QString requested = state.m_marketBriefTimeframe;
    const QString timezone = session.timezone();
    const QString timeframeKey = state.userScopedPrefKey(QString::fromLatin1(pref::kMarketBriefTimeframe));
    const QString lastVisitKey = state.userScopedPrefKey(QString::fromLatin1(pref::kMarketBriefLastVisit));
    platform::PreferenceStore &prefs = platform::preferences();

    // The stored values are read once per page state; later loads keep the selection in the state.
    // requested has to follow the member here, otherwise the two would differ at the end and cause
    // a needless second load.
    if (!state.m_marketBriefPrefsRead) {
        state.m_marketBriefPrefsRead = true;
        const std::optional<QString> stored = prefs.getString(timeframeKey);
        if (stored && (*stored == QLatin1String("15m") || *stored == QLatin1String("1h") || *stored == QLatin1String("4h"))) {
            state.m_marketBriefTimeframe = *stored;
            requested = *stored;
        }
        const std::optional<QString> visit = prefs.getString(lastVisitKey);
        QDateTime parsed = visit ? QDateTime::fromString(*visit, Qt::ISODateWithMs) : QDateTime();
        if (parsed.isValid())
            state.m_lastVisit = parsed.toUTC();
        else
            state.m_lastVisit.reset();
    }

    std::optional<int> since;
    if (state.m_lastVisit)
        since = minutesSinceClamped(std::chrono::milliseconds(state.m_lastVisit->msecsTo(m_clock())));
    const int alertWindow = state.m_alertWindowMinutes;

    std::optional<QCoro::Task<AlertNotices>> sinceLoad;
    // When both windows are equal, say 60 minutes each, the general alert request already brings
    // these rows and they are copied from it further down.
    if (since && *since != alertWindow)
        sinceLoad.emplace(loadSinceRows(*since));
    auto benchmarkLoad = loadBenchmark();

    api::ApiClient &client = state.services().backend;
    try {
        // QCoro tasks start running when they are called, so all the requests are under way before
        // the first await and the waiting times overlap.
        auto pulseLoad = api::fetchMarketPulse(client, timezone);
        auto statusLoad = fetchCoinStatus(client, requested, timezone);
        auto alertsLoad = api::fetchCommonAnnouncements(client, timezone, alertWindow);
        std::exception_ptr failure;
        std::optional<json::Object> pulse, status, alerts;
        // Each await has its own catch, so one failure does not leave the other tasks unawaited.
        // The first failure is kept and thrown again below, before the optionals are dereferenced,
        // so a missing reply is never read.
        try { pulse = co_await std::move(pulseLoad); } catch (...) { failure = std::current_exception(); }
        try { status = co_await std::move(statusLoad); } catch (...) { if (!failure) failure = std::current_exception(); }
        try { alerts = co_await std::move(alertsLoad); } catch (...) { if (!failure) failure = std::current_exception(); }
        // The side loads never fail; they are awaited on every path so that none outlives the load.
        std::optional<BenchmarkQuote> benchmark = co_await std::move(benchmarkLoad);
        AlertNotices sinceRows;
        if (sinceLoad)
            sinceRows = co_await std::move(*sinceLoad);
        if (failure)
            std::rethrow_exception(failure);
        if (!page || !state.mounted())
            co_return;
        AlertNotices rows = readBriefAlertNotices(*alerts, kAnnouncementRowCap);
        // This copy has to be made before rows is moved into the replies below.
        if (!sinceLoad && since)
            sinceRows = rows;
        applyBriefReplies(state, {readBriefPulseReply(*pulse), readBriefStatusReply(*status), std::move(rows),
                                  std::move(benchmark), std::move(sinceRows)});
        // Only a load that reached the page moves the stored visit, so a failed one leaves the
        // earlier time in place. m_lastVisit is not touched here, and later loads of this page go
        // on measuring from the earlier visit.
        prefs.setString(lastVisitKey, formatIsoDateTime(m_clock().toUTC()));
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        qDebug().noquote() << QStringLiteral("Unable to load Market Brief: ") + text;
        // The error is set without an update of its own; the update below that clears the flags
        // covers both as one change.
        if (page && state.mounted())
            state.m_marketBriefError = text;
    }
    if (!page || !state.mounted())
        co_return;
    // A failed load ends here (a load with its replies ended as they were applied).
    if (state.m_marketBriefLoading || state.m_marketBriefRefreshing || state.m_marketBriefError)
        state.update([&] {
            state.m_marketBriefLoading = false;
            state.m_marketBriefRefreshing = false;
        });
    // The pulse reply may not offer the stored timeframe: take its first offered one, so that the
    // selected segment and the counts agree.
    if (state.m_pulseReply) {
        const QStringList offered = briefTimeframes(state.m_pulseReply);
        if (!offered.isEmpty() && !offered.contains(state.m_marketBriefTimeframe)) {
            state.update([&] { state.m_marketBriefTimeframe = offered.first(); });
            prefs.setString(timeframeKey, offered.first());
        }
    }
    // The two differ when the selection changed during the load or was replaced just above. The
    // status reply then belongs to the old timeframe, so a silent load follows. Both flags must be
    // clear by now, or that load would return at once.
    if (state.m_marketBriefTimeframe != requested)
        ui::startDetached(&state, state.loadMarketBrief(true), "Unable to load Market Brief: ");
}

QCoro::Task<void> DashboardLoaders::loadOpenTrades()
{
    DashboardPageState &state = m_state;
    // Without the right to see open trades, rows from an earlier load are removed too and no
    // request goes out.
    if (!state.canSeeOpenTrades()) {
        state.update([&] {
            state.m_openTrades.setRows({});
            state.m_openTradesLoading = false;
        });
        co_return;
    }
    QPointer<DashboardPageState> page(&state);
    state.update([&] { state.m_openTradesLoading = true; });
    const auth::SessionState &session = state.services().session;
    try {
        api::GenericTableQuery query;
        query.table = QStringLiteral("strategy_trades");
        query.pageSize = state.m_openTradesPageSize;
        query.status = QStringLiteral("open");
        query.timezone = session.timezone();
        // Only the first page of open trades is read, then kept by the user's coins: open trades
        // of the user's coins beyond that page are not shown.
        const json::Object reply = co_await api::fetchGenericTableData(state.services().backend, query);
        json::Array rows;
        if (const json::Array *data = json::array(json::find(reply, QStringLiteral("data"))))
            rows = *data;
        QSet<QString> coins;
        // Without a token the set stays empty and keepRowsOfCoins then keeps nothing, so the table
        // ends up empty, not unfiltered.
        if (page && session.hasToken()) {
            coins = co_await userCoinBaseAssets(state.services().backend);
        }
        if (page && state.mounted())
            state.update([&] { state.m_openTrades.setRows(widget_kit::readOpenTradeRows(keepRowsOfCoins(rows, coins))); });
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Error fetching open trades: ") + QString::fromUtf8(e.what());
    }
    // This runs after success and failure alike; a failed load leaves the previous rows in the
    // table.
    if (page && state.mounted())
        state.update([&] { state.m_openTradesLoading = false; });
}

QCoro::Task<void> DashboardLoaders::loadDailyPnlReport()
{
    DashboardPageState &state = m_state;
    const auth::SessionState &session = state.services().session;
    if (!session.hasToken())
        co_return;
    QPointer<DashboardPageState> page(&state);
    state.update([&] { state.m_dailyReportLoading = true; });
    std::exception_ptr failure;
    try {
        json::Object report = co_await api::fetchPnlReport(state.services().backend, kPnlReportDays, session.timezone());
        // The report is read inside the try, so an exception while reading it takes the same path
        // as a failed request. Report and flag change in one update.
        if (page && state.mounted())
            state.update([&] {
                state.m_dailyReport = widget_kit::readPnlReportReply(report);
                state.m_dailyReportLoading = false;
            });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!page || !state.mounted())
        co_return;
    state.update([&] { state.m_dailyReportLoading = false; });
    const l10n::AppLocalizations &texts = l10n::catalogueOf(&m_state);
    m_showMessage(texts.errorLoadingDailyReport() + QStringLiteral(": ") + api::localizedErrorMessage(texts, failure));
}

} // namespace dashboard
