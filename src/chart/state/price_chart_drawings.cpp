// The chart state's drawings: the load of the document the chart shows, the change listener with
// its 600 ms debounce, and the synchronisation with the server copy.
#include "chart/state/price_chart_state.h"

#include "auth/session_state.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawing_document.h"
#include "chart/drawings/drawings_sync_client.h"
#include "chart/model/candle_payload.h"
#include "core/one_shot_timer.h"
#include "ui/after_frame.h"
#include "ui/async.h"

namespace chart {

bool PriceChartState::drawingsSyncing() const { return m_drawingsSync->isSyncing(m_drawingController->storageKey()); }

// Nothing until a first snapshot has been taken, which differs from the text of a document without
// entries.
std::optional<QString> PriceChartState::lastSyncedDrawings() const
{
    if (!m_lastSyncedDrawings)
        return std::nullopt;
    return QString::fromUtf8(m_lastSyncedDrawings->entriesText());
}

// The payload's symbol and timeframe win over the chart's own choice, so the drawings belong to
// the candles on screen. Calling this again for the same storage key and timeframe does nothing.
void PriceChartState::scheduleDrawingsLoad()
{
    QString symbol;
    if (m_payload && m_payload->symbol())
        symbol = *m_payload->symbol();
    else if (m_symbol)
        symbol = *m_symbol;
    const QString stored = drawings::drawingsSymbolKey(symbol);
    const QString timeframe = m_payload && m_payload->timeframe() ? *m_payload->timeframe() : m_timeframe.value_or(QString());
    const QString storageKey = drawings::drawingsStorageKey(m_userKeySuffix, symbol);
    const QString loadKey = storageKey + QLatin1Char(':') + timeframe;
    if (loadKey == m_drawingLoadKey)
        return;
    // Recorded before the frame ends: a repeated call returns above, and a callback queued for an
    // earlier key finds a different one and gives up.
    m_drawingLoadKey = loadKey;
    ui::afterFrame(this, [this, loadKey, storageKey, stored, timeframe] {
        if (!m_mount.isMounted() || m_drawingLoadKey != loadKey)
            return;
        startDetachedTask(loadDrawingsForChart(loadKey, storageKey, stored, timeframe), "Drawings load failed: ");
    });
}

// The strings are taken by value because the coroutine keeps using them after its caller's copies
// are gone.
QCoro::Task<void> PriceChartState::loadDrawingsForChart(QString loadKey, QString storageKey, QString symbol, QString timeframe)
{
    const ui::Generation::Ticket mounted = m_mount.ticket();
    QCoro::Task<void> load = m_drawingController->loadDrawings(storageKey, drawings::fibDefaultsStorageKey(m_userKeySuffix),
                                                               timeframe, drawings::legacyDrawingsPrefix(m_userKeySuffix, symbol));
    co_await std::move(load);
    // The ticket is tested first, since after the wait the members may only be read while the
    // chart is still mounted. A changed key means that another load has taken over.
    if (!mounted || m_drawingLoadKey != loadKey)
        co_return;
    m_drawingsSymbol = symbol;
    // The loaded entries become the baseline, so that onDrawingsChanged doesn't take them for an
    // edit.
    m_lastSyncedDrawings = std::make_unique<drawings::DrawingSnapshot>(m_drawingController->snapshot());
    syncDrawingsNow();
}

void PriceChartState::onDrawingsChanged()
{
    if (!m_mount.isMounted())
        return;
    const drawings::DrawingController &controller = *m_drawingController;
    if (!controller.isLoading() && !controller.applyingRemote()) {
        // Compared by their entries: an edit of a large document encodes nothing here.
        drawings::DrawingSnapshot now = controller.snapshot();
        // Moving the baseline before the sync is scheduled means that a further notification with
        // the same entries, such as a change of tool, doesn't restart the wait.
        if (!m_lastSyncedDrawings || !m_lastSyncedDrawings->sameEntries(now)) {
            m_lastSyncedDrawings = std::make_unique<drawings::DrawingSnapshot>(std::move(now));
            scheduleDrawingSync();
        }
    }
    stateChange([&] {
        if (controller.tool() != drawings::DrawingTool::Cross || controller.pointerCaptured())
            m_crosshairIndex = std::nullopt;
    });
}

// Each call starts the wait anew: edits at 0, 400 and 900 ms lead to one sync at 1500 ms.
void PriceChartState::scheduleDrawingSync()
{
    m_drawingSyncDebounce->cancel();
    m_drawingSyncDebounce->start(kDrawingSyncDebounce, [this] {
        if (m_mount.isMounted())
            syncDrawingsNow();
    });
}

void PriceChartState::syncDrawingsNow()
{
    if (!m_drawingsSymbol || !m_mount.isMounted() || !m_services.session.hasToken())
        return;
    // This run covers whatever edit the pending timer was waiting to send.
    m_drawingSyncDebounce->cancel();
    ++m_drawingSyncCount;
    // The lambda captures nothing and takes all it needs as parameters. Those are kept in the
    // coroutine's frame, while captures would vanish with the temporary lambda at the end of this
    // statement.
    startDetachedTask(
        [](PriceChartState *state, ui::Generation::Ticket mounted, drawings::DrawingsSyncClient &client,
           drawings::DrawingController &controller, QString symbol) -> QCoro::Task<void> {
            co_await client.syncOnce(controller, symbol);
            // A sync can alter the document, so the baseline is taken again from the controller;
            // `state` is touched only after the ticket has been tested.
            if (mounted)
                state->m_lastSyncedDrawings = std::make_unique<drawings::DrawingSnapshot>(state->m_drawingController->snapshot());
        }(this, m_mount.ticket(), *m_drawingsSync, *m_drawingController, *m_drawingsSymbol),
        "Va Zeruds drawing sync failed: ");
}

} // namespace chart
