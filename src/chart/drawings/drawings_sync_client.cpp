/*
 * Keeps one symbol's drawings in step between the local document and a user setting on the server.
 * syncOnce takes a snapshot, reads the setting, and has planDrawingsSync compare local, server and
 * last agreed lists on a background thread. It then records, takes, or pushes, and after each push
 * reads again until nothing is left to send or the push limit is reached. Every wait may let the
 * controller move on, so the document is checked again after it, and a local edit made before the
 * plan is carried out ends the sync.
 */
#include "chart/drawings/drawings_sync_client.h"

#include "api/api_client.h"
#include "chart/drawings/drawing_document.h"
#include "core/background_pool.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <utility>

namespace drawings {

namespace {

// The controller was disposed or destroyed, or shows another document.
bool syncControllerMoved(const ui::Generation::Ticket &mounted, const DrawingController &controller, const QString &key)
{
    // The ticket comes first: once it is no longer valid the controller may be destroyed, and the
    // short circuit keeps its key from being read.
    return !mounted || controller.storageKey() != key;
}

// The ids a pushed entry names as deleted: those the server's version named, and those deleted
// here since the agreed version; none that the pushed list holds. The newest are kept.
QStringList syncDeletedIds(const std::optional<QStringList> &serverDeleted, const std::optional<SyncedEntry> &agreed,
                           const json::Array &local, const json::Array &pushed)
{
    // With a, b and c agreed, a and c here, and x named by the server, the result is x, b. An id
    // that is live in the pushed list is left out, so an entry never names a drawing as both
    // present and deleted.
    const QSet<QString> live = entryIds(pushed);
    QStringList out;
    QSet<QString> seen;
    const auto add = [&](const QString &id) {
        if (!live.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            out << id;
        }
    };
    if (serverDeleted)
        for (const QString &id : *serverDeleted)
            add(id);
    if (agreed) {
        // Both lists pass through withUniqueIds, so their ids are compared on the same terms.
        const QSet<QString> here = entryIds(withUniqueIds(local));
        for (const json::Value &e : withUniqueIds(agreed->drawings))
            if (const std::optional<QString> id = json::string(json::find(e, QStringLiteral("id"))); id && !here.contains(*id))
                add(*id);
    }
    // The server's ids were added first, so cutting from the front drops those before the
    // deletions found here.
    if (out.size() > kMaxDocumentDrawings)
        out = out.mid(out.size() - kMaxDocumentDrawings);
    return out;
}

// Carries the list twice: parsed for the controller, and as received for the record of the agreed
// version.
DrawingsSyncPlan syncTakePlan(const DrawingsEntry &server)
{
    DrawingsSyncPlan plan;
    plan.action = DrawingsSyncPlan::Action::Take;
    plan.time = server.time;
    plan.list = server.drawings;
    plan.entries = readDrawingEntries(server.drawings);
    return plan;
}

} // namespace

// Removes the key from the in-flight set however the merge ends.
struct DrawingsSyncClient::InFlight {
    // The shared pointer keeps the set alive for the destructor, even if the client goes first.
    InFlight(std::shared_ptr<QSet<QString>> set, QString key) : m_set(std::move(set)), m_key(std::move(key))
    {
        m_set->insert(m_key);
    }
    ~InFlight() { m_set->remove(m_key); }
    // A copy would remove the key when it died, while the merge was still running.
    InFlight(const InFlight &) = delete;
    InFlight &operator=(const InFlight &) = delete;
    std::shared_ptr<QSet<QString>> m_set;
    QString m_key;
};

// Nothing stored, for the user or for this symbol, gives nullopt; a malformed value throws. The
// difference matters, because nullopt lets the planner push the local list over it.
std::optional<DrawingsEntry> parseDrawingsEntry(const json::Value &server, const QString &symbol)
{
    if (server.is_null())
        return std::nullopt;
    if (!server.is_object())
        throw DrawingsFormatError("Invalid chart drawing preference");
    const json::Value *member = json::find(server, symbol);
    if (!member || member->is_null())
        return std::nullopt;
    const json::Value *t = json::find(*member, QStringLiteral("t"));
    const json::Array *list = json::array(*member, QStringLiteral("drawings"));
    // Stays negative when the time is missing or not a number, so the check below rejects it.
    // Fractions are cut off: 12.7 becomes 12.
    double time = -1.0;
    if (t && (t->is_int64() || t->is_uint64() || t->is_double()))
        time = std::trunc(*json::number(t));
    // The upper bound lies below the largest qint64, about 9.22e18, so both the cast and the later
    // + 1 fit.
    if (!member->is_object() || !list || !std::isfinite(time) || time < 0.0 || time > 9.0e18)
        throw DrawingsFormatError("Invalid chart drawing entry");
    DrawingsEntry entry{qint64(time), *list, std::nullopt};
    // An entry without this list keeps nullopt, which the merge treats apart from an empty list.
    // Ids that are not strings are skipped.
    if (const json::Array *deleted = json::array(*member, QStringLiteral("deleted"))) {
        QStringList ids;
        for (const json::Value &id : *deleted)
            if (id.is_string())
                ids << json::toQString(id.get_string());
        entry.deleted = ids;
    }
    return entry;
}

// Decides from its input alone and touches no controller, so it can run on another thread. A plan
// returned without an action means there is nothing to do.
DrawingsSyncPlan planDrawingsSync(const DrawingsSyncInput &in)
{
    using Action = DrawingsSyncPlan::Action;
    DrawingsSyncPlan plan;
    const json::Array local = in.local.toJson();
    if (!in.server) {
        if (!in.hasLocal)
            return plan;
        plan.action = Action::Push;
        plan.time = in.localTime;
        plan.list = local;
        plan.deleted = syncDeletedIds(std::nullopt, in.agreed, local, local);
        return plan;
    }
    const DrawingsEntry &server = *in.server;
    // A list above the limit (left by an older version) is never taken as it is.
    const bool oversized = server.drawings.size() > std::size_t(kMaxDocumentDrawings);
    // With nothing stored here there is nothing to merge, so the server's list is taken whole.
    if (!in.hasLocal)
        return oversized ? plan : syncTakePlan(server);

    const QString localText = normalizedEntriesText(local);
    const QString serverText = normalizedEntriesText(server.drawings);
    // No agreed version counts as an empty list, so an empty server list then reads as unchanged
    // and the local one is pushed.
    const QString agreedText = normalizedEntriesText(in.agreed ? in.agreed->drawings : json::Array());
    // Both sides match. After a push this is the normal end: the agreed version matches too and
    // the plan stays empty.
    if (!oversized && localText == serverText) {
        if (!in.agreed || agreedText != serverText) {
            plan.action = Action::Record;
            plan.time = server.time;
            plan.list = server.drawings;
        }
        return plan;
    }
    if (!oversized && serverText == agreedText) {
        // Changed here only. The server's time stays below the pushed one, so devices that go by
        // the newer time agree.
        plan.action = Action::Push;
        // Local 130 against server 120 pushes 130. Local 100 pushes 121, and restamp then asks for
        // the local document to get that time as well.
        plan.time = in.localTime > server.time ? in.localTime : server.time + 1;
        plan.list = local;
        plan.deleted = syncDeletedIds(server.deleted, in.agreed, local, local);
        plan.restamp = plan.time != in.localTime;
        return plan;
    }
    QSet<QString> serverDeleted;
    if (server.deleted)
        serverDeleted = QSet<QString>(server.deleted->begin(), server.deleted->end());
    // Both sides changed. The merge also learns which side is newer and, if the server keeps such
    // a list, which ids it deleted; a null pointer says that it keeps none.
    json::Array merged = mergeDrawingEntries(in.agreed ? in.agreed->drawings : json::Array(), local, server.drawings,
                                             in.localTime > server.time, server.deleted ? &serverDeleted : nullptr);
    plan.trimmed = limitDrawingEntries(merged);
    // An oversized or trimmed list goes on to a push even so, because the server's copy has to
    // shrink as well.
    if (!oversized && !plan.trimmed && normalizedEntriesText(merged) == serverText)
        return syncTakePlan(server);  // nothing here the server lacks
    plan.action = Action::MergeAndPush;
    // Later than both sides: 100 and 120 give 121.
    plan.time = std::max(in.localTime, server.time) + 1;
    plan.deleted = syncDeletedIds(server.deleted, in.agreed, local, merged);
    plan.entries = readDrawingEntries(merged);
    // Moved last, as the two lines above still read it.
    plan.list = std::move(merged);
    return plan;
}

// Sends an object with this symbol as its only member, holding the time, the drawings and the
// deleted ids.
QCoro::Task<void> DrawingsSyncClient::pushEntry(QString symbol, qint64 time, json::Array list, QStringList deleted)
{
    json::Object entry;
    entry["t"] = std::int64_t(time);
    entry["drawings"] = std::move(list);
    json::Array ids;
    for (const QString &id : deleted)
        ids.emplace_back(json::str(id));
    entry["deleted"] = std::move(ids);
    json::Object value;
    // Holds the bytes behind the key's view, so it must live until the member is stored.
    QByteArray storage;
    value[json::sv(symbol, storage)] = std::move(entry);
    co_await m_preferences.putUiPreference(kDrawingsPreferenceKey, json::Value(std::move(value)));
}

// Does nothing without a login token, while the document loads, for a symbol without a key, or
// while the same document is already syncing. Errors from reading or sending pass to the caller,
// and the in-flight mark is removed all the same.
QCoro::Task<void> DrawingsSyncClient::syncOnce(DrawingController &controller, QString symbol)
{
    using Action = DrawingsSyncPlan::Action;
    if (m_client.bearerToken().isEmpty() || controller.isLoading())
        co_return;
    const QString stored = drawingsSymbolKey(symbol);
    if (stored.isEmpty())
        co_return;
    const QString key = controller.storageKey();
    if (m_inFlight->contains(key))
        co_return;
    // There is no suspension between the test and this line, so two syncs cannot both pass it.
    const InFlight inFlight(m_inFlight, key);
    const ui::Generation::Ticket mounted = controller.mountTicket();
    bool toldTrimmed = false;  // the user hears of a trimmed merge once per sync

    // Each push is followed by a read of the setting, which the next round starts from.
    for (int pushes = 0;; ++pushes) {
        const ui::Future<ui::Done> chain = controller.saveChainDone();
        co_await chain;
        if (syncControllerMoved(mounted, controller, key) || controller.isLoading())
            co_return;
        // Stands for the local version the plan is made from. If it differs after a wait, the user
        // has edited and the plan would be out of date.
        const qint64 localTime = controller.modifiedAtMs();
        DrawingsSyncInput input;
        input.local = controller.snapshot();
        input.localTime = localTime;
        input.hasLocal = controller.hasLocalDocument();
        input.agreed = controller.syncedEntry();

        const json::Value server = co_await m_preferences.getUiPreference(kDrawingsPreferenceKey);
        input.server = parseDrawingsEntry(server, stored);
        if (syncControllerMoved(mounted, controller, key) || controller.modifiedAtMs() != localTime || controller.isLoading())
            co_return;
        // The input moves to the worker, so no data is shared with the controller.
        QFuture<DrawingsSyncPlan> planning = QtConcurrent::run(core::backgroundPool(), &planDrawingsSync, std::move(input));
        DrawingsSyncPlan plan = co_await planning;
        if (syncControllerMoved(mounted, controller, key) || controller.modifiedAtMs() != localTime || controller.isLoading())
            co_return;

        switch (plan.action) {
        case Action::Nothing: co_return;
        case Action::Record: controller.recordSynced({plan.time, plan.list}); co_return;
        case Action::Take: {
            std::optional<SyncedEntry> agreed = SyncedEntry{plan.time, plan.list};
            co_await controller.applyRemoteEntries(std::move(plan.entries), plan.time, std::move(agreed));
            co_return;
        }
        case Action::Push:
        case Action::MergeAndPush: break;
        }
        // Tested before sending, so the last round can still record or take what it reads but not
        // push again.
        if (pushes == kMaxSyncPushes)
            co_return;  // still crossing another device: the next trigger goes on
        // The merged list is applied without an agreed version. If sending fails, the old one
        // still stands and the next sync compares against it.
        if (plan.action == Action::MergeAndPush) {
            // Stored first, then sent.
            co_await controller.applyRemoteEntries(std::move(plan.entries), plan.time);
            if (syncControllerMoved(mounted, controller, key))
                co_return;
            if (plan.trimmed && !std::exchange(toldTrimmed, true))
                controller.reportTrimmed();
        }
        // Taken after the merge was applied, as that can change the time.
        const qint64 beforePush = controller.modifiedAtMs();
        co_await pushEntry(stored, plan.time, plan.list, plan.deleted);
        if (syncControllerMoved(mounted, controller, key))
            co_return;
        // The pushed list becomes the agreed version even if the user edited during the push; the
        // next round then sees that edit as a local change. The document is restamped only without
        // such an edit, whose newer time must stay.
        controller.recordSynced({plan.time, plan.list}, plan.restamp && controller.modifiedAtMs() == beforePush);
    }
}

} // namespace drawings
