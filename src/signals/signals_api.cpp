/*
 * Turns each request of the signal screens into one api::Call, with path, query, method, body and
 * success rule, and hands it to the client the object was built with. The client sends it and
 * brings back the decoded object or list, or nothing where the reply is not read; a failure
 * reaches the awaiting caller as an exception. Parameters are taken by value so that they live in
 * the coroutine's frame while it is suspended. The client is held by reference and must outlive
 * this object. The SMC and alert-rule calls share smcCall, while the others fill in their call
 * themselves.
 */
#include "signals/signals_api.h"

#include "api/api_client.h"

#include <QUrl>

namespace sig {

QCoro::Task<json::Object> SignalsApi::signalTablePage(api::GenericTableQuery query)
{
    co_return co_await api::fetchGenericTableData(m_client, std::move(query));
}

QCoro::Task<void> SignalsApi::triggerTrendSummarySync()
{
    // The source may be an empty std::function, and calling that would throw
    // std::bad_function_call, so it is tested first. The key is read once, so the text sent below
    // is the same one that is blanked out of a failure.
    const QString token = m_publicKey ? m_publicKey() : QString();
    // Besides sparing a pointless request, this keeps the replacements below sound:
    // QString::replace with an empty search text would put the asterisks between all characters of
    // the message.
    if (token.isEmpty())
        throw api::StateError(QStringLiteral("Missing public key token"));
    api::Call call;
    call.path = QStringLiteral("/api/trend_summary");
    call.query = {{QStringLiteral("token"), token}};
    // The key in the query is the credential here, so the session's bearer token must stay off
    // this request.
    call.auth = api::Auth::None;
    call.rule = api::SuccessRule::Only200;
    // The key is a credential: a failure carries the status text only, never the request's
    // address or the key (a backend text that echoes the key has it blanked out).
    try {
        co_await m_client.perform(std::move(call));
    } catch (const api::ApiError &) {
        throw;
    } catch (const api::ApiPlainFailure &failure) {
        // The key is blanked out in both spellings it can be echoed in. A key "a+b" is caught by
        // the first replacement when it comes back raw and by the second when it comes back as
        // "a%2Bb".
        QString text = failure.message();
        text.replace(token, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), QStringLiteral("***"));
        throw api::ApiPlainFailure(text);
    } catch (...) {
        // The original exception is dropped on purpose, since its text could hold the address with
        // the key in its query.
        throw api::ApiError::networkUnavailable();
    }
}

namespace {

// The common base of the SMC and alert-rule calls. The time zone is appended after the caller's
// own entries, so window_days=7 with a zone is sent as window_days, then timezone; an empty zone
// adds no entry. Method and body are left for the caller to set.
api::Call smcCall(const QString &path, api::Query query, const QString &timezone)
{
    api::Call call;
    call.path = path;
    if (!timezone.isEmpty())
        query.append({QStringLiteral("timezone"), timezone});
    call.query = std::move(query);
    call.rule = api::SuccessRule::Only200;
    return call;
}

} // namespace

namespace {

// The collection's path, used as it stands to list and create; deleting appends "/" and the id.
const QString kAlertRulesPath = QStringLiteral("/dashboard/scanner-intelligence/alert-rules");

} // namespace

QCoro::Task<QList<json::Object>> SignalsApi::fetchAlertRules(QString timezone)
{
    api::Call call = smcCall(kAlertRulesPath, {}, timezone);
    const json::Object reply = co_await m_client.fetchObject(std::move(call));
    QList<json::Object> rules;
    // A missing `data`, or one that is not a list, gives an empty result rather than a failure.
    // Entries of another type are skipped, so [{…}, 3, {…}] yields two rules. `data` points into
    // `reply`, which therefore has to stay alive through the loop.
    if (const json::Array *data = json::array(json::find(reply, QStringLiteral("data"))))
        for (const json::Value &item : *data)
            if (item.is_object())
                rules.append(item.as_object());
    co_return rules;
}

QCoro::Task<json::Object> SignalsApi::createAlertRule(json::Object rule)
{
    api::Call call = smcCall(kAlertRulesPath, {}, {});
    call.method = "POST";
    // The rule is moved into the call, so `rule` must not be read after this line.
    call.body = json::Value(std::move(rule));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<void> SignalsApi::deleteAlertRule(qint64 id)
{
    // The id goes into the path and not into the query: id 42 ends the path in "/alert-rules/42".
    api::Call call = smcCall(kAlertRulesPath + QLatin1Char('/') + api::segment(id), {}, {});
    call.method = "DELETE";
    co_await m_client.perform(std::move(call));
}

QString SignalsApi::bearerToken() const
{
    return m_client.bearerToken();
}

QCoro::Task<json::Object> SignalsApi::fetchSmcSettings(QString timezone)
{
    api::Call call = smcCall(QStringLiteral("/dashboard/smc/settings"), {}, timezone);
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchSmcAlertHistory(QString timezone)
{
    // The query's list is built outside the co_await expression (GCC 12 cannot keep its array there).
    api::Call call = smcCall(QStringLiteral("/dashboard/smc/alert-history"), {{QStringLiteral("window_days"), QStringLiteral("7")}},
                             timezone);
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<void> SignalsApi::putSmcSettings(json::Object body)
{
    // No time zone is passed, so this request has no query at all.
    api::Call call = smcCall(QStringLiteral("/dashboard/smc/settings"), {}, {});
    call.method = "PUT";
    call.body = json::Value(std::move(body));
    co_await m_client.perform(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchSmcSetups(QString timezone, int days)
{
    // The number of days is sent exactly as given; no range is applied here.
    api::Call call = smcCall(QStringLiteral("/dashboard/smc/setups"), {{QStringLiteral("window_days"), QString::number(days)}},
                             timezone);
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::strategySignals()
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/strategy-signals");
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchShadowBooks(QString book, QString timezone, qint64 windowDays)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/macd-shadow-books");
    // Unlike smcCall, this lists the time zone and the book even when they are empty, so leaving
    // empty texts out is up to the code that writes the query.
    call.query = {{QStringLiteral("window_days"), QString::number(windowDays)},
                  {QStringLiteral("timezone"), timezone},
                  {QStringLiteral("book"), book}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchLiveBook()
{
    api::Call call;
    call.path = QStringLiteral("/admin/strategy/live-book");
    // The live-book calls accept any status below 400, where the dashboard calls insist on 200.
    call.rule = api::SuccessRule::Below400;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::putLiveBook(std::optional<QString> bookKey)
{
    api::Call call;
    call.method = "PUT";
    call.path = QStringLiteral("/admin/strategy/live-book");
    call.rule = api::SuccessRule::Below400;
    json::Object body;
    // The member is written in both cases: no key becomes an explicit null, which asks for the
    // default book. An empty but present string is a different request and is sent as "".
    if (bookKey)
        body["book_key"] = json::str(*bookKey);
    else
        body["book_key"] = nullptr;
    call.body = json::Value(std::move(body));
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchScannerIntelligence(ScannerIntelligenceQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/scanner-intelligence");
    call.query = {{QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("symbol"), query.symbol},
                  {QStringLiteral("timeframe"), query.timeframe},
                  {QStringLiteral("view"), query.view},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchSignalHistory(SignalHistoryQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/scanner-signal-history");
    // The order of the entries is the order in which they are sent. Without a beforeTimeMs the
    // entry holds an empty text, which asks for the newest page; with 1700000000000 it holds those
    // digits.
    call.query = {{QStringLiteral("mode"), query.mode},
                  {QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("symbol"), query.symbol},
                  {QStringLiteral("timeframe"), query.timeframe},
                  {QStringLiteral("before_time_ms"), query.beforeTimeMs ? QString::number(*query.beforeTimeMs) : QString()},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchScannerBreakouts(ScannerBreakoutsQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/scanner-breakouts");
    call.query = {{QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("symbol"), query.symbol},
                  {QStringLiteral("direction"), query.direction},
                  {QStringLiteral("min_timeframe"), query.minTimeframe},
                  {QStringLiteral("lifecycle_status"), query.lifecycleStatus},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchScannerSignalsSummary(QString symbol, QString timezone)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/scanner-signals-summary");
    // "ALL" is the screens' word for no filter and becomes an empty symbol. The comparison is
    // case-sensitive, so "all" would be sent as a coin name.
    call.query = {{QStringLiteral("symbol"), symbol == QLatin1String("ALL") ? QString() : symbol},
                  {QStringLiteral("timezone"), timezone}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

QCoro::Task<json::Array> SignalsApi::fetchSignalTableList()
{
    api::Call call;
    call.path = QStringLiteral("/generic/tables");
    call.rule = api::SuccessRule::Only200;
    // The reply's top level is a list here, hence fetchList where the other reads use fetchObject.
    co_return co_await m_client.fetchList(std::move(call));
}

QCoro::Task<json::Object> SignalsApi::fetchScannerSignalAnalysis(ScannerSignalAnalysisQuery query)
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/scanner-signal-analysis");
    call.query = {{QStringLiteral("window_hours"), QString::number(query.windowHours)},
                  {QStringLiteral("symbol"), query.symbol},
                  {QStringLiteral("before_time_ms"), query.beforeTimeMs ? QString::number(*query.beforeTimeMs) : QString()},
                  {QStringLiteral("timezone"), query.timezone}};
    call.rule = api::SuccessRule::Only200;
    co_return co_await m_client.fetchObject(std::move(call));
}

} // namespace sig
