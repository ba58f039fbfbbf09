#include "analytics/trends/trend_tracker_widget.h"

#include "analytics/trends/trend_coins_view.h"
#include "analytics/trends/trend_filter_bar.h"
#include "analytics/trends/trend_alert_settings.h"
#include "analytics/trends/trend_filter_chips.h"
#include "analytics/trends/trend_forward_validation.h"
#include "analytics/trends/trend_guide_dialog.h"
#include "analytics/trends/trend_rankings.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_tracker_types.h"
#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/async.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace trend_widget_parts {

QToolButton *headerButton(const char *key, const QString &icon, const QString &tip)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setIcon(ui::materialIcon(icon, ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel *centredText(const char *key)
{
    auto *label = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(key));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A segmented row at the size of its segments.
void fitSegments(ui::SegmentedChoice *choice)
{
    int width = 0;
    int height = ui::kSegmentHeight;
    for (const ui::SegmentButton *b : choice->segments()) {
        width += b->sizeHint().width();
        height = std::max(height, b->sizeHint().height());
    }
    choice->setMinimumSize(width, height);
}

// Two lines at most.
void capLines(QLabel *label, int lines)
{
    label->setWordWrap(true);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + ui::kSpacingXxs);
}

} // namespace trend_widget_parts

using namespace trend_widget_parts;

int trendTrackerCardHeight(int windowWidth, int available, bool compact)
{
    const int minimum = compact ? kTrendCardMinimumCompact : kTrendCardMinimum;
    const int h = available - kTrendCardReserve;
    if (h <= 0)
        return minimum;
    if (h > minimum)
        return h;
    return windowWidth < kTrendCardFitNarrowWidth ? h : minimum;
}

TrendTrackerWidget::TrendTrackerWidget(TrendTrackerServices services, const widget_kit::HostedWidgetParams &params,
                                       QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_params(params)
{
    setObjectName(QString::fromLatin1(kWidget));
    m_state = std::make_unique<TrendTrackerState>(m_services);
    m_layouts = m_services.cardLayouts;
    if (!m_layouts) {
        m_ownLayouts = std::make_unique<settings::CardLayoutStore>(platform::preferences());
        m_layouts = m_ownLayouts.get();
    }
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(ui::kSpacingS);
    buildHeader();
    root->addWidget(m_header);
    buildBody();
    if (m_params.fullScreen) {
        m_body->layout()->setContentsMargins(kTrendPageMargin, kTrendPageMargin, kTrendPageMargin, kTrendPageMargin);
        m_card = m_body;
        root->addWidget(m_body, 1);
    } else {
        auto *card = ui::keyed(new ui::Card, QString::fromLatin1(kCard));
        card->layout()->setContentsMargins(0, 0, 0, 0);
        card->layout()->addWidget(m_body);
        m_card = card;
        root->addWidget(card);
        root->addStretch(1);
    }
    m_header->setVisible(!m_params.fullScreen);

    connect(m_state.get(), &ui::Notifier::changed, this, &TrendTrackerWidget::refresh);
    QPointer<TrendTrackerWidget> self(this);
    ui::followLanguageAndTheme(
        this,
        [self] {
            if (!self)
                return;
            self->refreshTexts();
            self->refresh();
        },
        [self] {
            if (self)
                self->refresh();
        });
    refreshTexts();
    refresh();
}

TrendTrackerWidget::~TrendTrackerWidget()
{
    m_state->dispose();
}

void TrendTrackerWidget::buildHeader()
{
    m_header = ui::keyed(new QWidget, QString::fromLatin1(kHeader));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    auto *titles = new QWidget;
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(0, 0, 0, 0);
    titleColumn->setSpacing(0);
    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
    capLines(m_title, 2);
    titleColumn->addWidget(m_title);
    m_subtitle = ui::keyed(ui::label(ui::TextRole::Caption, QString(), ui::Tone::Muted), QString::fromLatin1(kSubtitle));
    capLines(m_subtitle, 2);
    titleColumn->addWidget(m_subtitle);
    row->addWidget(titles, 1);
    QPointer<TrendTrackerWidget> guard(this);
    m_guide = headerButton(kGuide, QStringLiteral("help_outline"), QString());
    connect(m_guide, &QToolButton::clicked, this, [guard] {
        if (guard)
            showTrendTrackerGuide(guard);
    });
    row->addWidget(m_guide);
    m_alerts = headerButton(kAlertSettings, QStringLiteral("notifications_none"), QString());
    connect(m_alerts, &QToolButton::clicked, this, [guard] {
        if (guard)
            ui::startDetached(guard, showLifecycleAlertSettings(*guard->m_state, guard), "Lifecycle alerts: ");
    });
    row->addWidget(m_alerts);
    m_validation = headerButton(kForwardValidation, QStringLiteral("query_stats"), QString());
    connect(m_validation, &QToolButton::clicked, this, [guard] {
        if (guard)
            ui::startDetached(guard, showForwardValidation(*guard->m_state, guard), "Forward validation: ");
    });
    row->addWidget(m_validation);
    row->addWidget(new settings::CardLayoutToggle(*m_layouts, QString::fromLatin1(kTrendTrackerLayoutId)));
    QPointer<TrendTrackerWidget> self(this);
    m_legend = ui::keyed(new settings::LegendToggleButton(true,
                                                          [self] {
                                                              if (self)
                                                                  self->m_state->toggleLegend();
                                                          }),
                         QString::fromLatin1(kLegendToggle));
    row->addWidget(m_legend);
    m_openFull = headerButton(kOpenFullScreen, QStringLiteral("open_in_full"), QString());
    connect(m_openFull, &QToolButton::clicked, this, [self] {
        if (self && self->m_params.onOpenFullScreen)
            self->m_params.onOpenFullScreen(QVariant());
    });
    row->addWidget(m_openFull);
    m_ring = ui::keyed(new ui::BusyRing(kTrendHeaderRing), QString::fromLatin1(kHeaderRing));
    row->addWidget(m_ring);
    m_refresh = headerButton(kRefresh, QStringLiteral("refresh"), QString());
    connect(m_refresh, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->requestLoad();
    });
    row->addWidget(m_refresh);
}

void TrendTrackerWidget::buildBody()
{
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<TrendTrackerWidget> self(this);

    m_views = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kViewSelector));
    m_views->setLabelsFromWidth(0);
    connect(m_views, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectView(value.toString());
    });
    auto *viewRow = new QWidget;
    auto *viewLayout = new QHBoxLayout(viewRow);
    viewLayout->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingXs);
    viewLayout->addWidget(m_views, 1, Qt::AlignLeft);
    column->addWidget(viewRow);

    m_status = ui::keyed(new settings::WidgetStatusHeader, QString::fromLatin1(kStatusHeader));
    m_status->setPadding(QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS));
    m_status->setScrollLeading(false);
    column->addWidget(m_status);
    column->addWidget(ui::horizontalDivider());

    // The coins view's filter bar and chip rows.
    m_coinsHead = new QWidget;
    auto *head = new QVBoxLayout(m_coinsHead);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    m_filterBar = new TrendFilterBar(*m_state);
    head->addWidget(m_filterBar);
    column->addWidget(m_coinsHead);

    m_content = new QStackedWidget;
    m_spinner = ui::centredRingPage(kSpinner);
    m_content->addWidget(m_spinner);

    m_retry = ui::keyed(new QWidget, QString::fromLatin1(kRetryView));
    auto *retry = new QVBoxLayout(m_retry);
    retry->setSpacing(ui::kSpacingS);
    retry->addStretch(1);
    auto *cloud = new QLabel;
    cloud->setPixmap(ui::materialIcon(QStringLiteral("cloud_off"), ui::theme().colors().onSurfaceVariant, kTrendRetryIcon)
                         .pixmap(kTrendRetryIcon, kTrendRetryIcon));
    cloud->setObjectName(QStringLiteral("trend-tracker-retry-icon"));
    retry->addWidget(cloud, 0, Qt::AlignCenter);
    m_retryButton = ui::keyed(new QToolButton, QString::fromLatin1(kRetryButton));
    m_retryButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_retryButton->setCursor(Qt::PointingHandCursor);
    m_retryButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_retryButton, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->requestLoad();
    });
    retry->addWidget(m_retryButton, 0, Qt::AlignCenter);
    retry->addStretch(1);
    m_content->addWidget(m_retry);

    m_noRows = centredText(kNoRows);
    m_content->addWidget(m_noRows);
    m_summary = ui::keyed(new settings::BullBearSummaryView(settings::BullBearSummaryParams{}), QString::fromLatin1(kSummary));
    m_content->addWidget(m_summary);
    m_coins = new TrendCoinsView(*m_state, *m_layouts);
    m_content->addWidget(m_coins);
    column->addWidget(m_content, 1);
}

void TrendTrackerWidget::refreshTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_title->setText(l.sectionTrendTracker());
    m_subtitle->setText(l.ttSubtitle());
    m_openFull->setToolTip(l.ttOpenFullScreen());
    m_openFull->setAccessibleName(l.ttOpenFullScreen());
    m_openFull->setIcon(ui::materialIcon(QStringLiteral("open_in_full"), ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    m_guide->setToolTip(l.howToRead());
    m_guide->setAccessibleName(l.howToRead());
    m_guide->setIcon(ui::materialIcon(QStringLiteral("help_outline"), ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    m_alerts->setToolTip(l.ttLifecycleAlerts());
    m_alerts->setAccessibleName(l.ttLifecycleAlerts());
    m_validation->setToolTip(l.ttForwardValidation());
    m_validation->setAccessibleName(l.ttForwardValidation());
    m_validation->setIcon(ui::materialIcon(QStringLiteral("query_stats"), ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    m_refresh->setToolTip(l.ttRefresh());
    m_refresh->setAccessibleName(l.ttRefresh());
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    m_retryButton->setText(l.ttRetry());
    m_retryButton->setIcon(ui::materialIcon(QStringLiteral("refresh"), ui::theme().colors().primary, ui::kSmallIconSize));
    m_noRows->setText(l.ttNoRows());
    const QSignalBlocker block(m_views);
    m_views->setOptions({{QString::fromLatin1(kTrendViewSummary), QStringLiteral("leaderboard"), l.ttViewSummary()},
                         {QString::fromLatin1(kTrendViewCoins), QStringLiteral("list"), l.ttViewCoins()}});
    fitSegments(m_views);
}

void TrendTrackerWidget::handHost(bool first)
{
    TrendTrackerState::Host host;
    host.refreshTick = m_params.refreshTick;
    host.embedded = m_params.fullScreen;
    host.onLoadingChanged = m_params.onLoadingChanged;
    host.dashboardVisible = m_params.dashboardVisible;
    host.widget = this;
    host.linkedCoin = m_params.linkedCoin;
    if (first)
        m_state->start(std::move(host));
    else
        m_state->updateHost(std::move(host));
}

void TrendTrackerWidget::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    m_params = params;
    if (m_started)
        handHost(false);
    refresh();
}

void TrendTrackerWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    handHost(true);
}

bool TrendTrackerWidget::compact() const
{
    const QWidget *w = window();
    return w && w->width() < kTrendCompactWidth;
}

void TrendTrackerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (compact() != m_compact)
        refresh();
    else if (!m_params.fullScreen)
        m_card->setFixedHeight(trendTrackerCardHeight(window() ? window()->width() : width(), m_params.availableHeight, m_compact));
}

void TrendTrackerWidget::refresh()
{
    m_compact = compact();
    if (!m_params.fullScreen)
        m_card->setFixedHeight(trendTrackerCardHeight(window() ? window()->width() : width(), m_params.availableHeight, m_compact));
    const bool loading = m_state->loading();
    const TrendReply &reply = m_state->reply();
    m_openFull->setVisible(bool(m_params.onOpenFullScreen));
    m_ring->setVisible(loading);
    m_refresh->setVisible(!loading);
    m_legend->setLegendsShown(m_state->showLegend());
    refreshHeaderButtons();
    {
        const QSignalBlocker block(m_views);
        m_views->setSelected(m_state->view());
    }
    m_status->setLeading(buildTrendSideCounts(l10n::catalogueOf(this), reply.get()));
    m_status->setLastUpdatedText(
        widget_kit::lastUpdatedText(trendLastUpdated(reply.get()), m_services.session ? m_services.session->timezone() : QString()));
    m_status->setBusy(loading && reply);
    refreshContent();
}

void TrendTrackerWidget::refreshHeaderButtons()
{
    // The bell rings in the primary colour only while the held reply's alerts are on.
    const json::Object *reply = m_state->reply().get();
    const bool on = trendAlertsEnabled(reply);
    const ui::ColorScheme &c = ui::theme().colors();
    m_alerts->setIcon(ui::materialIcon(on ? QStringLiteral("notifications_active") : QStringLiteral("notifications_none"),
                                       on ? c.primary : c.onSurfaceVariant, ui::kSmallIconSize));
    m_alerts->setProperty("ringing", on);
    m_alerts->setEnabled(reply != nullptr);
}

void TrendTrackerWidget::refreshCoinsHead()
{
    const bool coins = m_state->view() != QLatin1String(kTrendViewSummary);
    m_coinsHead->setVisible(coins);
    if (!coins)
        return;
    m_filterBar->refresh();
    // A chip's tap rebuilds the rows from inside its own click: the old rows go after it.
    auto *head = static_cast<QVBoxLayout *>(m_coinsHead->layout());
    for (QWidget *old : {m_lifecycleChips, m_statusChips}) {
        if (old) {
            old->hide();
            head->removeWidget(old);
            old->deleteLater();
        }
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_lifecycleChips = buildLifecycleChipRow(l, *m_state, m_compact);
    m_statusChips = buildStatusChipRow(l, *m_state, m_compact);
    head->addWidget(m_lifecycleChips);
    head->addWidget(m_statusChips);
}

void TrendTrackerWidget::refreshContent()
{
    refreshCoinsHead();
    const TrendReply &reply = m_state->reply();
    if (!reply && m_state->loading()) {
        m_content->setCurrentWidget(m_spinner);
        return;
    }
    if (!reply && m_state->error()) {
        m_content->setCurrentWidget(m_retry);
        return;
    }
    if (m_state->view() == QLatin1String(kTrendViewSummary)) {
        // The rankings are rebuilt from the reply at every build.
        m_summary->setParams(buildTrendRankings(l10n::catalogueOf(this), *m_state));
        m_content->setCurrentWidget(m_summary);
        return;
    }
    std::vector<TrendRow> rows = visibleTrendRows(trendRows(reply.get()), m_state->filters());
    if (rows.empty()) {
        m_content->setCurrentWidget(m_noRows);
        m_coins->setRows(reply, {}, m_state->windowHours(), m_compact, {});
        return;
    }
    QPointer<TrendTrackerWidget> self(this);
    m_coins->setRows(reply, std::move(rows), m_state->windowHours(), m_compact, [self](const QString &symbol) {
        if (self && self->m_params.onOpenInsights)
            self->m_params.onOpenInsights(symbol);
    });
    m_content->setCurrentWidget(m_coins);
}

} // namespace analytics
