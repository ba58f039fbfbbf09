#pragma once
// Keeps the dashboard's view settings (pinned widgets, layouts, chosen symbols, windows, legends,
// sorts, chart colours) in step with the backend setting "dashboard.widget_settings", so that
// they follow the user to every device. Each key travels with the time of its last change: the
// newer time wins, and a key changed here and not yet uploaded is never overwritten.
//
// Every key is read and written under the user's scope (userScopedKey), and so are the meta (the
// time and value of the last change known here, per key) and the pending list (keys changed here
// whose upload is not confirmed). A 3 s check stamps local changes and uploads them 2 s after the
// last one; a pull applies what is newer on the backend. Everything runs on the UI event loop.
#include "core/json.h"
#include "ui/generation.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace platform { class PreferenceStore; }
namespace timing { class OneShotTimer; }

namespace api {

class ApiClient;
class UiPreferencesApi;

// The backend setting and the local records of the synchronisation (both scoped).
inline constexpr char kWidgetSettingsKey[] = "dashboard.widget_settings";
inline constexpr char kSyncMetaKey[] = "preference_sync_meta_v1";
inline constexpr char kSyncPendingKey[] = "preference_sync_pending_v1";

// The 71 synchronised preference names, in the order they are checked.
const QStringList &syncedPreferenceKeys();
bool isSyncedPreferenceKey(const QString &name);

// A stored local value with its type code: "b" boolean, "i" integer, "d" floating point, "s" text,
// "l" list (its elements as texts).
struct TypedPreference {
    QString type;
    json::Value value;
};
// Nothing for an absent value, null, or an object.
std::optional<TypedPreference> typedPreferenceValue(const std::optional<json::Value> &stored);
// The compact JSON text {"type":code,"v":value}, or nothing (see typedPreferenceValue).
std::optional<QString> encodeTypedPreference(const std::optional<json::Value> &stored);
// Trimmed and lower-cased; "" when absent.
QString normalizeUserKey(const std::optional<QString> &scope);

class PreferenceSyncService : public QObject {
    Q_OBJECT
public:
    // Milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    static constexpr std::chrono::milliseconds kCheckInterval{3000};
    static constexpr std::chrono::milliseconds kPushDelay{2000};
    static constexpr std::chrono::milliseconds kStaleAfter{30000};
    // A change time more than this after the newest time the backend has shown (or this device's
    // clock, whichever is later) counts as that bound: one wrong clock cannot pin a key for good.
    static constexpr qint64 kFutureToleranceMs = 24 * 3600 * 1000;

    // `client` sends with the session's token. An empty clock is the system clock; null timers
    // are Qt timers (the check timer is re-armed at every tick).
    PreferenceSyncService(ApiClient &client, platform::PreferenceStore &store, Clock clock = {},
                          std::unique_ptr<timing::OneShotTimer> checkTimer = {},
                          std::unique_ptr<timing::OneShotTimer> pushTimer = {}, QObject *parent = nullptr);
    ~PreferenceSyncService() override;

    // Stops, then, while the client's session has a token and with a scope, pulls once and starts
    // the 3 s check. Without either it stays stopped.
    QCoro::Task<void> startPreferenceSync(std::optional<QString> scope);
    // Cancels both timers; running calls drop their replies.
    void stopPreferenceSync();
    // Stops for good: `revision` no longer notifies.
    void dispose();

    // Stamps and uploads local changes, then applies what is newer on the backend; true when a
    // local value changed. Failures are printed, never shown.
    QCoro::Task<bool> pullPreferenceSync();
    // Pulls unless the last pull started less than 30 s ago.
    QCoro::Task<bool> pullPreferencesIfStale();
    // Uploads the pending keys; a key changed again during the upload stays pending.
    QCoro::Task<void> pushPreferenceSync();
    // Stamps every key whose local value differs from its meta and marks it pending; then uploads
    // now (`pushNow`) or schedules the upload.
    QCoro::Task<void> detectLocalPreferenceChanges(bool pushNow = false);
    // One upload 2 s after the last call.
    void schedulePreferencePush();
    // Writes a value received from the backend (null removes it); true when the local value changed.
    bool applySyncedPreferenceValue(const QString &key, const QString &type, const json::Value &value);

    // The name under which `name` is stored for the current scope: name + "_" + scope, or the
    // name alone without a scope.
    QString userScopedKey(const QString &name) const;

    // Raised by one after every pull that changed a local value.
    int revision() const { return m_revision; }
    bool isStarted() const { return m_started; }
    const QString &scope() const { return m_scope; }
    bool pulling() const { return m_pulling; }
    bool pushing() const { return m_pushing; }
    std::optional<qint64> lastPullAt() const { return m_lastPullAt; }
    // The latest change time accepted as it is: the newest backend time not above the bound, or
    // this device's clock, plus kFutureToleranceMs.
    qint64 futureTimeBound() const;

Q_SIGNALS:
    void revisionChanged(int revision);

private:
    struct MetaEntry {
        std::optional<qint64> t;
        std::optional<QString> v;
    };
    using Meta = std::map<QString, MetaEntry>;

    qint64 now() const;
    bool metaExists() const;
    Meta loadSyncMeta() const;
    void storeSyncMeta(const Meta &meta);
    QSet<QString> loadPendingSyncKeys() const;
    void storePendingSyncKeys(const QSet<QString> &pending);
    std::optional<json::Value> localValue(const QString &key) const;
    std::optional<QString> encodedLocalValue(const QString &key) const;

    // Steps of a pull and a check that do not wait.
    bool stampLocalChanges();
    bool applyPulledSettings(const json::Value &remote, QSet<QString> &pending);
    void armCheck();
    void onCheckTick();
    // Until the scope has its meta: what the keys held at the start, and when a change was seen.
    void rememberValuesAtStart();
    void noteChangesBeforeFirstPull();
    void markChangedSinceStart(Meta &meta, QSet<QString> &pending, qint64 now);

    ApiClient &m_client;
    std::unique_ptr<UiPreferencesApi> m_api;
    platform::PreferenceStore &m_store;
    Clock m_clock;
    std::unique_ptr<timing::OneShotTimer> m_checkTimer;
    std::unique_ptr<timing::OneShotTimer> m_pushTimer;
    std::unique_ptr<ui::Generation> m_run;  // a new generation at every start and stop
    ui::Mount m_mount;                      // from construction to dispose

    int m_revision = 0;
    // The newest entry time of a pull that was within the bound.
    std::optional<qint64> m_newestBackendTime;
    bool m_started = false;
    QString m_scope;
    bool m_pushing = false;
    bool m_pulling = false;
    std::optional<qint64> m_lastPullAt;

    std::map<QString, std::optional<QString>> m_valuesAtStart;
    std::map<QString, std::optional<QString>> m_lastSeenBeforeMeta;
    std::map<QString, qint64> m_changedBeforeMetaAt;
};

} // namespace api
