/*
 * Draws the Price / OI card and its full-screen form from PriceOiWidgetState. The frame of switch,
 * filters, notices, status line and content is built once; user picks go to the state, and
 * refresh() copies the state back into the widgets. The costlier parts are rebuilt only when a
 * text key made of their inputs changes, and a language or theme change empties the keys it
 * affects. Without an analysis refresh() stops early, so the refresh steps behind that point may
 * use the analysis without checking it. The chart refers to the state and must be destroyed before
 * it.
 */
#include "analytics/price_oi/price_oi_widget.h"

#include "analytics/price_oi/price_oi_chart.h"
#include "analytics/price_oi/price_oi_evidence_view.h"
#include "analytics/price_oi/price_oi_insight_card.h"
#include "analytics/price_oi/price_oi_outcomes_view.h"
#include "analytics/price_oi/price_oi_state.h"
#include "analytics/price_oi/price_oi_summary_view.h"
#include "analytics/price_oi/price_oi_types.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/rounded_box.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/last_refreshed_label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/painted_text.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/symbol_options.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace price_oi_widget_parts {

// Compares the characters, not the pointers. A view that is not listed here gets the Summary's
// label, so a new entry in kPriceOiViews also needs a branch here and in viewIcon.
QString viewLabel(const l10n::AppLocalizations &l, const char *view)
{
    const QLatin1String v(view);
    if (v == QLatin1String(kPriceOiViewOverview))
        return l.poiViewOverview();
    if (v == QLatin1String(kPriceOiViewChart))
        return l.poiViewChart();
    if (v == QLatin1String(kPriceOiViewOutcomes))
        return l.poiViewOutcomes();
    return l.poiViewSummary();
}

// Follows the same cases as viewLabel, with the Summary's icon as the fallback, so that a
// segment's icon and label agree.
QString viewIcon(const char *view)
{
    const QLatin1String v(view);
    if (v == QLatin1String(kPriceOiViewOverview))
        return QStringLiteral("insights");
    if (v == QLatin1String(kPriceOiViewChart))
        return QStringLiteral("show_chart");
    if (v == QLatin1String(kPriceOiViewOutcomes))
        return QStringLiteral("query_stats");
    return QStringLiteral("leaderboard");
}

// A notice box: the warning colour at 12 % behind, at 55 % around, an icon and a small text.
class NoticeBox : public QWidget {
public:
    // trailing may be null. If given, it becomes a child of this box through the layout and is
    // deleted with it.
    NoticeBox(const QString &icon, const QString &text, QWidget *trailing)
    {
        const QColor warning = warningColor();
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(kPriceOiNoticeInsetX, kPriceOiNoticeInsetY, kPriceOiNoticeInsetX, kPriceOiNoticeInsetY);
        row->setSpacing(kPriceOiNoticeGap);
        auto *glyph = new QLabel;
        // The icon's colour is fixed when the box is built, while paintEvent asks for the colour
        // at each paint. The box is built again after a theme change, because the notice key is
        // cleared then.
        glyph->setPixmap(ui::materialIcon(icon, warning, kPriceOiNoticeIcon).pixmap(kPriceOiNoticeIcon));
        row->addWidget(glyph, 0, Qt::AlignTop);
        m_text = ui::label(ui::TextRole::BodySmall, text);
        // Plain text keeps characters such as < in the message from being read as markup, and
        // still honours the line break that recoveryText puts between its two lines.
        m_text->setTextFormat(Qt::PlainText);
        m_text->setWordWrap(true);
        row->addWidget(m_text, 1);
        if (trailing)
            row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // One source for the icon, the fill and the border, so the three stay in the same hue.
    static QColor warningColor()
    {
        return settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xFF, 0x98, 0x00));
    }
    QLabel *text() const { return m_text; }

protected:
    // The box covers the whole widget, so space around a notice has to come from outside. That is
    // what inset() is for.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ui::paintRoundedBox(p, QRectF(rect()), {ui::withAlpha(warningColor(), kPriceOiNoticeFill),
                                                ui::withAlpha(warningColor(), kPriceOiNoticeBorder), ui::kRadiusM});
    }

private:
    QLabel *m_text = nullptr;
};

// In the line-by-line form each line appears only when it has something to say. Three unexamined
// candles and one window gap give two lines; two unexamined, none pending and one gap give the gap
// line alone, since up to two unexamined candles are passed over.
QString recoveryText(const l10n::AppLocalizations &l, const RecoveryNotice &notice)
{
    if (!notice.lineByLine)
        return l.poiRecoverySummary(int(notice.unexamined), int(notice.pendingGaps), int(notice.expiredGaps));
    QStringList lines;
    if (notice.hasRecoveryLine())
        lines << l.poiRecoveryProgress(int(notice.unexamined), int(notice.pendingGaps));
    if (notice.hasGapLine())
        lines << l.poiRecoveryWindowGaps(int(notice.windowExpiredGaps), notice.firstGapTime, notice.lastGapTime);
    return lines.join(QLatin1Char('\n'));
}

// The wrapper takes ownership of child, so deleting the wrapper deletes both. refreshNotices
// relies on this when it clears the old notices.
QWidget *inset(QWidget *child, int left, int top, int right, int bottom)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(left, top, right, bottom);
    layout->addWidget(child);
    return box;
}

} // namespace price_oi_widget_parts

using namespace price_oi_widget_parts;

// The order matters: buildBody ends by adding its page to m_stack, so the stack exists first, and
// refresh() uses the header and body widgets without null checks, so the state is shown only after
// all of them are built.
PriceOiWidget::PriceOiWidget(PriceOiServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(std::move(services))
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::sectionPriceOiAnalysis, nullptr, &L::poiOpenFullScreen, &L::poiRefresh});
    // These strings are the keys that let a refresh skip a rebuild. They do not hold every
    // translated text or colour, so they are emptied on a change and the next refresh builds the
    // parts again. m_legendKey is left out because it contains its label and its colour itself.
    clearOnLanguageOrTheme({&m_quickKey, &m_viewText, &m_noticeKey, &m_contentKey});
    m_state = std::make_unique<PriceOiWidgetState>(m_services);
    m_stack = new widget_kit::LoadStack({QString::fromLatin1(kSpinner), QString::fromLatin1(kNoData), {}, {}, {}});
    buildBody();
    m_frame->place(this, buildHeader(), m_stack, {.cardKey = QString::fromLatin1(kCard)});
    showState(m_state.get());
}

PriceOiWidget::~PriceOiWidget()
{
    // The chart holds the state: it goes first (the state is a member, the chart a child).
    delete m_content;
    // m_chart points to the same object as m_content while the chart is shown, so it is cleared
    // and not deleted. Both are null before dispose() runs, so nothing can reach the deleted view
    // through them.
    m_content = nullptr;
    m_chart = nullptr;
    m_state->dispose();
}

// The two actions only call the state. How the toggle looks and whether it is visible is set from
// the state in refreshHeader.
widget_kit::HostedHeader *PriceOiWidget::buildHeader()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *header = new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of(QStringLiteral("price-oi")));
    header->addButton(settings::newWidgetGuideButton(QString::fromLatin1(kGuideId), l.sectionPriceOiAnalysis()));
    m_legendToggle = widget_kit::addLegendAndRefresh(
        header, QString::fromLatin1(kLegendToggle), [this] { m_state->togglePriceOiLegend(); },
        [this] { m_state->requestLoad(); });
    return header;
}

// Adds the parts from top to bottom and keeps pointers to those that change later. The texts,
// options and selections are left to the refresh methods, so this runs once.
void PriceOiWidget::buildBody()
{
    m_column = ui::keyed(new QWidget, QString::fromLatin1(kBody));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<PriceOiWidget> self(this);

    // The row's whole width, so the labels show once it is wide enough (the segments stay left).
    m_views = widget_kit::addViewSwitch(column, QString::fromLatin1(kViewSwitch), kPriceOiViewLabelsFrom, {},
                                        [this](const QString &view) { m_state->selectPriceOiView(view); });

    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kFilterBar));
    m_bar->setBreakpoint(ui::kFilterBarBreakpoint);
    m_bar->setPadding(QMargins(ui::kSpacingM, 10, ui::kSpacingM, ui::kSpacingS));
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    // No callback for the coin is given here: it comes with the pick specification that
    // refreshFilterBar sets on the symbol control, together with the list of coins.
    widget_kit::CoinFilterSpec spec;
    spec.symbolKey = QString::fromLatin1(kSymbolSelector);
    spec.windowKey = QString::fromLatin1(kWindowSelector);
    spec.timeframeMin = kPriceOiTimeframeMin;
    spec.timeframeMax = kPriceOiTimeframeMax;
    // The same list that restoredPriceOiWindow accepts, so a window picked here is one that can be
    // restored at the next start.
    spec.windowHours = QList<int>(kPriceOiWindows.begin(), kPriceOiWindows.end());
    spec.windowLabel = [](int hours) { return settings::windowHoursLabel(hours); };
    spec.timeframePicked = [this](const QString &timeframe) { m_state->selectPriceOiTimeframe(timeframe); };
    spec.windowPicked = [this](int hours) { m_state->selectPriceOiWindow(hours); };
    m_filters = widget_kit::addCoinFilters(flow, spec);
    m_bar->setControls(controls);
    column->addWidget(inset(m_bar, ui::kSpacingM, kPriceOiFilterTop, ui::kSpacingM, ui::kSpacingS));

    // A holder with a layout of its own lets refreshNotices remove and add boxes without knowing
    // their place in the column.
    m_notices = new QWidget;
    m_noticeLayout = new QVBoxLayout(m_notices);
    m_noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLayout->setSpacing(0);
    column->addWidget(m_notices);

    m_status = widget_kit::addStatusHeader(column, QString::fromLatin1(kStatusHeader),
                                           QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS), false);

    m_contentHolder = new QWidget;
    m_contentLayout = new QVBoxLayout(m_contentHolder);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the content all the height the parts above leave over. In the tight chart
    // form updateLayoutForm overrides it with a fixed height.
    column->addWidget(m_contentHolder, 1);

    m_scroll = ui::plainScrollArea(m_column);
    // The column follows the width of the scroll area, so its contents wrap or shrink and no
    // horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stack->addPage(m_scroll);
}

// Gathers what the host currently provides from the frame's parameters and passes it to the state,
// along with whether this is the first hand-over. The full-screen form counts as embedded for the
// state.
void PriceOiWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    PriceOiWidgetState::Host host;
    host.refreshTick = params.refreshTick;
    host.embedded = params.fullScreen;
    host.linkedCoin = params.linkedCoin;
    host.onLoadingChanged = params.onLoadingChanged;
    host.dashboardVisible = params.dashboardVisible;
    // A plain pointer to this widget, which is one reason why the destructor disposes the state
    // before the widget is gone.
    host.widget = this;
    widget_kit::handHostTo(*m_state, std::move(host), handOver.first);
}

void PriceOiWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLayoutForm();
}

// Compact is judged by the width of the window, not of the card, so a narrow card in a wide window
// still gets the wide minimum.
int PriceOiWidget::bodyHeight() const
{
    const QWidget *w = window();
    const bool compact = w && w->width() < kPriceOiNarrowWindow;
    return priceOiBodyHeight(m_frame->params().availableHeight, compact);
}

// Chooses between two forms. In the tight form the chart gets a fixed height and the whole column
// scrolls; otherwise the content fills what is left and the outer bar is off. It depends on the
// view as well as the size, so it runs on each refresh and not only on a resize.
void PriceOiWidget::updateLayoutForm()
{
    const bool fullScreen = m_frame->fullScreen();
    if (!fullScreen)
        m_frame->fitCard(bodyHeight());
    const QWidget *w = window();
    const bool narrowWindow = w && w->width() < kPriceOiNarrowWindow;
    // The card uses the height computed for it rather than its present size, so fitting the card
    // above does not change the answer on the next pass. Full screen has no such target and
    // measures the stack.
    const int height = fullScreen ? m_stack->height() : bodyHeight();
    // Only the chart can be tight. A card in a narrow window is tight at any height; full screen
    // is tight only when it is too low.
    const bool tight = m_state->view() == QLatin1String(kPriceOiViewChart)
                       && (height < kPriceOiChartFillFrom || (!fullScreen && narrowWindow));
    m_tight = tight;
    if (tight) {
        m_contentHolder->setFixedHeight(kPriceOiChartArea);
        m_contentHolder->setObjectName(QString::fromLatin1(kChartArea));
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // setFixedHeight set both limits, so both are released. With the maximum left in place the
        // content could not grow back after leaving the tight form.
        m_contentHolder->setMinimumHeight(0);
        m_contentHolder->setMaximumHeight(QWIDGETSIZE_MAX);
        m_contentHolder->setObjectName(QString());
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void PriceOiWidget::refresh()
{
    refreshHeader();
    updateLayoutForm();
    const PriceOiAnalysis &analysis = m_state->analysis();
    if (!analysis) {
        // The spinner is for a load that runs before the state is ready. Later, a missing analysis
        // shows the no-data page even while another load is running.
        const bool spinner = m_state->loading() && !m_state->ready();
        m_stack->showPage(spinner ? widget_kit::LoadPage::Loading : widget_kit::LoadPage::NoData);
        // Leaving here protects the steps below, which dereference the analysis.
        return;
    }
    // The parts are built before the page shows, so that they show with it: a widget added under
    // a shown one waits for a later turn of the event loop to show, and a paint before that turn
    // drew an empty card.
    refreshViewSwitch();
    refreshFilterBar();
    refreshNotices();
    refreshStatus();
    refreshContent();
    m_stack->showPage(widget_kit::LoadPage::Content);
}

// Runs before the check for an analysis, so that the loading mark also works on an empty card. For
// the same reason it tests the analysis itself.
void PriceOiWidget::refreshHeader()
{
    // Only the Line chart has a legend to show or hide.
    m_legendToggle->setVisible(m_state->analysis() && m_state->view() == QLatin1String(kPriceOiViewChart));
    m_legendToggle->setLegendsShown(m_state->showLegend());
    m_frame->header()->setLoading(m_state->loading());
}

void PriceOiWidget::refreshViewSwitch()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QList<ui::SegmentOption> options;
    QString text;
    for (const char *view : kPriceOiViews) {
        options.append({QString::fromLatin1(view), viewIcon(view), viewLabel(l, view)});
        // Joins the labels into one key. The views themselves are fixed, so a change of wording is
        // the only reason to set the options again.
        text += viewLabel(l, view) + QLatin1Char('|');
    }
    // Covers both calls below: without it, setting the options or the selection from the state
    // could come back as a user's pick and call selectPriceOiView.
    const QSignalBlocker block(m_views);
    if (text != m_viewText) {
        m_viewText = text;
        m_views->setOptions(options);
        widget_kit::fitSegments(m_views, true);
    }
    m_views->setSelected(m_state->view());
}

// The Summary ranks many coins, so there only the timeframe matters: the coin and the window are
// hidden and left out of the short text and the quick picks.
void PriceOiWidget::refreshFilterBar()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const json::Object &reply = m_state->analysis()->sections;
    const QStringList symbols = distinctTexts(readTextList(reply.if_contains("available_symbols")));
    const QStringList timeframes = distinctTexts(readTextList(reply.if_contains("available_timeframes")));
    const bool summary = m_state->view() == QLatin1String(kPriceOiViewSummary);
    const int window = m_state->windowHours();
    const QString &symbol = m_state->symbol();
    const QString &timeframe = m_state->timeframe();
    m_bar->setTitle(l.filterAndSort());
    // With BTC, 5m and 24 hours this reads "BTC · 5m · 24h", and in the Summary just "5m".
    m_bar->setSummary(summary ? timeframe
                              : symbol + QStringLiteral(" · ") + timeframe + QStringLiteral(" · ") + QString::number(window)
                                    + QLatin1Char('h'));
    const ui::QuickPickSpec coin = widget_kit::coinQuickPick(
        l.poiSymbolLabel(), symbol, symbols, [this](const QString &picked) { m_state->selectPriceOiSymbol(picked); });
    const ui::QuickPickSpec tf =
        widget_kit::timeframeQuickPick(l.poiSelectTimeframe(), timeframe, settings::buildTimeframeOptions(l, timeframes, std::nullopt),
                                       [this](const QString &picked) { m_state->selectPriceOiTimeframe(picked); });
    const ui::QuickPickSpec win =
        widget_kit::windowQuickPick(l.poiTimeWindow(), window, QList<int>(kPriceOiWindows.begin(), kPriceOiWindows.end()),
                                    [this](int hours) { m_state->selectPriceOiWindow(hours); });

    // Holds the values that the pick specifications are built from, for example
    // "BTC,ETH|5m,1h|BTC|5m|24", with "|s" added in the Summary. An input added to the
    // specifications must be added here too, or its change will not show.
    const QString key = symbols.join(QLatin1Char(',')) + QLatin1Char('|') + timeframes.join(QLatin1Char(',')) + QLatin1Char('|')
                        + symbol + QLatin1Char('|') + timeframe + QLatin1Char('|') + QString::number(window)
                        + (summary ? QStringLiteral("|s") : QString());
    if (key != m_quickKey) {
        m_quickKey = key;
        m_filters.showTimeframes(tf.options, timeframes, timeframe, QString::fromLatin1(kTimeframePrefix));
        m_filters.symbol->setSpec(coin);
        m_quickSpecs = summary ? QList<ui::QuickPickSpec>{tf} : QList<ui::QuickPickSpec>{coin, tf, win};
        m_bar->setQuickItems(m_quickSpecs);
    }
    m_filters.timeframe->setToolTip(l.poiSelectTimeframe());
    // With no timeframes in the reply there is nothing to choose from, so the control is disabled
    // and does not open an empty list.
    m_filters.timeframe->setEnabled(!timeframes.isEmpty());
    {
        // Keeps the selection set from the state from coming back as a pick through windowPicked.
        const QSignalBlocker block(m_filters.window);
        m_filters.window->setSelected(window);
    }
    m_filters.symbol->setVisible(!summary);
    m_filters.window->setVisible(!summary);

    m_filters.showChartButton(symbol, timeframe, kPriceOiChartButtonSize, m_services.makeChartButton, !summary);
}

// The Summary shows no notices, since they concern the data of the selected coin. Other views can
// show the stale notice, the recovery notice or both, in that order.
void PriceOiWidget::refreshNotices()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const json::Object &reply = m_state->analysis()->sections;
    const bool summary = m_state->view() == QLatin1String(kPriceOiViewSummary);
    const bool stale = !summary && showsStaleNotice(reply);
    const RecoveryNotice recovery = readRecoveryNotice(reply, m_state->timeZone());
    const bool recovering = !summary && recovery.shown;
    const json::Object health = readMap(reply.if_contains("collection_health"));
    const std::optional<QString> synced = json::textOf(health.if_contains("last_successfully_synchronized"));
    const QString text = recovering ? recoveryText(l, recovery) : QString();
    // The separator character stands in for a missing time, so that none and an empty text give
    // different keys. The time zone is part of the key because the stale notice formats its time
    // with it.
    const QString key = QString::number(stale) + synced.value_or(QStringLiteral("\x1f")) + QLatin1Char('|')
                        + QString::number(recovering) + text + m_state->timeZone();
    if (key == m_noticeKey)
        return;
    m_noticeKey = key;
    // takeAt hands over the layout item but does not delete its widget, so both are deleted. The
    // widget is the wrapper made by inset(), and the notice inside goes with it.
    while (QLayoutItem *item = m_noticeLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (stale) {
        QWidget *trailing = nullptr;
        // Without a known time of synchronisation the notice appears with its text alone.
        if (synced) {
            auto *tip = new ui::LastRefreshedLabel;
            tip->setLabel(l.poiLastRefreshed());
            tip->setValue(widget_kit::dateTimeSecondsText(*synced, m_state->timeZone()));
            trailing = tip;
        }
        auto *box = ui::keyed(new NoticeBox(QStringLiteral("cloud_off"), l.poiStale(), trailing), QString::fromLatin1(kStaleNotice));
        m_noticeLayout->addWidget(inset(box, ui::kSpacingM, 0, ui::kSpacingM, ui::kSpacingS));
    }
    if (recovering) {
        auto *box = ui::keyed(new NoticeBox(QStringLiteral("history"), text, nullptr), QString::fromLatin1(kRecoveryNotice));
        m_noticeLayout->addWidget(inset(box, ui::kSpacingM, 0, ui::kSpacingM, ui::kSpacingS));
    }
    // Hiding the empty holder keeps it from taking part in the column's layout.
    m_notices->setVisible(stale || recovering);
}

void PriceOiWidget::refreshStatus()
{
    const bool summary = m_state->view() == QLatin1String(kPriceOiViewSummary);
    m_status->setVisible(!summary);
    // The header is hidden in the Summary, so its legend and time are left as they are until
    // another view is shown.
    if (summary)
        return;
    // The legend belongs to the Line chart alone.
    const bool chart = m_state->view() == QLatin1String(kPriceOiViewChart);
    // Contains the label and the colour the legend is drawn with, so a change of language or theme
    // rebuilds it. The key is empty outside the chart, which removes the legend.
    const QString legendKey = chart ? l10n::catalogueOf(this).poiOiChange() + ui::theme().colors().primary.name() : QString();
    if (legendKey != m_legendKey) {
        m_legendKey = legendKey;
        m_status->setLeading(chart ? buildPriceOiChartLegend(l10n::catalogueOf(this)) : nullptr);
    }
    // Hiding by the user's choice only changes visibility. The legend stays built, so showing it
    // again costs nothing.
    m_status->setShowLeading(chart && m_state->showLegend());
    m_status->setBusy(false);
    m_status->setLastUpdatedText(widget_kit::lastUpdatedText(m_state->analysis()->lastUpdated,
                                                             m_state->timeZone()));
}

// Keeps the present view, refreshes the chart in place, or deletes the old view and builds a new
// one. m_content is the one view held; m_chart is set only while that view is the chart.
void PriceOiWidget::refreshContent()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const PriceOiAnalysis &analysis = m_state->analysis();
    const QString view = m_state->view();
    const bool chart = view == QLatin1String(kPriceOiViewChart);
    const bool chartRows = chart && !analysis->rows.isEmpty();
    // Whether the chart has rows is part of the key, so the placeholder gives way to the chart
    // when the first rows arrive, and the reverse.
    const QString key = view + QLatin1Char('|') + m_state->summarySide() + QLatin1Char('|') + m_state->timeframe()
                        + (chartRows ? QStringLiteral("|rows") : QString());
    // The chart follows the state itself (rows, selection, paging); the other views are rebuilt
    // for each reply.
    if (chartRows && key == m_contentKey && m_chart) {
        m_chart->refresh();
        return;
    }
    // The key tells which view, side and timeframe is drawn, m_contentFor from which record. Both
    // must match for the view to stay.
    if (key == m_contentKey && m_contentFor == analysis.get())
        return;
    m_contentKey = key;
    m_contentFor = analysis.get();
    delete m_content;
    m_content = nullptr;
    // Cleared together with m_content, since the chart may be the view just deleted. A stale
    // pointer would be used by the refresh in place above.
    m_chart = nullptr;
    if (view == QLatin1String(kPriceOiViewSummary)) {
        auto *summary = new settings::BullBearSummaryView(
            buildPriceOiSummaryRankings(l, *analysis, *m_state, m_services.makeChartButton));
        m_content = summary;
    } else if (chart) {
        if (chartRows) {
            // The chart gets the state and not the record, which is how it can follow new rows
            // without being rebuilt, and why the destructor deletes it first.
            m_chart = new PriceOiChartView(*m_state);
            m_content = m_chart;
        } else {
            m_content = ui::keyed(settings::noDataPlaceholder(), QString::fromLatin1(kViewNoData));
        }
    } else if (view == QLatin1String(kPriceOiViewOutcomes)) {
        m_content = new PriceOiOutcomesView(*analysis, m_state->timeZone());
    } else {
        // The insight is dereferenced below, so a reply without one gets the placeholder here.
        if (!analysis->latest) {
            m_content = ui::keyed(settings::noDataPlaceholder(), QString::fromLatin1(kViewNoData));
        } else {
            auto *overview = new QWidget;
            auto *column = new QVBoxLayout(overview);
            column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
            column->setSpacing(ui::kSpacingM);
            column->addWidget(new PriceOiInsightHeader(*analysis->latest));
            column->addWidget(new PriceOiEvidenceSections(analysis->evidence, analysis->latest->compositeBias));
            // Takes up the spare height, so the sections stay together at the top.
            column->addStretch(1);
            // The overview scrolls by itself, because updateLayoutForm turns the outer vertical
            // bar off for every view but the tight chart.
            auto *scroll = ui::plainScrollArea(overview);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_content = scroll;
        }
    }
    // A view that already has a name, such as the placeholder, keeps it, so the empty state can be
    // told from real content by name.
    m_content->setObjectName(m_content->objectName().isEmpty() ? QString::fromLatin1(kContent) : m_content->objectName());
    m_contentLayout->addWidget(m_content);
    // A view built again under the shown page shows at once (see refresh()).
    m_content->show();
}

} // namespace analytics
