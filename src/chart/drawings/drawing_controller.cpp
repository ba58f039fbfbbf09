/*
 * Holds the drawings of one storage key as shared immutable lists, edits them with undo and redo,
 * and keeps them in a preference store. An edit swaps in a new list and queues a save; one save at
 * a time runs on the background pool, and its result comes back to the controller's thread, where
 * a merge with another writer's document may be adopted. A load freezes unsaved work of the old
 * key, waits for the queue to drain, reads on the pool and then fills in the state. A post from
 * another controller for the same store and key starts such a load.
 */
#include "chart/drawings/drawing_controller.h"

#include "chart/drawings/drawing_change_channel.h"
#include "chart/drawings/drawing_document.h"
#include "chart/drawings/drawing_json.h"
#include "core/background_pool.h"
#include "platform/preferences.h"
#include "plot/view_transform_math.h"
#include "ui/async.h"

#include <QCoro/QCoroFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <utility>

namespace drawings {

namespace {

// Stands in for the chain's future when no save is pending, so callers can await it without a
// special case.
ui::Future<ui::Done> controllerCompletedFuture()
{
    ui::Completer<ui::Done> done;
    done.complete(ui::Done{});
    return done.future();
}

// One shared empty list, so m_drawings can be dereferenced before the first load and while one is
// running.
const DrawingList &controllerEmptyList()
{
    static const DrawingList empty = makeDrawingList({});
    return empty;
}

// Used for a document that went through a merge and exists as JSON values; runStoreJob joins the
// text of an unmerged one from ready-made parts.
QString controllerDocumentText(const json::Array &entries)
{
    json::Object document;
    document["version"] = kDocumentVersion;
    document["drawings"] = entries;
    return json::encodeText(json::Value(std::move(document)));
}

// The entries of a stored document text (version 1 or 2; no text: no entries); none for a text
// this version cannot read.
std::optional<json::Array> controllerStoredEntries(const std::optional<QString> &text)
{
    if (!text)
        return json::Array();
    const std::optional<json::Value> document = json::tryDecode(text->toUtf8());
    const json::Array *list = document ? json::array(*document, QStringLiteral("drawings")) : nullptr;
    const std::optional<double> version = document ? json::number(json::find(*document, QStringLiteral("version"))) : std::nullopt;
    // The version is compared as a double, so 2 and 2.0 both pass while 2.5 or 3 gives none.
    if (!list || !version || (*version != 1.0 && *version != 2.0))
        return std::nullopt;
    return *list;
}

// A value of another type looks like a missing one here. Code that must tell the two apart has to
// test the raw value, as readDocument does.
std::optional<QString> controllerStoredString(const std::optional<json::Value> &value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return json::toQString(value->get_string());
}

// Writes the fields "t" and "drawings" that syncedEntry() reads back; the two must change
// together.
QString syncedEntryText(const SyncedEntry &entry)
{
    json::Object o;
    o["t"] = std::int64_t(entry.time);
    o["drawings"] = entry.drawings;
    return json::encodeText(json::Value(std::move(o)));
}

} // namespace

// The companion values live under the document's own key plus a suffix, so changing a suffix would
// cut stored documents off from their time or synced entry.
QString modifiedAtKey(const QString &storageKey) { return storageKey + QStringLiteral("_modified_at"); }
QString syncedKey(const QString &storageKey) { return storageKey + QStringLiteral("_synced"); }

// Spellings with and without a slash share one document: "btc/usdt" and "BTCUSDT" both give
// "BTCUSDT".
QString drawingsSymbolKey(const QString &symbol)
{
    QString out = symbol;
    out.remove(QLatin1Char('/'));
    return out.toUpper();
}

// With the user suffix "_7" and the symbol "btc/usdt" this gives "price_drawings_v2_7_BTCUSDT".
QString drawingsStorageKey(const QString &userSuffix, const QString &symbol)
{
    return QStringLiteral("price_drawings_v2") + userSuffix + QLatin1Char('_') + drawingsSymbolKey(symbol);
}

QString fibDefaultsStorageKey(const QString &userSuffix) { return QStringLiteral("price_fib_defaults_v2") + userSuffix; }

// The closing underscore keeps a search for "BTCUSD" from matching keys of "BTCUSDT", and leaves
// exactly the timeframe as the rest of a key.
QString legacyDrawingsPrefix(const QString &userSuffix, const QString &symbol)
{
    return QStringLiteral("price_drawings_v1") + userSuffix + QLatin1Char('_') + drawingsSymbolKey(symbol) + QLatin1Char('_');
}

// One write as it runs on the background pool, and what it did.
struct DrawingController::StoreJob {
    QString key;
    // Set only when the document itself is to be written; otherwise the job covers just the time,
    // the agreed entry or the extra values.
    std::optional<DrawingSnapshot> document;
    std::optional<QString> base;  // the document text the snapshot was made from
    std::optional<qint64> time;
    // Goes to the synced key in the same store update as the document.
    std::optional<SyncedEntry> agreed;
    // Further key and value pairs, such as the Fibonacci defaults, that ride along with the
    // update.
    std::vector<std::pair<QString, json::Value>> values;
};

// The update callback fills every field but ok, which is the store's own answer, so the others can
// be set although ok is false.
struct DrawingController::StoreJobResult {
    bool ok = false;
    std::optional<QString> written;        // the document text now stored (or kept for a retry)
    qint64 time = 0;
    std::optional<DrawingEntries> merged;  // another writer's drawings were merged in: what is stored
    json::Array mergedEntries;
    bool trimmed = false;
};

DrawingController::DrawingController(platform::PreferenceStore &store, DrawingChangeChannel &changes, QObject *parent)
    : ui::Notifier(parent), m_store(store), m_changes(changes), m_drawings(controllerEmptyList())
{
    m_channelConnection = connect(&m_changes, &DrawingChangeChannel::posted, this, &DrawingController::onChannelPost);
}

DrawingController::~DrawingController()
{
    // Unmounting comes first, so results delivered further down notify no listener and waiting
    // coroutines stop at their ticket check.
    dispose();
    for (QFuture<void> &read : m_reads)
        read.waitForFinished();
    // Saves still queued are written: a document must not be lost because its chart closed. The
    // write under way ends first (its result is delivered here), then the rest are written here.
    m_ending = true;
    // Waiting ends the pool work but does not run the lambda it queued back to this object;
    // sendPostedEvents does that. m_ending is already set, so that lambda cannot start another
    // write.
    m_writeFuture.waitForFinished();
    if (m_writing)
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    while (!m_requests.empty()) {
        StoreRequest request = std::move(m_requests.front());
        m_requests.pop_front();
        // The members are still alive here, so a request without a frozen snapshot can take the
        // current drawings. From here on only the done callbacks hear of the outcome.
        const StoreJob job = prepareJob(request);
        const StoreJobResult result = runStoreJob(m_store, job);
        for (const auto &done : request.done)
            done(result.ok);
    }
    m_writing = false;
    // Releases whoever still waits on saveChainDone().
    completeChainWhenIdle();
}

// May be called more than once; the destructor calls it again. Writes already queued still run
// afterwards, only listeners and incoming channel posts are cut off.
void DrawingController::dispose()
{
    if (!m_mount.isMounted())
        return;
    m_mount.unmount();
    disconnect(m_channelConnection);
}

void DrawingController::notifyNow()
{
    if (m_mount.isMounted())
        notifyListeners();
}

// The result is in microseconds, and an injected clock must use that unit too, because
// saveDrawings divides it by 1000.
qint64 DrawingController::nowMicros() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// ---- Reading ----------------------------------------------------------------------------------

bool DrawingController::isVisible(const ChartDrawing &d) const
{
    // A shared Fibonacci drawing ignores its own timeframe. It shows when the unit of the current
    // timeframe is among its groups, and is hidden when the timeframe has no unit.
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
    for (const StoredDrawingPtr &d : *m_drawings)
        if (isVisible(d->drawing()))
            out.push_back(d->drawing());
    return out;
}

QString DrawingController::encodeDrawingsJson() const { return QString::fromUtf8(snapshot().entriesText()); }

json::Array DrawingController::drawingsJsonList() const { return snapshot().toJson(); }

// Kept entries are raw JSON outside the drawing list, but their ids are searched as well, so a new
// drawing cannot take one of them.
bool DrawingController::holdsId(const QString &id) const
{
    for (const StoredDrawingPtr &d : *m_drawings)
        if (d->drawing().id == id)
            return true;
    for (const json::Value &k : m_kept)
        if (json::string(json::find(k, QStringLiteral("id"))) == id)
            return true;
    return false;
}

QString DrawingController::newDrawingId() const
{
    return newRandomDrawingId([this](const QString &id) { return holdsId(id); }, m_idSource);
}

// Neither records history nor saves nor notifies. Callers do that themselves, as adoptMerge and
// applyRemoteEntries do.
void DrawingController::setDrawings(std::vector<ChartDrawing> list)
{
    m_drawings = makeDrawingList(std::move(list));
}

// ---- Editing ----------------------------------------------------------------------------------

void DrawingController::setTool(DrawingTool tool)
{
    m_tool = tool;
    // The selection goes even when the tool stays the same, which is why commitNewDrawing selects
    // its new drawing again after calling this.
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

// A step is a pointer to an immutable list, so it copies no drawings. At kMaxUndoSteps the oldest
// step makes room for the new one.
void DrawingController::pushUndo()
{
    if (m_undoStack.size() >= std::size_t(kMaxUndoSteps))
        m_undoStack.erase(m_undoStack.begin());
    m_undoStack.push_back(m_drawings);
}

void DrawingController::replaceDrawings(std::vector<ChartDrawing> list) { replaceList(makeDrawingList(std::move(list))); }

void DrawingController::replaceList(DrawingList list)
{
    // A running load replaces the list when it ends, so an edit made meanwhile would be lost and
    // is refused instead.
    if (m_loading)
        return;
    // The old list has to be pushed before m_drawings changes, and the save has to follow the
    // change: with no write under way, saveDrawings takes its snapshot at once.
    pushUndo();
    m_redoStack.clear();
    m_drawings = std::move(list);
    saveDrawings();
    notifyNow();
}

void DrawingController::updateDrawing(const ChartDrawing &drawing)
{
    // An invalid drawing or an unknown id leaves everything as it was and adds no undo step.
    if (!isValidDrawing(drawing.tool, drawing.points))
        return;
    const std::vector<StoredDrawingPtr> &now = *m_drawings;
    const auto it = std::find_if(now.begin(), now.end(), [&](const StoredDrawingPtr &d) { return d->drawing().id == drawing.id; });
    if (it == now.end())
        return;
    // Only pointers are copied. The unchanged drawings stay shared with the history and keep any
    // written form already made for them.
    std::vector<StoredDrawingPtr> list = now;
    list[std::size_t(it - now.begin())] = std::make_shared<const StoredDrawing>(drawing);
    replaceList(std::make_shared<const std::vector<StoredDrawingPtr>>(std::move(list)));
}

void DrawingController::setColour(quint32 colour)
{
    m_defaultColor = colour;
    const DrawingListView now = drawings();
    const auto it = m_selectedId ? std::find_if(now.begin(), now.end(), [&](const ChartDrawing &d) { return d.id == *m_selectedId; })
                                 : now.end();
    // Without a selected drawing, or when it already has this colour, just the default for new
    // drawings changes, so there is no undo step and no save.
    if (it == now.end() || it->color == colour) {
        notifyNow();
        return;
    }
    DrawingChanges changes;
    changes.color = colour;
    if (it->tool == DrawingTool::Fibonacci) {
        // The other Fibonacci options are carried over; a drawing without any starts from a plain
        // FibSettings.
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
    // Copied because the selection is reset before the loop compares against it.
    const QString id = *m_selectedId;
    m_selectedId.reset();
    std::vector<StoredDrawingPtr> list;
    list.reserve(m_drawings->size());
    for (const StoredDrawingPtr &d : *m_drawings)
        if (d->drawing().id != id)
            list.push_back(d);
    replaceList(std::make_shared<const std::vector<StoredDrawingPtr>>(std::move(list)));
}

bool DrawingController::addDrawing(ChartDrawing drawing)
{
    // Kept entries count towards the document limit, since they are stored alongside the drawings.
    if (m_loading || m_drawings->size() + m_kept.size() >= std::size_t(kMaxDocumentDrawings)
        || !isValidDrawing(drawing.tool, drawing.points))
        return false;
    // A second limit applies to what the current timeframe shows, so a document with room left can
    // still refuse a drawing.
    if (int(visibleDrawings().size()) >= kMaxVisibleDrawings)
        return false;
    // An empty or already used id is replaced, so the caller must read the final id from
    // m_selectedId.
    if (drawing.id.isEmpty() || holdsId(drawing.id))
        drawing.id = newDrawingId();
    // Set before replaceList, so its one notification covers both the new drawing and the
    // selection.
    m_selectedId = drawing.id;
    if (!drawing.timeframe && !m_timeframe.isEmpty())
        drawing.timeframe = m_timeframe;
    if (drawing.tool == DrawingTool::Fibonacci && !drawing.fib)
        drawing.fib = m_fibDefaults;
    std::vector<StoredDrawingPtr> list = *m_drawings;
    list.push_back(std::make_shared<const StoredDrawing>(std::move(drawing)));
    replaceList(std::make_shared<const std::vector<StoredDrawingPtr>>(std::move(list)));
    return true;
}

void DrawingController::selectDrawing(std::optional<QString> id)
{
    m_selectedId = std::move(id);
    notifyNow();
}

void DrawingController::setPreviewDrawing(std::optional<ChartDrawing> drawing)
{
    if (!m_mount.isMounted())
        return;
    // The preview is held apart from the list, so it is neither saved nor undoable.
    m_previewDrawing = std::move(drawing);
    notifyNow();
}

// Needs no m_loading check: a load empties both stacks when it starts, and replaceList pushes
// nothing while it runs.
void DrawingController::undo()
{
    if (m_undoStack.empty())
        return;
    m_redoStack.push_back(m_drawings);
    m_drawings = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    // The restored list may not contain the selected drawing.
    m_selectedId.reset();
    // An undo is saved like an edit, with a new time, so the restored state counts as the latest
    // version.
    saveDrawings();
    notifyNow();
}

void DrawingController::redo()
{
    if (m_redoStack.empty())
        return;
    // No size check is needed, because each redo step came from an undo that took one step off
    // this stack. With lists L0 then L1, undo shows L0 and holds L1 for redo; redo puts L0 back
    // here.
    m_undoStack.push_back(m_drawings);
    m_drawings = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    m_selectedId.reset();
    saveDrawings();
    notifyNow();
}

QCoro::Task<DrawingController::CommitResult> DrawingController::commitNewDrawing(DrawingTool tool,
                                                                                 std::vector<DrawingPoint> points,
                                                                                 TextPrompt askText,
                                                                                 std::function<bool()> stillShown)
{
    // Remembered so that an answer arriving after a switch to another document is not added to
    // that one.
    const QString key = m_storageKey;
    if (!isValidDrawing(tool, points))
        co_return CommitResult::InvalidAnchors;
    QString text;
    if (tool == DrawingTool::Text) {
        if (!askText)
            co_return CommitResult::Dropped;
        const ui::Generation::Ticket mounted = m_mount.ticket();
        const std::optional<QString> answer = co_await askText();
        // The controller may have been disposed while the prompt was open, so the ticket is tested
        // before any member is used. No answer means the prompt was cancelled.
        if (!mounted || !answer)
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
    if (!addDrawing(std::move(drawing)))
        co_return CommitResult::LimitReached;
    // setTool clears the selection addDrawing has just made, so the id is saved first and selected
    // again.
    const std::optional<QString> id = m_selectedId;
    setTool(DrawingTool::Cursor);
    selectDrawing(id);
    co_return CommitResult::Added;
}

// ---- Hit tests and the price panel's pointers -------------------------------------------------

HitScene DrawingController::hitScene(const std::vector<ChartDrawing> &shown, const ChartPointMapper &mapper) const
{
    // The scene refers to the list and the mapper without copying them, so both must outlive it;
    // claimsPointer holds the list in a local for that.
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
        // A pointer held by the drawing layer is only recorded here, for its release to be
        // recognised; no pan starts.
        state.drawingPointer = pointer.id;
        host.freezePriceRange();
        return;
    }
    if (state.multiTouch || m_tool != DrawingTool::Cross || !pointer.dragKind)
        return;
    state.panPointer = pointer.id;
    host.freezePriceRange();
    // A pan starts from zero distance with no load triggered, so leftovers of the previous drag
    // cannot set off a load.
    state.panDistance = 0.0;
    state.olderLoadTriggered = false;
}

void DrawingController::onPricePanelPointerMove(PricePanelPointerHost &host, const PanelPointer &pointer) const
{
    PanelPointerState &state = host.panelPointerState();
    if (m_pointerCaptured || state.multiTouch || state.panPointer != pointer.id)
        return;
    if (!pointer.dragKind) {
        // A move that no longer carries a drag kind ends the pan just as a pointer up does.
        host.resetChartDragState();
        return;
    }
    // The sum is signed: moves of 30 and then -10 leave 20. Once the threshold is met,
    // olderLoadTriggered keeps later moves of this pan from asking again.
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
    // Goes by the recorded id and not by m_pointerCaptured, since the capture may already be over
    // when the pointer comes up.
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
    // The future completes when the queue is empty and no write is running, so requests added
    // while someone waits prolong the wait.
    return m_chainIdle ? m_chainIdle->future() : controllerCompletedFuture();
}

void DrawingController::enqueueRequest(StoreRequest request)
{
    if (!m_chainIdle)
        m_chainIdle.emplace();
    // Requests of one key that wait together become one write of the latest state.
    if (!m_requests.empty() && m_requests.back().key == request.key && !m_requests.back().frozen && !request.frozen) {
        // The document is only a flag at this stage and its content is taken when the write
        // starts. Three edits during a running write therefore become one request with the third
        // edit's time, and every done callback is still called. A frozen request stays separate
        // because its content is fixed.
        StoreRequest &last = m_requests.back();
        last.document = last.document || request.document;
        if (request.time)
            last.time = request.time;
        if (request.agreed)
            last.agreed = std::move(request.agreed);
        for (auto &value : request.values)
            last.values.push_back(std::move(value));
        last.postsChange = last.postsChange || request.postsChange;
        for (auto &done : request.done)
            last.done.push_back(std::move(done));
    } else {
        m_requests.push_back(std::move(request));
    }
    startNextRequest();
}

// The controller leaves its key (a load): a document still to be written is taken as it is now.
void DrawingController::freezePendingDocument()
{
    for (StoreRequest &request : m_requests) {
        if (request.key == m_storageKey && request.document && !request.frozen) {
            // Without the frozen copy, prepareJob would later take the new key's drawings and
            // write them under the old key.
            request.frozen = snapshot();
            request.frozenBase = m_storedText;
        }
    }
}

// Runs on the controller's thread and gives the pool its own data. The done callbacks and
// postsChange stay in the request for finishRequest.
DrawingController::StoreJob DrawingController::prepareJob(StoreRequest &request)
{
    StoreJob job;
    job.key = request.key;
    if (request.document) {
        if (request.frozen) {
            job.document = std::move(request.frozen);
            job.base = std::move(request.frozenBase);
        } else {
            // Taken when the write starts and not when it was asked for, so edits made in between
            // are included.
            job.document = snapshot();
            job.base = m_storedText;
        }
    }
    job.time = request.time;
    job.agreed = std::move(request.agreed);
    job.values = std::move(request.values);
    return job;
}

void DrawingController::startNextRequest()
{
    // One write at a time: a second one started before the first reported back would carry the old
    // base text and mistake the first one's document for another writer's.
    if (m_writing || m_ending || m_requests.empty())
        return;
    m_writing = true;
    auto request = std::make_shared<StoreRequest>(std::move(m_requests.front()));
    m_requests.pop_front();
    auto job = std::make_shared<const StoreJob>(prepareJob(*request));
    platform::PreferenceStore *store = &m_store;
    // The destructor waits for this work, so the controller outlives it.
    m_writeFuture = QtConcurrent::run(core::backgroundPool(), [this, store, request, job] {
        auto result = std::make_shared<StoreJobResult>(runStoreJob(*store, *job));
        QMetaObject::invokeMethod(this, [this, request, job, result] {
            // Cleared first, so a done callback that queues a save can start it at once.
            // finishRequest must run before the next request starts, because it updates the
            // m_storedText that prepareJob uses as the base.
            m_writing = false;
            finishRequest(std::move(*request), *job, *result);
            startNextRequest();
            completeChainWhenIdle();
        }, Qt::QueuedConnection);
    });
}

void DrawingController::completeChainWhenIdle()
{
    if (m_writing || !m_requests.empty() || !m_chainIdle)
        return;
    // Moved out and reset before completing, since a resumed waiter may queue a new save, which
    // then needs a completer of its own.
    ui::Completer<ui::Done> idle = std::move(*m_chainIdle);
    m_chainIdle.reset();
    idle.complete(ui::Done{});
}

// Runs on a pool thread, or on the controller's thread during destruction, so it works from the
// store and the job alone and touches no member.
DrawingController::StoreJobResult DrawingController::runStoreJob(platform::PreferenceStore &store, const StoreJob &job)
{
    StoreJobResult result;
    const QString timeKey = modifiedAtKey(job.key);
    QStringList keys{job.key, timeKey};
    result.ok = store.updateValues(keys, [&](const platform::PreferenceStore::StoredValues &current) {
        platform::PreferenceStore::ValueWrites writes = job.values;
        if (job.document) {
            qint64 time = job.time.value_or(0);
            const std::optional<QString> stored = controllerStoredString(current.at(job.key));
            // What another writer stored that this version cannot read (damaged, or of a newer
            // version) is written over, as a load followed by an edit would.
            const std::optional<json::Array> theirs = stored == job.base ? std::nullopt : controllerStoredEntries(stored);
            // A stored text equal to the base means nobody else wrote since, and no merge is
            // needed. The test is on exact text, so m_storedText must stay exactly what was last
            // read or written.
            if (!theirs) {
                // The document is this controller's own: its text from the drawings' written forms.
                result.written = QString::fromUtf8(QByteArrayLiteral("{\"version\":") + QByteArray::number(kDocumentVersion)
                                                   + QByteArrayLiteral(",\"drawings\":") + job.document->entriesText() + '}');
            } else {
                // Another writer stored this document since it was read here: both versions
                // are merged by id before this one replaces it.
                json::Array entries = job.document->toJson();
                const std::optional<json::Value> &otherTime = current.at(timeKey);
                // A missing time, or one that is not an integer, counts as 0, so this controller's
                // version then ranks as the newer.
                const qint64 theirTime = otherTime && otherTime->is_int64() ? otherTime->get_int64() : 0;
                // Passes the common base, this controller's entries, the other writer's entries
                // and whether this version is at least as new; equal times favour this one.
                json::Array merged = mergeDrawingEntries(controllerStoredEntries(job.base).value_or(json::Array()), entries,
                                                         *theirs, time >= theirTime);
                // Two documents within the limit can exceed it together, so the merge is cut down
                // before it is stored.
                result.trimmed = limitDrawingEntries(merged);
                // If the merge equals what this controller already had, merged stays unset and the
                // history survives, as adoptMerge is not called.
                if (normalizedEntriesText(merged) != normalizedEntriesText(entries)) {
                    result.merged = readDrawingEntries(merged);
                    result.mergedEntries = merged;
                    entries = std::move(merged);
                    // A merge that changed something must be newer than the version it replaces:
                    // times 100 here and 250 there give 251, while 300 and 250 keep 300.
                    time = std::max(time, theirTime + 1);
                }
                result.written = controllerDocumentText(entries);
            }
            result.time = time;
            writes.emplace_back(job.key, json::str(*result.written));
            writes.emplace_back(timeKey, json::Value(std::int64_t(time)));
        } else if (job.time) {
            // A new time without a document, as recordSynced asks for with restamp.
            result.time = *job.time;
            writes.emplace_back(timeKey, json::Value(std::int64_t(*job.time)));
        }
        if (job.agreed)
            writes.emplace_back(syncedKey(job.key), json::str(syncedEntryText(*job.agreed)));
        return writes;
    });
    return result;
}

void DrawingController::finishRequest(StoreRequest request, const StoreJob &job, const StoreJobResult &result)
{
    // By now the controller may be disposed or on another key; the result then changes none of its
    // state, but is still posted and passed to the callbacks.
    const bool current = m_mount.isMounted() && request.key == m_storageKey;
    // During a load, even of the same key, the stored text and the drawings will come from the
    // read that follows.
    if (current && !m_loading) {
        if (result.written)
            m_storedText = result.written;
        if (result.merged)
            adoptMerge(job, result);
    }
    // Other controllers reload on this, so it waits for a successful write. Passing this as the
    // sender lets onChannelPost skip its own posts.
    if (result.ok && request.postsChange)
        m_changes.post(&m_store, request.key, this);
    // The two are equal exactly when the error state has to flip: success with an error showing,
    // or failure with none. A second success in a row notifies nobody.
    if (current && result.ok == m_storageError) {
        m_storageError = !result.ok;
        notifyNow();
    }
    if (current && result.trimmed)
        reportTrimmed();
    for (const auto &done : request.done)
        done(result.ok);
}

// What another window stored was merged into this controller's write: the controller shows the
// merge (and keeps the edits made since the write began). The history ends here, as after
// taking the server's version.
void DrawingController::adoptMerge(const StoreJob &job, const StoreJobResult &result)
{
    DrawingEntries entries = *result.merged;
    // The lists are compared by pointer, which is enough because an edit makes a new list. If the
    // write took A and B, another window added C and the user has since added D, the second merge
    // joins A, B, D with A, B, C over the base A, B.
    if (job.document && (m_drawings != job.document->drawings || m_kept != job.document->kept)) {
        const json::Array mine = drawingsJsonList();
        entries = readDrawingEntries(mergeDrawingEntries(job.document->toJson(), mine, result.mergedEntries, true));
    }
    // No save is queued for edits made since the write began, as each of them has queued its own.
    setDrawings(std::move(entries.drawings));
    m_kept = std::move(entries.kept);
    m_undoStack.clear();
    m_redoStack.clear();
    if (m_selectedId && !holdsId(*m_selectedId))
        m_selectedId.reset();
    // The time may only move forward, so the next edit is stamped later than the merge.
    m_modifiedAtMs = std::max(m_modifiedAtMs, result.time);
    notifyNow();
}

void DrawingController::reportTrimmed()
{
    if (m_mount.isMounted())
        Q_EMIT drawingsTrimmed();
}

void DrawingController::queueDocumentSave(qint64 time, const std::optional<SyncedEntry> &agreed)
{
    // Updated at once and not when the write ends, so an edit made before then already gets a
    // later time.
    m_modifiedAtMs = time;
    m_hasLocalDocument = true;
    StoreRequest request;
    request.key = m_storageKey;
    request.document = true;
    request.time = time;
    request.agreed = agreed;
    request.postsChange = true;
    enqueueRequest(std::move(request));
}

void DrawingController::saveDrawings(std::optional<qint64> time)
{
    qint64 t = 0;
    if (time) {
        t = *time;
    } else {
        t = nowMicros() / 1000;
        // Keeps times strictly increasing when the clock stands still or goes back: with 5000
        // stored and a clock at 4990, the save gets 5001.
        if (t <= m_modifiedAtMs)
            t = m_modifiedAtMs + 1;
    }
    queueDocumentSave(t, std::nullopt);
}

QCoro::Task<void> DrawingController::saveFibDefaults(FibSettings options, quint32 colour)
{
    // In effect at once, so a drawing added before the write ends already uses the new options.
    m_fibDefaults = options;
    m_defaultColor = colour;
    json::Object value = fibSettingsToJson(options);
    value["baseColor"] = std::int64_t(colour);
    const QString key = m_fibDefaultsKey.isEmpty() ? m_storageKey + QStringLiteral("_fib_defaults") : m_fibDefaultsKey;
    ui::Completer<bool> written;
    StoreRequest request;
    // Filed under the document's key, so it can join a waiting save, and its post makes other
    // controllers on that document reload and read the new defaults.
    request.key = m_storageKey;
    request.values.emplace_back(key, json::str(json::encodeText(json::Value(std::move(value)))));
    request.postsChange = true;
    request.done.push_back([written](bool ok) mutable { written.complete(ok); });
    enqueueRequest(std::move(request));
    const ui::Future<bool> result = written.future();
    co_await result;
}

// What a load reads of the store, read and decoded on the background pool (the store is
// thread-safe): the document, its time, the Fibonacci defaults and, without a document, the
// drawings of the older per-timeframe keys. The drawings' written forms are made there too, so
// that comparing the loaded list with an earlier one costs the UI thread no encoding.
struct DrawingController::LoadedDocument {
    std::optional<QString> storedText;  // the document text as stored (none: no document)
    qint64 modifiedAt = 0;
    FibSettings fibDefaults;
    std::optional<quint32> baseColor;
    // Set only for a readable document of a known version, so storedText can be present while this
    // is false.
    bool hasDocument = false;
    bool failed = false;  // the document text is not JSON
    // Set when the older keys gave at least one drawing; loadDrawings then saves them under the
    // new key.
    bool migrated = false;
    DrawingList drawings;
    json::Array kept;
};

DrawingController::LoadedDocument DrawingController::readDocument(platform::PreferenceStore &store, const QString &key,
                                                                  const QString &fibKey,
                                                                  const std::optional<QString> &legacyPrefix)
{
    LoadedDocument out;
    // Kept beside storedText because it also shows a value that is not a string.
    const std::optional<json::Value> stored = store.value(key);
    out.modifiedAt = store.getInt(modifiedAtKey(key)).value_or(0);
    out.storedText = controllerStoredString(stored);

    // The Fibonacci defaults; a bad value gives a new drawing's options and keeps the colour.
    if (const std::optional<QString> text = store.getString(fibKey)) {
        if (const std::optional<json::Value> defaults = json::tryDecode(text->toUtf8())) {
            out.fibDefaults = fibSettingsFromJson(*defaults);
            out.baseColor = colorFromJson(json::find(*defaults, QStringLiteral("baseColor")));
        }
    }

    DrawingEntries entries;
    // Any stored value, even an unreadable one, rules out reading the older keys, so migrated
    // drawings cannot replace an existing document.
    if (stored) {
        const std::optional<json::Value> document =
            stored->is_string() ? json::tryDecode(out.storedText->toUtf8()) : std::nullopt;
        if (!document) {
            out.failed = true;
        } else if (const json::Array *list = json::array(*document, QStringLiteral("drawings"))) {
            const json::Value *version = json::find(*document, QStringLiteral("version"));
            const bool number = version && (version->is_int64() || version->is_uint64() || version->is_double());
            const std::optional<double> v = number ? json::number(version) : std::nullopt;
            if (v && (*v == 1.0 || *v == 2.0)) {
                out.hasDocument = true;
                entries = readDrawingEntries(*list);
            }
        }
    } else if (legacyPrefix) {
        // The drawings of the older per-timeframe keys, once; those keys stay as they are.
        std::set<QString> ids;
        for (const QString &legacyKey : store.keysWithPrefix(*legacyPrefix)) {
            const QString legacyTimeframe = legacyKey.mid(legacyPrefix->size());
            // The prefix can match keys whose remainder is no timeframe; they are skipped.
            if (!timeframeUnit(legacyTimeframe))
                continue;
            const std::optional<QString> text = store.getString(legacyKey);
            const std::optional<json::Value> legacy = text ? json::tryDecode(text->toUtf8()) : std::nullopt;
            const json::Array *list = legacy ? json::array(*legacy, QStringLiteral("drawings")) : nullptr;
            if (!list || !legacy->is_object())
                continue;
            // The limit holds for each older key separately and counts entries before they are
            // checked.
            const std::size_t count = std::min<std::size_t>(list->size(), kMaxLegacyDrawings);
            for (std::size_t i = 0; i < count; ++i) {
                std::optional<ChartDrawing> d = drawingFromJson((*list)[i]);
                if (!d)
                    continue;
                // The timeframe goes into the id, because two older keys may use the same one: "7"
                // under "1h" becomes "1h:7". Within one key the first of two equal ids wins.
                d->id = legacyTimeframe + QLatin1Char(':') + d->id;
                d->timeframe = legacyTimeframe;
                if (ids.insert(d->id).second)
                    entries.drawings.push_back(std::move(*d));
            }
        }
        out.migrated = !entries.drawings.empty();
    }
    out.drawings = makeDrawingList(std::move(entries.drawings));
    for (const StoredDrawingPtr &d : *out.drawings)
        d->json();
    out.kept = std::move(entries.kept);
    return out;
}

QCoro::Task<void> DrawingController::loadDrawings(QString key, std::optional<QString> fibKey, QString timeframe,
                                                  std::optional<QString> legacyPrefix)
{
    // Has to come before the key, the drawings and the stored text change, since it copies all of
    // them for the old key.
    freezePendingDocument();
    // A newer load makes this ticket stale, so an overtaken load stops after its next wait and
    // does not overwrite the newer one's state.
    const ui::Generation::Ticket load = m_loads.next();
    const ui::Generation::Ticket mounted = m_mount.ticket();
    m_storageKey = key;
    m_timeframe = timeframe;
    m_fibDefaultsKey = fibKey ? *fibKey : key + QStringLiteral("_fib_defaults");
    m_previewDrawing.reset();
    m_pointerCaptured = false;
    // What the controller held is let go on the pool: a large document takes a while to free.
    std::vector<DrawingList> retired = std::move(m_undoStack);
    retired.insert(retired.end(), std::make_move_iterator(m_redoStack.begin()), std::make_move_iterator(m_redoStack.end()));
    // The exchange leaves the shared empty list behind, so readers still find a valid list during
    // the load.
    retired.push_back(std::exchange(m_drawings, controllerEmptyList()));
    std::optional<QString> retiredText = std::exchange(m_storedText, std::nullopt);
    m_kept = json::Array();
    m_selectedId.reset();
    m_undoStack.clear();
    m_redoStack.clear();
    m_loading = true;
    notifyNow();

    // Pending writes must reach the store before it is read, or a reload of the same key could
    // bring back a text older than this controller's own last edit.
    const ui::Future<ui::Done> chain = saveChainDone();
    co_await chain;
    if (!mounted || !load)
        co_return;

    // Read on the pool; the destructor waits for the reads still running (they use the store).
    auto result = std::make_shared<LoadedDocument>();
    QFuture<void> reading =
        QtConcurrent::run(core::backgroundPool(), [store = &m_store, result, key, fibKey = m_fibDefaultsKey, legacyPrefix,
                                                   retired = std::move(retired), retiredText = std::move(retiredText)]() mutable {
            retired.clear();
            retiredText.reset();
            *result = readDocument(*store, key, fibKey, legacyPrefix);
        });
    // Drops finished reads, so the list does not grow with every load.
    std::erase_if(m_reads, [](const QFuture<void> &f) { return f.isFinished(); });
    m_reads.push_back(reading);
    co_await reading;
    if (!mounted || !load)
        co_return;
    LoadedDocument &read = *result;

    // No wait follows until m_loading is cleared, so listeners see the loaded state only as a
    // whole.
    m_modifiedAtMs = read.modifiedAt;
    m_storedText = std::move(read.storedText);
    m_fibDefaults = read.fibDefaults;
    if (read.baseColor)
        m_defaultColor = *read.baseColor;
    m_hasLocalDocument = read.hasDocument;
    m_drawings = std::move(read.drawings);
    m_kept = std::move(read.kept);
    // Goes straight to saveDrawings: replaceList would refuse while m_loading is set, and would
    // add an undo step.
    if (read.migrated)
        saveDrawings();
    // Replaces an error left by an earlier write with the outcome of this read.
    m_storageError = read.failed;
    m_loading = false;
    notifyNow();
}

// ---- Synchronisation --------------------------------------------------------------------------

std::optional<SyncedEntry> DrawingController::syncedEntry() const
{
    // Read directly from the store, so an entry still waiting in the queue is not seen; await
    // saveChainDone() first where that matters.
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
    // A list that arrives during a load, with a negative time or above the limit is dropped
    // without a report.
    if (m_loading || t < 0 || list.size() > std::size_t(kMaxDocumentDrawings))
        co_return;
    co_await applyRemoteEntries(readDrawingEntries(list), t, std::move(agreed));
}

QCoro::Task<void> DrawingController::applyRemoteEntries(DrawingEntries entries, qint64 t, std::optional<SyncedEntry> agreed)
{
    // Checked again for callers that arrive with entries already read.
    if (m_loading || t < 0 || entries.drawings.size() + entries.kept.size() > std::size_t(kMaxDocumentDrawings))
        co_return;
    setDrawings(std::move(entries.drawings));
    m_kept = std::move(entries.kept);
    m_selectedId.reset();
    m_undoStack.clear();
    m_redoStack.clear();
    {
        const ui::BusyScope applying(m_applyingRemote);  // no await inside: the flag outlives it
        // Saved with the given time and not a fresh one, so the local copy carries the time of the
        // version it came from. The flag is up while listeners run, so they can tell this from a
        // local edit.
        queueDocumentSave(t, agreed);
        notifyNow();
    }
    const ui::Future<ui::Done> chain = saveChainDone();
    co_await chain;
}

void DrawingController::recordSynced(SyncedEntry entry, bool restamp)
{
    // postsChange stays off, as the drawings themselves do not change and other controllers have
    // nothing to reload.
    StoreRequest request;
    request.key = m_storageKey;
    if (restamp) {
        // The time has to be read before the entry is moved into the request.
        m_modifiedAtMs = entry.time;
        request.time = entry.time;
    }
    request.agreed = std::move(entry);
    enqueueRequest(std::move(request));
}

void DrawingController::onChannelPost(const void *store, const QString &key, const void *sender)
{
    // The store and sender pointers are only compared, never dereferenced.
    if (sender == this || !m_mount.isMounted() || store != &m_store || key != m_storageKey)
        return;
    // The load freezes edits still queued here and has them written, merged with the other
    // controller's document where it is readable, before it reads. No legacy prefix is passed,
    // since the post follows a save under this key. Undo history and selection end with the
    // reload.
    ui::startDetached(this, loadDrawings(m_storageKey, m_fibDefaultsKey, m_timeframe, std::nullopt),
                      "Drawings reload failed: ");
}

} // namespace drawings
