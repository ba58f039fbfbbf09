#pragma once
// Keeps each drawings document of the device in step with the user's interface setting
// `price_action.drawings` on the backend: an object with one member per symbol, {"t": the
// document's time, "drawings": [...], "deleted": [ids]}. A device sends only the member of its
// symbol and reads only that member; the backend merges a PUT member by member. "deleted" names
// the ids its writer deleted (or learnt were deleted); older versions leave it out.
//
// The merge decides by what changed since the last version both sides agreed on (kept on the
// device beside the document): only the server's list changed, it is taken; only the local list,
// it is pushed; both, they are merged by drawing id and the result is pushed with a time above
// both and stored with that time. Lists are compared in their normalised form, so a server that
// writes the same drawings again differently is no change. Without an agreed version the empty
// list stands in (nothing is lost; a drawing deleted elsewhere may come back once). When the
// server's version says which ids its writer deleted, a drawing missing from it that it does not
// name was never seen by that writer (its PUT crossed this device's sync) and is kept.
//
// After a PUT the device reads the setting again: when another device's PUT came between, the
// stored list is not the one sent, and the device merges and pushes again (at most a few
// rounds). A merge never holds more than 10 000 drawings: the first 10 000 are kept (as a load
// reads them), stored, pushed and agreed, and the controller tells the user.
//
// The comparisons, the merge and the JSON of the lists are worked out on the background pool.
// One merge per storage key runs at a time; a merge whose local document changed during the
// server round trip is dropped (the next trigger tries again). The calls go through the user
// interface settings API over the backend client the client was made with, which carries the
// session's token; without a token nothing is sent.
#include "api/ui_preferences.h"
#include "chart/drawings/drawing_controller.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace api {
class ApiClient;
}

namespace drawings {

inline const QString kDrawingsPreferenceKey = QStringLiteral("price_action.drawings");
// Pushes of one sync (each followed by a read of the setting).
inline constexpr int kMaxSyncPushes = 3;

// A server value that is not the expected shape.
class DrawingsFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DrawingsEntry {
    qint64 time = 0;
    json::Array drawings;
    std::optional<QStringList> deleted;  // none: the writer did not say
};

// The entry of `symbol` (already in its stored form, "BTCUSDT"): none for a null value or no
// member; a value that is not an object fails with "Invalid chart drawing preference", a member
// without a time of at least 0 or a drawings array with "Invalid chart drawing entry". A
// "deleted" member that is not a list is taken as absent; its entries that are not texts are left out.
std::optional<DrawingsEntry> parseDrawingsEntry(const json::Value &server, const QString &symbol);

// What one round of a sync does, worked out from the two sides (a pure function).
struct DrawingsSyncInput {
    DrawingSnapshot local;
    qint64 localTime = 0;
    bool hasLocal = false;
    std::optional<SyncedEntry> agreed;
    std::optional<DrawingsEntry> server;
};
struct DrawingsSyncPlan {
    enum class Action { Nothing, Record, Take, Push, MergeAndPush };
    Action action = Action::Nothing;
    qint64 time = 0;             // of the entry recorded, taken or pushed
    json::Array list;            // recorded, taken or pushed
    DrawingEntries entries;      // Take, MergeAndPush: what the device stores
    QStringList deleted;         // Push, MergeAndPush: the ids the pushed entry names as deleted
    bool restamp = false;        // Push: the document takes the pushed time
    bool trimmed = false;        // MergeAndPush: more than 10 000 drawings, the newest left out
};
DrawingsSyncPlan planDrawingsSync(const DrawingsSyncInput &input);

class DrawingsSyncClient {
public:
    // `client` is bound to the session.
    explicit DrawingsSyncClient(api::ApiClient &client) : m_client(client), m_preferences(client) {}

    // Fails with the error of a backend call or of a malformed server value.
    QCoro::Task<void> syncOnce(DrawingController &controller, QString symbol);
    QCoro::Task<void> pushEntry(QString symbol, qint64 time, json::Array list, QStringList deleted = {});

    bool isSyncing(const QString &storageKey) const { return m_inFlight->contains(storageKey); }

private:
    struct InFlight;
    api::ApiClient &m_client;
    api::UiPreferencesApi m_preferences;
    // Shared with the running merges, which may end after the client.
    std::shared_ptr<QSet<QString>> m_inFlight = std::make_shared<QSet<QString>>();
};

} // namespace drawings
