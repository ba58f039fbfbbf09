/*
 * Turns a section id and the page state into a plan, then brings the widgets on screen in line
 * with it. Each change of the state runs refresh, which asks planFor for a new plan and compares
 * its signatures with those of the last pass. Equal signatures leave the tab row and the widget
 * standing and only pass new parameters down; a different build signature throws the content away
 * and builds it again. User actions go the other way: tabs, legend and refresh controls call the
 * state, and full-screen requests call the hooks. The state must be mounted before anything is
 * shown.
 */
#include "dashboard/section_workspace.h"

#include "dashboard/dashboard_page_state.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/trends_info_card.h"
#include "dashboard/widget_access_policy.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/card_height.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace dashboard {

namespace section_workspace_parts {

// None builds no content at all. Bare puts the widget straight into the column, Body puts it into
// a padded card, and Header puts it into an unpadded card below a row with title and controls.
enum class Frame { None, Bare, Body, Header };

// The button comes back without a parent, icon or tooltip. The row's layout gives it the parent,
// restyle the icon and retranslate the tooltip.
QToolButton *headerIconButton(const char *key)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

// The market confirmation widget's query, kept as a map: its coin and minimum sources name it.
QVariant confirmationStateOf(const MarketConfirmationQuery &query) { return widget_kit::marketConfirmationQueryToVariant(query); }

// Only the symbol and the minimum count here, so queries that differ in anything else share one
// key. Symbol BTC with a minimum of 3 gives "market-confirmation-BTC-3".
QString confirmationKeyOf(const QVariant &query)
{
    const MarketConfirmationQuery q = widget_kit::marketConfirmationQueryFromVariant(query);
    return QStringLiteral("market-confirmation-") + q.symbol + QLatin1Char('-') + QString::number(q.minimumSources);
}

} // namespace section_workspace_parts

using section_workspace_parts::Frame;

// A snapshot of what the workspace should show, made afresh on each refresh and dropped after it.
// Whatever outlives the refresh, such as a click handler, has to copy the parts it needs.
struct SectionWorkspace::Plan {
    // Name looked up in the widget registry. It stays empty for a section id that planFor does not
    // know, and the frame is then None.
    QString kind;
    // A change of this text makes a new widget even when kind and view stay the same. Where it is
    // empty, the widget is only replaced when its kind or view changes.
    QString key;
    QString view;
    Frame frame = Frame::None;
    // Set for the one card that is constructed directly and not through the registry.
    bool trends = false;
    // The tab row.
    QString tabsKey;
    QList<WorkspaceTab> tabs;
    std::function<void(const QString &)> onSelectTab;
    // The card.
    int minimum = 0;
    QString title;
    QString guideId;
    QString layoutId;  // the list / grid switch of the card's collection; empty: none
    // Empty for widgets without a refresh counter: they get a refreshTick of 0 and no loading
    // callback. A plan with the Header frame must have one, because its refresh button is tied to
    // it.
    std::optional<Tick> tick;
    bool hasLegend = false;
    bool legend = true;
    std::function<void()> toggleLegend;
    QString fullScreenId;
    // Called at the moment of the click, so the full-screen view gets the state as it is then and
    // not as it was when the plan was made. When empty, an invalid QVariant is handed over.
    std::function<QVariant()> fullScreenState;
    widget_kit::HostedWidgetParams params;
};

SectionWorkspace::SectionWorkspace(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, QString sectionId,
                                   int available, SectionWorkspaceHooks hooks, QWidget *parent)
    : ui::Screen(parent), m_state(state), m_kinds(kinds), m_section(std::move(sectionId)), m_available(available),
      m_hooks(std::move(hooks)), m_guideSection(std::make_unique<widget_kit::GuideSectionHolder>())
{
    setObjectName(QString::fromLatin1(kKeyPrefix) + m_section);
    // At the width of the page it is built in, so the widget inside picks its layout for it at once.
    if (parent)
        resize(parent->width(), height());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Connected before the first refresh. If the page is not mounted yet, that refresh returns
    // without doing anything, and a later change signal fills the workspace.
    connect(&m_state, &ui::Notifier::changed, this, &SectionWorkspace::refresh);
    // The hosted widget gets a pointer to this holder through its parameters, so a section set
    // there reaches the guide button without the two knowing each other. Frames without a title
    // row have no button, hence the test.
    connect(m_guideSection.get(), &ui::Notifier::changed, this, [this] {
        if (m_guide)
            m_guide->setInitialSection(m_guideSection->value());
    });
    refresh();
    applyTextsAndStyle();
}

// Members are destroyed before the QWidget base deletes its children. Without this call the guide
// section holder would already be gone while the hosted widget still had its pointer.
SectionWorkspace::~SectionWorkspace()
{
    // The hosted widget goes before the holder it points at.
    clearContent();
}

// The breakpoints at 600 and 1100 are measured on the top-level window, not on the workspace,
// which can be narrower.
int SectionWorkspace::windowWidth() const { return window()->width(); }

// The height is in neither signature, so a new value reaches the existing widget through its
// parameters and does not by itself create a new one.
void SectionWorkspace::setAvailableHeight(int available)
{
    if (available == m_available)
        return;
    m_available = available;
    refresh();
}

// Reads the state and fills a plan without touching any widget. The small lambdas below write into
// the plan by reference and their order matters: widget comes first, as headerCard and bodyCard
// then replace the height it set. The callbacks hold a guarded pointer to the state and do nothing
// once it is gone.
SectionWorkspace::Plan SectionWorkspace::planFor() const
{
    using namespace widget_kit::section;
    DashboardPageState &s = m_state;
    const WidgetAccessPolicy &policy = s.services().widgetAccess;
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    const int w = windowWidth();
    // The height for sections with a tab row. Sections without one use m_available directly.
    const int body = workspaceBodyHeight(m_available);
    Plan plan;
    const auto full = [this](const char *id, std::function<QVariant()> state = {}) {
        return std::make_pair(QString::fromLatin1(id), std::move(state));
    };
    // Sets the kind, tick and frame and the parameters common to all registry widgets.
    const auto widget = [&](const char *kind, std::optional<Tick> tick, int height, Frame frame) {
        plan.kind = QString::fromLatin1(kind);
        plan.tick = tick;
        plan.frame = frame;
        plan.params.refreshTick = tick ? s.tick(*tick) : 0;
        plan.params.availableHeight = height;
        plan.params.fullScreen = false;
        plan.params.dashboardVisible = s.visibilityQuery();
        plan.params.linkedCoin = &s.services().linkedCoins;
        QPointer<DashboardPageState> state(&s);
        if (tick) {
            const Tick which = *tick;
            plan.params.onLoadingChanged = [state, which](bool loading) {
                if (state)
                    state->reportLoading(which, loading);
            };
        }
    };
    // Serves two routes to the same hook: the id and state getter are for the button in the title
    // row, the callback in the parameters is for a control inside the widget. The hook is copied,
    // so the callback does not depend on the workspace.
    const auto openFull = [&](const std::pair<QString, std::function<QVariant()>> &target) {
        plan.fullScreenId = target.first;
        plan.fullScreenState = target.second;
        auto hooks = m_hooks.openFullScreen;
        const QString id = target.first;
        plan.params.onOpenFullScreen = [hooks, id](const QVariant &viewState) {
            if (hooks)
                hooks(id, viewState);
        };
    };
    // The last argument of cardBodyHeight is true here and false in bodyCard, which has no title
    // row. Only this frame links the widget to the guide section holder, since only it has a guide
    // button.
    const auto headerCard = [&](QString title, const char *guide, int minimum) {
        plan.title = std::move(title);
        plan.guideId = QString::fromLatin1(guide);
        plan.minimum = minimum;
        plan.params.availableHeight = widget_kit::cardBodyHeight(w, minimum, body, true);
        plan.params.guideSection = m_guideSection.get();
    };
    const auto bodyCard = [&](int minimum) {
        plan.minimum = minimum;
        plan.params.availableHeight = widget_kit::cardBodyHeight(w, minimum, body, false);
    };
    // The view is worked out from the policy together with the stored choice, so it can differ
    // from what is stored. The branches further down therefore test plan.view and not the state.
    const auto tabs = [&](const char *key, QList<WorkspaceTab> all, const QString &stored,
                          std::function<void(const QString &)> onSelect) {
        plan.tabsKey = QString::fromLatin1(key);
        plan.tabs = visibleWorkspaceTabs(all, policy, m_section);
        plan.onSelectTab = std::move(onSelect);
        plan.view = shownWorkspaceView(policy, m_section, stored);
    };
    QPointer<DashboardPageState> state(&s);
    // Part of some element keys: when the number goes from 3 to 4, "trend-tracker-3" becomes
    // "trend-tracker-4" and the widget is created again.
    const int gen = s.widgetGeneration();
    const QString sec = m_section;

    if (sec == QLatin1String(kDailyReport)) {
        widget(widget_kit::kind::kTodayPnlCard, std::nullopt, m_available, Frame::Bare);
    } else if (sec == QLatin1String(kLeverageFlush)) {
        widget(kLeverageFlush, Tick::leverageFlushTick, m_available, Frame::Bare);
    } else if (sec == QLatin1String(kMacdShadowBooks)) {
        widget(kMacdShadowBooks, Tick::shadowBooksTick, m_available, Frame::Bare);
        openFull(full(kMacdShadowBooks));
    } else if (sec == QLatin1String(kMarketForecast)) {
        widget(kMarketForecast, std::nullopt, m_available, Frame::Bare);
        openFull(full(kMarketForecast));
    } else if (sec == QLatin1String(kTrendTracker)) {
        widget(kTrendTracker, Tick::trendTrackerTick, m_available, Frame::Bare);
        plan.key = QStringLiteral("trend-tracker-") + QString::number(gen);
        openFull(full(kTrendTracker));
    } else if (sec == QLatin1String(kPriceOiAnalysis)) {
        widget(kPriceOiAnalysis, Tick::priceOiTick, m_available, Frame::Bare);
        plan.key = QStringLiteral("price-oi-") + QString::number(gen);
        openFull(full(kPriceOiAnalysis));
    } else if (sec == QLatin1String(kPriceCandlestick)) {
        widget(kPriceCandlestick, Tick::priceCandlesTick, m_available, Frame::Bare);
        // This chart has its own counter, so a new general widget generation does not recreate it.
        plan.key = QStringLiteral("my-chart-") + QString::number(s.myChartGeneration());
        openFull(full(kPriceCandlestick));
    } else if (sec == QLatin1String(kStrategySignals)) {
        // The height of 0 does not reach the widget: headerCard replaces it, and the full-height
        // value below replaces that one in turn.
        widget(kStrategySignals, Tick::strategySignalsTick, 0, Frame::Header);
        // The card has no tab row: its body takes the whole height.
        headerCard(t.sectionStrategySignals(), "strategy-signals", w >= 600 ? 540 : 620);
        plan.layoutId = QStringLiteral("strategy_signals");
        plan.params.availableHeight = widget_kit::cardBodyHeight(w, plan.minimum, m_available, true);
        plan.params.viewState = s.strategySignalsViewState();
        plan.params.onViewStateChanged = [state](const QVariant &v) {
            if (state)
                state->setStrategySignalsViewState(v);
        };
        plan.hasLegend = true;
        plan.legend = s.strategySignalsShowLegend();
        // The legend flag lives in the state. The toggle only changes it there, and the value
        // comes back to button and widget with the next plan.
        plan.toggleLegend = [state] {
            if (state)
                state->toggleStrategySignalsLegends();
        };
        openFull(full(kStrategySignals, [state] { return state ? state->strategySignalsViewState() : QVariant(); }));
    } else if (sec == QLatin1String(kTrendsInfo)) {
        // The kind is set only to give the build signature a stable value, so this card is built
        // once and then left alone by refresh.
        plan.trends = true;
        plan.frame = Frame::Bare;
        plan.kind = sec;
    } else if (sec == QLatin1String(kMarketConfirmation)) {
        tabs(kMarketConfirmationTabs,
             {{widget_kit::sectionId(widget_kit::view::kConfirmation), QStringLiteral("fact_check"), t.sectionMarketConfirmation()},
              {widget_kit::sectionId(widget_kit::view::kSources), QStringLiteral("rule_folder"), t.sectionMultiSourceConfirmation()}},
             s.marketConfirmationView(), [state](const QString &v) {
                 if (state)
                     state->setMarketConfirmationView(v);
             });
        if (plan.view == QLatin1String(widget_kit::view::kSources)) {
            // This view has no card of its own here, while the other view of the section sits in a
            // body card with a minimum height.
            widget(kMultiSourceConfirmation, Tick::sourceAgreementTick, body, Frame::Bare);
            openFull(full(kMultiSourceConfirmation));
        } else {
            widget(kMarketConfirmation, Tick::marketConfirmationTick, body, Frame::Body);
            bodyCard(w < 600 ? 700 : 630);
            // A jump from the Market Brief sets the query the widget starts with; otherwise the
            // widget's own filters come back.
            const QVariant confirmationState = s.marketConfirmationQuery()
                ? section_workspace_parts::confirmationStateOf(*s.marketConfirmationQuery())
                : s.marketConfirmationViewState();
            // The key follows the query, so another symbol or minimum builds a new widget that
            // starts from the new view state instead of updating the old one.
            plan.key = section_workspace_parts::confirmationKeyOf(confirmationState);
            plan.params.viewState = confirmationState;
            auto hooks = m_hooks.openFullScreen;
            // Written out here instead of using openFull, because the callback also has to store
            // the query before it calls the hook.
            plan.fullScreenId = widget_kit::sectionId(kMarketConfirmation);
            // The widget hands its current query: kept for the next build, and for the page.
            plan.params.onOpenFullScreen = [state, hooks](const QVariant &query) {
                if (state)
                    state->setMarketConfirmationViewState(query);
                if (hooks)
                    hooks(widget_kit::sectionId(kMarketConfirmation), query);
            };
        }
        // Set after the branches, so both views point at the same selection and a coin chosen in
        // one is the coin of the other.
        plan.params.sharedSymbol = &s.confirmationSymbolSelection();
    } else if (sec == QLatin1String(kScannerIntelligence)) {
        tabs(kScannerTabs,
             {{widget_kit::sectionId(widget_kit::view::kIntelligence), QStringLiteral("hub"), t.sectionScannerIntelligence()},
              {widget_kit::sectionId(widget_kit::view::kSignals), QStringLiteral("radar"), t.sectionScannerSignals()},
              {widget_kit::sectionId(widget_kit::view::kInsights), QStringLiteral("stacked_line_chart"), t.sectionScannerSignalAnalysis()}},
             s.scannerView(), [state](const QString &v) {
                 if (state)
                     state->setScannerView(v);
             });
        if (plan.view == QLatin1String(widget_kit::view::kSignals)) {
            widget(kScannerSignals, Tick::scannerSignalsTick, body, Frame::Header);
            headerCard(t.sectionScannerSignals(), "scanner-signals", w >= 600 ? 310 : 350);
            plan.hasLegend = true;
            plan.legend = s.scannerSignalsShowLegend();
            plan.toggleLegend = [state] {
                if (state)
                    state->toggleScannerSignalsLegends();
            };
            openFull(full(kScannerSignals));
        } else if (plan.view == QLatin1String(widget_kit::view::kInsights)) {
            widget(kScannerSignalAnalysis, Tick::scannerAnalysisTick, body, Frame::Bare);
            // A symbol waiting in the state, such as one asked for from another section, becomes
            // the symbol this view starts with.
            plan.params.initialSymbol = s.pendingInsightsSymbol();
            openFull(full(kScannerSignalAnalysis));
        } else {
            widget(kScannerIntelligence, Tick::scannerIntelligenceTick, body, Frame::Body);
            bodyCard(w < 600 ? 660 : 570);
            plan.key = QStringLiteral("scanner-intelligence-") + QString::number(gen);
            openFull(full(kScannerIntelligence));
        }
        // Shared by the three views of the section, whichever branch was taken.
        plan.params.sharedSymbol = &s.scannerSymbolSelection();
    } else if (sec == QLatin1String(kMarketPulse)) {
        tabs(kMarketPulseTabs,
             {{widget_kit::sectionId(widget_kit::view::kPulse), QStringLiteral("public"), t.sectionMarketPulse()},
              {widget_kit::sectionId(widget_kit::view::kMacd), QStringLiteral("multiline_chart"), t.sectionSignalHistory()}},
             s.marketPulseView(), [state](const QString &v) {
                 if (state)
                     state->setMarketPulseView(v);
             });
        if (plan.view == QLatin1String(widget_kit::view::kMacd)) {
            widget(kSignalHistory, Tick::signalHistoryTick, body, Frame::Header);
            // The minimum height falls as the window widens: 800 at a width of 500, 720 at 900 and
            // 680 at 1400.
            headerCard(t.sectionSignalHistory(), "market-pulse", w < 600 ? 800 : w < 1100 ? 720 : 680);
            plan.params.macdFocus = s.pendingMacdFocus();
            plan.hasLegend = true;
            plan.legend = s.signalHistoryShowLegend();
            plan.toggleLegend = [state] {
                if (state)
                    state->toggleSignalHistoryLegends();
            };
            openFull(full(kSignalHistory));
        } else {
            widget(kMarketPulse, Tick::marketPulseTick, body, Frame::Bare);
            plan.key = QStringLiteral("market-pulse-") + QString::number(gen);
            openFull(full(kMarketPulse));
        }
        plan.params.sharedSymbol = &s.pulseSymbolSelection();
    }
    // A coin opened in Source Agreement or Trend Tracker: its scanner insights; Market Pulse
    // hands a MACD focus to VIRE Dozazo Rizevazo.
    if (plan.kind == QLatin1String(kMultiSourceConfirmation) || plan.kind == QLatin1String(kTrendTracker)) {
        plan.params.onOpenInsights = [state](const QString &symbol) {
            if (state)
                ui::startDetached(state.data(), state->openScannerInsightsFor(symbol),
                                  "Error opening the scanner insights: ");
        };
    }
    if (plan.kind == QLatin1String(kMarketPulse)) {
        plan.params.onOpenMacdInsights = [state](const QString &first, const QString &second) {
            if (state)
                state->showMacdInsightsFocus(first, second);
        };
    }
    // Has to come after the branches, since they set the legend values only after the common
    // parameters are filled. Widgets in other frames keep the defaults of these two parameters.
    if (plan.frame == Frame::Header) {
        plan.params.showLegend = plan.legend;
        plan.params.onToggleLegend = plan.toggleLegend;
    }
    return plan;
}

// Safe to call as often as the state changes: with equal signatures no widget is created or
// deleted. The order is fixed, as the card height and the header need the widgets that build has
// made.
void SectionWorkspace::refresh()
{
    if (!m_state.mounted())
        return;
    const Plan plan = planFor();

    // The tab row: made again only when its tabs change, so the focus stays on it.
    QStringList tabIds;
    for (const WorkspaceTab &tab : plan.tabs)
        tabIds << tab.id + QLatin1Char('/') + tab.title;
    // Titles count as well as ids, so a translated title or a tab removed by the policy gives a
    // new row. A section without tabs has the signature "|", which differs from the initial empty
    // text once and then stays equal.
    const QString tabsSignature = plan.tabsKey + QLatin1Char('|') + tabIds.join(QLatin1Char(','));
    if (tabsSignature != m_tabsSignature) {
        m_tabsSignature = tabsSignature;
        delete m_tabs;
        m_tabs = nullptr;
        if (!plan.tabs.isEmpty()) {
            m_tabs = ui::keyed(new ui::SegmentedChoice, plan.tabsKey);
            QList<ui::SegmentOption> options;
            for (const WorkspaceTab &tab : plan.tabs)
                options.append({tab.id, tab.iconName, tab.title});
            m_tabs->setOptions(options);
            m_tabs->setContentsMargins(0, 0, 0, ui::kSpacingS);
            // Index 0 keeps the row above the content, also when the content is already in the
            // column.
            m_column->insertWidget(0, m_tabs);
        }
    }
    if (m_tabs) {
        m_tabs->setSelected(plan.view);
        // The handler is replaced on each refresh. Without the disconnect they would pile up, and
        // one choice of a tab would run several of them.
        disconnect(m_tabs, &ui::SegmentedChoice::changed, this, nullptr);
        auto onSelect = plan.onSelectTab;
        connect(m_tabs, &ui::SegmentedChoice::changed, this, [onSelect](const QVariant &v) {
            if (onSelect)
                onSelect(v.toString());
        });
    }

    // Only these three parts decide about a new widget. Ticks, heights and legend flags are left
    // out on purpose of that: including them would recreate the widget, and lose its inner state,
    // on each refresh tick.
    const QString signature = plan.kind + QLatin1Char('|') + plan.key + QLatin1Char('|') + plan.view;
    if (signature != m_buildSignature) {
        m_buildSignature = signature;
        build(plan);
    } else if (m_hosted) {
        SectionBuildPhase phase;
        // Reached only when the signature is unchanged. The pointer is null for the trends card
        // and for a kind the registry could not create, and then there is nothing to update.
        m_hosted->setHostParams(plan.params);
    }
    // The planned height is that of the widget, so a padded card has to be taller by its top and
    // bottom padding. A height of 630 gives a card of 654 in a wide window (2 × 12), and 700 gives
    // 716 below 600 (2 × 8). A header card has no padding and adds nothing.
    if (m_bodyCard && plan.frame != Frame::Bare)
        m_bodyCard->setFixedHeight(plan.params.availableHeight
                                   + (plan.frame == Frame::Body ? 2 * (windowWidth() < 600 ? 8 : 12) : 0));
    updateHeader(plan);
}

// Deleting the content widget takes its child widgets with it, so the other pointers are only
// cleared. They must be, because refresh, updateHeader, restyle and retranslate test them to learn
// what exists. The tab row is not part of the content and stays.
void SectionWorkspace::clearContent()
{
    delete m_content;
    m_content = nullptr;
    m_hosted = nullptr;
    m_trends = nullptr;
    m_title = nullptr;
    m_guide = nullptr;
    m_legend = nullptr;
    m_fullScreen = nullptr;
    m_refresh = nullptr;
    m_busy = nullptr;
    m_bodyCard = nullptr;
}

void SectionWorkspace::build(const Plan &plan)
{
    SectionBuildPhase phase;
    clearContent();
    // Recorded before the early returns, so the accessors also describe a plan that creates no
    // registry widget.
    m_shownKind = plan.kind;
    m_elementKey = plan.key;
    m_shownView = plan.view;
    if (plan.frame == Frame::None)
        return;
    // Under the workspace and at its width from the start: a tree built apart is styled again when
    // it moves in, and a narrow holder lays its wrapped texts out twice.
    m_content = new QWidget(this);
    m_content->resize(width(), m_content->height());
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    m_column->addWidget(m_content);

    if (plan.trends) {
        // Gets the state itself and so needs no parameters from refresh. The return below leaves
        // m_hosted null and the creation count unchanged.
        m_trends = new TrendsInfoCard(m_state, m_kinds, m_hooks.openGenericTable);
        column->addWidget(m_trends);
        return;
    }

    if (plan.frame == Frame::Header) {
        auto *row = new QHBoxLayout;
        row->setSpacing(ui::kSpacingXs);
        m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle, plan.title), QString::fromLatin1(kCardTitle));
        // With no minimum width and an ignored size hint the title gives way first, so a long one
        // cannot push the buttons out of a narrow row.
        m_title->setMinimumWidth(0);
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(m_title, 1);
        m_guide = new settings::WidgetGuideButton(plan.guideId, plan.title, m_guideSection->value());
        row->addWidget(m_guide);
        if (!plan.layoutId.isEmpty() && m_state.services().cardLayouts)
            row->addWidget(new settings::CardLayoutToggle(*m_state.services().cardLayouts, plan.layoutId));
        QPointer<DashboardPageState> state(&m_state);
        auto toggle = plan.toggleLegend;
        // The toggle is copied because the plan ends with the refresh while the button lives on.
        // Later changes of the flag arrive through updateHeader.
        m_legend = new settings::LegendToggleButton(plan.legend, [toggle] {
            if (toggle)
                toggle();
        });
        m_legend->setObjectName(QString::fromLatin1(kCardLegend));
        row->addWidget(m_legend);
        m_fullScreen = section_workspace_parts::headerIconButton(kCardFullScreen);
        auto hooks = m_hooks.openFullScreen;
        const QString id = plan.fullScreenId;
        auto viewState = plan.fullScreenState;
        // Id, hook and getter are copied for the same reason; the getter runs only on the click.
        connect(m_fullScreen, &QToolButton::clicked, this, [hooks, id, viewState] {
            if (hooks)
                hooks(id, viewState ? viewState() : QVariant());
        });
        row->addWidget(m_fullScreen);
        m_refresh = section_workspace_parts::headerIconButton(kCardRefresh);
        // Reading an empty optional is undefined, so a section that uses the Header frame has to
        // name a tick. Strategy signals, scanner signals and signal history all do.
        const Tick tick = *plan.tick;
        // The button does not call the widget. It raises the tick in the state, and planFor passes
        // the tick's value on as refreshTick.
        connect(m_refresh, &QToolButton::clicked, this, [state, tick] {
            if (state)
                state->raiseWidgetTick(tick);
        });
        row->addWidget(m_refresh);
        // Shares its place with the refresh button: updateHeader shows one of the two.
        m_busy = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kCardBusy));
        row->addWidget(m_busy);
        column->addLayout(row);
    }

    // Without a card the widget goes directly into the content column.
    QWidget *holder = m_content;
    QVBoxLayout *holderLayout = column;
    if (plan.frame == Frame::Header || plan.frame == Frame::Body) {
        auto *card = ui::keyed(new ui::Card, QString::fromLatin1(kCardBody));
        // The same 8 and 12 appear in the height sum in refresh. Both places have to change
        // together, or the widget is cut off or leaves a gap.
        const int pad = plan.frame == Frame::Header ? 0 : (windowWidth() < 600 ? 8 : 12);
        card->body()->setContentsMargins(pad, pad, pad, pad);
        m_bodyCard = card;
        column->addWidget(card);
        holder = card;
        holderLayout = card->body();
    }
    // The holder is passed in already placed in the tree, so the widget can be made inside its
    // final surroundings. The result may be null, and then nothing is added or counted.
    m_hosted = m_kinds.create(plan.kind, plan.params, holder);
    if (m_hosted) {
        ++m_creations;
        holderLayout->addWidget(m_hosted->widget());
    }
    // New header buttons are still blank at this point; these two calls give them icons and
    // tooltips without waiting for a change of theme or language.
    restyle();
    retranslate();
}

// Testing the refresh button is enough, because the title row creates it together with the busy
// ring and the legend button.
void SectionWorkspace::updateHeader(const Plan &plan)
{
    if (!m_refresh || !plan.tick)
        return;
    const bool loading = m_state.loadingFlag(*plan.tick);
    m_refresh->setVisible(!loading);
    m_busy->setVisible(loading);
    m_legend->setLegendsShown(plan.legend);
}

// Also called from build, and for frames without a title row, where both buttons are null.
void SectionWorkspace::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    if (m_fullScreen)
        m_fullScreen->setToolTip(t.panelOpenFullScreen());
    if (m_refresh)
        m_refresh->setToolTip(t.refresh());
}

// The colour is drawn into the icons, so a new theme needs new icons and not just a repaint.
void SectionWorkspace::restyle()
{
    const QColor colour = ui::theme().colors().onSurface;
    if (m_fullScreen)
        m_fullScreen->setIcon(ui::materialIcon(QStringLiteral("fullscreen"), colour, ui::kSmallIconSize));
    if (m_refresh)
        m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colour, ui::kSmallIconSize));
}

} // namespace dashboard
