#include "chart/drawings/drawing_controller.h"

#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_document.h"
#include "chart/drawings/drawing_json.h"
#include "platform/preferences.h"
#include "plot/view_transform_math.h"
#include "ui/async.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <set>

namespace drawings {

namespace {

ui::Future<ui::Done> controllerCompletedFuture()
{
    ui::Completer<ui::Done> done;
    done.complete(ui::Done{});
    return done.future();
}

std::optional<qint64> controllerNumericId(const QString &id)
{
    if (id.isEmpty() || id.size() > 18)
        return std::nullopt;
    for (const QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return id.toLongLong();
}

QString syncedEntryText(const SyncedEntry &entry)
{
    json::Object o;
    o["t"] = std::int64_t(entry.time);
    o["drawings"] = entry.drawings;
    return json::encodeText(json::Value(std::move(o)));
}

// Sets the flag for the life of the scope, whatever ends it.
struct ControllerFlagScope {
    explicit ControllerFlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~ControllerFlagScope() { m_flag = false; }
    bool &m_flag;
};

} // namespace

QString modifiedAtKey(const QString &storageKey) { return storageKey + QStringLiteral("_modified_at"); }
QString syncedKey(const QString &storageKey) { return storageKey + QStringLiteral("_synced"); }

QString drawingsSymbolKey(const QString &symbol)
{
    QString out = symbol;
    out.remove(QLatin1Char('/'));
    return out.toUpper();
}

QString drawingsStorageKey(const QString &userSuffix, const QString &symbol)
{
    return QStringLiteral("price_drawings_v2") + userSuffix + QLatin1Char('_') + drawingsSymbolKey(symbol);
}

QString fibDefaultsStorageKey(const QString &userSuffix) { return QStringLiteral("price_fib_defaults_v2") + userSuffix; }

QString legacyDrawingsPrefix(const QString &userSuffix, const QString &symbol)
{
    return QStringLiteral("price_drawings_v1") + userSuffix + QLatin1Char('_') + drawingsSymbolKey(symbol) + QLatin1Char('_');
}

DrawingController::DrawingController(platform::PreferenceStore &store, QObject *parent)
    : ui::Notifier(parent), m_store(store)
{
    m_channelConnection = connect(&DrawingChangeChannel::instance(), &DrawingChangeChannel::posted, this,
                                  &DrawingController::onChannelPost);
}

DrawingController::~DrawingController()
{
    dispose();
    // Saves still queued are written: a document must not be lost because its chart closed.
    drainSaves();
}

void DrawingController::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(m_channelConnection);
}

void DrawingController::notifyNow()
{
    if (!m_disposed)
        notifyListeners();
}

qint64 DrawingController::nowMicros() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- Reading ----------------------------------------------------------------------------------

bool DrawingController::isVisible(const ChartDrawing &d) const
{
    if (d.tool == DrawingTool::Fibonacci && d.fib && d.fib->shared) {
        const std::optional<QString> unit = timeframeUnit(m_timeframe);
        return unit && d.fib->groups.count(*unit) > 0;
    }
    if (!d.timeframe)
        return true;
    return *d.timeframe == m_timeframe;
}

std::vector<ChartDrawing> DrawingController::visibleDrawings() const
{
    std::vector<ChartDrawing> out;
    for (const ChartDrawing &d : m_drawings)
        if (isVisible(d))
            out.push_back(d);
    return out;
}

const QString &DrawingController::encodeDrawingsJson() const
{
    if (m_encodedDirty) {
        m_encoded = json::encodeText(json::Value(drawingEntriesToJson(m_drawings, m_kept)));
        m_encodedDirty = false;
    }
    return m_encoded;
}

json::Array DrawingController::drawingsJsonList() const { return drawingEntriesToJson(m_drawings, m_kept); }

QString DrawingController::newDrawingId() const
{
    qint64 newest = -1;
    for (const ChartDrawing &d : m_drawings)
        if (const std::optional<qint64> n = controllerNumericId(d.id))
            newest = std::max(newest, *n);
    for (const json::Value &k : m_kept)
        if (const std::optional<QString> id = json::string(json::find(k, QStringLiteral("id"))))
            if (const std::optional<qint64> n = controllerNumericId(*id))
                newest = std::max(newest, *n);
    return QString::number(std::max(nowMicros(), newest + 1));
}

QString DrawingController::documentText() const
{
    json::Object document;
    document["version"] = kDocumentVersion;
    document["drawings"] = drawingEntriesToJson(m_drawings, m_kept);
    return json::encodeText(json::Value(std::move(document)));
}

// ---- Editing ----------------------------------------------------------------------------------

void DrawingController::setTool(DrawingTool tool)
{
    m_tool = tool;
    m_selectedId.reset();
    notifyNow();
}

void DrawingController::setPointerCaptured(bool captured)
{
    if (m_pointerCaptured == captured)
        return;
    m_pointerCaptured = captured;
    notifyNow();
}

void DrawingController::pushUndo()
{
    if (m_undoStack.size() >= std::size_t(kMaxUndoSteps))
        m_undoStack.erase(m_undoStack.begin());
    m_undoStack.push_back(m_drawings);
}

void DrawingController::replaceDrawings(std::vector<ChartDrawing> list)
{
    if (m_loading)
        return;
    pushUndo();
    m_redoStack.clear();
    m_drawings = std::move(list);
    drawingsChanged();
    saveDrawings();
    notifyNow();
}

void DrawingController::updateDrawing(const ChartDrawing &drawing)
{
    if (!isValidDrawing(drawing.tool, drawing.points))
        return;
    const auto it = std::find_if(m_drawings.begin(), m_drawings.end(), [&](const ChartDrawing &d) { return d.id == drawing.id; });
    if (it == m_drawings.end())
        return;
    std::vector<ChartDrawing> list = m_drawings;
    list[std::size_t(it - m_drawings.begin())] = drawing;
    replaceDrawings(std::move(list));
}

void DrawingController::setColour(quint32 colour)
{
    m_defaultColor = colour;
    const auto it = m_selectedId ? std::find_if(m_drawings.begin(), m_drawings.end(),
                                                [&](const ChartDrawing &d) { return d.id == *m_selectedId; })
                                 : m_drawings.end();
    if (it == m_drawings.end() || it->color == colour) {
        notifyNow();
        return;
    }
    DrawingChanges changes;
    changes.color = colour;
    if (it->tool == DrawingTool::Fibonacci) {
        FibSettings fib = it->fib.value_or(FibSettings{});
        fib.oneColor = true;
        changes.fib = fib;
    }
    updateDrawing(copyChartDrawing(*it, changes));
}

void DrawingController::deleteSelected()
{
    if (!m_selectedId)
        return;
    const QString id = *m_selectedId;
    m_selectedId.reset();
    std::vector<ChartDrawing> list;
    list.reserve(m_drawings.size());
    for (const ChartDrawing &d : m_drawings)
        if (d.id != id)
            list.push_back(d);
    replaceDrawings(std::move(list));
}

bool DrawingController::addDrawing(ChartDrawing drawing)
{
    if (m_loading || m_drawings.size() + m_kept.size() >= std::size_t(kMaxDocumentDrawings)
        || !isValidDrawing(drawing.tool, drawing.points))
        return false;
    if (int(visibleDrawings().size()) >= kMaxVisibleDrawings)
        return false;
    m_selectedId = drawing.id;
    if (!drawing.timeframe && !m_timeframe.isEmpty())
        drawing.timeframe = m_timeframe;
    if (drawing.tool == DrawingTool::Fibonacci && !drawing.fib)
        drawing.fib = m_fibDefaults;
    std::vector<ChartDrawing> list = m_drawings;
    list.push_back(std::move(drawing));
    replaceDrawings(std::move(list));
    return true;
}

void DrawingController::selectDrawing(std::optional<QString> id)
{
    m_selectedId = std::move(id);
    notifyNow();
}

void DrawingController::setPreviewDrawing(std::optional<ChartDrawing> drawing)
{
    if (m_disposed)
        return;
    m_previewDrawing = std::move(drawing);
    notifyNow();
}

void DrawingController::undo()
{
    if (m_undoStack.empty())
        return;
    m_redoStack.push_back(m_drawings);
    m_drawings = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    drawingsChanged();
    m_selectedId.reset();
    saveDrawings();
    notifyNow();
}

void DrawingController::redo()
{
    if (m_redoStack.empty())
        return;
    m_undoStack.push_back(m_drawings);
    m_drawings = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    drawingsChanged();
    m_selectedId.reset();
    saveDrawings();
    notifyNow();
}

QCoro::Task<DrawingController::CommitResult> DrawingController::commitNewDrawing(DrawingTool tool,
                                                                                 std::vector<DrawingPoint> points,
                                                                                 TextPrompt askText,
                                                                                 std::function<bool()> stillShown)
{
    const QString key = m_storageKey;
    if (!isValidDrawing(tool, points))
        co_return CommitResult::InvalidAnchors;
    QString text;
    if (tool == DrawingTool::Text) {
        if (!askText)
            co_return CommitResult::Dropped;
        QPointer<DrawingController> self(this);
        QCoro::Task<std::optional<QString>> prompt = askText();
        const std::optional<QString> answer = co_await std::move(prompt);
        if (!self || m_disposed || !answer)
            co_return CommitResult::Dropped;
        text = *answer;
    }
    if ((stillShown && !stillShown()) || key != m_storageKey)
        co_return CommitResult::Dropped;
    ChartDrawing drawing;
    drawing.id = newDrawingId();
    drawing.tool = tool;
    drawing.points = std::move(points);
    drawing.text = text;
    drawing.color = m_defaultColor;
    const QString id = drawing.id;
    if (!addDrawing(std::move(drawing)))
        co_return CommitResult::LimitReached;
    setTool(DrawingTool::Cursor);
    selectDrawing(id);
    co_return CommitResult::Added;
}

// ---- Hit tests and the price panel's pointers -------------------------------------------------

HitScene DrawingController::hitScene(const std::vector<ChartDrawing> &shown, const ChartPointMapper &mapper) const
{
    return HitScene{shown, m_tool, m_selectedId, mapper};
}

bool DrawingController::claimsPointer(const ChartPointMapper &mapper, QPointF position) const
{
    const std::vector<ChartDrawing> shown = visibleDrawings();
    return drawings::claimsPointer(hitScene(shown, mapper), position);
}

void DrawingController::onPricePanelPointerDown(PricePanelPointerHost &host, const PanelPointer &pointer) const
{
    PanelPointerState &state = host.panelPointerState();
    if (m_pointerCaptured) {
        state.drawingPointer = pointer.id;
        host.freezePriceRange();
        return;
    }
    if (state.multiTouch || m_tool != DrawingTool::Cross || !pointer.dragKind)
        return;
    state.panPointer = pointer.id;
    host.freezePriceRange();
    state.panDistance = 0.0;
    state.olderLoadTriggered = false;
}

void DrawingController::onPricePanelPointerMove(PricePanelPointerHost &host, const PanelPointer &pointer) const
{
    PanelPointerState &state = host.panelPointerState();
    if (m_pointerCaptured || state.multiTouch || state.panPointer != pointer.id)
        return;
    if (!pointer.dragKind) {
        host.resetChartDragState();
        return;
    }
    state.panDistance += pointer.dx;
    if (!state.olderLoadTriggered && plot::shouldTriggerOlderLoad(state.panDistance, host.horizontalTranslation())) {
        state.olderLoadTriggered = true;
        state.olderLoadArmed = false;
        host.maybeLoadOlderOnPan();
    }
}

void DrawingController::onPricePanelPointerUp(PricePanelPointerHost &host, const PanelPointer &pointer) const
{
    PanelPointerState &state = host.panelPointerState();
    if (state.drawingPointer == pointer.id) {
        state.drawingPointer.reset();
        host.scheduleChartSettle();
    }
    if (state.panPointer == pointer.id)
        host.resetChartDragState();
}

// ---- Storage ----------------------------------------------------------------------------------

ui::Future<ui::Done> DrawingController::saveChainDone() const
{
    return m_chainIdle ? m_chainIdle->future() : controllerCompletedFuture();
}

void DrawingController::enqueueSave(PendingSave save)
{
    m_pendingSaves.push_back(std::move(save));
    if (!m_chainIdle)
        m_chainIdle.emplace();
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    QMetaObject::invokeMethod(this, [this] { drainSaves(); }, Qt::QueuedConnection);
}

void DrawingController::drainSaves()
{
    while (!m_pendingSaves.empty()) {
        PendingSave save = std::move(m_pendingSaves.front());
        m_pendingSaves.pop_front();
        const bool ok = m_store.writeValues(save.values);
        if (ok && save.postsChange)
            DrawingChangeChannel::instance().post(&m_store, save.key, this);
        if (!m_disposed && save.key == m_storageKey && ok == m_storageError) {
            m_storageError = !ok;
            notifyNow();
        }
        if (save.done)
            save.done(ok);
    }
    m_drainScheduled = false;
    if (m_chainIdle) {
        ui::Completer<ui::Done> idle = std::move(*m_chainIdle);
        m_chainIdle.reset();
        idle.complete(ui::Done{});
    }
}

void DrawingController::queueDocumentSave(qint64 time, const std::optional<SyncedEntry> &agreed)
{
    m_modifiedAtMs = time;
    m_hasLocalDocument = true;
    PendingSave save;
    save.key = m_storageKey;
    save.values.emplace_back(m_storageKey, json::str(documentText()));
    save.values.emplace_back(modifiedAtKey(m_storageKey), json::Value(std::int64_t(time)));
    if (agreed)
        save.values.emplace_back(syncedKey(m_storageKey), json::str(syncedEntryText(*agreed)));
    enqueueSave(std::move(save));
}

void DrawingController::saveDrawings(std::optional<qint64> time)
{
    qint64 t = 0;
    if (time) {
        t = *time;
    } else {
        t = nowMicros() / 1000;
        if (t <= m_modifiedAtMs)
            t = m_modifiedAtMs + 1;
    }
    queueDocumentSave(t, std::nullopt);
}

QCoro::Task<void> DrawingController::saveFibDefaults(FibSettings options, quint32 colour)
{
    m_fibDefaults = options;
    m_defaultColor = colour;
    json::Object value = fibSettingsToJson(options);
    value["baseColor"] = std::int64_t(colour);
    const QString key = m_fibDefaultsKey.isEmpty() ? m_storageKey + QStringLiteral("_fib_defaults") : m_fibDefaultsKey;
    ui::Completer<bool> written;
    PendingSave save;
    save.key = m_storageKey;
    save.values.emplace_back(key, json::str(json::encodeText(json::Value(std::move(value)))));
    save.done = [written](bool ok) mutable { written.complete(ok); };
    enqueueSave(std::move(save));
    const ui::Future<bool> result = written.future();
    co_await result;
}

QCoro::Task<void> DrawingController::loadDrawings(QString key, std::optional<QString> fibKey, QString timeframe,
                                                  std::optional<QString> legacyPrefix)
{
    const int generation = ++m_loadGeneration;
    m_storageKey = key;
    m_timeframe = timeframe;
    m_fibDefaultsKey = fibKey ? *fibKey : key + QStringLiteral("_fib_defaults");
    m_previewDrawing.reset();
    m_pointerCaptured = false;
    m_drawings.clear();
    m_kept = json::Array();
    drawingsChanged();
    m_selectedId.reset();
    m_undoStack.clear();
    m_redoStack.clear();
    m_loading = true;
    notifyNow();

    QPointer<DrawingController> self(this);
    const ui::Future<ui::Done> chain = saveChainDone();
    co_await chain;
    if (!self || m_disposed || generation != m_loadGeneration)
        co_return;

    const std::optional<json::Value> stored = m_store.value(key);
    m_modifiedAtMs = m_store.getInt(modifiedAtKey(key)).value_or(0);
    m_hasLocalDocument = false;

    // The Fibonacci defaults; a bad value gives a new drawing's options and keeps the colour.
    m_fibDefaults = FibSettings{};
    if (const std::optional<QString> text = m_store.getString(m_fibDefaultsKey)) {
        if (const std::optional<json::Value> defaults = json::tryDecode(text->toUtf8())) {
            m_fibDefaults = fibSettingsFromJson(*defaults);
            if (const std::optional<quint32> base = colorFromJson(json::find(*defaults, QStringLiteral("baseColor"))))
                m_defaultColor = *base;
        }
    }

    bool failed = false;
    if (stored) {
        const std::optional<json::Value> document =
            stored->is_string() ? json::tryDecode(json::toQString(stored->get_string()).toUtf8()) : std::nullopt;
        if (!document) {
            failed = true;
        } else if (const json::Array *list = json::array(*document, QStringLiteral("drawings"))) {
            const json::Value *version = json::find(*document, QStringLiteral("version"));
            const bool number = version && (version->is_int64() || version->is_uint64() || version->is_double());
            const std::optional<double> v = number ? json::number(version) : std::nullopt;
            if (v && (*v == 1.0 || *v == 2.0)) {
                m_hasLocalDocument = true;
                DrawingEntries entries = readDrawingEntries(*list);
                m_drawings = std::move(entries.drawings);
                m_kept = std::move(entries.kept);
                drawingsChanged();
            }
        }
    } else if (legacyPrefix) {
        // The drawings of the older per-timeframe keys, once; those keys stay as they are.
        std::set<QString> ids;
        for (const QString &legacyKey : m_store.keysWithPrefix(*legacyPrefix)) {
            const QString legacyTimeframe = legacyKey.mid(legacyPrefix->size());
            if (!timeframeUnit(legacyTimeframe))
                continue;
            const std::optional<QString> text = m_store.getString(legacyKey);
            const std::optional<json::Value> legacy = text ? json::tryDecode(text->toUtf8()) : std::nullopt;
            const json::Array *list = legacy ? json::array(*legacy, QStringLiteral("drawings")) : nullptr;
            if (!list || !legacy->is_object())
                continue;
            const std::size_t count = std::min<std::size_t>(list->size(), kMaxLegacyDrawings);
            for (std::size_t i = 0; i < count; ++i) {
                std::optional<ChartDrawing> d = drawingFromJson((*list)[i]);
                if (!d)
                    continue;
                d->id = legacyTimeframe + QLatin1Char(':') + d->id;
                d->timeframe = legacyTimeframe;
                if (ids.insert(d->id).second)
                    m_drawings.push_back(std::move(*d));
            }
        }
        if (!m_drawings.empty()) {
            drawingsChanged();
            saveDrawings();
        }
    }
    m_storageError = failed;
    if (!m_disposed && generation == m_loadGeneration) {
        m_loading = false;
        notifyNow();
    }
}

// ---- Synchronisation --------------------------------------------------------------------------

std::optional<SyncedEntry> DrawingController::syncedEntry() const
{
    const std::optional<QString> text = m_store.getString(syncedKey(m_storageKey));
    const std::optional<json::Value> value = text ? json::tryDecode(text->toUtf8()) : std::nullopt;
    if (!value || !value->is_object())
        return std::nullopt;
    const std::optional<qint64> t = json::integer(json::find(*value, QStringLiteral("t")));
    const json::Array *list = json::array(*value, QStringLiteral("drawings"));
    if (!t || !list)
        return std::nullopt;
    return SyncedEntry{*t, *list};
}

QCoro::Task<void> DrawingController::applyRemoteDrawings(json::Array list, qint64 t, std::optional<SyncedEntry> agreed)
{
    if (m_loading || t < 0 || list.size() > std::size_t(kMaxDocumentDrawings))
        co_return;
    DrawingEntries entries = readDrawingEntries(list);
    m_drawings = std::move(entries.drawings);
    m_kept = std::move(entries.kept);
    drawingsChanged();
    m_selectedId.reset();
    m_undoStack.clear();
    m_redoStack.clear();
    {
        ControllerFlagScope applying(m_applyingRemote);
        queueDocumentSave(t, agreed);
        notifyNow();
    }
    const ui::Future<ui::Done> chain = saveChainDone();
    co_await chain;
}

void DrawingController::recordSynced(SyncedEntry entry, bool restamp)
{
    PendingSave save;
    save.key = m_storageKey;
    save.postsChange = false;
    save.values.emplace_back(syncedKey(m_storageKey), json::str(syncedEntryText(entry)));
    if (restamp) {
        m_modifiedAtMs = entry.time;
        save.values.emplace_back(modifiedAtKey(m_storageKey), json::Value(std::int64_t(entry.time)));
    }
    enqueueSave(std::move(save));
}

void DrawingController::onChannelPost(const void *store, const QString &key, const void *sender)
{
    if (sender == this || m_disposed || store != &m_store || key != m_storageKey)
        return;
    ui::startDetached(this, loadDrawings(m_storageKey, m_fibDefaultsKey, m_timeframe, std::nullopt),
                      "Drawings reload failed: ");
}

} // namespace drawings
