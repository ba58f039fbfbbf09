#include "chart/drawings/drawings_sync_client.h"

#include "api/ui_preferences.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_document.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace drawings {

namespace {

// Removes the key from the in-flight set however the merge ends.
struct SyncInFlight {
    SyncInFlight(std::shared_ptr<QSet<QString>> set, QString key) : m_set(std::move(set)), m_key(std::move(key))
    {
        m_set->insert(m_key);
    }
    ~SyncInFlight() { m_set->remove(m_key); }
    std::shared_ptr<QSet<QString>> m_set;
    QString m_key;
};

bool syncControllerMoved(const QPointer<DrawingController> &controller, const QString &key)
{
    return !controller || controller->isDisposed() || controller->storageKey() != key;
}

// Takes the server's entry, recorded as the version both sides agree on. (Arguments are built
// outside the awaited expression: GCC 12 destroys temporaries made there twice.)
QCoro::Task<void> takeServerEntry(DrawingController &controller, DrawingsEntry entry)
{
    std::optional<SyncedEntry> agreed = SyncedEntry{entry.time, entry.drawings};
    QCoro::Task<void> apply = controller.applyRemoteDrawings(entry.drawings, entry.time, std::move(agreed));
    co_await std::move(apply);
}

} // namespace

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
    double time = -1.0;
    if (t && (t->is_int64() || t->is_uint64() || t->is_double()))
        time = std::trunc(*json::number(t));
    if (!member->is_object() || !list || !std::isfinite(time) || time < 0.0 || time > 9.0e18)
        throw DrawingsFormatError("Invalid chart drawing entry");
    return DrawingsEntry{qint64(time), *list};
}

QCoro::Task<void> DrawingsSyncClient::pushEntry(QString symbol, qint64 time, json::Array list)
{
    json::Object entry;
    entry["t"] = std::int64_t(time);
    entry["drawings"] = std::move(list);
    json::Object value;
    QByteArray storage;
    value[json::sv(symbol, storage)] = std::move(entry);
    api::UiPreferencesApi preferences(m_client);
    QCoro::Task<void> put = preferences.putUiPreference(kDrawingsPreferenceKey, json::Value(std::move(value)));
    co_await std::move(put);
}

QCoro::Task<void> DrawingsSyncClient::syncOnce(DrawingController &controller, QString symbol, QString accessToken)
{
    if (accessToken.isEmpty() || controller.isLoading())
        co_return;
    const QString stored = drawingsSymbolKey(symbol);
    if (stored.isEmpty())
        co_return;
    const QString key = controller.storageKey();
    if (m_inFlight->contains(key))
        co_return;
    const SyncInFlight inFlight(m_inFlight, key);
    QPointer<DrawingController> guard(&controller);

    const ui::Future<ui::Done> chain = controller.saveChainDone();
    co_await chain;
    if (syncControllerMoved(guard, key))
        co_return;
    const qint64 localTime = controller.modifiedAtMs();
    const bool hasLocal = controller.hasLocalDocument();
    const json::Array localList = controller.drawingsJsonList();
    const std::optional<SyncedEntry> agreed = controller.syncedEntry();

    api::UiPreferencesApi preferences(m_client);
    QCoro::Task<json::Value> get = preferences.getUiPreference(kDrawingsPreferenceKey);
    const json::Value server = co_await std::move(get);
    const std::optional<DrawingsEntry> entry = parseDrawingsEntry(server, stored);
    if (syncControllerMoved(guard, key) || controller.modifiedAtMs() != localTime || controller.isLoading())
        co_return;

    if (!entry) {
        if (!hasLocal)
            co_return;
        QCoro::Task<void> push = pushEntry(stored, localTime, localList);
        co_await std::move(push);
        if (!syncControllerMoved(guard, key))
            controller.recordSynced({localTime, localList});
        co_return;
    }
    if (entry->drawings.size() > std::size_t(kMaxDocumentDrawings))
        co_return;
    if (!hasLocal) {
        QCoro::Task<void> take = takeServerEntry(controller, *entry);
        co_await std::move(take);
        co_return;
    }

    const QString localText = normalizedEntriesText(localList);
    const QString serverText = normalizedEntriesText(entry->drawings);
    const QString agreedText = normalizedEntriesText(agreed ? agreed->drawings : json::Array());
    if (localText == serverText) {
        if (!agreed || agreedText != serverText)
            controller.recordSynced({entry->time, entry->drawings});
        co_return;
    }
    const bool localChanged = localText != agreedText;
    const bool serverChanged = serverText != agreedText;
    if (!localChanged) {
        QCoro::Task<void> take = takeServerEntry(controller, *entry);
        co_await std::move(take);
        co_return;
    }
    if (!serverChanged) {
        // The server's time stays below the pushed one, so devices that go by the newer time agree.
        const qint64 pushTime = localTime > entry->time ? localTime : entry->time + 1;
        QCoro::Task<void> push = pushEntry(stored, pushTime, localList);
        co_await std::move(push);
        if (!syncControllerMoved(guard, key))
            controller.recordSynced({pushTime, localList}, pushTime != localTime && controller.modifiedAtMs() == localTime);
        co_return;
    }
    // Both changed since they last agreed: merge by id, store the result, then send it.
    const json::Array merged =
        mergeDrawingEntries(agreed ? agreed->drawings : json::Array(), localList, entry->drawings, localTime > entry->time);
    const qint64 mergedTime = std::max(localTime, entry->time) + 1;
    QCoro::Task<void> store = controller.applyRemoteDrawings(merged, mergedTime);
    co_await std::move(store);
    if (syncControllerMoved(guard, key))
        co_return;
    QCoro::Task<void> push = pushEntry(stored, mergedTime, merged);
    co_await std::move(push);
    if (!syncControllerMoved(guard, key))
        controller.recordSynced({mergedTime, merged});
}

} // namespace drawings
