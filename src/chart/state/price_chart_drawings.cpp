// The chart state's drawings: the load of the document the chart shows, the change listener with
// its 600 ms debounce, and the synchronisation with the server copy.
#include "chart/state/price_chart_state.h"

#include "auth/session_state.h"
#include "chart/drawings/drawing_controller.h"
#include "chart/drawings/drawings_sync_client.h"
#include "chart/model/candle_payload.h"
#include "core/one_shot_timer.h"
#include "ui/after_frame.h"
#include "ui/async.h"

#include <QPointer>

namespace chart {

bool PriceChartState::drawingsSyncing() const { return m_drawingsSync->isSyncing(m_drawingController->storageKey()); }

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
    m_drawingLoadKey = loadKey;
    ui::afterFrame(this, [this, loadKey, storageKey, stored, timeframe] {
        if (!m_mounted || m_drawingLoadKey != loadKey)
            return;
        startDetachedTask(loadDrawingsForChart(loadKey, storageKey, stored, timeframe), "Drawings load failed: ");
    });
}

QCoro::Task<void> PriceChartState::loadDrawingsForChart(QString loadKey, QString storageKey, QString symbol, QString timeframe)
{
    QPointer<PriceChartState> self(this);
    QCoro::Task<void> load = m_drawingController->loadDrawings(storageKey, drawings::fibDefaultsStorageKey(m_userKeySuffix),
                                                               timeframe, drawings::legacyDrawingsPrefix(m_userKeySuffix, symbol));
    co_await std::move(load);
    if (!self || !m_mounted || m_drawingLoadKey != loadKey)
        co_return;
    m_drawingsSymbol = symbol;
    m_lastSyncedDrawings = m_drawingController->encodeDrawingsJson();
    syncDrawingsNow();
}

void PriceChartState::onDrawingsChanged()
{
    if (!m_mounted)
        return;
    const drawings::DrawingController &controller = *m_drawingController;
    if (!controller.isLoading() && !controller.applyingRemote()) {
        const QString &text = controller.encodeDrawingsJson();
        if (text != m_lastSyncedDrawings) {
            m_lastSyncedDrawings = text;
            scheduleDrawingSync();
        }
    }
    stateChange([&] {
        if (controller.tool() != drawings::DrawingTool::Cross || controller.pointerCaptured())
            m_crosshairIndex = std::nullopt;
    });
}

void PriceChartState::scheduleDrawingSync()
{
    m_drawingSyncDebounce->cancel();
    m_drawingSyncDebounce->start(kDrawingSyncDebounce, [this] {
        if (m_mounted)
            syncDrawingsNow();
    });
}

void PriceChartState::syncDrawingsNow()
{
    if (!m_drawingsSymbol || !m_mounted || !m_services.session.hasToken())
        return;
    m_drawingSyncDebounce->cancel();
    ++m_drawingSyncCount;
    startDetachedTask(
        [](QPointer<PriceChartState> self, drawings::DrawingsSyncClient &client, drawings::DrawingController &controller,
           QString symbol, QString token) -> QCoro::Task<void> {
            QCoro::Task<void> sync = client.syncOnce(controller, symbol, token);
            co_await std::move(sync);
            if (self && self->m_mounted)
                self->m_lastSyncedDrawings = self->m_drawingController->encodeDrawingsJson();
        }(this, *m_drawingsSync, *m_drawingController, *m_drawingsSymbol, m_services.session.token()),
        "Va Zeruds drawing sync failed: ");
}

} // namespace chart
