#pragma once
// The drawings of one document (one user, workspace and symbol, every timeframe) and the state
// around them: the timeframe the chart shows, the active tool, the colour for new drawings, the
// selection, a preview drawing, the undo and redo history, and the document's storage on the
// device. Every change notifies; the chart, the drawing layer, the painter and the toolbar listen.
//
// Storage: one document per key, {"version": 2, "drawings": [...]}, with its modification time at
// key + "_modified_at" (it only grows) and the last version agreed with the server at
// key + "_synced"; the document and its time go in one atomic write. Saves run one after another
// on the save chain, and a load waits for it. The document is encoded and written on the
// background pool: an edit only takes a copy of the list, saves queued while one is written
// become one write of the latest state, and the state of the last edit is always the one that
// lands. Each write is one read-modify-write of the store (PreferenceStore::updateValues): when
// another writer (a second window of the application on the same file) stored the document since
// this controller read or wrote it, both versions are merged by id (as the server copy is) before
// the write, and the controller then shows the merge. After every successful save the controller
// posts (key, itself) on the drawing change channel it was given (the application's one); every
// other controller of that channel, key and store reloads on a later turn of the event loop (the
// dashboard card and the full chart of one symbol).
//
// Loads clear everything and refuse edits until they end; the document is read and decoded on the
// background pool, and only the newest load may finish (each holds a ticket of the load
// generation). After dispose() (the end of the controller's mount)
// nothing notifies and late results are dropped; queued saves are still written (the destructor
// waits for them).
#include "chart/drawings/chart_drawing.h"
#include "chart/drawings/chart_point_mapper.h"
#include "chart/drawings/drawing_document.h"
#include "core/json.h"
#include "ui/future.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QMetaObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
class PreferenceStore;
}

namespace drawings {

class DrawingChangeChannel;

inline constexpr int kMaxUndoSteps = 50;
inline constexpr int kMaxLegacyDrawings = 250;
inline constexpr int kDocumentVersion = 2;

// The store keys of one document.
QString modifiedAtKey(const QString &storageKey);
QString syncedKey(const QString &storageKey);
// "price_drawings_v2" + suffix + "_" + SYMBOL, SYMBOL being the symbol without "/" in upper case.
QString drawingsSymbolKey(const QString &symbol);
QString drawingsStorageKey(const QString &userSuffix, const QString &symbol);
QString fibDefaultsStorageKey(const QString &userSuffix);
QString legacyDrawingsPrefix(const QString &userSuffix, const QString &symbol);

// The last version of a document both this device and the server held.
struct SyncedEntry {
    qint64 time = 0;
    json::Array drawings;
};


// What the price panel's pointer handlers read and change of the chart.
struct PanelPointerState {
    std::optional<int> drawingPointer;
    std::optional<int> panPointer;
    double panDistance = 0.0;
    bool olderLoadTriggered = false;
    bool olderLoadArmed = false;  // the older-history re-arm flag
    bool multiTouch = false;      // two or more touch pointers down
};

class PricePanelPointerHost {
public:
    virtual ~PricePanelPointerHost() = default;
    virtual PanelPointerState &panelPointerState() = 0;
    virtual double horizontalTranslation() const = 0;
    virtual void freezePriceRange() = 0;
    virtual void scheduleChartSettle() = 0;
    virtual void resetChartDragState() = 0;
    virtual void maybeLoadOlderOnPan() = 0;
};

struct PanelPointer {
    int id = 0;
    bool dragKind = false;  // a mouse with the primary button down, touch or a stylus
    double dx = 0.0;        // horizontal movement of a move
};

class DrawingController : public ui::Notifier {
    Q_OBJECT
public:
    enum class CommitResult { Added, InvalidAnchors, LimitReached, Dropped };

    // `changes` carries the saves of every controller of the run (the application context's channel).
    DrawingController(platform::PreferenceStore &store, DrawingChangeChannel &changes, QObject *parent = nullptr);
    ~DrawingController() override;

    // Microseconds since the epoch (the system clock when empty); saves use it in milliseconds.
    void setClock(std::function<qint64()> microseconds) { m_clock = std::move(microseconds); }
    // The random numbers new ids are made of (the system's generator when empty).
    void setIdSource(std::function<quint64()> random) { m_idSource = std::move(random); }

    // ---- Reading ----
    DrawingTool tool() const { return m_tool; }
    quint32 defaultColor() const { return m_defaultColor; }
    DrawingListView drawings() const { return DrawingListView(m_drawings); }
    // The drawings and the kept entries as they are now (for work off the UI thread).
    DrawingSnapshot snapshot() const { return {m_drawings, m_kept}; }
    // Entries of the document this version does not show (written back as they came).
    const json::Array &keptEntries() const { return m_kept; }
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    const QString &storageKey() const { return m_storageKey; }
    const QString &timeframe() const { return m_timeframe; }
    const QString &fibDefaultsKey() const { return m_fibDefaultsKey; }
    const FibSettings &fibDefaults() const { return m_fibDefaults; }
    const std::optional<ChartDrawing> &previewDrawing() const { return m_previewDrawing; }
    bool pointerCaptured() const { return m_pointerCaptured; }
    bool isLoading() const { return m_loading; }
    bool storageError() const { return m_storageError; }
    bool applyingRemote() const { return m_applyingRemote; }
    bool hasLocalDocument() const { return m_hasLocalDocument; }
    qint64 modifiedAtMs() const { return m_modifiedAtMs; }
    // Raised by every load (tests tell a reload by it).
    int loadGeneration() const { return int(m_loads.value()); }
    // Stale once a newer load began or the controller is gone: work that awaits with the document
    // shown now takes one before its wait.
    ui::Generation::Ticket loadTicket() const { return m_loads.ticket(); }
    bool isDisposed() const { return !m_mount.isMounted(); }
    // Stale once the controller is disposed or destroyed (for work that awaits with it).
    ui::Generation::Ticket mountTicket() const { return m_mount.ticket(); }
    int undoDepth() const { return int(m_undoStack.size()); }
    int redoDepth() const { return int(m_redoStack.size()); }
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    const platform::PreferenceStore &store() const { return m_store; }

    std::vector<ChartDrawing> visibleDrawings() const;
    bool isVisible(const ChartDrawing &drawing) const;
    // The JSON text of every entry of the document in order (kept entries last), joined from the
    // drawings' written forms. To tell whether the drawings changed, compare snapshots
    // (DrawingSnapshot::sameEntries): the same answer without building the text.
    QString encodeDrawingsJson() const;
    json::Array drawingsJsonList() const;
    // An id for a new drawing: a random one (newRandomDrawingId) that no entry holds.
    QString newDrawingId() const;
    bool holdsId(const QString &id) const;

    // ---- Editing (each notifies when it changes anything) ----
    void setTool(DrawingTool tool);
    void setPointerCaptured(bool captured);
    void updateDrawing(const ChartDrawing &drawing);
    void setColour(quint32 colour);
    void deleteSelected();
    void replaceDrawings(std::vector<ChartDrawing> list);
    // False while loading, with 250 drawings visible, 10 000 in the document, or invalid anchors.
    // A drawing whose id the document holds already gets a new one.
    bool addDrawing(ChartDrawing drawing);
    void selectDrawing(std::optional<QString> id);
    void setPreviewDrawing(std::optional<ChartDrawing> drawing);
    void undo();
    void redo();
    // The anchors of a new drawing are complete. `askText` asks for the text of a text drawing
    // (none: cancelled); `stillShown` tells after that wait whether the layer is still there.
    using TextPrompt = std::function<QCoro::Task<std::optional<QString>>()>;
    QCoro::Task<CommitResult> commitNewDrawing(DrawingTool tool, std::vector<DrawingPoint> points, TextPrompt askText = {},
                                               std::function<bool()> stillShown = {});

    // ---- Hit tests on the visible drawings ----
    HitScene hitScene(const std::vector<ChartDrawing> &shown, const ChartPointMapper &mapper) const;
    bool claimsPointer(const ChartPointMapper &mapper, QPointF position) const;

    // ---- The chart's price panel pointers ----
    void onPricePanelPointerDown(PricePanelPointerHost &host, const PanelPointer &pointer) const;
    void onPricePanelPointerMove(PricePanelPointerHost &host, const PanelPointer &pointer) const;
    // Also for pointer cancel.
    void onPricePanelPointerUp(PricePanelPointerHost &host, const PanelPointer &pointer) const;

    // ---- Storage ----
    QCoro::Task<void> loadDrawings(QString key, std::optional<QString> fibKey, QString timeframe,
                                   std::optional<QString> legacyPrefix);
    // Queues the write of the document as it is now; `time` replaces the growing clock time.
    void saveDrawings(std::optional<qint64> time = std::nullopt);
    QCoro::Task<void> saveFibDefaults(FibSettings options, quint32 colour);
    // Completes when every save queued so far was written (or failed).
    ui::Future<ui::Done> saveChainDone() const;

    // ---- Synchronisation ----
    // The last version agreed with the server, read from the store (none when never agreed).
    std::optional<SyncedEntry> syncedEntry() const;
    // Takes a version from the server: the drawings, time `t`, no history. `agreed` is recorded
    // as the synced version in the same write. Nothing happens for more than 10 000 entries.
    QCoro::Task<void> applyRemoteDrawings(json::Array list, qint64 t, std::optional<SyncedEntry> agreed = std::nullopt);
    // The same with entries read already (off the UI thread).
    QCoro::Task<void> applyRemoteEntries(DrawingEntries entries, qint64 t, std::optional<SyncedEntry> agreed = std::nullopt);
    // The server now holds `entry`; `restamp` also moves the document's time to the entry's.
    void recordSynced(SyncedEntry entry, bool restamp = false);
    // A merge (with another window's or the server's version) held more than 10 000 drawings and
    // the newest were left out; the drawing layer tells the user.
    void reportTrimmed();

    // Marks the controller disposed, ends its change subscription and stops its notifications.
    void dispose();

Q_SIGNALS:
    void drawingsTrimmed();

private:
    // One write of the store queued on the save chain. The document itself is taken when the
    // write starts (`document`), or when the controller leaves the key (`frozen`).
    struct StoreRequest {
        QString key;
        bool document = false;
        std::optional<DrawingSnapshot> frozen;
        std::optional<QString> frozenBase;
        std::optional<qint64> time;  // the modification time written
        std::optional<SyncedEntry> agreed;
        std::vector<std::pair<QString, json::Value>> values;  // other keys (the Fibonacci defaults)
        bool postsChange = false;
        std::vector<std::function<void(bool ok)>> done;
    };
    struct StoreJob;
    struct StoreJobResult;
    static StoreJobResult runStoreJob(platform::PreferenceStore &store, const StoreJob &job);
    struct LoadedDocument;
    static LoadedDocument readDocument(platform::PreferenceStore &store, const QString &key, const QString &fibKey,
                                       const std::optional<QString> &legacyPrefix);

    void setDrawings(std::vector<ChartDrawing> list);
    // Every edit ends here: the history, the new list, its save and the notification.
    void replaceList(DrawingList list);
    void queueDocumentSave(qint64 time, const std::optional<SyncedEntry> &agreed);
    void notifyNow();
    qint64 nowMicros() const;
    void pushUndo();
    void enqueueRequest(StoreRequest request);
    void freezePendingDocument();
    StoreJob prepareJob(StoreRequest &request);
    void startNextRequest();
    void finishRequest(StoreRequest request, const StoreJob &job, const StoreJobResult &result);
    void adoptMerge(const StoreJob &job, const StoreJobResult &result);
    void completeChainWhenIdle();
    void onChannelPost(const void *store, const QString &key, const void *sender);

    platform::PreferenceStore &m_store;
    DrawingChangeChannel &m_changes;
    std::function<qint64()> m_clock;
    std::function<quint64()> m_idSource;
    QMetaObject::Connection m_channelConnection;
    DrawingTool m_tool = DrawingTool::Cross;
    quint32 m_defaultColor = kDefaultDrawingColor;
    DrawingList m_drawings;
    json::Array m_kept;
    std::optional<QString> m_selectedId;
    QString m_storageKey;
    QString m_timeframe;
    QString m_fibDefaultsKey;
    FibSettings m_fibDefaults;
    std::optional<ChartDrawing> m_previewDrawing;
    bool m_pointerCaptured = false;
    bool m_loading = true;
    bool m_storageError = false;
    bool m_applyingRemote = false;
    bool m_hasLocalDocument = false;
    qint64 m_modifiedAtMs = 0;
    std::vector<DrawingList> m_undoStack;
    std::vector<DrawingList> m_redoStack;
    // The document text last read or written under the storage key (none: no document): what a
    // write compares the stored one with to see whether another writer came between.
    std::optional<QString> m_storedText;
    std::deque<StoreRequest> m_requests;
    bool m_writing = false;
    bool m_ending = false;  // the destructor writes what is left itself
    QFuture<void> m_writeFuture;
    std::vector<QFuture<void>> m_reads;  // loads reading the store
    std::optional<ui::Completer<ui::Done>> m_chainIdle;
    ui::Mount m_mount;      // from creation to dispose()
    ui::Generation m_loads; // one per load: only the newest may finish
};

} // namespace drawings
