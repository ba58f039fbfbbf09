#include "signals/signals_api.h"

#include "api/api_client.h"

#include <QUrl>

namespace sig {

QCoro::Task<json::Object> SignalsApi::signalTablePage(api::GenericTableQuery query)
{
    auto reading = api::fetchGenericTableData(m_client, std::move(query));
    co_return co_await std::move(reading);
}

QCoro::Task<void> SignalsApi::triggerTrendSummarySync()
{
    const QString token = m_publicKey ? m_publicKey() : QString();
    if (token.isEmpty())
        throw api::StateError(QStringLiteral("Missing public key token"));
    api::Call call;
    call.path = QStringLiteral("/api/trend_summary");
    call.query = {{QStringLiteral("token"), token}};
    call.auth = api::Auth::None;
    call.rule = api::SuccessRule::Only200;
    // The key is a credential: a failure carries the status text only, never the request's
    // address or the key (a backend text that echoes the key has it blanked out).
    try {
        auto performing = m_client.perform(std::move(call));
        co_await std::move(performing);
    } catch (const api::ApiError &) {
        throw;
    } catch (const api::ApiPlainFailure &failure) {
        QString text = failure.message();
        text.replace(token, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(token)), QStringLiteral("***"));
        throw api::ApiPlainFailure(text);
    } catch (...) {
        throw api::ApiError::networkUnavailable();
    }
}

QCoro::Task<json::Object> SignalsApi::strategySignals()
{
    api::Call call;
    call.path = QStringLiteral("/dashboard/strategy-signals");
    call.rule = api::SuccessRule::Only200;
    auto reading = m_client.fetchObject(std::move(call));
    co_return co_await std::move(reading);
}

} // namespace sig
