// The operations of the dashboard state that the section workspaces and their cards use: the
// widgets' loading reports, the view tabs, the legend toggles and the reaction to a changed
// access policy.
#include "dashboard/dashboard_page_state.h"

#include "core/json_coercion.h"
#include "dashboard/locked_section_sheet.h"
#include "dashboard/role_gates.h"
#include "dashboard/section_cards.h"
#include "dashboard/widget_access_policy.h"
#include "l10n/catalogue.h"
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
    // Checked again in the deferred branch, because the state can be unmounted or destroyed before
    // the frame ends.
    if (!mounted())
        return;
    if (!SectionBuildPhase::active()) {
        update(change);
        return;
    }
    // The deferred call owns its copy of the change and holds the state weakly. A change passed in
    // here must therefore not capture the caller's locals by reference, since they are gone when
    // it runs.
    QPointer<DashboardPageState> self(this);
    ui::afterFrame(this, [self, change = std::move(change)] {
        if (self && self->mounted())
            self->update(change);
    });
}

void DashboardPageState::reportLoading(Tick which, bool loading)
{
    // An unchanged flag causes no update, so repeated reports from a widget do not notify the
    // listeners again.
    if (!mounted() || m_loadingFlags[size_t(which)] == loading)
        return;
    // Widgets may report while the section page is still constructing them, and an immediate
    // update could make the page react in the middle of its own build. The captures are by value
    // because the change may run later.
    setStateOutsideBuild([this, which, loading] { m_loadingFlags[size_t(which)] = loading; });
}

void DashboardPageState::raiseWidgetGeneration()
{
    update([this] { ++m_widgetGeneration; });
}

void DashboardPageState::setMarketConfirmationView(const QString &view)
{
    // Choosing the current view again neither notifies nor writes the preference.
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
    // A trade view the user may not see is never chosen, so its load never starts.
    if (view == m_trendsInfoView
        || !isSectionOpenToUser(widget_kit::sectionId(widget_kit::section::kTrendsInfo), view, m_services.session, m_services.widgetAccess))
        return;
    // The change is applied before the loads below start, so they run with the new view already in
    // place.
    update([this, &view] { m_trendsInfoView = view; });
    saveWorkspaceView(QString::fromLatin1(pref::kTrendsInfoView), view);
    // Only the two trade views load data on selection, and each only when its hook is set. The
    // load is detached, so the tab switches without waiting for it.
    if (view == QLatin1String(widget_kit::view::kOpenTrades) && m_hooks.loadOpenTrades)
        ui::startDetached(this, m_hooks.loadOpenTrades(), "Error loading open trades: ");
    else if (view == QLatin1String(widget_kit::view::kPnl) && m_hooks.loadDailyPnlReport)
        ui::startDetached(this, m_hooks.loadDailyPnlReport(), "Error loading the PnL report: ");
}

void DashboardPageState::toggleStrategySignalsLegends()
{
    update([this] { m_strategySignalsShowLegend = !m_strategySignalsShowLegend; });
    // Reads the flag after update() has flipped it, so the stored value is the new one. The key is
    // scoped to the user, which keeps each user's choice separate.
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

GenericTables readGenericTables(const json::Array &tables)
{
    GenericTables read;
    // Reserves for the whole array, though entries that are not objects are dropped: two objects
    // and a string give two tables.
    read.reserve(tables.size());
    for (const json::Value &v : tables)
        if (v.is_object())
            read.push_back({json::memberString(v.as_object(), "id"), json::memberString(v.as_object(), "name")});
    return read;
}

void DashboardPageState::setGenericTables(GenericTables tables)
{
    // The tables and the end of loading go into one update, so that listeners do not see the new
    // tables still marked as loading.
    update([this, &tables] {
        m_genericTables = std::move(tables);
        m_tablesLoading = false;
    });
}

// Section and view are taken by value because the coroutine can suspend, and references to the
// caller's strings might not outlive that.
QCoro::Task<void> DashboardPageState::selectSectionView(QString section, QString view)
{
    using namespace widget_kit;
    // A section that may not be shown goes to selectSection() with no view stored, so a refused
    // request leaves the view choices as they were.
    if (!mayShow(section)) {
        co_await selectSection(section);
        co_return;
    }
    // Here the section is open but the view is not. The sheet receives both ids joined by a dot,
    // such as "trends_info.open_trades", with the section's title.
    if (!mayShow(section, view)) {
        co_await showLockedSectionSheet(m_view, section + QLatin1Char('.') + view, sectionTitle(l10n::catalogueOf(this), section));
        co_return;
    }
    // The view is set before the section is selected, so the section opens on the requested view
    // and not first on the previous one.
    if (section == QLatin1String(section::kMarketConfirmation))
        setMarketConfirmationView(view);
    else if (section == QLatin1String(section::kMarketPulse))
        setMarketPulseView(view);
    else if (section == QLatin1String(section::kScannerIntelligence))
        setScannerView(view);
    else if (section == QLatin1String(section::kTrendsInfo) && view != m_trendsInfoView) {
        // Opening the section loads what this view shows.
        update([this, &view] { m_trendsInfoView = view; });
        // Writes the field and preference directly instead of calling setTrendsInfoView(), which
        // would start a load of its own in addition to the one made on opening.
        saveWorkspaceView(QString::fromLatin1(pref::kTrendsInfoView), view);
    }
    co_await selectSection(section, true);
}

// Assigns the fields without notifying, so the caller has to wrap it in update(). The replaced
// views are not saved, which leaves the user's stored choices untouched by a policy change.
void DashboardPageState::fitShownToAccess()
{
    using namespace widget_kit;
    const WidgetAccessPolicy &policy = m_services.widgetAccess;
    m_marketPulseView = shownWorkspaceView(policy, sectionId(section::kMarketPulse), m_marketPulseView);
    m_marketConfirmationView = shownWorkspaceView(policy, sectionId(section::kMarketConfirmation), m_marketConfirmationView);
    m_scannerView = shownWorkspaceView(policy, sectionId(section::kScannerIntelligence), m_scannerView);
    // The policy does not govern these tabs, so the trade gates are asked instead of
    // shownWorkspaceView(). A user who loses the gate lands on the records view.
    if ((m_trendsInfoView == QLatin1String(view::kOpenTrades) && !canSeeOpenTrades())
        || (m_trendsInfoView == QLatin1String(view::kPnl) && !passesSubadminTradeGate()))
        m_trendsInfoView = sectionId(view::kRecords);
    // The detail page and the back-to-top button belong to the section being left, so they are
    // cleared along with it.
    if (!mayShow(m_selectedSection)) {
        m_selectedSection = firstAllowedSection();
        m_backToTopVisible = false;
        m_detailPage.reset();
    }
}

void DashboardPageState::onWidgetAccessChanged()
{
    if (!mounted())
        return;
    // A copy taken before the update, needed to tell afterwards whether the section was replaced.
    const QString shown = m_selectedSection;
    update([this] { fitShownToAccess(); });
    // The Market Brief in place of a section the rules now hide shows its data, as when chosen.
    if (m_selectedSection != shown && m_selectedSection == QLatin1String(widget_kit::section::kOverview))
        ui::startDetached(this, loadMarketBrief(true), "Unable to load the Market Brief: ");
}

} // namespace dashboard
