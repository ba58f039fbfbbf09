// The operations of the dashboard state that the section workspaces and their cards use: the
// widgets' loading reports, the view tabs, the legend toggles and the reaction to a changed
// access policy.
#include "dashboard/dashboard_page_state.h"

#include "dashboard/section_cards.h"
#include "dashboard/widget_access_policy.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "widget_kit/dashboard_sections.h"

namespace dashboard {

namespace section_cards_keys {
constexpr char kStrategyLegend[] = "dashboard_strategy_signals_show_legend";
constexpr char kScannerLegend[] = "dashboard_scanner_signals_show_legend";
constexpr char kSignalHistoryLegend[] = "dashboard_signal_history_show_legend";
} // namespace section_cards_keys

void DashboardPageState::setStateOutsideBuild(std::function<void()> change)
{
    if (!mounted())
        return;
    if (!SectionBuildPhase::active()) {
        update(change);
        return;
    }
    QPointer<DashboardPageState> self(this);
    ui::afterFrame(this, [self, change = std::move(change)] {
        if (self && self->mounted())
            self->update(change);
    });
}

void DashboardPageState::reportLoading(Tick which, bool loading)
{
    if (!mounted() || m_loadingFlags[size_t(which)] == loading)
        return;
    setStateOutsideBuild([this, which, loading] { m_loadingFlags[size_t(which)] = loading; });
}

void DashboardPageState::raiseWidgetGeneration()
{
    update([this] { ++m_widgetGeneration; });
}

void DashboardPageState::setMarketConfirmationView(const QString &view)
{
    if (view == m_marketConfirmationView)
        return;
    update([this, &view] { m_marketConfirmationView = view; });
    saveWorkspaceView(QString::fromLatin1(pref::kMarketConfirmationView), view);
}

void DashboardPageState::setScannerView(const QString &view)
{
    if (view == m_scannerView)
        return;
    update([this, &view] { m_scannerView = view; });
    saveWorkspaceView(QString::fromLatin1(pref::kScannerView), view);
}

void DashboardPageState::setTrendsInfoView(const QString &view)
{
    if (view == m_trendsInfoView)
        return;
    update([this, &view] { m_trendsInfoView = view; });
    saveWorkspaceView(QString::fromLatin1(pref::kTrendsInfoView), view);
    if (view == QLatin1String(widget_kit::view::kOpenTrades) && m_hooks.loadOpenTrades)
        ui::startDetached(this, m_hooks.loadOpenTrades(), "Error loading open trades: ");
    else if (view == QLatin1String(widget_kit::view::kPnl) && m_hooks.loadDailyPnlReport)
        ui::startDetached(this, m_hooks.loadDailyPnlReport(), "Error loading the PnL report: ");
}

void DashboardPageState::toggleStrategySignalsLegends()
{
    update([this] { m_strategySignalsShowLegend = !m_strategySignalsShowLegend; });
    platform::preferences().setBool(userScopedPrefKey(QString::fromLatin1(section_cards_keys::kStrategyLegend)),
                                    m_strategySignalsShowLegend);
}

void DashboardPageState::toggleScannerSignalsLegends()
{
    update([this] { m_scannerSignalsShowLegend = !m_scannerSignalsShowLegend; });
    platform::preferences().setBool(userScopedPrefKey(QString::fromLatin1(section_cards_keys::kScannerLegend)),
                                    m_scannerSignalsShowLegend);
}

void DashboardPageState::toggleSignalHistoryLegends()
{
    update([this] { m_signalHistoryShowLegend = !m_signalHistoryShowLegend; });
    platform::preferences().setBool(userScopedPrefKey(QString::fromLatin1(section_cards_keys::kSignalHistoryLegend)),
                                    m_signalHistoryShowLegend);
}

void DashboardPageState::setGenericTables(json::Array tables)
{
    update([this, &tables] {
        m_genericTables = std::move(tables);
        m_tablesLoading = false;
    });
}

void DashboardPageState::onWidgetAccessChanged()
{
    if (!mounted())
        return;
    const WidgetAccessPolicy &policy = m_services.widgetAccess;
    update([this, &policy] {
        m_marketPulseView = shownWorkspaceView(policy, widget_kit::sectionId(widget_kit::section::kMarketPulse), m_marketPulseView);
        m_marketConfirmationView =
            shownWorkspaceView(policy, widget_kit::sectionId(widget_kit::section::kMarketConfirmation), m_marketConfirmationView);
        m_scannerView = shownWorkspaceView(policy, widget_kit::sectionId(widget_kit::section::kScannerIntelligence), m_scannerView);
        if ((m_trendsInfoView == QLatin1String(widget_kit::view::kOpenTrades) && !canSeeOpenTrades())
            || (m_trendsInfoView == QLatin1String(widget_kit::view::kPnl) && !passesSubadminTradeGate()))
            m_trendsInfoView = widget_kit::sectionId(widget_kit::view::kRecords);
        if (!widget_kit::isPseudoSection(m_selectedSection) && !policy.widgetAccessAllowsSection(m_selectedSection))
            m_selectedSection = widget_kit::sectionId(widget_kit::section::kOverview);
    });
}

} // namespace dashboard
