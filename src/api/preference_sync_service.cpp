/*
 * Synchronises a fixed list of locally stored settings with one backend object, deciding per key
 * by change time. A start pulls once and then arms a repeating check; the check compares each
 * stored value with the meta record, stamps differences and schedules an upload. A pull first
 * uploads what is pending, then downloads, merges, and uploads again if the merge left keys
 * pending. The meta and the pending list in the store carry the state between these steps. Every
 * coroutine takes a ticket of the current run and tests it after each wait, because a stop or
 * restart may have happened meanwhile.
 */
#include "api/preference_sync_service.h"

#include "core/preference_keys.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/ui_preferences.h"
#include "core/json_coercion.h"
#include "core/one_shot_timer.h"
#include "platform/preferences.h"
#include "ui/async.h"

#include <QDateTime>
#include <QDebug>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace api {
namespace {

constexpr char kPrefSyncPullFailed[] = "Dashboard settings sync (pull) failed: ";
constexpr char kPrefSyncPushFailed[] = "Dashboard settings sync (push) failed: ";

// Used by the pull and the push, which catch their own failures, so neither throws one of these to
// its awaiting caller.
void printPrefSyncFailure(const char *prefix, const std::exception &e)
{
    qDebug().noquote() << QString::fromLatin1(prefix) + QString::fromUtf8(e.what());
}

// The time of a backend entry: a number (truncated), or 0 when absent.
qint64 prefSyncEntryTime(const json::Object &entry)
{
    // A missing or null time becomes 0, the oldest time an ordinary entry can have. Any other
    // value that gives no integer throws, which ends the pull before it has written anything from
    // the reply.
    const json::Value *t = json::find(entry, QStringLiteral("t"));
    if (!t || t->is_null())
        return 0;
    const std::optional<qint64> value = t->is_number() ? json::coerceInt(t) : std::nullopt;
    if (!value)
        throw FormatError(QStringLiteral("A dashboard setting has a time that is not a number"));
    return *value;
}

} // namespace

const QStringList &syncedPreferenceKeys()
{
    static const QStringList keys{
        QStringLiteral("dashboard_pinned_widgets"),
        QStringLiteral("dashboard_breakout_feed_direction"),
        QStringLiteral("dashboard_breakout_feed_layout"),
        QStringLiteral("dashboard_market_confirmation_layout"),
        QStringLiteral("dashboard_market_pulse_layout"),
        QStringLiteral("dashboard_multi_source_layout"),
        QStringLiteral("dashboard_scanner_intelligence_layout"),
        QStringLiteral("dashboard_strategy_signals_layout"),
        QStringLiteral("dashboard_trend_tracker_layout"),
        QStringLiteral("dashboard_chart_colors"),
        QStringLiteral("dashboard_breakout_feed_legend"),
        QStringLiteral("dashboard_breakout_feed_status"),
        QStringLiteral("dashboard_breakout_feed_symbol"),
        QStringLiteral("dashboard_breakout_feed_timeframe"),
        QStringLiteral("dashboard_breakout_feed_window"),
        QStringLiteral("dashboard_confirmation_symbol_selection_v1"),
        QStringLiteral("dashboard_macd_shadow_books_window"),
        QStringLiteral("dashboard_market_brief_timeframe"),
        QStringLiteral("dashboard_market_confirmation_show_legend"),
        QStringLiteral("dashboard_market_confirmation_view"),
        QStringLiteral("dashboard_market_pulse_alignment"),
        QStringLiteral("dashboard_market_pulse_show_legend"),
        QStringLiteral("dashboard_market_pulse_symbol"),
        QStringLiteral("dashboard_market_pulse_symbol_selection_v1"),
        QStringLiteral("dashboard_market_pulse_view"),
        QStringLiteral("dashboard_multi_source_show_legend"),
        QStringLiteral("dashboard_multi_source_sort"),
        QStringLiteral("dashboard_multi_source_symbol"),
        QStringLiteral("dashboard_multi_source_window"),
        QStringLiteral("dashboard_price_candles_indicators"),
        QStringLiteral("dashboard_price_candles_panel_order"),
        QStringLiteral("dashboard_price_candles_symbol"),
        QStringLiteral("dashboard_price_candles_tabs"),
        QStringLiteral("dashboard_price_candles_watch_panel"),
        QStringLiteral("dashboard_price_candles_timeframe"),
        QStringLiteral("dashboard_price_candles_show_readout"),
        QStringLiteral("dashboard_price_candles_taker_divergences"),
        QStringLiteral("dashboard_price_oi_show_legend"),
        QStringLiteral("dashboard_price_oi_symbol"),
        QStringLiteral("dashboard_price_oi_timeframe"),
        QStringLiteral("dashboard_price_oi_view"),
        QStringLiteral("dashboard_price_oi_window_hours"),
        QStringLiteral("dashboard_scanner_analysis_show_legend"),
        QStringLiteral("dashboard_scanner_analysis_symbol"),
        QStringLiteral("dashboard_scanner_analysis_view"),
        QStringLiteral("dashboard_scanner_analysis_window"),
        QStringLiteral("dashboard_scanner_signals_chart_type"),
        QStringLiteral("dashboard_scanner_signals_show_legend"),
        QStringLiteral("dashboard_scanner_signals_sort"),
        QStringLiteral("dashboard_scanner_signals_symbol"),
        QStringLiteral("dashboard_scanner_symbol_selection_v1"),
        QStringLiteral("dashboard_show_total_pnl"),
        QStringLiteral("dashboard_signal_history_mode"),
        QStringLiteral("dashboard_signal_history_show_events"),
        QStringLiteral("dashboard_signal_history_show_legend"),
        QStringLiteral("dashboard_signal_history_show_price"),
        QStringLiteral("dashboard_signal_history_show_trades"),
        QStringLiteral("dashboard_signal_history_symbol"),
        QStringLiteral("dashboard_signal_history_timeframe"),
        QStringLiteral("dashboard_signal_history_window_hours"),
        QStringLiteral("dashboard_strategy_signals_show_legend"),
        QStringLiteral("dashboard_trend_tracker_direction"),
        QStringLiteral("dashboard_trend_tracker_changed_within"),
        QStringLiteral("dashboard_trend_tracker_lifecycle"),
        QStringLiteral("dashboard_trend_tracker_show_legend"),
        QStringLiteral("dashboard_trend_tracker_sort_v2"),
        QStringLiteral("dashboard_trend_tracker_sort_v3"),
        QStringLiteral("dashboard_trend_tracker_status"),
        QStringLiteral("dashboard_trend_tracker_symbol"),
        QStringLiteral("dashboard_trend_tracker_view"),
        QStringLiteral("dashboard_trend_tracker_window"),
    };
    return keys;
}

bool isSyncedPreferenceKey(const QString &name)
{
    // Built from the list on first use, so the list stays the one place where a name is added or
    // removed.
    static const QSet<QString> keys(syncedPreferenceKeys().cbegin(), syncedPreferenceKeys().cend());
    return keys.contains(name);
}

std::optional<TypedPreference> typedPreferenceValue(const std::optional<json::Value> &stored)
{
    // The code is part of what gets compared later: an integer 5 and a floating-point 5.0 give "i"
    // and "d", and so count as different values.
    if (!stored)
        return std::nullopt;
    const json::Value &v = *stored;
    if (v.is_bool())
        return TypedPreference{QStringLiteral("b"), v};
    if (v.is_int64() || v.is_uint64())
        return TypedPreference{QStringLiteral("i"), v};
    if (v.is_double())
        return TypedPreference{QStringLiteral("d"), v};
    if (v.is_string())
        return TypedPreference{QStringLiteral("s"), v};
    if (v.is_array()) {
        json::Array texts;
        // Elements are turned into texts one by one, and one without a text becomes "", so the
        // list keeps its length and positions.
        for (const json::Value &element : v.get_array())
            texts.emplace_back(json::str(json::textOf(&element).value_or(QString())));
        return TypedPreference{QStringLiteral("l"), json::Value(std::move(texts))};
    }
    return std::nullopt;
}

std::optional<QString> encodeTypedPreference(const std::optional<json::Value> &stored)
{
    const std::optional<TypedPreference> typed = typedPreferenceValue(stored);
    if (!typed)
        return std::nullopt;
    // This text is what the meta stores and what each check compares, character by character. A
    // change to the member names, their order or the type codes would make every stored value
    // differ from its meta, and so be stamped as a local change.
    json::Object pair;
    pair["type"] = json::str(typed->type);
    pair["v"] = typed->value;
    return json::encodeText(pair);
}

// A scope of spaces only also becomes "", which a start refuses. " Ann " and "ann" lead to the
// same stored names.
QString normalizeUserKey(const std::optional<QString> &scope) { return scope ? scope->trimmed().toLower() : QString(); }

// The client and the store are held by reference and must outlive this object. Nothing is read or
// sent until a start.
PreferenceSyncService::PreferenceSyncService(ApiClient &client, platform::PreferenceStore &store, Clock clock,
                                             std::unique_ptr<timing::OneShotTimer> checkTimer,
                                             std::unique_ptr<timing::OneShotTimer> pushTimer, QObject *parent)
    : QObject(parent),
      m_client(client),
      m_api(std::make_unique<UiPreferencesApi>(client)),
      m_store(store),
      m_clock(std::move(clock)),
      m_checkTimer(checkTimer ? std::move(checkTimer) : timing::makeQtOneShotTimer()),
      m_pushTimer(pushTimer ? std::move(pushTimer) : timing::makeQtOneShotTimer()),
      m_run(std::make_unique<ui::Generation>())
{
}

// The timer callbacks capture `this`, so they are cancelled before the members go away.
PreferenceSyncService::~PreferenceSyncService() { stopPreferenceSync(); }

// ---- Start and stop ------------------------------------------------------------------------------

QCoro::Task<void> PreferenceSyncService::startPreferenceSync(std::optional<QString> scope)
{
    // Comes before the checks below, so a start that is refused still ends the earlier run.
    stopPreferenceSync();
    const QString normalized = normalizeUserKey(scope);
    if (!m_mount.isMounted() || m_client.bearerToken().isEmpty() || normalized.isEmpty())
        co_return;
    m_started = true;
    // Must be set before any record is read, since every stored name is built from it. A stop
    // leaves it in place, so userScopedKey keeps answering for the last scope.
    m_scope = normalized;
    const ui::Generation::Ticket run = m_run->next();
    // Taken before the first wait, so that a change made during the first download can be told
    // from what was there before.
    rememberValuesAtStart();
    co_await pullPreferenceSync();
    // A failed pull returns false and does not throw, so the check is armed after it too. Only a
    // run that has ended leaves here; arming then would set the timer for a service that was
    // stopped or belongs to a newer run.
    if (!run)
        co_return;
    armCheck();
}

void PreferenceSyncService::stopPreferenceSync()
{
    m_checkTimer->cancel();
    m_pushTimer->cancel();
    m_started = false;
    // Calls still running belong to the old run: they drop their replies and leave the flags alone.
    m_run->next();
    // The old run's busy scopes no longer clear these flags. Left true, they would make the next
    // run's pull and push return at once.
    m_pulling = false;
    m_pushing = false;
}

void PreferenceSyncService::dispose()
{
    // The order matters: the run ends first, then the unmount makes every later start return
    // without effect.
    stopPreferenceSync();
    m_mount.unmount();
    disconnect(this, &PreferenceSyncService::revisionChanged, nullptr, nullptr);
}

QString PreferenceSyncService::userScopedKey(const QString &name) const
{
    return core::withUserSuffix(name, m_scope);
}

// ---- The check -----------------------------------------------------------------------------------

void PreferenceSyncService::armCheck()
{
    m_checkTimer->start(kCheckInterval, [this] { onCheckTick(); });
}

void PreferenceSyncService::onCheckTick()
{
    if (!isStarted())
        return;
    // Armed again before the work and not after it, so a slow or failing call cannot end the
    // series of checks. A tick may therefore come while a call is still running; the busy flags
    // make the second pull or push return.
    armCheck();
    // While the scope has no meta (its first pull failed), every tick tries that pull again.
    if (!metaExists()) {
        // Done even when a pull is already running and the call below returns at once, so that the
        // change keeps the time of the tick that saw it.
        noteChangesBeforeFirstPull();
        ui::startDetached(this, pullPreferenceSync(), kPrefSyncPullFailed);
        return;
    }
    ui::startDetached(this, detectLocalPreferenceChanges(), kPrefSyncPushFailed);
}

// Without a meta there is nothing to compare with, so changes are only noted and nothing is
// uploaded. With `pushNow`, keys left pending by an earlier failed upload are sent too. Without
// it, an upload is scheduled only if this call found a new change, so older pending keys wait for
// the next change or the next pull.
QCoro::Task<void> PreferenceSyncService::detectLocalPreferenceChanges(bool pushNow)
{
    if (!isStarted())
        co_return;
    if (!metaExists()) {
        noteChangesBeforeFirstPull();
        co_return;
    }
    const bool changed = stampLocalChanges();
    if (loadPendingSyncKeys().isEmpty())
        co_return;
    if (pushNow)
        co_await pushPreferenceSync();
    else if (changed)
        schedulePreferencePush();
}

// Needs an existing meta, which both callers check: without one, every stored value would look
// like a fresh change.
bool PreferenceSyncService::stampLocalChanges()
{
    Meta meta = loadSyncMeta();
    QSet<QString> pending = loadPendingSyncKeys();
    const qint64 t = now();
    bool changed = false;
    for (const QString &key : syncedPreferenceKeys()) {
        const std::optional<QString> encoded = encodedLocalValue(key);
        const auto known = meta.find(key);
        // A key missing from the meta compares as having no value, so an unset key is not stamped.
        // If the meta holds {"type":"i","v":5} and the store now holds 6, the key gets the time
        // `t` and becomes pending. A value removed locally is found the same way, as a difference
        // from nothing.
        if (encoded == (known != meta.end() ? known->second.v : std::nullopt))
            continue;
        meta[key] = MetaEntry{t, encoded};
        pending.insert(key);
        changed = true;
    }
    if (changed) {
        storeSyncMeta(meta);
        storePendingSyncKeys(pending);
    }
    return changed;
}

// The delay is shorter than the check interval: a change found by the tick at 3 s is sent at 5 s,
// before the tick at 6 s.
void PreferenceSyncService::schedulePreferencePush()
{
    m_pushTimer->start(kPushDelay, [this] { ui::startDetached(this, pushPreferenceSync(), kPrefSyncPushFailed); });
}

// ---- Pull ----------------------------------------------------------------------------------------

QCoro::Task<bool> PreferenceSyncService::pullPreferencesIfStale()
{
    // A negative difference means the clock was set back, and counts as stale. With a pull at
    // 100000, a call at 129999 does nothing and one at 130000 pulls again.
    if (m_lastPullAt) {
        const qint64 elapsed = now() - *m_lastPullAt;
        if (elapsed >= 0 && elapsed < kStaleAfter.count())
            co_return false;
    }
    co_return co_await pullPreferenceSync();
}

QCoro::Task<bool> PreferenceSyncService::pullPreferenceSync()
{
    // A second caller does not wait for the running pull: it gets false immediately.
    if (!isStarted() || m_pulling)
        co_return false;
    // Joins the current run and does not begin a new one, so a push started beside this pull stays
    // valid.
    const ui::Generation::Ticket run = m_run->ticket();
    const ui::Generation::Ticket mounted = m_mount.ticket();
    const ui::BusyScope flight(run, m_pulling);  // cleared at the end unless the run is over
    // Set before the request, so a failed pull also counts for pullPreferencesIfStale.
    m_lastPullAt = now();
    try {
        // Uploading first lets the download already contain this device's changes. The push
        // handles its own failure, so the download still follows; keys it could not confirm stay
        // pending, and the merge leaves them alone.
        co_await detectLocalPreferenceChanges(true);
        if (!run)
            co_return false;
        const json::Value remote = co_await m_api->getUiPreference(QString::fromLatin1(kWidgetSettingsKey));
        if (!run)
            co_return false;  // stopped or restarted meanwhile: nothing is saved
        QSet<QString> pending;
        const bool changed = applyPulledSettings(remote, pending);
        // The merge can add keys that exist only here or are newer here. If the run ends during
        // this upload, the merged values are already in the store, so `changed` is still returned,
        // but the revision is not raised.
        if (!pending.isEmpty()) {
            co_await pushPreferenceSync();
            if (!run)
                co_return changed;
        }
        if (changed) {
            ++m_revision;
            if (mounted)
                Q_EMIT revisionChanged(m_revision);
        }
        co_return changed;
    } catch (const std::exception &e) {
        if (run)
            printPrefSyncFailure(kPrefSyncPullFailed, e);
    }
    co_return false;
}

// Has no waits, so no check or other call on the event loop can come between reading the records
// and storing them.
bool PreferenceSyncService::applyPulledSettings(const json::Value &remote, QSet<QString> &pendingOut)
{
    // A change made here while the download ran counts as pending, like one stamped before it.
    if (metaExists())
        stampLocalChanges();
    // Read before the end of this method, where storing the meta makes it exist. The first merge
    // of a scope and the later ones follow different rules below.
    const bool hasMeta = metaExists();
    Meta meta = loadSyncMeta();
    QSet<QString> pending = loadPendingSyncKeys();
    const qint64 t = now();
    if (!hasMeta)
        markChangedSinceStart(meta, pending, t);

    // Every entry is read before anything is written, so a malformed one fails the pull whole.
    struct Incoming {
        QString key;
        qint64 t;
        QString type;
        json::Value value;
    };
    std::vector<Incoming> incoming;
    // A reply that is not an object counts as having no entries. On a first pull, all values
    // stored here are then uploaded.
    const json::Object *entries = remote.if_object();
    if (entries) {
        for (const auto &member : *entries) {
            const QString key = json::toQString(member.key());
            const json::Object *entry = member.value().if_object();
            // Pending keys are passed over before their time is read, so a bad time on one of them
            // does not fail the pull.
            if (!isSyncedPreferenceKey(key) || !entry || pending.contains(key))
                continue;
            // An entry without "v" is treated like one with null: the local value is removed.
            const json::Value *v = json::find(*entry, QStringLiteral("v"));
            incoming.push_back({key, prefSyncEntryTime(*entry), json::stringOr(member.value(), QStringLiteral("type")),
                                v ? *v : json::Value(nullptr)});
        }
    }

    // Times far in the future (a wrong clock somewhere, a broken server) count as the bound, here
    // and in the meta, so that a later change still wins once the bound has passed.
    const qint64 boundBefore = futureTimeBound();
    // The bound stays fixed during this loop, so entries cannot raise it step by step. If the
    // clock shows day 10 and no later backend time is known, the bound is day 11: a time of day
    // 10.9 is taken as the newest, while 11.8 is not, although it is within a day of 10.9.
    for (const Incoming &in : incoming)
        if (in.t <= boundBefore && (!m_newestBackendTime || in.t > *m_newestBackendTime))
            m_newestBackendTime = in.t;
    const qint64 bound = futureTimeBound();
    // A time known here is uploaded again only while it is within a day of what the backend has
    // shown, so a device whose own clock runs ahead does not keep undoing later changes.
    const qint64 backendBound = m_newestBackendTime.value_or(t) + kFutureToleranceMs;

    bool changed = false;
    for (const Incoming &in : incoming) {
        // Both sides are limited to the same bound before they are compared. With a known time of
        // 100, a backend time of 90 leaves the local value and may mark it for upload, 100 changes
        // nothing, and 110 is applied. Two times beyond the bound become equal, so the local value
        // stays.
        const qint64 inT = std::min(in.t, bound);
        const auto known = meta.find(in.key);
        // On a first pull, or when the known time is missing, there is nothing to compare and the
        // backend's value is applied.
        if (hasMeta && known != meta.end() && known->second.t) {
            const qint64 knownT = std::min(*known->second.t, bound);
            // Equal times keep the local value.
            if (inT == knownT)
                continue;
            // The backend holds an older change than the one known here (an older change uploaded
            // later replaced it): the newer one is uploaded again.
            if (inT < knownT) {
                if (knownT <= backendBound)
                    pending.insert(in.key);
                continue;
            }
        }
        if (applySyncedPreferenceValue(in.key, in.type, in.value))
            changed = true;
        // The value is read back from the store, not taken from the reply, so the next check
        // compares like with like and does not stamp the download as a local change. This is also
        // recorded when the value was refused for its type: the local value then stays, with the
        // backend's time.
        meta[in.key] = MetaEntry{inT, encodedLocalValue(in.key)};
    }

    // Keys never seen here: values that exist only on this device are uploaded.
    for (const QString &key : syncedPreferenceKeys()) {
        if (meta.count(key))
            continue;
        // Time 0 marks a key with no known change, so any later backend time above 0 wins. The
        // current time is given only to a value that is stored here and has no member at all in
        // the reply.
        MetaEntry entry{0, encodedLocalValue(key)};
        QByteArray storage;
        if (entry.v && !(entries && entries->find(json::sv(key, storage)) != entries->end())) {
            entry.t = t;
            pending.insert(key);
        }
        meta[key] = entry;
    }
    // Writing the meta ends the state before the first pull, even if the reply held no entries.
    // From here on, local changes are found by comparing with it.
    storeSyncMeta(meta);
    storePendingSyncKeys(pending);
    if (!hasMeta) {
        m_valuesAtStart.clear();
        m_lastSeenBeforeMeta.clear();
        m_changedBeforeMetaAt.clear();
    }
    pendingOut = pending;
    return changed;
}

// Type and value must agree; otherwise the store is left untouched and the result is false. Null
// is tested first and removes the value whatever the type says. "d" also takes an integer, so a 5
// sent for a floating-point setting is stored as 5.0.
bool PreferenceSyncService::applySyncedPreferenceValue(const QString &key, const QString &type, const json::Value &value)
{
    const QString scoped = userScopedKey(key);
    const std::optional<QString> before = encodedLocalValue(key);
    if (value.is_null()) {
        m_store.remove(scoped);
    } else if (type == QLatin1String("b") && value.is_bool()) {
        m_store.setBool(scoped, value.get_bool());
    } else if (type == QLatin1String("i") && value.is_number()) {
        const std::optional<qint64> integer = json::coerceInt(value);
        if (!integer)
            return false;
        m_store.setInt(scoped, *integer);
    } else if (type == QLatin1String("d") && value.is_number()) {
        m_store.setDouble(scoped, value.to_number<double>());
    } else if (type == QLatin1String("s") && value.is_string()) {
        m_store.setString(scoped, json::toQString(value.get_string()));
    } else if (type == QLatin1String("l") && value.is_array()) {
        QStringList texts;
        for (const json::Value &element : value.get_array())
            texts << json::textOf(&element).value_or(QString());
        m_store.setStringList(scoped, texts);
    } else {
        return false;
    }
    // Compares the stored forms before and after, so writing the same value again does not raise
    // the revision.
    return encodedLocalValue(key) != before;
}

// ---- Push ----------------------------------------------------------------------------------------

QCoro::Task<void> PreferenceSyncService::pushPreferenceSync()
{
    // A call made during an upload returns without sending; its keys remain in the pending list.
    if (!isStarted() || m_pushing)
        co_return;
    const ui::Generation::Ticket run = m_run->ticket();
    const ui::BusyScope flight(run, m_pushing);
    try {
        const Meta meta = loadSyncMeta();
        QStringList keys = loadPendingSyncKeys().values();
        if (keys.isEmpty())
            co_return;
        // The set has no fixed order; sorting gives the same keys the same order in each upload.
        keys.sort();
        const qint64 t = now();
        json::Object value;
        std::map<QString, std::optional<qint64>> sentTimes;
        for (const QString &key : keys) {
            // A pending name outside the synchronised list is not sent. If no other names are
            // left, no request is made.
            if (!isSyncedPreferenceKey(key))
                continue;
            const auto known = meta.find(key);
            const std::optional<qint64> knownTime = known != meta.end() ? known->second.t : std::nullopt;
            // The value is read from the store at this moment, while the time comes from the meta.
            const std::optional<TypedPreference> typed = typedPreferenceValue(localValue(key));
            json::Object entry;
            entry["t"] = std::int64_t(knownTime.value_or(t));
            // A removed setting is sent as null under the code "s"; the receiving side tests for
            // null before the type, and removes its value.
            entry["type"] = json::str(typed ? typed->type : QStringLiteral("s"));
            entry["v"] = typed ? typed->value : json::Value(nullptr);
            QByteArray storage;
            value[json::sv(key, storage)] = std::move(entry);
            // Keeps the meta's own time, even when it is absent and `t` was sent in its place,
            // because this is what is compared after the upload.
            sentTimes[key] = knownTime;
        }
        if (value.empty())
            co_return;
        co_await m_api->putUiPreference(QString::fromLatin1(kWidgetSettingsKey), json::Value(std::move(value)));
        if (!run)
            co_return;  // stopped or restarted meanwhile: the pending list stays
        // A key changed again during the upload has a new time and stays pending.
        const Meta after = loadSyncMeta();
        // Read again, because a check may have added keys during the wait; storing the earlier
        // list would lose them. A key sent with time 1000 and stamped again at 4000 no longer
        // matches, so it stays for the next upload.
        QSet<QString> pending = loadPendingSyncKeys();
        for (const auto &[key, sentTime] : sentTimes) {
            const auto known = after.find(key);
            if ((known != after.end() ? known->second.t : std::nullopt) == sentTime)
                pending.remove(key);
        }
        storePendingSyncKeys(pending);
    } catch (const std::exception &e) {
        // The pending list is written only after a confirmed upload, so after a failure every key
        // is still in it.
        if (run)
            printPrefSyncFailure(kPrefSyncPushFailed, e);
    }
}

// ---- Before the scope's first pull -----------------------------------------------------------------

void PreferenceSyncService::rememberValuesAtStart()
{
    // Cleared even when a meta exists, since the maps may hold another scope's values. They then
    // stay empty, and the two methods below have nothing to go through.
    m_valuesAtStart.clear();
    m_lastSeenBeforeMeta.clear();
    m_changedBeforeMetaAt.clear();
    if (metaExists())
        return;
    for (const QString &key : syncedPreferenceKeys()) {
        const std::optional<QString> encoded = encodedLocalValue(key);
        // The first map stays as the starting point; the second moves on with every noted change.
        m_valuesAtStart[key] = encoded;
        m_lastSeenBeforeMeta[key] = encoded;
    }
}

void PreferenceSyncService::noteChangesBeforeFirstPull()
{
    const qint64 t = now();
    // Keeps the time of the latest change only: a value changed at 3000 and again at 9000 is
    // recorded with 9000.
    for (auto &[key, lastSeen] : m_lastSeenBeforeMeta) {
        const std::optional<QString> encoded = encodedLocalValue(key);
        if (encoded == lastSeen)
            continue;
        lastSeen = encoded;
        m_changedBeforeMetaAt[key] = t;
    }
}

void PreferenceSyncService::markChangedSinceStart(Meta &meta, QSet<QString> &pending, qint64 now)
{
    // A value changed here before the scope's first successful pull is a local change not yet
    // uploaded: it is uploaded, not replaced by the backend's.
    for (const auto &[key, atStart] : m_valuesAtStart) {
        const std::optional<QString> encoded = encodedLocalValue(key);
        // Compared with the start, not with the last seen value: a setting changed and then put
        // back does not count, and the backend's value may replace it.
        if (encoded == atStart)
            continue;
        const auto seen = m_changedBeforeMetaAt.find(key);
        // A change that no check saw, such as one made during the download, gets the time of the
        // merge.
        meta[key] = MetaEntry{seen != m_changedBeforeMetaAt.end() ? seen->second : now, encoded};
        pending.insert(key);
    }
}

// ---- Local records -------------------------------------------------------------------------------

qint64 PreferenceSyncService::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

qint64 PreferenceSyncService::futureTimeBound() const
{
    // The later of the two clocks counts. With the device at 1,000,000,000 and the newest backend
    // time at 1,050,000,000, the bound is 1,136,400,000. The test subtracts from the maximum
    // because adding first could overflow.
    const qint64 base = std::max(m_newestBackendTime.value_or(0), now());
    return base > std::numeric_limits<qint64>::max() - kFutureToleranceMs ? std::numeric_limits<qint64>::max()
                                                                            : base + kFutureToleranceMs;
}

// Tests only that the record is present: one that cannot be decoded still counts, and loads as an
// empty meta.
bool PreferenceSyncService::metaExists() const { return m_store.contains(userScopedKey(QString::fromLatin1(kSyncMetaKey))); }

PreferenceSyncService::Meta PreferenceSyncService::loadSyncMeta() const
{
    Meta meta;
    const std::optional<QString> text = m_store.getString(userScopedKey(QString::fromLatin1(kSyncMetaKey)));
    const std::optional<json::Value> decoded = text ? json::tryDecode(text->toUtf8()) : std::nullopt;
    if (!decoded || !decoded->is_object())
        return meta;
    for (const auto &member : decoded->get_object()) {
        if (!member.value().is_object())
            continue;
        const json::Value *t = json::find(member.value(), QStringLiteral("t"));
        // A time that is not a number is kept as absent, which lets the backend's entry win in a
        // merge. A "v" that is not a string means no value was known.
        meta[json::toQString(member.key())] =
            MetaEntry{t && t->is_number() ? json::coerceInt(t) : std::nullopt, json::string(member.value(), QStringLiteral("v"))};
    }
    return meta;
}

void PreferenceSyncService::storeSyncMeta(const Meta &meta)
{
    json::Object object;
    for (const auto &[key, entry] : meta) {
        json::Object value;
        // An absent time is written as 0 and reads back as 0, no longer as absent.
        value["t"] = std::int64_t(entry.t.value_or(0));
        value["v"] = entry.v ? json::str(*entry.v) : json::Value(nullptr);
        QByteArray storage;
        object[json::sv(key, storage)] = std::move(value);
    }
    m_store.setString(userScopedKey(QString::fromLatin1(kSyncMetaKey)), json::encodeText(object));
}

QSet<QString> PreferenceSyncService::loadPendingSyncKeys() const
{
    // No stored list means nothing is pending, and repeated names become one.
    const QStringList keys =
        m_store.getStringList(userScopedKey(QString::fromLatin1(kSyncPendingKey))).value_or(QStringList());
    return QSet<QString>(keys.cbegin(), keys.cend());
}

void PreferenceSyncService::storePendingSyncKeys(const QSet<QString> &pending)
{
    QStringList keys = pending.values();
    keys.sort();
    m_store.setStringList(userScopedKey(QString::fromLatin1(kSyncPendingKey)), keys);
}

// Reads under the current scope; an absent value stays distinct from any stored one, which is how
// removals are noticed.
std::optional<json::Value> PreferenceSyncService::localValue(const QString &key) const
{
    return m_store.value(userScopedKey(key));
}

std::optional<QString> PreferenceSyncService::encodedLocalValue(const QString &key) const
{
    return encodeTypedPreference(localValue(key));
}

} // namespace api
