/*
 * Shows one dashboard widget on a page of its own and moves one set of buttons between a landscape
 * overlay and a portrait app bar. openWidgetFullScreen checks the id and gives the page two
 * callbacks: one makes the widget's parameters from the dashboard state, the other builds the
 * widget. The page uses both in buildContent; after that, Refresh raises the tick and passes fresh
 * parameters to the same widget. View states the widget reports are stored in the page and go back
 * in with the next parameters. The callbacks guard their pointer to the dashboard state, which may
 * be gone before the page.
 */
#include "dashboard/widget_full_screen_page.h"

#include "analytics/forecasts/forecast_view_state.h"

#include "dashboard/dashboard_page_state.h"
#include "dashboard/linked_coin_store.h"
#include "widget_kit/market_confirmation_query.h"
#include "dashboard/section_cards.h"
#include "l10n/catalogue.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/header_inset.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/themed_menu_frame.h"
#include "widget_kit/dashboard_sections.h"
#include "widget_kit/widget_kinds.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace dashboard {

namespace full_screen_parts {
// In pixels: the inset is the gap between the page's edges and the overlay buttons, the paddings
// are the card's inner margins in each orientation.
constexpr int kOverlayInset = 6;
constexpr int kOverlayButton = 32;
constexpr int kLandscapePadding = 2;
constexpr int kPortraitPadding = 8;

QToolButton *roundButton(const char *key)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setFixedSize(kOverlayButton, kOverlayButton);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}
} // namespace full_screen_parts

int fullScreenStartTick(const DashboardPageState &state, const QString &id)
{
    using namespace widget_kit::section;
    // The table is built once, on the first call, but the tick itself is read from the state each
    // time, so a page starts from the value current at its opening.
    static const QHash<QString, Tick> ticks{
        {widget_kit::sectionId(kMacdShadowBooks), Tick::shadowBooksTick},
        {widget_kit::sectionId(kLeverageFlush), Tick::leverageFlushTick},
        {widget_kit::sectionId(kPriceOiAnalysis), Tick::priceOiTick},
        {widget_kit::sectionId(kScannerSignalAnalysis), Tick::scannerAnalysisTick},
        {widget_kit::sectionId(kScannerIntelligence), Tick::scannerIntelligenceTick},
        {widget_kit::sectionId(kMarketPulse), Tick::marketPulseTick},
        {widget_kit::sectionId(kTrendTracker), Tick::trendTrackerTick},
        {widget_kit::sectionId(kMultiSourceConfirmation), Tick::sourceAgreementTick},
        {widget_kit::sectionId(kMarketConfirmation), Tick::marketConfirmationTick},
        {widget_kit::sectionId(kPriceCandlestick), Tick::priceCandlesTick},
        {widget_kit::sectionId(kScannerSignals), Tick::scannerSignalsTick},
        {widget_kit::sectionId(kSignalHistory), Tick::signalHistoryTick},
        {widget_kit::sectionId(kStrategySignals), Tick::strategySignalsTick},
    };
    const auto it = ticks.constFind(id);
    return it == ticks.constEnd() ? 0 : state.tick(*it);
}

bool hasFullScreenPage(const QString &id)
{
    // Only exclusions are listed, so an unknown id passes here; openWidgetFullScreen also requires
    // the registry to know it.
    return id != QLatin1String(widget_kit::section::kDailyReport) && id != QLatin1String(widget_kit::section::kTrendsInfo)
           && id != QLatin1String(widget_kit::section::kOpenTrades);
}

QVariant defaultFullScreenViewState(const QString &id)
{
    using namespace widget_kit::section;
    if (id == QLatin1String(kMarketForecast))
        return analytics::forecastViewStateToVariant(analytics::defaultForecastViewState());
    if (id == QLatin1String(kMarketConfirmation))
        return widget_kit::marketConfirmationQueryToVariant(widget_kit::homeMarketConfirmationQuery());
    if (id == QLatin1String(kStrategySignals)) {
        // A plain map with text keys: a renamed key or value here is not caught by the compiler
        // and has to match what the widget reads.
        return QVariantMap{{QStringLiteral("tradeReadyOnly"), false},
                           {QStringLiteral("minStrength"), 0},
                           {QStringLiteral("direction"), QStringLiteral("ALL")},
                           {QStringLiteral("symbol"), QStringLiteral("ALL")},
                           {QStringLiteral("category"), QStringLiteral("upcoming")},
                           {QStringLiteral("sort"), QStringLiteral("strongest")}};
    }
    // Other widgets get an invalid variant, meaning that there is no state to start from.
    return {};
}

widget_kit::HostedWidgetParams fullScreenParams(DashboardPageState &state, const QString &id, int tick, const QVariant &viewState,
                                    std::function<void()> closePage)
{
    using namespace widget_kit::section;
    widget_kit::HostedWidgetParams p;
    p.refreshTick = tick;
    p.linkedCoin = &state.services().linkedCoins;
    // Scanner Signals and Strategy Signals have no full-screen form of their own.
    p.fullScreen = id != QLatin1String(kScannerSignals) && id != QLatin1String(kStrategySignals)
                   && id != QLatin1String(kLeverageFlush);
    // Only an invalid variant falls back to the default; an empty map is valid and is passed on as
    // it is.
    p.viewState = viewState.isValid() ? viewState : defaultFullScreenViewState(id);
    QPointer<DashboardPageState> s(&state);
    // The selection objects belong to the dashboard's side and are shared by address, so page and
    // dashboard work on the same symbol. The three groups of ids do not overlap, so a widget gets
    // at most one of them.
    if (id == QLatin1String(kMarketPulse) || id == QLatin1String(kSignalHistory))
        p.sharedSymbol = &state.pulseSymbolSelection();
    if (id == QLatin1String(kSignalHistory))
        p.macdFocus = state.pendingMacdFocus();
    if (id == QLatin1String(kMultiSourceConfirmation) || id == QLatin1String(kMarketConfirmation))
        p.sharedSymbol = &state.confirmationSymbolSelection();
    if (id == QLatin1String(kScannerSignalAnalysis) || id == QLatin1String(kScannerIntelligence)
        || id == QLatin1String(kScannerSignals))
        p.sharedSymbol = &state.scannerSymbolSelection();
    if (id == QLatin1String(kMarketPulse)) {
        // The page closes first, so the dashboard is in front when its focus changes. Both
        // captures are tested at the time of the click, since the state may be gone by then.
        p.onOpenMacdInsights = [s, closePage](const QString &first, const QString &second) {
            if (closePage)
                closePage();
            if (s)
                s->showMacdInsightsFocus(first, second);
        };
    }
    if (id == QLatin1String(kMultiSourceConfirmation) || id == QLatin1String(kTrendTracker)) {
        p.onOpenInsights = [s, closePage](const QString &symbol) {
            if (closePage)
                closePage();
            if (s)
                ui::startDetached(s.data(), s->openScannerInsightsFor(symbol), "Error opening the scanner insights: ");
        };
    }
    // The page's copy takes no loading reports and opens no further full-screen page.
    return p;
}

WidgetFullScreenPage::WidgetFullScreenPage(QString title, int initialRefreshTick, QVariant viewState, ParamsFor paramsFor,
                                           Factory factory, QWidget *parent)
    : ui::Screen(parent), m_title(std::move(title)), m_tick(initialRefreshTick), m_viewState(std::move(viewState)),
      m_paramsFor(std::move(paramsFor)), m_factory(std::move(factory))
{
    using namespace full_screen_parts;
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_appBar = ui::keyed(new QWidget, QString::fromLatin1(kAppBar));
    auto *bar = new QHBoxLayout(m_appBar);
    bar->setContentsMargins(ui::kSpacingL, ui::kSpacingXs, ui::kSpacingS, ui::kSpacingXs);
    m_titleLabel = ui::keyed(ui::label(ui::TextRole::SectionTitle, m_title), QString::fromLatin1(kTitle));
    // An ignored width hint keeps a long title from forcing a minimum width on the page; the
    // stretch of 1 then gives the title whatever the buttons leave.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_titleLabel, 1);
    outer->addWidget(m_appBar);

    auto *card = new ui::Card;
    m_card = card;
    m_cardLayout = card->body();
    m_cardLayout->setSpacing(0);
    outer->addWidget(card, 1);

    m_back = roundButton(kBack);
    m_refresh = roundButton(kRefresh);
    m_busyRing = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kBusy));
    m_exit = roundButton(kExit);
    m_overlayLeft = new QWidget(this);
    auto *left = new QHBoxLayout(m_overlayLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(ui::kSpacingXs);
    connect(m_back, &QToolButton::clicked, this, &WidgetFullScreenPage::exitFullScreen);
    connect(m_refresh, &QToolButton::clicked, this, &WidgetFullScreenPage::refreshFullScreenWidget);
    connect(m_exit, &QToolButton::clicked, this, &WidgetFullScreenPage::exitFullScreen);

    // The buttons and the title must exist by now, because the text, icon, orientation and busy
    // steps use them without null checks. The content is built as if in landscape, the initial
    // value of m_landscape, and applyOrientation then corrects it.
    buildContent();
    applyTextsAndStyle();
    applyOrientation();
    applyBusy();
}

// m_hosted is a plain pointer and would dangle if the widget were destroyed elsewhere. The guarded
// m_hostedView turns null in that case, so it decides whether m_hosted may still be used.
widget_kit::HostedWidget *WidgetFullScreenPage::hostedWidget() const { return m_hostedView ? m_hosted : nullptr; }

std::optional<widget_kit::HostedWidgetParams> WidgetFullScreenPage::currentParams()
{
    std::optional<widget_kit::HostedWidgetParams> params = m_paramsFor ? m_paramsFor(this, m_tick, m_viewState) : std::nullopt;
    if (!params)
        return params;
    // The page keeps what the widget reports, so a later tick hands it back unchanged.
    QPointer<WidgetFullScreenPage> self(this);
    // Any callback already in the parameters is moved into the wrapper that takes its place, so
    // both receivers get the report. The page stores the value first.
    params->onViewStateChanged = [self, report = std::move(params->onViewStateChanged)](const QVariant &v) {
        if (self)
            self->m_viewState = v;
        if (report)
            report(v);
    };
    return params;
}

void WidgetFullScreenPage::buildContent()
{
    // The guard turns null if the focused widget is deleted with the old content. The page then
    // takes the focus at the end; focus on a surviving widget, such as Refresh, stays where it is.
    QPointer<QWidget> focusInside = focusWidget();
    delete m_content;
    m_content = nullptr;
    m_scope = nullptr;
    m_hosted = nullptr;
    if (const std::optional<widget_kit::HostedWidgetParams> params = currentParams(); params && m_factory) {
        // Lives to the end of this block, so it spans the factory call and nothing after it.
        SectionBuildPhase phase;
        m_hosted = m_factory(*params);
    }
    m_hostedView = m_hosted ? m_hosted->widget() : nullptr;
    // An empty widget stands in when nothing was built, so the layout and scope still have
    // content. hostedWidget() stays null, and the next refresh tries to build again.
    QWidget *inner = m_hostedView ? m_hostedView.data() : new QWidget;
    // In landscape the content is the area the section's sticky headers pin to (under the
    // overlay buttons); in portrait the app bar sits above it and the scope has no area.
    auto *frame = ui::keyed(new ui::ThemedMenuFrame(inner), QString::fromLatin1(kContentArea));
    m_scope = new ui::StickyHeaderScope(frame, m_landscape ? frame : nullptr);
    m_content = ui::keyed(static_cast<QWidget *>(m_scope), QString::fromLatin1(kContent));
    m_cardLayout->addWidget(m_content, 1);
    // The overlay buttons float above the card outside its layout, so they are put back on top.
    // Exit floats only in landscape; in portrait it sits in the app bar.
    if (m_overlayLeft)
        m_overlayLeft->raise();
    if (m_exit && m_landscape)
        m_exit->raise();
    if (!focusInside)
        setFocus(Qt::OtherFocusReason);
}

void WidgetFullScreenPage::handHostParams()
{
    widget_kit::HostedWidget *hosted = hostedWidget();
    if (!hosted) {
        // buildContent fetches the parameters for the current tick itself, so nothing more has to
        // be handed over.
        buildContent();
        return;
    }
    // Without parameters, once the dashboard state is gone, the widget keeps its last values.
    if (const std::optional<widget_kit::HostedWidgetParams> params = currentParams()) {
        SectionBuildPhase phase;
        hosted->setHostParams(*params);
    }
}

void WidgetFullScreenPage::applyOrientation()
{
    using namespace full_screen_parts;
    // Strictly wider: 800 by 600 is landscape, while a square 600 by 600 counts as portrait.
    const bool landscape = width() > height();
    // m_landscape starts as true before any button is placed, so the first call must go through
    // even if the page is in landscape.
    if (m_orientationKnown && landscape == m_landscape)
        return;
    m_orientationKnown = true;
    m_landscape = landscape;
    // The area is switched on the existing scope; rebuilding the content instead would lose the
    // widget's own state.
    if (m_scope)
        m_scope->setArea(landscape ? m_scope->child() : nullptr);
    auto *bar = static_cast<QHBoxLayout *>(m_appBar->layout());
    auto *left = static_cast<QHBoxLayout *>(m_overlayLeft->layout());
    const int pad = landscape ? kLandscapePadding : kPortraitPadding;
    m_cardLayout->setContentsMargins(pad, pad, pad, pad);
    if (landscape) {
        m_appBar->hide();
        // Removing a widget from a layout leaves its parent unchanged; the addWidget calls below
        // give it the new one. Their order is the order on screen: back, Refresh, busy ring.
        bar->removeWidget(m_refresh);
        bar->removeWidget(m_busyRing);
        bar->removeWidget(m_exit);
        left->addWidget(m_back);
        left->addWidget(m_refresh);
        left->addWidget(m_busyRing);
        m_back->show();
        // Exit has no layout in landscape and is placed by hand on the page. setParent hides a
        // widget, hence the show() further down.
        m_exit->setParent(this);
        m_overlayLeft->show();
        m_overlayLeft->adjustSize();
        m_overlayLeft->move(kOverlayInset, kOverlayInset);
        m_overlayLeft->raise();
        m_exit->move(width() - kOverlayInset - m_exit->width(), kOverlayInset);
        m_exit->show();
        m_exit->raise();
    } else {
        left->removeWidget(m_refresh);
        left->removeWidget(m_busyRing);
        m_back->hide();
        m_overlayLeft->hide();
        bar->addWidget(m_refresh);
        bar->addWidget(m_busyRing);
        bar->addWidget(m_exit);
        m_exit->show();
        m_appBar->show();
    }
    // Refresh and the ring share one place, so which of them is visible is settled again after the
    // move.
    applyBusy();
}

void WidgetFullScreenPage::applyBusy()
{
    // Exactly one of the two is shown. The overlay is in no layout, so its size must be refitted
    // by hand after the swap.
    m_refresh->setVisible(!m_busy);
    m_busyRing->setVisible(m_busy);
    if (m_landscape)
        m_overlayLeft->adjustSize();
}

void WidgetFullScreenPage::resizeEvent(QResizeEvent *e)
{
    ui::Screen::resizeEvent(e);
    applyOrientation();
    // applyOrientation returns early while the orientation is unchanged, so Exit has to follow the
    // right edge here. With a 32 pixel button and an inset of 6, widening from 1000 to 1200 moves
    // it from x = 962 to x = 1162.
    if (m_landscape)
        m_exit->move(width() - full_screen_parts::kOverlayInset - m_exit->width(), full_screen_parts::kOverlayInset);
}

void WidgetFullScreenPage::showEvent(QShowEvent *e)
{
    ui::Screen::showEvent(e);
    // With the focus on the page, Escape reaches keyPressEvent without a click first.
    setFocus(Qt::OtherFocusReason);
}

void WidgetFullScreenPage::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        exitFullScreen();
        return;
    }
    ui::Screen::keyPressEvent(e);
}

void WidgetFullScreenPage::refreshFullScreenWidget()
{
    if (m_busy)
        return;
    // Busy from now until the widget had the new tick, one turn later.
    auto busy = std::make_shared<ui::BusyScope>(this, [this](bool on) {
        m_busy = on;
        applyBusy();
    });
    // The zero timer goes back to the event loop first, giving the ring a chance to appear before
    // the widget takes its new values on this same thread. With the page as context, the function
    // does not run once the page is destroyed.
    QTimer::singleShot(0, this, [this, busy] {
        // Raised before the handover, because currentParams reads m_tick: a page at 4 hands the
        // widget 5.
        ++m_tick;
        handHostParams();
        busy->release();
    });
}

void WidgetFullScreenPage::exitFullScreen()
{
    // Emitted even when the page is not the current route. The pop below needs that check, since
    // it would otherwise close whatever page lies on top.
    Q_EMIT exitRequested();
    if (ui::Navigator *nav = ui::navigatorOf(this); nav && nav->currentPage() == this)
        nav->pop();
}

void WidgetFullScreenPage::retranslate()
{
    const l10n::AppLocalizations &t = l10n::catalogueOf(this);
    m_refresh->setToolTip(t.refresh());
    m_exit->setToolTip(t.exitFullScreen());
    m_back->setToolTip(t.back());
    // m_title is finished text given to the constructor, so a language change alters only the
    // tooltips.
    m_titleLabel->setText(m_title);
}

void WidgetFullScreenPage::restyle()
{
    // The colour is drawn into the icons, so a theme change needs new ones.
    const QColor colour = ui::theme().colors().onSurface;
    m_back->setIcon(ui::materialIcon(QStringLiteral("arrow_back"), colour, ui::kSmallIconSize));
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), colour, ui::kSmallIconSize));
    m_exit->setIcon(ui::materialIcon(QStringLiteral("fullscreen_exit"), colour, ui::kSmallIconSize));
}

ui::Future<ui::RouteResult> openWidgetFullScreen(DashboardPageState &state, const widget_kit::WidgetKinds &kinds, QWidget *from,
                                                 const QString &id, const QVariant &viewState)
{
    ui::Navigator *nav = ui::navigatorOf(from);
    if (!hasFullScreenPage(id) || !nav || !kinds.find(id) || !state.mayShowWidget(id)) {
        // A refused request returns a future already completed with no result, so callers can wait
        // on it just as for an opened page.
        ui::Completer<ui::RouteResult> none;
        none.complete(std::nullopt);
        return none.future();
    }
    const int tick = fullScreenStartTick(state, id);
    const QString title = widget_kit::sectionTitle(l10n::catalogueOf(from), id);
    QPointer<DashboardPageState> s(&state);
    // Held as a plain pointer, so the registry must outlive the page; the state is guarded
    // instead.
    const widget_kit::WidgetKinds *registry = &kinds;
    // Tick and view state come back to the first callback as arguments, so a refresh uses the
    // page's current values and not those it was opened with. The closing action guards the page
    // too, because the widget holds on to it.
    auto *page = new WidgetFullScreenPage(
        title, tick, viewState,
        [s, id](WidgetFullScreenPage *page, int t, const QVariant &reported) -> std::optional<widget_kit::HostedWidgetParams> {
            if (!s)
                return std::nullopt;
            QPointer<WidgetFullScreenPage> p(page);
            return fullScreenParams(*s, id, t, reported, [p] {
                if (p)
                    p->exitFullScreen();
            });
        },
        [s, registry, id](const widget_kit::HostedWidgetParams &params) -> widget_kit::HostedWidget * {
            return s ? registry->create(id, params) : nullptr;
        });
    // Permission is tested again on each change of the state, not just at opening. The page is the
    // connection's context, so the connection ends with it; while the dashboard is not mounted, a
    // refusal does not close the page.
    QObject::connect(&state, &ui::Notifier::changed, page, [s, page, id] {
        if (s && s->mounted() && !s->mayShowWidget(id))
            page->exitFullScreen();
    });
    return nav->push(page, QStringLiteral("dashboard-fullscreen-") + id);
}

} // namespace dashboard
