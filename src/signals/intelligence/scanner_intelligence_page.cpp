/*
 * Hosts the scanner sections in one stacked body under a filter bar, a data-age line and, outside
 * full screen, a header. The page owns the state object that its child views share; user actions
 * go to that state, and refresh() brings header, bars and body in line with it. The first
 * hand-over from the host starts the state's lifecycle, and later ones can ask for a load. Section
 * views are made when first needed and kept in the stack, so switching back does not build them
 * again.
 */
#include "signals/intelligence/scanner_intelligence_page.h"

#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "signals/breakouts/breakout_feed_widget.h"
#include "signals/intelligence/scanner_alert_rules_dialog.h"
#include "signals/intelligence/scanner_data_age_view.h"
#include "signals/intelligence/scanner_export_actions.h"
#include "signals/intelligence/scanner_filter_bar.h"
#include "signals/intelligence/scanner_filters_sheet.h"
#include "signals/intelligence/scanner_confluence_view.h"
#include "signals/intelligence/scanner_funnel_view.h"
#include "signals/intelligence/scanner_image_caption.h"
#include "signals/intelligence/scanner_legends.h"
#include "signals/intelligence/scanner_outcomes_view.h"
#include "signals/intelligence/scanner_replay_view.h"
#include "signals/intelligence/scanner_rotation_map.h"
#include "signals/intelligence/scanner_summary_view.h"
#include "signals/intelligence/scanner_view_body.h"
#include "auth/session_state.h"
#include "ui/async.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "widget_kit/hosted_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace sig {

namespace intelligence_page_parts {

// Made without text; refreshBody() fills the notices on each call, so they follow the language.
QLabel *centredNotice(const char *key)
{
    QLabel *notice = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(key));
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    return notice;
}

// Icon, tooltip and accessible name are left to refreshHeader(), which sets them from the current
// theme and language.
QToolButton *iconButton(const char *key)
{
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    button->setAutoRaise(true);
    button->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    return button;
}

} // namespace intelligence_page_parts

using namespace intelligence_page_parts;

// The order matters: the state comes before buildHeader() and the child views, because they read
// it or keep a reference to it, and host() reads the params held by the frame. showState() comes
// last, once the widgets that refresh() uses without a test exist.
ScannerIntelligencePage::ScannerIntelligencePage(ScannerIntelligenceServices services,
                                                 const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : HostedFrameWidget(kPage, params, parent), m_services(std::move(services)), m_viewState(params.viewState)
{
    // m_summaryKey contains neither language nor theme. Were it kept across such a change,
    // refreshBody() would find it equal and leave the summary as it was.
    clearOnLanguageOrTheme({&m_summaryKey});
    m_state = std::make_unique<ScannerIntelligenceState>(*m_services.api, *m_services.session);
    m_state->setHost(host());

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(ui::kSpacingS);
    // A full-screen page gets no header, so code that touches the header's widgets has to allow
    // for their absence; refreshHeader() does so by testing m_title.
    if (!params.fullScreen)
        buildHeader(root);

    // The page column: what an image export captures, over an opaque surface.
    m_capture = ui::keyed(new QWidget, QString::fromLatin1(kCapture));
    // A plain child widget paints no background of its own, so without this a picture of the
    // column would lack the surface behind it.
    m_capture->setAutoFillBackground(true);
    m_capture->setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(m_capture);
    const int inset = params.fullScreen ? ui::kSpacingM : 0;
    column->setContentsMargins(inset, 0, inset, inset);
    column->setSpacing(ui::kSpacingS);
    QPointer<ScannerIntelligencePage> self(this);
    // The callbacks given to child widgets hold a QPointer to the page and test it, so a late call
    // after the page is gone does nothing.
    m_filterBar = new ScannerFilterBar(*m_state, m_services.canSeeShadowBookSections, [self] {
        if (self)
            ui::startDetached(self.data(), openScannerFiltersSheet(self.data(), *self->m_state),
                              "Error opening the scanner filters: ");
    });
    column->addWidget(m_filterBar);
    m_caption = new ScannerImageCaption;
    m_caption->setVisible(false);
    column->addWidget(m_caption);
    m_dataAge = new ScannerDataAgeView([self] {
        if (self)
            self->startLoad();
    });
    column->addWidget(m_dataAge);
    m_sectionLegend = new ScannerLegendView;
    column->addWidget(m_sectionLegend);
    // Holds the ring, the notices and an empty page from the start; section views join the stack
    // in refreshBody() and refreshBreakoutFeed().
    m_body = ui::keyed(new QStackedWidget, QString::fromLatin1(kBody));
    m_spinner = ui::centredRingPage(kSpinner);
    m_body->addWidget(m_spinner);
    m_building = centredNotice(kBuilding);
    m_body->addWidget(m_building);
    m_notAvailable = centredNotice(kNotAvailable);
    m_body->addWidget(m_notAvailable);
    m_empty = ui::keyed(new QWidget, QString::fromLatin1(kEmpty));
    m_body->addWidget(m_empty);
    m_noData = centredNotice(kNoData);
    m_body->addWidget(m_noData);
    column->addWidget(m_body, 1);
    root->addWidget(m_capture, 1);

    showState(m_state.get());
}

ScannerIntelligencePage::~ScannerIntelligencePage()
{
    // dispose() runs while the page's members still exist. They are destroyed after this body, and
    // QWidget deletes the child widgets later still, so the views outlive the state they refer to
    // and must not use it in their destructors.
    m_state->dispose();
}

void ScannerIntelligencePage::buildHeader(QVBoxLayout *root)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(ui::kSpacingXs);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(ui::kSpacingXxs);
    const ui::TextStyle titleStyle = ui::textStyle(ui::TextRole::SectionTitle);
    const ui::TextStyle descriptionStyle = ui::textStyle(ui::TextRole::BodySmall);
    m_title = ui::keyed(new ui::PaintedText, QString::fromLatin1(kTitle));
    m_title->setTextStyle(titleStyle.px, titleStyle.weight);
    m_title->setMaxLines(1);
    m_description = ui::keyed(new ui::PaintedText, QString::fromLatin1(kDescription));
    m_description->setTextStyle(descriptionStyle.px, descriptionStyle.weight);
    m_description->setTone(ui::Tone::Muted);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    header->addLayout(texts, 1);
    m_guide = new settings::WidgetGuideButton(QString::fromLatin1(kGuideId), l.siTitle(),
                                              intelligenceViewName(m_state->view()));
    header->addWidget(m_guide, 0, Qt::AlignTop);
    QPointer<ScannerIntelligencePage> self(this);
    m_legend = new settings::LegendToggleButton(m_state->showLegend(), [self] {
        if (self)
            self->m_state->toggleLegend();
    });
    m_legend->setObjectName(QString::fromLatin1(kLegendToggle));
    header->addWidget(m_legend, 0, Qt::AlignTop);
    // The toggle hides itself in narrow windows; its holder shows only with Scanner Confluence.
    m_cardLayoutHolder = new QWidget;
    auto *holder = new QHBoxLayout(m_cardLayoutHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    m_cardLayoutToggle = ui::keyed(new settings::CardLayoutToggle(cardLayouts(), QString::fromLatin1(kConfluenceLayoutId)),
                                   QString::fromLatin1(kCardLayoutToggle));
    holder->addWidget(m_cardLayoutToggle);
    header->addWidget(m_cardLayoutHolder, 0, Qt::AlignTop);
    // Without a handler from the host there is no button, which is why refreshHeader() tests
    // m_fullScreen before using it.
    if (m_frame->params().onOpenFullScreen) {
        m_fullScreen = iconButton(kFullScreen);
        // The full-screen copy opens with the view state this widget was made with.
        connect(m_fullScreen, &QToolButton::clicked, this, [self] {
            // Tested again at the click, since setHostParams() can have brought other params after
            // the button was made.
            if (self && self->m_frame->params().onOpenFullScreen)
                self->m_frame->params().onOpenFullScreen(self->m_viewState);
        });
        header->addWidget(m_fullScreen, 0, Qt::AlignTop);
    }
    m_refresh = iconButton(kRefresh);
    connect(m_refresh, &QToolButton::clicked, this, &ScannerIntelligencePage::startLoad);
    // A layout inside the button puts the ring at its centre. While loading, refreshHeader()
    // clears the icon and shows the ring in the same spot, so the button keeps its place in the
    // row.
    auto *refreshLayout = new QHBoxLayout(m_refresh);
    refreshLayout->setContentsMargins(0, 0, 0, 0);
    m_refreshRing = ui::keyed(new ui::BusyRing(ui::kSmallIconSize), QString::fromLatin1(kRefreshRing));
    refreshLayout->addWidget(m_refreshRing, 0, Qt::AlignCenter);
    header->addWidget(m_refresh, 0, Qt::AlignTop);
    m_actions = iconButton(kActions);
    connect(m_actions, &QToolButton::clicked, this, &ScannerIntelligencePage::openActionsMenu);
    header->addWidget(m_actions, 0, Qt::AlignTop);
    root->addLayout(header);
}

ScannerIntelligenceState::Host ScannerIntelligencePage::host() const
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    ScannerIntelligenceState::Host host;
    host.sharedSymbol = params.sharedSymbol;
    host.linkedCoin = params.linkedCoin;
    host.onLoadingChanged = params.onLoadingChanged;
    return host;
}

void ScannerIntelligencePage::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    m_frame->setHostParams(params);
}

void ScannerIntelligencePage::handHost(const widget_kit::HostHandOver &handOver)
{
    // Set before anything else, so that a load begun below already works with the new shared coin
    // and callbacks.
    m_state->setHost(host());
    // The first hand-over goes on to start the lifecycle; a later one loads when it carries a new
    // tick and otherwise just updates the host.
    if (!handOver.first) {
        if (handOver.newTick)
            startLoad();
        return;
    }
    // The stored choices come back first; the first load and the refresh follow them.
    ScannerIntelligenceState::Lifecycle lifecycle;
    lifecycle.activity = m_services.activity;
    lifecycle.jitter = m_services.refreshJitter;
    lifecycle.timers = m_services.timers;
    lifecycle.clock = m_services.clock;
    lifecycle.dashboardVisible = m_frame->params().dashboardVisible;
    lifecycle.widget = this;
    lifecycle.canSeeShadowBookSections = m_services.canSeeShadowBookSections;
    m_state->start(std::move(lifecycle));
}

// The common way to load for the refresh button, the data-age view and a host tick.
void ScannerIntelligencePage::startLoad()
{
    m_state->load(false);
}

// The header toggle, the confluence view and the breakout feed get their store from here, so that
// they work on the same one.
settings::CardLayoutStore &ScannerIntelligencePage::cardLayouts()
{
    return settings::cardLayoutsOr(m_services.cardLayouts, m_ownLayouts);
}

// The breakout feed is told separately whether to show its legend, so the toggle is offered there
// even when refreshLegend() found no entries for the section.
bool ScannerIntelligencePage::showsLegendToggle() const
{
    return m_state->view() == IntelligenceView::recentBreakouts || m_hasLegend;
}

void ScannerIntelligencePage::refreshLegend()
{
    std::vector<ScannerLegendEntry> entries = buildSectionLegend(l10n::catalogueOf(this), m_state->view(), m_state->data());
    // Tested before the entries are moved on, after which the vector can no longer be relied on.
    // refreshHeader() uses the result for the toggle.
    m_hasLegend = !entries.empty();
    m_sectionLegend->setEntries(std::move(entries));
    m_sectionLegend->setVisible(m_hasLegend && m_state->showLegend());
}

// For the funnel and the outcomes this is the scroll area around the view, not the view itself.
QWidget *ScannerIntelligencePage::currentBody() const
{
    return m_body->currentWidget();
}

// refreshLegend() has to precede refreshHeader(), which needs m_hasLegend to decide on the toggle.
// refreshBody() has to precede refreshBreakoutFeed(), which puts the feed on top whatever page
// refreshBody() chose for that section.
void ScannerIntelligencePage::refresh()
{
    refreshLegend();
    refreshHeader();
    m_filterBar->setVisible(!m_state->capturingImage());
    m_caption->setVisible(m_state->capturingImage());
    if (m_state->capturingImage())
        m_caption->show(*m_state);
    m_filterBar->show(*m_state);
    m_dataAge->setVisible(m_state->view() != IntelligenceView::recentBreakouts);
    m_dataAge->show(*m_state);
    refreshBody();
    refreshBreakoutFeed();
    // The holder is optional and may be destroyed by its owner; testing the QPointer covers both
    // cases.
    if (const QPointer<widget_kit::GuideSectionHolder> &guide = m_frame->params().guideSection)
        guide->setValue(intelligenceViewName(m_state->view()));
}

void ScannerIntelligencePage::refreshHeader()
{
    if (!m_title)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const ui::ColorScheme &colors = ui::theme().colors();
    m_title->setText(l.siTitle());
    m_description->setText(l.siDescription());
    // Compactness is judged by the whole window, not by the page's own size.
    m_description->setMaxLines(ui::isCompactLayout(window()->size()) ? 1 : 2);
    m_guide->setTitle(l.siTitle());
    m_guide->setInitialSection(intelligenceViewName(m_state->view()));
    m_legend->setVisible(showsLegendToggle());
    m_cardLayoutHolder->setVisible(m_state->view() == IntelligenceView::confluence);
    m_legend->setLegendsShown(m_state->showLegend());
    if (m_fullScreen) {
        m_fullScreen->setIcon(ui::materialIcon(QStringLiteral("fullscreen"), colors.onSurfaceVariant, ui::kSmallIconSize));
        m_fullScreen->setToolTip(l.siOpenFullScreen());
        m_fullScreen->setAccessibleName(l.siOpenFullScreen());
    }
    const bool loading = m_state->loading();
    m_refresh->setEnabled(!loading);
    // An empty icon leaves the spot to the ring. The button is disabled meanwhile, so a second
    // load cannot be started from it.
    m_refresh->setIcon(loading ? QIcon() : ui::materialIcon(QStringLiteral("refresh"), colors.onSurfaceVariant, ui::kSmallIconSize));
    m_refresh->setToolTip(l.siRefresh());
    m_refresh->setAccessibleName(l.siRefresh());
    m_refreshRing->setVisible(loading);
    m_actions->setVisible(m_state->view() != IntelligenceView::recentBreakouts);
    m_actions->setIcon(ui::materialIcon(QStringLiteral("more_vert"), colors.onSurfaceVariant, ui::kSmallIconSize));
    m_actions->setToolTip(l.siActions());
    m_actions->setAccessibleName(l.siActions());
}

void ScannerIntelligencePage::openActionsMenu()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QList<ui::MenuItem> items;
    for (const auto &[value, text] : {std::pair{kActionCsv, l.siExportCsv()}, std::pair{kActionImage, l.siSaveChartImage()},
                                      std::pair{kActionAlerts, l.siAlertRules()}}) {
        ui::MenuItem item;
        item.value = QString::fromLatin1(value);
        item.text = text;
        item.objectName = QString::fromLatin1(kActions) + QLatin1Char(':') + item.value;
        items << item;
    }
    ui::startDetached(this, chooseAction(std::move(items)), "Scanner Intelligence actions failed: ");
}

QCoro::Task<void> ScannerIntelligencePage::chooseAction(QList<ui::MenuItem> items)
{
    // The page may be destroyed while the menu is open, so `self` is tested after the wait and
    // before a member is used. A result without a value changes nothing. `items` is taken by value
    // and therefore lives in the coroutine frame during the wait.
    const QPointer<ScannerIntelligencePage> self(this);
    ui::Future<std::optional<QString>> choosing = ui::showMenu(m_actions, items);
    const std::optional<QString> value = co_await choosing;
    if (self && value)
        self->onActionsMenu(*value);
}

void ScannerIntelligencePage::onActionsMenu(const QString &value)
{
    if (value == QLatin1String(kActionCsv)) {
        ui::startDetached(this, exportScannerCsv(this, *m_state), "Scanner Intelligence export failed: ");
    } else if (value == QLatin1String(kActionImage)) {
        // m_capture does not contain the header, so the title and its buttons stay out of the
        // picture.
        ui::startDetached(this, exportScannerImage(this, m_capture, *m_state), "Scanner Intelligence export failed: ");
    } else if (value == QLatin1String(kActionAlerts)) {
        ScannerAlertRulesSetup setup;
        setup.api = m_services.api;
        // The session pointer is copied out so that both lambdas work without the page; the
        // session has to outlive their use.
        auth::SessionState *session = m_services.session;
        setup.signedIn = [session] { return !session->token().isEmpty(); };
        setup.timezone = [session] { return session->timezone(); };
        QPointer<ScannerIntelligencePage> self(this);
        // Runs when it is called, not when the dialog is set up, so it reads the choices of that
        // moment. Without the page the offer stays as constructed; without data it still carries
        // the selected coin and timeframe.
        setup.offer = [self] {
            ScannerAlertRuleOffer offer;
            if (!self)
                return offer;
            const ScannerIntelligenceState &state = *self->m_state;
            if (state.data()) {
                offer.symbols = state.data()->availableSymbols;
                offer.timeframes = state.data()->availableTimeframes;
            }
            offer.symbol = state.symbol();
            offer.timeframe = state.timeframe();
            return offer;
        };
        ui::startDetached(this, openScannerAlertRules(this, std::move(setup)), "Scanner Intelligence alert rules failed: ");
    }
}

// Collects the feed's inputs from state, params and services. The whole set is built anew for each
// refresh instead of changing single fields, and the coin is the same rotation filter that the
// funnel counts by.
BreakoutFeedView ScannerIntelligencePage::breakoutFeedView()
{
    BreakoutFeedView view;
    view.refreshTick = m_state->breakoutFeedRefreshCount();
    view.onLoadingChanged = m_frame->params().onLoadingChanged;
    QPointer<ScannerIntelligencePage> self(this);
    view.onOpenSymbol = [self](const QString &symbol) {
        if (self)
            self->m_state->openInReplay(symbol, QStringLiteral("CONFIRMED"));
    };
    view.showLegend = m_state->showLegend();
    view.symbol = m_state->rotationSymbolFilter();
    view.timeframe = m_state->preferences().timeframe;
    view.symbols = m_state->data() ? m_state->data()->availableSymbols : QStringList();
    view.onSymbolChanged = [self](const QString &symbol) {
        if (self)
            self->m_state->selectCoin(symbol);
    };
    view.onTimeframeChanged = [self](const QString &timeframe) {
        if (self)
            self->m_state->selectTimeframe(timeframe);
    };
    view.linkedCoin = m_frame->params().linkedCoin;
    view.makeChartButton = m_services.makeChartButton;
    return view;
}

// The feed is made when its section is first shown and kept while other sections show.
void ScannerIntelligencePage::refreshBreakoutFeed()
{
    // Nothing to do until the section is first opened. Once made, the feed gets its view at each
    // refresh, also while hidden, so its refresh tick and filters do not fall behind.
    if (m_state->view() != IntelligenceView::recentBreakouts && !m_breakoutFeed)
        return;
    if (!m_breakoutFeed) {
        m_breakoutFeed = new BreakoutFeedWidget(*m_services.api, *m_services.session, cardLayouts(), breakoutFeedView());
        m_body->addWidget(m_breakoutFeed);
    } else {
        m_breakoutFeed->setView(breakoutFeedView());
    }
    if (m_state->view() == IntelligenceView::recentBreakouts)
        m_body->setCurrentWidget(m_breakoutFeed);
}

// Chooses one page of the stack. Loading and missing content are settled first by the switch; past
// it, a section's branch makes its view if needed, feeds it the state and puts it on top.
void ScannerIntelligencePage::refreshBody()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_building->setText(l.siBuilding());
    m_noData->setText(l.siNoRecentData());
    m_notAvailable->setText(l.siNotAvailable());
    const IntelligenceView view = m_state->view();
    switch (scannerBodyContent(view, m_state->loading(), m_state->data())) {
    case ScannerBodyContent::nothing: m_body->setCurrentWidget(m_empty); return;
    case ScannerBodyContent::spinner: m_body->setCurrentWidget(m_spinner); return;
    case ScannerBodyContent::building: m_body->setCurrentWidget(m_building); return;
    case ScannerBodyContent::section: break;
    }
    if (view == IntelligenceView::funnel) {
        if (!m_funnel) {
            m_funnel = new ScannerFunnelView(*m_state);
            m_funnelScroll = ui::plainScrollArea(m_funnel);
            m_body->addWidget(m_funnelScroll);
        }
        m_funnel->show(*m_state);
        m_body->setCurrentWidget(m_funnelScroll);
        return;
    }
    if (view == IntelligenceView::rotation) {
        // Tested before the view is made: missing data or an empty list of readings shows the
        // notice instead.
        if (!m_state->data() || m_state->data()->rotation.readings.empty()) {
            m_body->setCurrentWidget(m_noData);
            return;
        }
        if (!m_rotation) {
            m_rotation = new RotationMapView(*m_state);
            m_body->addWidget(m_rotation);
        }
        m_rotation->show(*m_state);
        m_body->setCurrentWidget(m_rotation);
        return;
    }
    if (view == IntelligenceView::confluence) {
        if (!m_confluence) {
            m_confluence = new ScannerConfluenceView(*m_state, cardLayouts());
            m_body->addWidget(m_confluence);
        }
        m_confluence->show(*m_state);
        m_body->setCurrentWidget(m_confluence);
        return;
    }
    if (view == IntelligenceView::replay) {
        // The replay needs at least two readings. With 0 or 1 the notice shows, and a view made
        // earlier stays in the stack as it was.
        if (!m_state->data() || m_state->data()->replay.readings.size() < 2) {
            m_body->setCurrentWidget(m_noData);
            return;
        }
        if (!m_replay) {
            m_replay = new ScannerReplayView(*m_state, m_services.makeChartButton, m_services.hooks);
            m_body->addWidget(m_replay);
        }
        // Here the view goes on top before show(), the reverse of the other sections, so it is
        // already the current page while it fills.
        m_body->setCurrentWidget(m_replay);
        m_replay->show(*m_state);
        return;
    }
    if (view == IntelligenceView::outcomes) {
        if (!m_outcomes) {
            m_outcomes = new ScannerOutcomesView;
            m_outcomesScroll = ui::plainScrollArea(m_outcomes);
            m_body->addWidget(m_outcomesScroll);
        }
        m_outcomes->show(*m_state);
        m_body->setCurrentWidget(m_outcomesScroll);
        return;
    }
    // A section without a branch of its own gets the notice. If recent breakouts comes through
    // here, refreshBreakoutFeed() runs next and replaces the page.
    if (view != IntelligenceView::leaders) {
        m_body->setCurrentWidget(m_notAvailable);
        return;
    }
    // New parameters are built when revision, side or preferences change: a revision going from 7
    // to 8 alters the key and sends a new set to the same view. With an equal key the existing
    // summary is just put on top.
    const QString key = QString::number(m_state->dataRevision()) + QLatin1Char('|') + m_state->leaderSide() + QLatin1Char('|')
                        + writeScannerIntelligencePreferences(m_state->preferences());
    if (!m_summary || key != m_summaryKey) {
        m_summaryKey = key;
        settings::ChartButtonFactory chartButton;
        if (m_services.makeChartButton)
            chartButton = m_services.makeChartButton;
        settings::BullBearSummaryParams params = scannerSummaryParams(l, *m_state, std::move(chartButton));
        if (!m_summary) {
            m_summary = new settings::BullBearSummaryView(std::move(params));
            m_body->addWidget(m_summary);
        } else {
            m_summary->setParams(std::move(params));
        }
    }
    m_body->setCurrentWidget(m_summary);
}

} // namespace sig
