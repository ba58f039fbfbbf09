#pragma once
// The backend calls of the signal screens, through a client bound to the session.
#include "api/generic_table_calls.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace api { class ApiClient; }

namespace sig {

class SignalsApi {
public:
    // The session's public key token, read when a call is built ("" when there is none).
    using PublicKeySource = std::function<QString()>;

    SignalsApi(api::ApiClient &client, PublicKeySource publicKey) : m_client(client), m_publicKey(std::move(publicKey)) {}

    bool hasPublicKey() const { return m_publicKey && !m_publicKey().isEmpty(); }

    // GET /generic/data/<table> with the page, sort, search and filters, the session's token; 200 only.
    QCoro::Task<json::Object> signalTablePage(api::GenericTableQuery query);
    // GET /api/trend_summary?token=<public key>, the key percent-encoded and the only credential
    // (no Authorization header); 200 only, the body is not read. Without a key it fails
    // (api::StateError) and sends nothing.
    QCoro::Task<void> triggerTrendSummarySync();
    // GET /dashboard/strategy-signals with the session's token; 200 only, a JSON object.
    QCoro::Task<json::Object> strategySignals();

private:
    api::ApiClient &m_client;
    PublicKeySource m_publicKey;
};

} // namespace sig
