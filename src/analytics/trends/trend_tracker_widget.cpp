/*
 * Builds the trend tracker's card once and afterwards repaints it from TrendTrackerState. The
 * constructor makes the state and the layout store, then the header, body and texts that depend on
 * them. The view switch, retry, legend and refresh controls call the state and change no widget
 * themselves. refresh() reads loading, reply, view and filters back from the state and passes them
 * to the header, status line, chip rows and content page. A held reply outranks loading and
 * errors, so a failed reload leaves the old content up. m_compact is stored first in that pass
 * because the later steps read it.
 */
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
#include "widget_kit/hosted_frame.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {


// The height left after the reserve wins whenever it exceeds the minimum. An offer of 58 or less
// leaves nothing to fit into, so it gives the minimum at any window width.
int trendTrackerCardHeight(int windowWidth, int available, bool compact)
{
    const int minimum = compact ? kTrendCardMinimumCompact : kTrendCardMinimum;
    const int h = available - kTrendCardReserve;
    if (h <= 0)
        return minimum;
    if (h > minimum)
        return h;
    // Too little room is settled by window width: a narrow window takes the short height, a wider
    // one keeps the minimum. With 400 offered, not compact, h is 342: a 600 px window gets 342 and
    // a 1000 px window gets 380.
    return windowWidth < kTrendCardFitNarrowWidth ? h : minimum;
}

// The order of steps matters. The state is made from m_services, so it comes after the move into
// that member. buildHeader() dereferences m_layouts and buildBody() dereferences both m_state and
// m_layouts, so these are set first. refreshTexts() writes to buttons, switch and content stack
// without null checks, so it must follow both builders.
TrendTrackerWidget::TrendTrackerWidget(TrendTrackerServices services, const widget_kit::HostedWidgetParams &params,
                                       QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(std::move(services))
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::sectionTrendTracker, &L::ttSubtitle, &L::ttOpenFullScreen, &L::ttRefresh});
    m_state = std::make_unique<TrendTrackerState>(m_services);
    m_layouts = &settings::cardLayoutsOr(m_services.cardLayouts, m_ownLayouts);
    // The body is placed in the frame before it is filled: a filled body moved in is polished by
    // the style sheet once more with every child it holds.
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    widget_kit::HostedForm form;
    form.cardKey = QString::fromLatin1(kCard);
    form.pagePadding = QMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    m_frame->place(this, buildHeader(), m_body, form);
    buildBody(column);

    refreshTexts();
    showState(m_state.get());
}

// Dropping the key makes the next refreshCoinsHead() rebuild the chip rows even if reply, filters
// and language are the same. The texts are set again here because refresh() does not touch them.
void TrendTrackerWidget::clearCaches()
{
    m_chipsKey.clear();
    refreshTexts();
}

// The state is disposed while this object's members still exist. The filter bar and coins view
// hold references to the state, but as child widgets they are deleted by the QWidget base after
// m_state is gone, so their destructors must not use it.
TrendTrackerWidget::~TrendTrackerWidget()
{
    m_state->dispose();
}

// Buttons are added in the order they are to appear. They start without tooltips, which
// refreshTexts() fills in so that a language change can replace them.
widget_kit::HostedHeader *TrendTrackerWidget::buildHeader()
{
    auto *header = new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of(QStringLiteral("trend-tracker")));
    QPointer<TrendTrackerWidget> self(this);
    m_guide = widget_kit::flatIconButton(QString::fromLatin1(kGuide), QStringLiteral("help_outline"), QString());
    connect(m_guide, &QToolButton::clicked, this, [self] {
        if (self)
            showTrendTrackerGuide(self);
    });
    header->addButton(m_guide);
    m_alerts = widget_kit::flatIconButton(QString::fromLatin1(kAlertSettings), QStringLiteral("notifications_none"), QString());
    connect(m_alerts, &QToolButton::clicked, this, [self] {
        // The settings run detached from this click and may outlast it, so the widget is handed on
        // as a guarded pointer and not as a bare this.
        if (self)
            ui::startDetached(self, showLifecycleAlertSettings(*self->m_state, self), "Lifecycle alerts: ");
    });
    header->addButton(m_alerts);
    m_validation = widget_kit::flatIconButton(QString::fromLatin1(kForwardValidation), QStringLiteral("query_stats"), QString());
    connect(m_validation, &QToolButton::clicked, this, [self] {
        if (self)
            ui::startDetached(self, showForwardValidation(*self->m_state, self), "Forward validation: ");
    });
    header->addButton(m_validation);
    header->addButton(new settings::CardLayoutToggle(*m_layouts, QString::fromLatin1(kTrendTrackerLayoutId)));
    // Both callbacks go to the state alone. The button's own look is set from showLegend() in
    // refresh(), which keeps the state the single source of what is shown.
    m_legend = widget_kit::addLegendAndRefresh(header, QString::fromLatin1(kLegendToggle), [this] { m_state->toggleLegend(); },
                                               [this] { m_state->requestLoad(); });
    return header;
}

void TrendTrackerWidget::buildBody(QVBoxLayout *column)
{
    QPointer<TrendTrackerWidget> self(this);

    // A choice is stored in the state, and the page changes when refresh() reads the view back.
    m_views = widget_kit::addViewSwitch(column, QString::fromLatin1(kViewSelector), 0, Qt::AlignLeft,
                                        [this](const QString &view) { m_state->selectView(view); });

    m_status = widget_kit::addStatusHeader(column, QString::fromLatin1(kStatusHeader),
                                           QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS), false);

    // The coins view's filter bar and chip rows.
    m_coinsHead = new QWidget;
    // The head holds the filter bar now and the two chip rows later. refreshCoinsHead() casts this
    // layout back to QVBoxLayout and appends the rows, so its type and the filter bar's first
    // place must stay.
    auto *head = new QVBoxLayout(m_coinsHead);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    m_filterBar = new TrendFilterBar(*m_state);
    head->addWidget(m_filterBar);
    column->addWidget(m_coinsHead);

    m_content = new widget_kit::LoadStack({QString::fromLatin1(kSpinner), QString::fromLatin1(kNoRows),
                                           QString::fromLatin1(kRetryView), {}, QString::fromLatin1(kRetryButton)});
    m_content->setOnRetry([self] {
        if (self)
            self->m_state->requestLoad();
    });
    // The summary page is made the first time it is shown (the coins view is often the one kept).
    m_coins = new TrendCoinsView(*m_state, *m_layouts);
    m_content->addPage(m_coins);
    // The stretch of 1 gives the content the height left over by the switch, status header and
    // coins head, which have none.
    column->addWidget(m_content, 1);
}

// Sets the texts that do not depend on the reply. It can run again at any time after construction,
// since it replaces texts and options without creating widgets.
void TrendTrackerWidget::refreshTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_guide->setToolTip(l.howToRead());
    m_guide->setAccessibleName(l.howToRead());
    m_alerts->setToolTip(l.ttLifecycleAlerts());
    m_alerts->setAccessibleName(l.ttLifecycleAlerts());
    m_validation->setToolTip(l.ttForwardValidation());
    m_validation->setAccessibleName(l.ttForwardValidation());
    m_content->setTexts(l.ttRetry(), QString());
    m_content->setNoDataText(l.ttNoRows());
    // Replacing the options must not look like a user's choice, so the switch's signals are held
    // back until the end of this function.
    const QSignalBlocker block(m_views);
    m_views->setOptions({{QString::fromLatin1(kTrendViewSummary), QStringLiteral("leaderboard"), l.ttViewSummary()},
                         {QString::fromLatin1(kTrendViewCoins), QStringLiteral("list"), l.ttViewCoins()}});
    widget_kit::fitSegments(m_views);
}

// Translates the frame's parameters into the state's own Host, so the state needs to know nothing
// of the frame. The full-screen flag arrives there under the name embedded.
void TrendTrackerWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    TrendTrackerState::Host host;
    host.refreshTick = params.refreshTick;
    host.embedded = params.fullScreen;
    host.onLoadingChanged = params.onLoadingChanged;
    host.dashboardVisible = params.dashboardVisible;
    host.widget = this;
    host.linkedCoin = params.linkedCoin;
    widget_kit::handHostTo(*m_state, std::move(host), handOver.first);
}

// Measures the top-level window, not this card, so a narrow card in a wide window is not compact.
bool TrendTrackerWidget::compact() const
{
    const QWidget *w = window();
    return w && w->width() < kTrendCompactWidth;
}

// Compares the current width class with the one stored by the last refresh(). Crossing the limit
// changes chips and rows and needs a full pass, which also stores the new class; any other resize
// just fits the height and spares the rebuild.
void TrendTrackerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (compact() != m_compact)
        refresh();
    else
        m_frame->fitCard(trendTrackerCardHeight(window() ? window()->width() : width(), m_frame->params().availableHeight, m_compact));
}

void TrendTrackerWidget::refresh()
{
    m_compact = compact();
    m_frame->fitCard(trendTrackerCardHeight(window() ? window()->width() : width(), m_frame->params().availableHeight, m_compact));
    const bool loading = m_state->loading();
    const TrendReply &reply = m_state->reply();
    m_frame->header()->setLoading(loading);
    m_legend->setLegendsShown(m_state->showLegend());
    refreshHeaderButtons();
    {
        // Showing the state's view in the switch must not be sent back to the state as a new
        // selection.
        const QSignalBlocker block(m_views);
        m_views->setSelected(m_state->view());
    }
    m_status->setLeading(buildTrendSideCounts(l10n::catalogueOf(this), reply.get()));
    m_status->setLastUpdatedText(
        widget_kit::lastUpdatedText(trendLastUpdated(reply.get()), m_services.session ? m_services.session->timezone() : QString()));
    // Busy here means a reload over data already held. The first load has no reply and is shown by
    // the content stack's loading page instead.
    m_status->setBusy(loading && reply);
    refreshContent();
}

// Without a reply the bell is disabled, and trendAlertsEnabled() is still called with the null
// pointer.
void TrendTrackerWidget::refreshHeaderButtons()
{
    // The bell rings in the primary colour only while the held reply's alerts are on.
    const TrendTrackerReply *reply = m_state->reply().get();
    const bool on = trendAlertsEnabled(reply);
    const ui::ColorScheme &c = ui::theme().colors();
    m_alerts->setIcon(ui::materialIcon(on ? QStringLiteral("notifications_active") : QStringLiteral("notifications_none"),
                                       on ? c.primary : c.onSurfaceVariant, ui::kSmallIconSize));
    m_alerts->setProperty("ringing", on);
    m_alerts->setEnabled(reply != nullptr);
}

// While the summary is shown the rows are hidden and left as they are. Their key is compared when
// the coins view returns, so changes made in between are picked up then.
void TrendTrackerWidget::refreshCoinsHead()
{
    // Any view other than the summary counts as coins, the same test refreshContent() makes.
    const bool coins = m_state->view() != QLatin1String(kTrendViewSummary);
    m_coinsHead->setVisible(coins);
    if (!coins)
        return;
    m_filterBar->refresh();
    // The chip rows show the reply's counts under the filters: made again only when one of those,
    // the width class or the language changed (a theme change clears the key).
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const TrendFilters &f = m_state->filters();
    // A reply is told apart by its address, not its contents. The separator keeps neighbouring
    // fields distinct: "failed" as status with an empty lifecycle gives another key than an empty
    // status with "failed" as lifecycle. A new input to the chip builders must be added here, or
    // the rows would go stale.
    const QString key = QStringList{QString::number(quintptr(m_state->reply().get()), 16), f.status, f.lifecycle, f.symbol,
                                    f.direction, QString::number(f.changedWithinMinutes), m_compact ? QStringLiteral("c") : QString(),
                                    l.localeTag()}
                            .join(QChar(0x1f));
    if (m_lifecycleChips && m_statusChips && key == m_chipsKey)
        return;
    m_chipsKey = key;
    // A chip's tap rebuilds the rows from inside its own click: the old rows go after it.
    auto *head = static_cast<QVBoxLayout *>(m_coinsHead->layout());
    for (QWidget *old : {m_lifecycleChips, m_statusChips}) {
        if (old) {
            // Deletion waits for the event loop, so the old row is hidden and taken out of the
            // layout at once; otherwise old and new rows would share the space until then.
            old->hide();
            head->removeWidget(old);
            old->deleteLater();
        }
    }
    m_lifecycleChips = buildLifecycleChipRow(l, *m_state, m_compact);
    m_statusChips = buildStatusChipRow(l, *m_state, m_compact);
    head->addWidget(m_lifecycleChips);
    head->addWidget(m_statusChips);
}

// The coins head is refreshed before a page is chosen, so the filters stay within reach while
// loading, after an error and when they have filtered out every row. Both early pages require that
// no reply is held.
void TrendTrackerWidget::refreshContent()
{
    refreshCoinsHead();
    const TrendReply &reply = m_state->reply();
    if (!reply && m_state->loading()) {
        m_content->showPage(widget_kit::LoadPage::Loading);
        return;
    }
    if (!reply && m_state->error()) {
        m_content->showPage(widget_kit::LoadPage::Error);
        return;
    }
    if (m_state->view() == QLatin1String(kTrendViewSummary)) {
        // The rankings are rebuilt from the reply at every build.
        if (!m_summary) {
            m_summary = ui::keyed(new settings::BullBearSummaryView(settings::BullBearSummaryParams{}), QString::fromLatin1(kSummary));
            m_content->addPage(m_summary);
        }
        // The page is filled before it is shown, so a newly made summary does not appear with its
        // empty parameters.
        m_summary->setParams(buildTrendRankings(l10n::catalogueOf(this), *m_state));
        m_content->showPage(widget_kit::LoadPage::Content, m_summary);
        return;
    }
    std::vector<TrendRow> rows = visibleTrendRows(trendRows(reply.get()), m_state->filters());
    if (rows.empty()) {
        m_content->showPage(widget_kit::LoadPage::NoData);
        // The coins view is emptied although another page covers it, so it does not keep rows the
        // filters no longer admit.
        m_coins->setRows(reply, {}, m_state->windowHours(), m_compact, {});
        return;
    }
    QPointer<TrendTrackerWidget> self(this);
    // The callback is looked up at the tap and not captured, so it follows the frame's current
    // parameters. Without one a tap does nothing.
    m_coins->setRows(reply, std::move(rows), m_state->windowHours(), m_compact, [self](const QString &symbol) {
        if (self && self->m_frame->params().onOpenInsights)
            self->m_frame->params().onOpenInsights(symbol);
    });
    m_content->showPage(widget_kit::LoadPage::Content, m_coins);
}

} // namespace analytics
