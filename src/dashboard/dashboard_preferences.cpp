// Reading the dashboard's stored choices: the section order with its repairs and migrations, the
// selection and group memories, the workspace views and the display flags.
#include "dashboard/dashboard_page_state.h"

#include "dashboard/section_order.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "widget_kit/dashboard_sections.h"

#include <QPointer>

#include <iterator>
#include <vector>

namespace dashboard {

namespace preference_loading {

constexpr char kSectionsPref[] = "dashboard_sections";
constexpr char kLayoutVersionPref[] = "dashboard_layout_version";
// A stored version below this lets readStoredPreferences put the market confirmation section back
// once; it then writes this number, so a later removal by the user holds.
constexpr qint64 kCurrentLayoutVersion = 15;
constexpr char kForecastIntroducedPref[] = "market_forecast_summary_introduced";
constexpr char kShowTotalPnlPref[] = "dashboard_show_total_pnl";
constexpr char kAnnouncementsVisiblePref[] = "dashboard_announcements_visible";
constexpr char kMobileAnnouncementsVisiblePref[] = "dashboard_mobile_announcements_visible";
constexpr char kNavigationExpandedPref[] = "dashboard_navigation_expanded";
constexpr char kStrategyLegendPref[] = "dashboard_strategy_signals_show_legend";
constexpr char kScannerLegendPref[] = "dashboard_scanner_signals_show_legend";
constexpr char kSignalHistoryLegendPref[] = "dashboard_signal_history_show_legend";

// One row per introduced section. readStoredPreferences keeps the stored flags in a vector with
// the same indexes, so both loops there must walk this table in the same order.
struct SectionIntroduction {
    const char *flag;
    const char *section;
};

// In the order in which they are applied. The four ids that name workspace views are never in
// the allowed order, so their flags insert nothing (and are set like the others).
constexpr SectionIntroduction kSectionIntroductions[] = {
    {"dashboard_signal_history_widget_introduced", widget_kit::section::kSignalHistory},
    {"dashboard_price_oi_analysis_widget_introduced", widget_kit::section::kPriceOiAnalysis},
    {"dashboard_scanner_signal_analysis_widget_introduced", widget_kit::section::kScannerSignalAnalysis},
    {"dashboard_price_candlestick_widget_introduced", widget_kit::section::kPriceCandlestick},
    {"dashboard_scanner_signals_widget_introduced", widget_kit::section::kScannerSignals},
    {"dashboard_strategy_signals_widget_introduced", widget_kit::section::kStrategySignals},
    {"dashboard_market_confirmation_widget_introduced", widget_kit::section::kMarketConfirmation},
    {"dashboard_trend_tracker_widget_introduced", widget_kit::section::kTrendTracker},
    {"dashboard_multi_source_confirmation_widget_introduced", widget_kit::section::kMultiSourceConfirmation},
};

QString prefsKey(const char *key) { return QString::fromLatin1(key); }

// The stored id mapped to its section when it is one of `candidates`.
std::optional<QString> storedMemberOf(const std::optional<QString> &stored, const QStringList &candidates)
{
    if (!stored)
        return std::nullopt;
    // Mapping comes before the membership test, so the candidates need to hold canonical ids and
    // an older stored id can still match.
    const QString id = widget_kit::canonicalSectionId(*stored);
    return candidates.contains(id) ? std::optional<QString>(id) : std::nullopt;
}

// The result follows the sequence of the group, not the user's order: group {a, b, c} with order
// {c, a} gives {a, c}. The callers take first() of it as a fallback, which is therefore the
// group's earliest section that is still shown.
QStringList groupInOrder(const QStringList &group, const QStringList &order)
{
    QStringList out;
    for (const QString &id : group)
        if (order.contains(id))
            out << id;
    return out;
}

bool isOneOf(const std::optional<QString> &value, std::initializer_list<const char *> options)
{
    if (!value)
        return false;
    for (const char *option : options)
        if (*value == QLatin1String(option))
            return true;
    return false;
}

} // namespace preference_loading

using namespace preference_loading;

// Carries the outcome of readStoredPreferences to applyLoadedPreferences, so that the page changes
// in one step. The initial values of the flags equal the fallbacks used while reading; change them
// together.
struct DashboardPageState::LoadedPreferences {
    QStringList order;
    QString selectedSection;
    QString lastExploreSection;
    QString lastAnalyzeSection;
    QString lastInternalSection;
    QString marketConfirmationView;
    QString marketPulseView;
    QString scannerView;
    QString trendsInfoView;
    bool announcementsVisible = true;
    bool mobileAnnouncementsVisible = false;
    bool navigationExpanded = false;
    bool showTotalPnl = true;
    bool strategySignalsShowLegend = true;
    bool scannerSignalsShowLegend = true;
    bool signalHistoryShowLegend = true;
};

QCoro::Task<void> DashboardPageState::loadDashboardPreferences()
{
    using namespace widget_kit::section;
    // The width is taken before the first wait, so a resize during the restores does not change
    // how the stored selection is judged.
    const bool compact = windowWidth() < kDashboardCompactWidth;
    const ui::Generation::Ticket mounted = m_mount.ticket();
    // The stored choices are read once the shared symbols have been restored.
    if (const auto &restore = m_scannerSymbolSelection.restore())
        co_await *restore;
    if (!mounted)
        co_return;
    if (const auto &restore = m_confirmationSymbolSelection.restore())
        co_await *restore;
    if (!mounted)
        co_return;
    const LoadedPreferences loaded = readStoredPreferences(compact);
    if (mounted)
        applyLoadedPreferences(loaded);
}

// Besides reading, this writes repairs back to the store. All stored values are fetched before the
// first write, so each decision rests on what the previous run left. The order is repaired first,
// because the selection and the group memories are checked against the repaired order.
DashboardPageState::LoadedPreferences DashboardPageState::readStoredPreferences(bool compact)
{
    using namespace widget_kit::section;
    platform::PreferenceStore &prefs = platform::preferences();
    const auto userFlag = [&](const char *key, bool fallback) {
        return prefs.getBool(userScopedPrefKey(prefsKey(key))).value_or(fallback);
    };
    const auto userText = [&](const char *key) { return prefs.getString(userScopedPrefKey(prefsKey(key))); };

    const bool shadow = canSeeShadowBookSections();
    const QStringList allowed = allowedSectionOrder(shadow);
    // The order, its layout version and the introduction flags use plain keys shared by the users
    // of the device, while the selection, memories and views below are stored per user.
    const std::optional<QStringList> storedOrder = prefs.getStringList(prefsKey(kSectionsPref));
    const qint64 layoutVersion = prefs.getInt(prefsKey(kLayoutVersionPref)).value_or(0);
    const bool forecastIntroduced = prefs.getBool(prefsKey(kForecastIntroducedPref)).value_or(false);
    std::vector<bool> introduced;
    for (const SectionIntroduction &intro : kSectionIntroductions)
        introduced.push_back(prefs.getBool(prefsKey(intro.flag)).value_or(false));
    const std::optional<QString> rawSelection = userText(pref::kSelectedSection);
    const std::optional<QString> storedExplore = userText(pref::kLastExploreSection);
    const std::optional<QString> storedAnalyze = userText(pref::kLastAnalyzeSection);
    const std::optional<QString> storedInternal = userText(pref::kLastInternalSection);
    const std::optional<QString> storedConfirmationView = userText(pref::kMarketConfirmationView);
    const std::optional<QString> storedPulseView = userText(pref::kMarketPulseView);
    const std::optional<QString> storedScannerView = userText(pref::kScannerView);
    const std::optional<QString> storedTrendsView = userText(pref::kTrendsInfoView);

    LoadedPreferences loaded;
    // The user's own flag, else the device-wide one of the same name.
    const std::optional<bool> userTotalPnl = prefs.getBool(userScopedPrefKey(prefsKey(kShowTotalPnlPref)));
    // The test is for presence, not for truth: a user's stored false wins over a device-wide true,
    // and true is the result when neither is stored.
    loaded.showTotalPnl = userTotalPnl ? *userTotalPnl : prefs.getBool(prefsKey(kShowTotalPnlPref)).value_or(true);
    loaded.announcementsVisible = userFlag(kAnnouncementsVisiblePref, true);
    loaded.mobileAnnouncementsVisible = userFlag(kMobileAnnouncementsVisiblePref, false);
    loaded.navigationExpanded = userFlag(kNavigationExpandedPref, false);
    loaded.strategySignalsShowLegend = userFlag(kStrategyLegendPref, true);
    loaded.scannerSignalsShowLegend = userFlag(kScannerLegendPref, true);
    loaded.signalHistoryShowLegend = userFlag(kSignalHistoryLegendPref, true);

    // The order, repaired.
    QStringList stored;
    // With no stored order, the whole allowed order is the starting point, so a first run has
    // nothing to insert from the introductions table.
    for (const QString &id : storedOrder.value_or(allowed))
        stored << widget_kit::canonicalSectionId(id);
    QStringList order = normalizeSectionOrder(stored, allowed);
    bool changed = false;
    for (size_t i = 0; i < std::size(kSectionIntroductions); ++i) {
        const QString id = widget_kit::sectionId(kSectionIntroductions[i].section);
        // A section is added once. If the stored order lacks an allowed section and its flag is
        // unset, it goes in at its canonical place; the flag is set at the end, so when the user
        // removes the section later, the next load sees the flag and leaves it out.
        if (!introduced[i] && allowed.contains(id) && !order.contains(id)) {
            insertAtCanonicalPosition(order, id, allowed);
            changed = true;
        }
    }
    const QString confirmation = widget_kit::sectionId(kMarketConfirmation);
    // A missing version was read as 0, so it counts as older than 15. Accounts that may see the
    // shadow books are left out of this step.
    if (!shadow && layoutVersion < kCurrentLayoutVersion && !order.contains(confirmation)) {
        insertAtCanonicalPosition(order, confirmation, allowed);
        changed = true;
    }
    if (!forecastIntroduced) {
        const QString forecast = widget_kit::sectionId(kMarketForecast);
        if (!order.contains(forecast)) {
            insertAtCanonicalPosition(order, forecast, allowed);
            changed = true;
        }
        // Set even when the forecast was already in the order, so that removing it afterwards is
        // not undone by the next load.
        prefs.setBool(prefsKey(kForecastIntroducedPref), true);
    }

    // The selection: kept when it can be shown, else the overview.
    const QString overview = widget_kit::sectionId(kOverview);
    // A stored id counts if it is the overview, is in the repaired order, is an internal section
    // and the account may see those, or is kMe on a compact window. A kMe stored on a narrow
    // window thus opens the overview on a wide one.
    QString selection = overview;
    if (rawSelection) {
        const QString sel = widget_kit::canonicalSectionId(*rawSelection);
        if (sel == overview || order.contains(sel) || (widget_kit::internalSections().contains(sel) && shadow) ||
            (sel == QLatin1String(kMe) && compact))
            selection = sel;
    }
    loaded.selectedSection = selection;

    // The group memories.
    const QStringList explore = groupInOrder(widget_kit::exploreSections(), order);
    // The remembered section is tried first, then Market Pulse, then the first section left in the
    // group, and the overview when the group is empty. The analyze group has no preferred section
    // between memory and first.
    if (const auto id = storedMemberOf(storedExplore, explore))
        loaded.lastExploreSection = *id;
    else if (explore.contains(widget_kit::sectionId(kMarketPulse)))
        loaded.lastExploreSection = widget_kit::sectionId(kMarketPulse);
    else
        loaded.lastExploreSection = explore.isEmpty() ? overview : explore.first();
    const QStringList analyze = groupInOrder(widget_kit::analyzeSections(), order);
    if (const auto id = storedMemberOf(storedAnalyze, analyze))
        loaded.lastAnalyzeSection = *id;
    else
        loaded.lastAnalyzeSection = analyze.isEmpty() ? overview : analyze.first();
    const QStringList internal = availableInternalSections();
    // Unlike the two memories above, the stored id is compared as it is, without mapping to a
    // canonical id.
    if (storedInternal && internal.contains(*storedInternal))
        loaded.lastInternalSection = *storedInternal;
    else
        loaded.lastInternalSection = internal.isEmpty() ? overview : internal.first();

    // The views: a stored selection of a widget id opens that widget's view.
    const auto rawIs = [&](const char *id) { return rawSelection && *rawSelection == QLatin1String(id); };
    if (rawIs(kMultiSourceConfirmation))
        loaded.marketConfirmationView = widget_kit::sectionId(widget_kit::view::kSources);
    else if (isOneOf(storedConfirmationView, {widget_kit::view::kConfirmation, widget_kit::view::kSources}))
        loaded.marketConfirmationView = *storedConfirmationView;
    else
        loaded.marketConfirmationView = widget_kit::sectionId(widget_kit::view::kConfirmation);
    // The || binds tighter than the ?:, so either condition alone selects kMacd; everything else,
    // including an unknown stored text, gives kPulse.
    loaded.marketPulseView = rawIs(kSignalHistory) || isOneOf(storedPulseView, {widget_kit::view::kMacd}) ? widget_kit::sectionId(widget_kit::view::kMacd)
                                                                                            : widget_kit::sectionId(widget_kit::view::kPulse);
    if (rawIs(kScannerSignals))
        loaded.scannerView = widget_kit::sectionId(widget_kit::view::kSignals);
    else if (rawIs(kScannerSignalAnalysis))
        loaded.scannerView = widget_kit::sectionId(widget_kit::view::kInsights);
    else if (isOneOf(storedScannerView, {widget_kit::view::kIntelligence, widget_kit::view::kSignals, widget_kit::view::kInsights}))
        loaded.scannerView = *storedScannerView;
    else
        loaded.scannerView = widget_kit::sectionId(widget_kit::view::kIntelligence);
    // Records is the view for accounts that fail the gate, whatever they have stored; the other
    // two views can be reached only inside the branch below.
    loaded.trendsInfoView = widget_kit::sectionId(widget_kit::view::kRecords);
    if (passesSubadminTradeGate()) {
        if (rawIs(kOpenTrades))
            loaded.trendsInfoView = widget_kit::sectionId(widget_kit::view::kOpenTrades);
        else if (rawIs(kDailyReport))
            loaded.trendsInfoView = widget_kit::sectionId(widget_kit::view::kPnl);
        else if (isOneOf(storedTrendsView, {widget_kit::view::kRecords, widget_kit::view::kOpenTrades, widget_kit::view::kPnl}))
            loaded.trendsInfoView = *storedTrendsView;
    }

    // What was repaired goes back to the store, in this order.
    if (changed)
        prefs.setStringList(prefsKey(kSectionsPref), order);
    if (layoutVersion < kCurrentLayoutVersion)
        prefs.setInt(prefsKey(kLayoutVersionPref), kCurrentLayoutVersion);
    // The flags in the table are written after the order they refer to. A run cut short before
    // this point leaves them unset, and the next one repeats the check, where the test for
    // presence keeps a section from going in twice.
    for (size_t i = 0; i < std::size(kSectionIntroductions); ++i)
        if (!introduced[i])
            prefs.setBool(prefsKey(kSectionIntroductions[i].flag), true);

    loaded.order = order;
    return loaded;
}

void DashboardPageState::applyLoadedPreferences(const LoadedPreferences &loaded)
{
    // The lambda holds `loaded` by reference, so it relies on update() running it before
    // returning.
    update([this, &loaded] {
        m_sectionOrder = loaded.order;
        // On the first apply, a section chosen while the load was waiting is kept: m_sectionChosen
        // is true and m_preferencesApplied still false. On later applies the stored selection
        // replaces the shown one. The flag is therefore set after this test.
        if (!m_sectionChosen || m_preferencesApplied)
            m_selectedSection = loaded.selectedSection;
        m_preferencesApplied = true;
        m_lastExploreSection = loaded.lastExploreSection;
        m_lastAnalyzeSection = loaded.lastAnalyzeSection;
        m_lastInternalSection = loaded.lastInternalSection;
        m_announcementsVisible = loaded.announcementsVisible;
        m_mobileAnnouncementsVisible = loaded.mobileAnnouncementsVisible;
        m_navigationExpanded = loaded.navigationExpanded;
        m_showTotalPnl = loaded.showTotalPnl;
        m_strategySignalsShowLegend = loaded.strategySignalsShowLegend;
        m_scannerSignalsShowLegend = loaded.scannerSignalsShowLegend;
        m_signalHistoryShowLegend = loaded.signalHistoryShowLegend;
        m_marketConfirmationView = loaded.marketConfirmationView;
        m_marketPulseView = loaded.marketPulseView;
        m_scannerView = loaded.scannerView;
        m_trendsInfoView = loaded.trendsInfoView;
        // The stored choices were made under other rules (another workspace, an earlier run):
        // what the rules of now refuse is not shown.
        fitShownToAccess();
    });
}

} // namespace dashboard
