// The chart state's changes that the chart header asks for: the timeframe, chart styles and the
// end of the tour.
#include "chart/state/price_chart_state.h"

#include "auth/session_state.h"
#include "chart/indicators/indicator_cache.h"
#include "chart/model/chart_indicator_ids.h"
#include "chart/model/chart_preferences.h"
#include "platform/preferences.h"

namespace chart {

void PriceChartState::selectChartTimeframe(const QString &code)
{
    if (!m_mounted || m_timeframe == code)
        return;
    stateChange([&] { m_timeframe = code; });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
    startDetachedTask(loadChartCandles(), "Error loading price candles: ");
}

void PriceChartState::replaceIndicatorChoice(const QStringList &enabled, const QStringList &panelOrder,
                                             const QStringList &shortcuts)
{
    if (!m_mounted)
        return;
    stateChange([&] {
        m_enabledIndicators = enabled;
        m_panelOrder = panelOrder;
        m_indicatorShortcuts = cleanShortcuts(shortcuts);
        m_indicatorCache->clear();
        ++m_shortcutsRevision;
    });
    startDetachedTask(saveChartPreferences(), "Error saving Va Zeruds preferences: ");
    if (m_services.session.hasToken() && m_indicatorShortcuts)
        startDetachedTask(pushIndicatorShortcuts(*m_indicatorShortcuts), "Va Zeruds shortcuts not saved: ");
}

void PriceChartState::dismissChartTour()
{
    if (m_mounted)
        stateChange([&] { m_tourVisible = false; });
    try {
        m_services.preferences.setBool(QString::fromLatin1(prefkey::kTourSeen), true);
    } catch (const std::exception &) {
        // The tour shows again when a chart next starts.
    }
}

} // namespace chart
