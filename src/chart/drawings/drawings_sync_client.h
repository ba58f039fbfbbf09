#pragma once
// Keeps each drawings document of the device in step with the user's interface setting
// `price_action.drawings` on the backend: an object with one member per symbol, {"t": the
// document's time, "drawings": [...]}. A device sends only the member of its symbol and reads only
// that member; the backend merges a PUT member by member.
//
// The merge decides by what changed since the last version both sides agreed on (kept on the
// device beside the document): only the server's list changed, it is taken; only the local list,
// it is pushed; both, they are merged by drawing id and the result is pushed with a time above
// both and stored with that time. Lists are compared in their normalised form, so a server that
// writes the same drawings again differently is no change. Without an agreed version the empty
// list stands in (nothing is lost; a drawing deleted elsewhere may come back once).
//
// One merge per storage key runs at a time; a merge whose local document changed during the
// server round trip is dropped (the next trigger tries again).
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace api {
class ApiClient;
}

namespace drawings {

class DrawingController;

inline const QString kDrawingsPreferenceKey = QStringLiteral("price_action.drawings");

// A server value that is not the expected shape.
class DrawingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DrawingsEntry {
    qint64 time = 0;
    json::Array drawings;
};

// The entry of `symbol` (already in its stored form, "BTCUSDT"): none for a null value or no
// member; a value that is not an object fails with "Invalid chart drawing preference", a member
// without a time of at least 0 or a drawings array with "Invalid chart drawing entry".
std::optional<DrawingsEntry> parseDrawingsEntry(const json::Value &server, const QString &symbol);

class DrawingsSyncClient {
public:
    explicit DrawingsSyncClient(api::ApiClient &client) : m_client(client) {}

    // Fails with the error of a backend call or of a malformed server value.
    QCoro::Task<void> syncOnce(DrawingController &controller, QString symbol, QString accessToken);
    QCoro::Task<void> pushEntry(QString symbol, qint64 time, json::Array list);

    bool isSyncing(const QString &storageKey) const { return m_inFlight->contains(storageKey); }

private:
    api::ApiClient &m_client;
    // Shared with the running merges, which may end after the client.
    std::shared_ptr<QSet<QString>> m_inFlight = std::make_shared<QSet<QString>>();
};

} // namespace drawings
