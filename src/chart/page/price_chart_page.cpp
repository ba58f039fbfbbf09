/*
 * Builds and drives the whole chart screen, either as a card or as a full-screen workspace: coin
 * tabs, watch list, chart header, price panel and a scrolling column of indicator panels. One
 * PriceChartState holds the data and settings; its change signal leads to rebuild, which either
 * updates the built panels in place or syncs the panel slots and lays everything out again. Layout
 * is done by hand from the outside in: relayout cuts strips off the content rectangle, layoutChart
 * picks ring, "No data" or chart, and layoutBody splits the rest between header and panels. Panel
 * slots are built only near the visible part, so scrolling and column resizes refresh them too.
 * The state must be made before the widgets that refer to it and must outlive them.
 */
#include "chart/page/price_chart_page.h"

#include "auth/session_state.h"
#include "chart/header/chart_card_header.h"
#include "chart/header/chart_header.h"
#include "chart/header/chart_image_export.h"
#include "chart/header/market_source_notice.h"
#include "chart/model/candle_payload.h"
#include "plot/price_panel_viewport.h"
#include "chart/panels/panel_list.h"
#include "chart/panels/panel_slots.h"
#include "chart/price_panel/liquidity_ladder.h"
#include "chart/price_panel/price_panel.h"
#include "chart/watch/chart_watch_list.h"
#include "chart/watch/coin_tab_strip.h"
#include "l10n/catalogue.h"
#include "market_data/shared_ticker_store.h"
#include "plot/plot_view.h"
#include "plot/view_transform_math.h"
#include "plot/zoom_pan_area.h"
#include "ui/after_frame.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/header_inset.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace chart {

namespace {

constexpr int kPageCardGap = 8;
constexpr int kPageBackToTopBottom = 12;
// Added to the price axis width and the side padding, so the button stands clear of the axis.
constexpr int kPageBackToTopRightExtra = 22;
constexpr int kPageFadeMs = 150;
constexpr int kPageScrollToTopMs = 380;
constexpr int kPageEditIconSize = 18;
constexpr int kPageEditPadLeft = 12, kPageEditPadTop = 2, kPageEditPadRight = 4, kPageEditPadBottom = 2;
constexpr int kPageTabsPadLeft = 8, kPageTabsPadTop = 6, kPageTabsPadRight = 8, kPageTabsPadBottom = 2;
// Added on top of the ordinary tab padding, not in place of it, when the workspace is wider than
// it is high.
constexpr int kPageTabsLandscapeLeft = 72, kPageTabsLandscapeRight = 40;
constexpr int kPageTabsHeight = 36;
constexpr int kPageWatchShowIcon = 16;

// The panel column's background: opaque black behind the panels in the dark theme.
class PageColumnBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is read at each paint, so after a theme change a repaint is enough. A fully
        // transparent colour means there is nothing to fill.
        const QColor colour = chartPanelsBackground(ui::theme().brightness());
        if (colour.alpha() == 0)
            return;
        QPainter p(this);
        p.fillRect(rect(), colour);
    }
};

} // namespace

QString PriceChartScreen::panelSlotKey(const QString &panelId) { return panelSlotViewKey(panelId); }

PriceChartScreen::PriceChartScreen(PriceChartServices services, PriceChartScreenParams params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params)), m_appDisplayName(services.appDisplayName)
{
    // Signing in or out changes which panels exist.
    connect(&services.session, &auth::SessionState::tokenChanged, this, &PriceChartScreen::rebuild);
    // These members are copied out here because `services` is moved into the state below and must
    // not be read after that.
    m_tickerStore = services.tickerStore;
    m_preferences = &services.preferences;
    m_liquidityFeeds = services.liquidityFeeds;
    m_largeTradesFeeds = services.largeTradesFeeds;
    market::BinanceAvailability *availability = services.availability;
    PriceChartParams chartParams;
    chartParams.fullScreen = m_params.workspace;
    chartParams.onLoadingChanged = m_params.onLoadingChanged;
    // The state comes before any widget: the header, the price panel and the zoom area are all
    // handed a reference or pointer to it.
    m_state = std::make_unique<PriceChartState>(std::move(services), std::move(chartParams));

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_params.workspace) {
        setObjectName(QString::fromLatin1(kWorkspace));
        // Nothing inside the workspace is inset unless a host above names a header area (known
        // once shown): the mask passes through then. Made with its parent, so nothing is
        // re-parented (and polished again) later.
        m_mask = ui::maskStickyHeaderScope(nullptr);
        outer->addWidget(m_mask, 1);
        m_content = new QWidget(m_mask);
        m_mask->setChild(m_content);
    } else {
        // Made without a parent; the card's body layout takes it over further down.
        m_content = new QWidget;
    }
    // The children of the content are placed by hand, not by a layout, so its resizes have to be
    // caught and answered with relayout.
    m_content->installEventFilter(this);
    if (!m_params.workspace) {
        setObjectName(QString::fromLatin1(kCard));
        ChartCardActions actions;
        actions.openFullScreen = m_params.onOpenFullScreen;
        actions.remove = m_params.onRemove;
        actions.refresh = [this] { ui::startDetached(m_state.get(), m_state->loadChartCandles(), "Error loading price candles: "); };
        m_cardHeader = buildChartCardHeader(std::move(actions));
        outer->addWidget(m_cardHeader);
        outer->addSpacing(kPageCardGap);
        m_card = new ui::Card;
        m_card->body()->setContentsMargins(0, 0, 0, 0);
        m_card->body()->addWidget(m_content);
        outer->addWidget(m_card);
        outer->addStretch(1);
    }

    // The watch layout frame's places; the live data fills them.
    m_notice = ui::keyed(new QWidget(m_content), QString::fromLatin1(kWatchNotice));
    // The notice needs both services. Without them m_marketNotice stays null and relayout gives
    // its strip no height.
    if (availability && m_tickerStore) {
        m_marketNotice = new MarketSourceNotice(*availability, *m_tickerStore, m_notice);
        connect(m_marketNotice, &MarketSourceNotice::changed, this, &PriceChartScreen::relayout);
    }
    m_coinTabs = new CoinTabStrip(m_tickerStore, m_content);
    m_coinTabs->onSelect = [this](const QString &symbol) { m_state->selectChartSymbol(symbol); };
    m_coinTabs->onRemove = [this](const QString &symbol) { m_state->removeCoinTab(symbol); };
    m_watchPanel = ui::keyed(new QFrame(m_content), QString::fromLatin1(kWatchPanel));
    static_cast<QFrame *>(m_watchPanel)->setFrameShape(QFrame::StyledPanel);
    m_watchShow = ui::keyed(new QToolButton(m_content), QString::fromLatin1(kWatchShow));
    m_watchShow->setAutoRaise(true);
    m_watchShow->setIconSize(QSize(kPageWatchShowIcon, kPageWatchShowIcon));
    m_watchShow->setFocusPolicy(Qt::StrongFocus);
    connect(m_watchShow, &QToolButton::clicked, this, [this] { setWatchPanelShown(true); });

    m_loading = ui::keyed(new ui::BusyRing(ui::kBusyRingSize, m_content), QString::fromLatin1(kLoading));
    m_noData = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kNoData));
    m_noData->setParent(m_content);
    m_noData->setAlignment(Qt::AlignCenter);

    m_body = new QWidget(m_content);
    m_headerPlace = ui::keyed(new QWidget(m_body), QString::fromLatin1(kHeaderPlace));
    ChartHeaderHost headerHost;
    headerHost.workspace = m_params.workspace;
    // Asked at call time, so the answer follows the present size of the window, not the size at
    // construction.
    headerHost.landscapeWorkspace = [this] { return m_params.workspace && width() > height(); };
    headerHost.hasPanels = [this] { return !enabledPanelIds().isEmpty(); };
    headerHost.editPanels = [this] {
        // Edit mode works on the panel column, whose edit bar is hidden while one panel fills the
        // screen, so full screen is left first. The rebuild at the end is needed when edit mode
        // was already on: setPanelEditMode then returns early and would leave the full-screen
        // panel standing.
        m_fullScreenPanel.reset();
        setPanelEditMode(true);
        rebuild();
    };
    headerHost.share = [this] { shareChart(); };
    headerHost.alerts = m_params.alerts;
    m_header = new ChartHeader(*m_state, std::move(headerHost), m_headerPlace);
    auto *headerColumn = new QVBoxLayout(m_headerPlace);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->addWidget(m_header);
    m_scroll = new QScrollArea(m_body);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::setStyleProperty(m_scroll, "role", QStringLiteral("plain"));
    // The column is made inside the panels area it ends in, so that nothing under it is re-parented
    // (and polished again) when the scroll area takes it.
    auto plotBox = std::make_shared<QPointer<QWidget>>();
    // buildPanelsArea also sets m_viewport and m_panelsBackground, so it has to run before the
    // next line and before the scroll area takes its widget. The plot box is still empty here; it
    // is filled once the price panel exists, and the zoom target reads it on each call.
    m_column = new QWidget(buildPanelsArea(plotBox));
    m_viewport->layout()->addWidget(m_column);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_pricePanel = new PricePanel(*m_state, m_column);
    *plotBox = m_pricePanel->plot();
    m_columnLayout->addWidget(m_pricePanel);
    // A child of the price panel but in no layout: layoutLadder gives it its place, which is why
    // the price panel's resizes are watched.
    m_ladder = new LiquidityLadder(m_pricePanel);
    m_ladder->hide();
    m_pricePanel->installEventFilter(this);
    // Keeps the slots' left room equal to the price panel's. Slots made later get the current
    // value in syncPanelSlots.
    connect(m_pricePanel, &PricePanel::leftToolRoomChanged, this, [this](int px) {
        for (auto &[id, slot] : m_slotWidgets)
            if (slot)
                static_cast<PanelSlotView *>(slot)->setLeftRoom(px);
    });
    m_panelsNoData = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kPanelsNoData));
    m_panelsNoData->setAlignment(Qt::AlignCenter);
    m_columnLayout->addWidget(m_panelsNoData);

    m_editBar = ui::keyed(new QWidget, QString::fromLatin1(kEditBar));
    auto *editRow = new QHBoxLayout(m_editBar);
    editRow->setContentsMargins(kPageEditPadLeft, kPageEditPadTop, kPageEditPadRight, kPageEditPadBottom);
    m_editIcon = new QLabel;
    m_editIcon->setFixedSize(kPageEditIconSize, kPageEditIconSize);
    editRow->addWidget(m_editIcon);
    m_editText = ui::label(ui::TextRole::BodySmall);
    editRow->addWidget(m_editText, 1);
    m_editDone = ui::keyed(ui::textButton(), QString::fromLatin1(kEditDone));
    connect(m_editDone, &QPushButton::clicked, this, [this] { setPanelEditMode(false); });
    editRow->addWidget(m_editDone);
    m_columnLayout->addWidget(m_editBar);

    m_reorderable = ui::keyed(new QWidget, QString::fromLatin1(kReorderablePanels));
    m_reorderableLayout = new QVBoxLayout(m_reorderable);
    m_reorderableLayout->setContentsMargins(0, 0, 0, 0);
    m_reorderableLayout->setSpacing(0);
    m_columnLayout->addWidget(m_reorderable);
    m_fullScreenHolder = ui::keyed(new QWidget, QString::fromLatin1(kFullScreenPanel));
    m_fullScreenLayout = new QVBoxLayout(m_fullScreenHolder);
    m_fullScreenLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->addWidget(m_fullScreenHolder);
    m_bottomRoom = ui::keyed(new QWidget, QString::fromLatin1(kBottomRoom));
    m_bottomRoom->setFixedHeight(int(kNarrowPanelsBottomRoom));
    // Order matters here: the column holds, from top to bottom, the price panel, the no-data text,
    // the edit bar, the reorderable panels, the full-screen holder and this room. In the compact
    // layout the header goes in above them at index 0.
    m_columnLayout->addWidget(m_bottomRoom);
    m_columnLayout->addStretch(1);
    m_scroll->setWidget(m_panelsBackground);
    m_column->installEventFilter(this);

    m_backToTop = ui::keyed(ui::textButton(), QString::fromLatin1(kBackToTop));
    m_backToTop->setParent(m_body);
    auto *fade = new QGraphicsOpacityEffect(m_backToTop);
    fade->setOpacity(0);
    m_backToTop->setGraphicsEffect(fade);
    m_backToTop->hide();
    m_backToTopFade = new QPropertyAnimation(fade, "opacity", this);
    m_backToTopFade->setDuration(kPageFadeMs);
    // The same animation fades in and out, so its end hides the button only when the last fade was
    // meant to take it away. A hidden button cannot be clicked or focused.
    connect(m_backToTopFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_backToTopShown)
            m_backToTop->hide();
    });
    connect(m_backToTop, &QPushButton::clicked, this, &PriceChartScreen::scrollToTop);
    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kPageScrollToTopMs);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Starts fast and slows down towards the top. The last point has to be (1, 1) for the curve to
    // end exactly on the end value.
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    m_scrollAnimation->setEasingCurve(curve);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PriceChartScreen::updateBackToTop);
    // Connected after onPanelScroll, which buildPanelsArea has already connected, so each scroll
    // step settles the visible set first and then builds or drops slots. Passing true leaves alone
    // the slots whose built state already fits.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshPanelSlots(true); });

    // Connected only now that all widgets exist, since rebuild reaches into nearly every one of
    // them. The call to rebuild below does the first fill.
    connect(m_state.get(), &ui::Notifier::changed, this, &PriceChartScreen::rebuild);
    ui::followLanguageAndTheme(this, [this] { retranslate(); }, [this] { restyle(); });
    rebuild();
}

// The order is fixed by who uses whom. C++ destroys the members, the state among them, before the
// QWidget base deletes its children, so widgets that refer to the state have to be deleted by hand
// here.
PriceChartScreen::~PriceChartScreen()
{
    // The watch list gives its feeds back before the chart lets go of its own.
    delete m_watchList;
    m_watchList = nullptr;
    // An empty list makes the strip let go of its coins' tickers while the store and the state are
    // still there.
    m_coinTabs->setTabs({}, std::nullopt);
    m_state->dispose();
    // The price panel goes with the widgets, before the state it shows.
    delete m_content;
}

bool PriceChartScreen::wide() const { return m_state->screen().wide; }

// Takes effect in the card form, where relayout derives the content's height from it; the
// workspace takes its height from its own layout.
void PriceChartScreen::setHostHeight(std::optional<double> height)
{
    m_params.hostHeight = height;
    relayout();
}

QStringList PriceChartScreen::enabledPanelIds() const { return m_state->shownPanelIds(); }

void PriceChartScreen::setPanelEditMode(bool on)
{
    // With no panel to edit, a request to turn edit mode on counts as turning it off, so the mode
    // cannot be on over an empty column.
    if (on && enabledPanelIds().isEmpty())
        on = false;
    if (m_panelEditMode == on)
        return;
    m_panelEditMode = on;
    rebuild();
}

void PriceChartScreen::setFullScreenPanel(const std::optional<QString> &panelId)
{
    // An id that is not among the shown panels clears full screen instead of being kept, so
    // m_fullScreenPanel names a shown panel or nothing.
    m_fullScreenPanel = panelId && enabledPanelIds().contains(*panelId) ? panelId : std::nullopt;
    rebuild();
}

void PriceChartScreen::togglePanelFullScreen(const QString &panelId, QWidget *button)
{
    // Also true when another panel fills the screen: asking for B while A is full screen switches
    // to B, and asking for B again leaves.
    const bool entering = m_fullScreenPanel != panelId;
    // The offsets are saved only when coming from the normal column. Going from A to B keeps those
    // saved before A, so leaving B returns to where the user was in the column.
    if (entering && !m_fullScreenPanel)
        m_savedScrollOffsets = enclosingScrollOffsets(button);
    setFullScreenPanel(entering ? std::optional<QString>(panelId) : std::nullopt);
    QPointer<PriceChartScreen> self(this);
    // Scrolling waits for a frame because the rebuild has just shown and hidden whole parts of the
    // column, and a scroll bar clamps any value outside its current range. The screen may be gone
    // by then, hence the guarded pointer.
    ui::afterFrame(this, [self, entering] {
        if (!self || !self->m_state->isMounted())
            return;
        // The column takes its new length before any offset is set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Forces the pending layout through now, so the holder's y and the scroll range read below
        // are the new ones.
        self->m_columnLayout->activate();
        if (entering) {
            self->m_scroll->verticalScrollBar()->setValue(self->m_fullScreenHolder->y());
            return;
        }
        restoreScrollOffsets(self->m_savedScrollOffsets);
        self->m_savedScrollOffsets.clear();
    });
}

// The flag lives in the state, where relayout and syncWatchList's caller read it; nothing is shown
// or hidden here directly.
void PriceChartScreen::setWatchPanelShown(bool shown) { m_state->setWatchPanelVisible(shown); }

void PriceChartScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Outside a host that names a header area, nothing inside the workspace is inset.
    if (m_mask && !m_hostScopeChecked) {
        // Asked once, at the first show, because the parents above are not known in the
        // constructor.
        m_hostScopeChecked = true;
        m_mask->setPassThrough(ui::chartHostScopeOf(this) != nullptr);
    }
    relayout();
}

void PriceChartScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The state gets the window size before the layout, which reads the screen measures (wide or
    // narrow, axis width) back from it.
    m_state->setWindowSize(ui::windowSizeOf(this));
    relayout();
}

// Watches three widgets and lets every event go on to them: the content for a new layout, the
// column for its slots, the price panel for the ladder.
bool PriceChartScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        relayout();
    // Once the column has its new length, the slots near the viewport are known.
    if (watched == m_column && event->type() == QEvent::Resize && !m_slotRefreshQueued) {
        // A layout pass can resize the column several times; the flag folds these into one refresh
        // at the next turn of the event loop. It is cleared before the refresh, so a resize caused
        // by the refresh itself can queue another.
        m_slotRefreshQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_slotRefreshQueued = false;
            refreshPanelSlots(true);
        }, Qt::QueuedConnection);
    }
    if (watched == m_pricePanel && event->type() == QEvent::Resize)
        layoutLadder();
    return QWidget::eventFilter(watched, event);
}

// Brings the screen in line with the state. View, crosshair and live candle changes try the short
// way in updateInPlace; when that declines, or anything else changed, the full pass runs.
void PriceChartScreen::rebuild()
{
    if (!(m_state->notifiedChanges() & PriceChartState::OtherChange) && updateInPlace(m_state->notifiedChanges()))
        return;
    const CandlePayloadPtr &payload = m_state->payload();
    if (m_cardHeader)
        m_cardHeader->setLoading(m_state->isLoading());
    const QStringList panels = enabledPanelIds();
    // Edit mode and full screen are put right before the slots are synced, because the slots are
    // given both. Signing out, for example, may take away the very panel that fills the screen.
    if (panels.isEmpty())
        m_panelEditMode = false;
    if (m_fullScreenPanel && !panels.contains(*m_fullScreenPanel))
        m_fullScreenPanel.reset();
    if (payload)
        m_header->refresh();
    // Slots come before relayout, which sets their heights, and the price panel is rebuilt after
    // it, at its final size. The ladder comes last because it copies the price panel's size.
    syncPanelSlots(panels);
    relayout();
    if (payload && payload->candleCount() > 0)
        m_pricePanel->rebuild();
    layoutLadder();
}

void PriceChartScreen::syncWatchList(bool shown)
{
    if (!shown || !m_tickerStore) {
        // Not shown: the list holds no subscription and no feed. It may be its own hide button
        // that led here, so it goes at the next turn.
        if (m_watchList) {
            // Hidden at once, since deletion waits for the event loop and the list would otherwise
            // stay on screen until then.
            m_watchList->hide();
            m_watchList->deleteLater();
        }
        m_watchList = nullptr;
        // The plain frame carries the watch panel's name only while no list stands in its place;
        // the name is cleared when a list is made, so a search by name does not hit the unused
        // frame.
        m_watchPanel->setObjectName(QString::fromLatin1(kWatchPanel));
        return;
    }
    WatchListPanelParams params;
    if (const CandlePayloadPtr &payload = m_state->payload())
        params.symbols = parseStringListField(payload->field(payloadkey::kAvailableSymbols));
    params.currentSymbol = m_state->symbol();
    params.coinTabs = m_state->coinTabs();
    params.onSelect = [this](const QString &symbol) { m_state->selectChartSymbol(symbol); };
    params.onHide = [this] { setWatchPanelShown(false); };
    if (!m_watchList) {
        m_watchPanel->setObjectName(QString());
        m_watchList = new WatchListPanel(*m_tickerStore, *m_preferences, m_liquidityFeeds, m_largeTradesFeeds,
                                         std::move(params), m_content);
        // A child made under a parent that is already visible stays hidden until it is shown.
        m_watchList->show();
    } else {
        m_watchList->updateParams(std::move(params));
    }
}

void PriceChartScreen::layoutLadder()
{
    market::OrderBookLiquidityFeed *feed = m_state->liquidityFeed();
    // The settings are read only when there is a feed. The ladder also needs a visible price
    // panel, so it goes away while another panel fills the screen.
    const bool shown = feed && m_state->liquiditySettings()->ladder && m_pricePanel->isVisible();
    m_ladder->setVisible(shown);
    if (!shown) {
        // A hidden ladder is detached from the feed, not merely left unpainted.
        m_ladder->setFeed(nullptr);
        return;
    }
    m_ladder->setFeed(feed);
    m_ladder->setSettings(m_state->liquiditySettings());
    // The range is passed only when both ends are known; with one of them absent the call is left
    // out.
    if (m_state->lastPriceMin() && m_state->lastPriceMax())
        m_ladder->setPriceRange(*m_state->lastPriceMin(), *m_state->lastPriceMax());
    // The room left of the price axis: the ladder paints at its right, the status line from there.
    const int axis = int(std::lround(priceAxisWidth(m_state->screen())));
    // With a panel 400 wide and an axis of 60, the ladder is 340 wide. The lower bound of 0 covers
    // a panel narrower than its axis, as before the first layout.
    m_ladder->setGeometry(0, 0, std::max(0, m_pricePanel->width() - axis), m_pricePanel->height());
    m_ladder->raise();
}

// Makes the slot widgets match `panels`: drops those no longer shown, makes the new ones, then
// puts all of them in order. Slots that stay keep their widget and so their built content.
void PriceChartScreen::syncPanelSlots(const QStringList &panels)
{
    for (auto it = m_slotWidgets.begin(); it != m_slotWidgets.end();) {
        if (!panels.contains(it->first)) {
            delete it->second;
            it = m_slotWidgets.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString &id : panels) {
        // A reference into the map: for a new id this inserts a null entry, which the next lines
        // fill.
        QWidget *&slot = m_slotWidgets[id];
        if (!slot)
            slot = new PanelSlotView(id);
        static_cast<PanelSlotView *>(slot)->setLeftRoom(m_pricePanel->leftToolRoom());
    }
    for (const QString &id : panels) {
        QWidget *slot = m_slotWidgets[id];
        // The full-screen slot moves into its own holder, because the reorderable part is hidden
        // as a whole in that mode. Once full screen ends, the other branch moves it back.
        if (m_fullScreenPanel == id) {
            m_fullScreenLayout->addWidget(slot);
        } else {
            // Taking each slot out and adding it at the end leaves the layout in the order of
            // `panels`. With A, B, C laid out and C, A, B wanted, the steps give A B C, then B C
            // A, then C A B.
            m_reorderableLayout->removeWidget(slot);
            m_reorderableLayout->addWidget(slot);
        }
    }
    refreshPanelSlots(false);
}

// Tells whether a slot should be built: it overlaps the visible part, widened by half a viewport
// above and below.
bool PriceChartScreen::slotNearViewport(const QWidget *slot) const
{
    // In full screen only the one panel counts, wherever the scroll bar stands.
    if (m_fullScreenPanel)
        return slot->objectName() == panelSlotKey(*m_fullScreenPanel);
    // Before the first layout there are no usable positions, so the slot counts as near and is not
    // left blank.
    if (!m_scroll->isVisible() || slot->height() <= 0)
        return true;
    const int viewport = m_scroll->viewport()->height();
    const int offset = m_scroll->verticalScrollBar()->value();
    const int top = slot->mapTo(m_column, QPoint(0, 0)).y();
    // With a viewport of 600 and an offset of 1000 the range is 700 to 1900: a slot at 500 with
    // height 200 just touches it and is built, one starting at 1901 is not.
    return top + slot->height() >= offset - viewport / 2 && top <= offset + viewport + viewport / 2;
}

// The short way for changes that leave the set of panels and the layout alone. Returns false,
// having touched nothing, when there are no candles or the price panel has not been built yet; the
// caller then does the full pass.
bool PriceChartScreen::updateInPlace(unsigned changes)
{
    const CandlePayloadPtr &payload = m_state->payload();
    if (!payload || payload->candleCount() == 0 || !m_pricePanel->lastBuild())
        return false;
    if (changes & PriceChartState::LiveCandleChange)
        m_header->refreshLastUpdated();
    // A moved view or a live candle changes what is drawn, so the price panel is built again;
    // otherwise it just follows the crosshair.
    if (changes & (PriceChartState::ViewChange | PriceChartState::LiveCandleChange))
        m_pricePanel->rebuild();
    else
        m_pricePanel->followCrosshair();
    // The built panels take their new readings and, when their inputs moved, a new plot; the
    // slots stay where they are.
    const PanelSlotContext context = panelSlotContext();
    for (const auto &[id, widget] : m_slotWidgets) {
        auto *slot = static_cast<PanelSlotView *>(widget);
        // Unbuilt slots stay unbuilt; refreshPanelSlots gives them content when they come near the
        // viewport.
        if (!slot->content())
            continue;
        // Compared for equality, not tested as a bit: a crosshair move that comes together with a
        // view change needs the full refresh.
        if (changes == PriceChartState::CrosshairChange)
            slot->followCrosshair(context);
        else
            slot->refresh(context, true);
    }
    layoutLadder();
    return true;
}

// Gathers what a slot needs to build or refresh itself, as a snapshot of the present mode and
// panels. It is made anew for each round, since edit mode and full screen can change in between.
PanelSlotContext PriceChartScreen::panelSlotContext()
{
    PanelSlotContext context;
    context.state = m_state.get();
    context.shownPanels = enabledPanelIds();
    context.editMode = m_panelEditMode;
    context.fullScreenPanel = m_fullScreenPanel;
    QPointer<PriceChartScreen> self(this);
    // A slot may keep this callback, so it holds a guarded pointer and does nothing once the
    // screen is gone.
    context.toggleFullScreen = [self](const QString &id, QWidget *button) {
        if (self)
            self->togglePanelFullScreen(id, button);
    };
    return context;
}

void PriceChartScreen::refreshPanelSlots(bool onlyChanged)
{
    if (!m_state->payload() || m_state->payload()->candleCount() == 0)
        return;
    const PanelSlotContext context = panelSlotContext();
    for (const auto &[id, widget] : m_slotWidgets) {
        auto *slot = static_cast<PanelSlotView *>(widget);
        const bool near = slotNearViewport(slot);
        // Skips slots that are near and built, or far and unbuilt. What remains has crossed the
        // border since the last call, which keeps this cheap enough to run on each scroll step.
        if (onlyChanged && near == (slot->content() != nullptr))
            continue;
        slot->refresh(context, near);
    }
}

// Cuts the content rectangle up in a fixed order: notice and tabs from the top, watch list or its
// show button from the right, and the chart gets what is left in `area`. Each step shrinks `area`,
// so the order decides who gets which space.
void PriceChartScreen::relayout()
{
    if (!m_content)
        return;
    const bool wideScreen = wide();
    if (!m_params.workspace) {
        const double target = cardTargetHeight(wideScreen, m_params.hostHeight, m_state->enabledIndicators());
        // A changed height comes back here through the content's resize event. It does not go
        // round again, because the height does not depend on the content's own size and the second
        // pass sets the same value.
        m_content->setFixedHeight(int(std::lround(cardBodyHeight(target, m_params.hostHeight))));
    }
    const QRect all = m_content->rect();
    // Below this width there are no notice, tabs or watch list, and the chart takes the whole
    // rectangle.
    const bool frame = all.width() >= kWatchLayoutMinWidth;
    m_content->setObjectName(frame ? QString::fromLatin1(kWatchLayout) : QString());
    QRect area = all;
    // A narrow window shows no notice at all.
    const int noticeHeight = frame && m_marketNotice ? m_marketNotice->heightForWidth(area.width() - 2 * kPageTabsPadLeft) : 0;
    m_notice->setVisible(noticeHeight > 0);
    if (noticeHeight > 0) {
        // The strip is taller than the notice by the top padding: a notice 40 high sits at y 6 in
        // a strip of 46, and the area below starts 46 further down.
        m_notice->setGeometry(area.x(), area.y(), area.width(), noticeHeight + kPageTabsPadTop);
        m_marketNotice->setGeometry(kPageTabsPadLeft, kPageTabsPadTop, area.width() - 2 * kPageTabsPadLeft, noticeHeight);
        area.setTop(area.top() + noticeHeight + kPageTabsPadTop);
    } else {
        m_notice->setGeometry(area.x(), area.y(), area.width(), 0);
    }
    if (m_marketNotice)
        m_marketNotice->setSymbol(m_state->symbol());
    // A copy, so the current symbol gets a tab here without being added to the saved ones. With A
    // and B saved and C on the chart, the strip shows A, B, C.
    QStringList tabs = m_state->coinTabs();
    if (const std::optional<QString> &symbol = m_state->symbol(); symbol && !tabs.contains(*symbol))
        tabs.append(*symbol);
    const bool showTabs = frame && !tabs.isEmpty();
    m_coinTabs->setVisible(showTabs);
    // The tabs keep their coins' live tickers subscribed while they show; tabs that stay keep
    // their widgets, so a focused tab keeps its focus.
    m_coinTabs->setTickerStore(m_tickerStore);
    m_coinTabs->setTabs(showTabs ? tabs : QStringList(), m_state->symbol());
    if (showTabs) {
        // In landscape the margins are 8 + 72 = 80 on the left and 8 + 40 = 48 on the right, so an
        // area 1000 wide leaves 872 for the tabs.
        const bool landscape = m_params.workspace && width() > height();
        const int left = kPageTabsPadLeft + (landscape ? kPageTabsLandscapeLeft : 0);
        const int right = kPageTabsPadRight + (landscape ? kPageTabsLandscapeRight : 0);
        m_coinTabs->setGeometry(area.x() + left, area.y() + kPageTabsPadTop, std::max(0, area.width() - left - right), kPageTabsHeight);
        // The tabs take 36 + 6 + 2 = 44 in all, paddings included.
        const int h = kPageTabsHeight + kPageTabsPadTop + kPageTabsPadBottom;
        area.setTop(area.top() + h);
    }
    const bool listShown = frame && m_state->watchPanelVisible();
    syncWatchList(listShown);
    // The empty frame shows only when the list is wanted but could not be made, which is the case
    // without a ticker store.
    m_watchPanel->setVisible(listShown && !m_watchList);
    m_watchShow->setVisible(frame && !m_state->watchPanelVisible());
    if (frame) {
        if (m_state->watchPanelVisible()) {
            QWidget *panel = m_watchList ? static_cast<QWidget *>(m_watchList) : m_watchPanel;
            // QRect::right() is x + width - 1, hence the + 1: in an area from 0 with width 1000,
            // right() is 999, a panel of width W starts at 1000 - W, and the chart's area then
            // ends at 999 - W without overlap.
            panel->setGeometry(area.right() - kWatchPanelWidth + 1, area.top(), kWatchPanelWidth, area.height());
            area.setRight(area.right() - kWatchPanelWidth);
        } else {
            const QSize hint = m_watchShow->sizeHint();
            m_watchShow->setGeometry(area.right() - hint.width() + 1, area.top(), hint.width(), hint.height());
            area.setRight(area.right() - hint.width());
        }
    }
    layoutChart(area);
}

// Exactly one of the ring, the "No data" text and the body is visible. A payload already at hand
// keeps the chart on screen during later loads.
void PriceChartScreen::layoutChart(const QRect &area)
{
    const CandlePayloadPtr &payload = m_state->payload();
    // The ring shows until a first payload arrives; "No data" only once the loads are over.
    const bool waiting = !payload && (m_state->isLoading() || !m_state->preferencesLoaded());
    m_loading->setVisible(waiting);
    m_noData->setVisible(!waiting && !payload);
    m_body->setVisible(bool(payload));
    if (waiting) {
        const QSize s = m_loading->sizeHint();
        m_loading->setGeometry(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2, s.width(), s.height());
        return;
    }
    if (!payload) {
        m_noData->setGeometry(area);
        return;
    }
    m_body->setGeometry(area);
    layoutBody(m_body->rect());
}

// Lays out header and panels in one of two ways. If the area is high enough, the header is pinned
// above the scroll area and the panels are stretched to fill it; otherwise the header becomes the
// first item of the column and scrolls away with it.
void PriceChartScreen::layoutBody(const QRect &area)
{
    const bool wideScreen = wide();
    const QStringList &enabled = m_state->enabledIndicators();
    const QStringList panels = enabledPanelIds();
    const bool hasCandles = m_state->payload() && m_state->payload()->candleCount() > 0;
    // Decided anew at each layout, so a resize or another set of indicators can switch between the
    // two ways.
    const bool fill = area.height() >= pricePanelHeightWithHeader(wideScreen, enabled);
    m_compactColumn = !fill;
    const int headerHeight = m_header->heightFor(area.width());
    m_headerPlace->setFixedHeight(headerHeight);
    double priceHeight = pricePanelHeight(wideScreen, enabled);
    std::optional<double> fixed;
    std::optional<double> viewport;
    if (fill) {
        // The header changes parent only when the way has changed; doing it at each layout would
        // disturb its widgets for nothing. setParent hides a widget, so it has to be shown again.
        if (m_headerPlace->parentWidget() != m_body) {
            m_columnLayout->removeWidget(m_headerPlace);
            m_headerPlace->setParent(m_body);
            m_headerPlace->show();
        }
        m_headerPlace->setGeometry(area.x(), area.y(), area.width(), headerHeight);
        const QRect scrollRect(area.x(), area.y() + headerHeight, area.width(), std::max(0, area.height() - headerHeight));
        m_scroll->setGeometry(scrollRect);
        m_scroll->setObjectName(QString::fromLatin1(kPanelsScroll));
        const PanelFill f = layoutPanelsToFill(wideScreen, enabled, panels, scrollRect.height());
        priceHeight = f.pricePanelHeight;
        fixed = f.fixedPanelHeight;
        viewport = scrollRect.height();
    } else {
        if (m_headerPlace->parentWidget() != m_column) {
            m_columnLayout->insertWidget(0, m_headerPlace);
            m_headerPlace->show();
        }
        m_scroll->setGeometry(area);
        m_scroll->setObjectName(QString::fromLatin1(kPageScroll));
    }
    // `viewport` and `fixed` are set only in the filling layout and stay absent in the compact
    // one, where panels have their natural heights.
    m_slots = buildPanelSlots(wideScreen, panels, priceHeight, viewport, fixed, m_fullScreenPanel);
    // Remembered as the base that onPanelScroll compares with.
    m_visiblePanels = visiblePanelIds(m_slots, panelScrollMetrics());
    const bool fullScreen = m_fullScreenPanel.has_value();
    m_pricePanel->setPanelHeight(priceHeight);
    m_pricePanel->setVisible(hasCandles && !fullScreen);
    // Uses the ordinary price panel height, not the stretched one, so the text stands where the
    // chart would be.
    m_panelsNoData->setFixedHeight(int(std::lround(pricePanelHeight(wideScreen, enabled))));
    m_panelsNoData->setVisible(!hasCandles);
    m_editBar->setVisible(hasCandles && m_panelEditMode && !fullScreen);
    m_reorderable->setVisible(hasCandles && !fullScreen && !panels.isEmpty());
    m_fullScreenHolder->setVisible(hasCandles && fullScreen);
    m_bottomRoom->setVisible(hasCandles && !wideScreen && !panels.isEmpty() && !fullScreen);
    for (const PanelSlot &slot : m_slots)
        if (QWidget *w = m_slotWidgets[slot.id])
            w->setFixedHeight(int(std::lround(slot.height)));
    // With an axis of 60 and a side padding of 10 this is 70 + 22 = 92 from the right edge.
    const int right = int(std::lround(priceAxisWidth(m_state->screen()) + chartSidePadding(m_state->screen()))) +
        kPageBackToTopRightExtra;
    const QSize hint = m_backToTop->sizeHint();
    m_backToTop->setGeometry(area.right() - right - hint.width(), area.bottom() - kPageBackToTopBottom - hint.height(),
                             hint.width(), hint.height());
    // The button is a sibling of the scroll area and would be covered by it without this.
    m_backToTop->raise();
    updateBackToTop();
}

// Runs at each scroll step and each layout, so it returns at once unless the wanted state changed;
// otherwise the fade would restart again and again.
void PriceChartScreen::updateBackToTop()
{
    const bool show = backToTopShown(true, m_scroll->verticalScrollBar()->value(), m_fullScreenPanel.has_value());
    if (show == m_backToTopShown)
        return;
    m_backToTopShown = show;
    auto *fade = static_cast<QGraphicsOpacityEffect *>(m_backToTop->graphicsEffect());
    m_backToTopFade->stop();
    // Starting from the present opacity lets a half-finished fade turn round without a jump.
    m_backToTopFade->setStartValue(fade->opacity());
    m_backToTopFade->setEndValue(show ? 1.0 : 0.0);
    if (show)
        m_backToTop->show();
    // While it fades out the button is still visible, but clicks already go through to the chart
    // beneath.
    m_backToTop->setAttribute(Qt::WA_TransparentForMouseEvents, !show);
    m_backToTopFade->start();
}

void PriceChartScreen::scrollToTop()
{
    // A second click starts over from where the first scroll has got to, so the two do not pull
    // against each other.
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(m_scroll->verticalScrollBar()->value());
    m_scrollAnimation->setEndValue(0);
    m_scrollAnimation->start();
}

// From the inside out: the column, the viewport that takes the wheel, the trackpad and the panels'
// pointers, the pan and zoom area that takes two-finger pinches, and the background.
QWidget *PriceChartScreen::buildPanelsArea(std::shared_ptr<QPointer<QWidget>> plotBox)
{
    PriceChartState *state = m_state.get();
    plot::ChartZoomTarget target;
    // The target points at the state's own transform, so zooming and panning act on the view that
    // all panels draw from. The callbacks are asked at the time of use and so follow the current
    // screen and candles.
    target.transform = &state->transform();
    target.pricePanel = [plotBox] { return plotBox->data(); };
    target.maxScale = [state] { return state->maxZoomScale(); };
    target.plotInset = [state] { return plotInsetWidth(state->screen()); };
    target.visibleFraction = [state] { return chartVisibleFraction(state->screen()); };

    // Made from the outside in, each under its final parent; the column goes into the viewport.
    m_panelsBackground = ui::keyed(new PageColumnBackground(m_scroll->viewport()), QString::fromLatin1(kPanelsBackground));
    auto *layout = new QVBoxLayout(m_panelsBackground);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    plot::ZoomPanAreaParams area;
    area.target = target;
    area.onGestureStart = [state] { state->beginChartGesture(); };
    area.onGestureEnd = [state] { state->onChartPointersReleased(); };
    area.drawingActive = [state] { return state->isChartDrawingActive(); };
    m_zoomPanArea = new plot::ZoomPanArea(std::move(area), nullptr, m_panelsBackground);
    layout->addWidget(m_zoomPanArea);
    m_viewport = new plot::PricePanelViewport(target, nullptr, m_zoomPanArea);
    m_zoomPanArea->layout()->addWidget(m_viewport);
    // On a press the panels' handler runs before the price panel's, and on release the other way
    // round, so the two nest.
    connect(m_viewport, &plot::PricePanelViewport::pointerDown, this, [state](const plot::PointerEvent &e) {
        state->onPanelsPointerDown(e);
        state->onPricePanelPointerDown(e);
    });
    connect(m_viewport, &plot::PricePanelViewport::pointerMove, this,
            [state](const plot::PointerEvent &e, double dx) { state->onPricePanelPointerMove(e, dx); });
    connect(m_viewport, &plot::PricePanelViewport::pointerUp, this, [state](const plot::PointerEvent &e) {
        state->onPricePanelPointerUp(e);
        state->onPanelsPointerUp(e);
    });

    // Panels further than half a viewport from the visible part are left unbuilt.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PriceChartScreen::onPanelScroll);
    return m_viewport;
}

// The scroll position in the terms buildPanelSlots uses, or nothing while there is no visible
// viewport to measure.
std::optional<PanelScrollMetrics> PriceChartScreen::panelScrollMetrics() const
{
    if (!m_scroll->isVisible() || m_scroll->viewport()->height() <= 0)
        return std::nullopt;
    // Slot tops count from the top of the price panel.
    const int column = m_pricePanel->isVisible() ? m_pricePanel->mapTo(m_scroll->widget(), QPoint(0, 0)).y() : 0;
    // In the compact layout the header lies above the price panel: with a header of 90 and the bar
    // at 300, the offset is 210. It is negative while the price panel's top is still below the
    // viewport's top.
    return PanelScrollMetrics{double(m_scroll->verticalScrollBar()->value() - column),
                              double(m_scroll->viewport()->height())};
}

void PriceChartScreen::onPanelScroll()
{
    const QSet<QString> visible = visiblePanelIds(m_slots, panelScrollMetrics());
    // Most scroll steps leave the set as it is and cost no rebuild. The new set is stored first,
    // because the layout in rebuild can move the scroll bar and lead back here.
    if (visible != m_visiblePanels) {
        m_visiblePanels = visible;
        rebuild();
    }
}

QWidget *PriceChartScreen::panelListItem(int index) const
{
    const QStringList panels = enabledPanelIds();
    // An index outside the shown panels gives null, as does a panel that has no slot yet.
    if (index < 0 || index >= panels.size())
        return nullptr;
    const auto it = m_slotWidgets.find(panels.at(index));
    return it == m_slotWidgets.end() ? nullptr : it->second;
}

void PriceChartScreen::onReorderPanels(int oldIndex, int newIndex) { m_state->reorderPanels(oldIndex, newIndex); }

QScrollArea *PriceChartScreen::activeScroll() const { return m_scroll; }

QWidget *PriceChartScreen::captureArea() const { return m_column; }

void PriceChartScreen::shareChart()
{
    ChartShareRequest request;
    request.captureArea = m_column;
    const CandlePayloadPtr &payload = m_state->payload();
    // The payload's symbol and timeframe come first, because the picture shows the loaded candles
    // and the selection in the state may already have moved on. The state's values, then an empty
    // text, serve as fallbacks.
    request.symbol = (payload ? payload->symbol() : std::nullopt).value_or(m_state->symbol().value_or(QString()));
    request.timeframe = (payload ? payload->timeframe() : std::nullopt).value_or(m_state->timeframe().value_or(QString()));
    request.appDisplayName = m_appDisplayName ? m_appDisplayName() : QStringLiteral("Quorvane");
    ui::startDetached(this, shareChartImage(std::move(request)), "Va Zerud share failed: ");
}

// The labels and buttons are made without text; this is where they get it, at each language
// change.
void PriceChartScreen::retranslate()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_noData->setText(l.chartNoData());
    m_panelsNoData->setText(l.chartNoData());
    m_editText->setText(l.chartEditPanelsHint());
    m_editDone->setText(l.chartEditPanelsDone());
    m_backToTop->setText(l.chartBackToTop());
    m_watchShow->setToolTip(l.chartShowWatchList());
}

void PriceChartScreen::restyle()
{
    const ui::ColorScheme &c = ui::theme().colors();
    // Icons are drawn in a fixed colour, so they have to be made again for a new theme. The column
    // background reads its colour when painting and needs just an update.
    m_editIcon->setPixmap(ui::materialIcon(QStringLiteral("swap_vert"), c.onSurface, kPageEditIconSize)
                              .pixmap(kPageEditIconSize, kPageEditIconSize));
    m_backToTop->setIcon(ui::materialIcon(QStringLiteral("vertical_align_top"), c.primary, ui::kSmallIconSize));
    m_watchShow->setIcon(ui::materialIcon(QStringLiteral("keyboard_double_arrow_left"), c.onSurfaceVariant,
                                          kPageWatchShowIcon));
    m_panelsBackground->update();
}

} // namespace chart
