#pragma once
// The backend calls of the signal screens, through a client bound to the session.
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

namespace api { class ApiClient; }

namespace sig {

// One page of a backend data table as the signal tables browser asks for it.
struct SignalTableRequest {
    QString table;
    int page = 1;
    int pageSize = 50;
    QString sortBy;
    QString sortDir;
    QString searchField;
    QStringList searchValues;
    QString status;
    QString date;
    QString timezone;
};

class SignalsApi {
public:
    // How a page is read (the dashboard's generic table read); given by the root.
    using TablePageRead = std::function<QCoro::Task<json::Object>(api::ApiClient &, SignalTableRequest)>;
    // The session's public key token, read when a call is built ("" when there is none).
    using PublicKeySource = std::function<QString()>;

    SignalsApi(api::ApiClient &client, PublicKeySource publicKey, TablePageRead readPage)
        : m_client(client), m_publicKey(std::move(publicKey)), m_readPage(std::move(readPage))
    {
    }

    bool hasPublicKey() const { return m_publicKey && !m_publicKey().isEmpty(); }

    // GET /generic/data/<table> with the page, sort, search and filters, the session's token; 200 only.
    QCoro::Task<json::Object> signalTablePage(SignalTableRequest request);
    // GET /api/trend_summary?token=<public key>, the key percent-encoded and the only credential
    // (no Authorization header); 200 only, the body is not read. Without a key it fails
    // (api::StateError) and sends nothing.
    QCoro::Task<void> triggerTrendSummarySync();

private:
    api::ApiClient &m_client;
    PublicKeySource m_publicKey;
    TablePageRead m_readPage;
};

} // namespace sig
