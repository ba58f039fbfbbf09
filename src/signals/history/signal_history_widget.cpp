/*
 * Builds the signal history body once and afterwards fills it from SignalHistoryState. Clicks and
 * picks call the state's select and toggle methods; refresh() then copies the state into the mode
 * row, filter bar, header, insight tiles and the chart of the current mode. Compare keys
 * (m_modeText, m_quickKey, m_legendSignature, m_insightsFor) stop unchanged parts from being
 * rebuilt on each refresh. Resizes take a separate path through fitModeSwitch and
 * updateLayoutForm, which adapt the switch, the chart height and the scroll bar. The state must
 * exist before the body is built, and the body before the state is shown.
 */
#include "signals/history/signal_history_widget.h"

#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_status_header.h"
#include "signal_vocabulary/column_values.h"
#include "signals/history/history_bias_charts.h"
#include "signals/history/macd_insights_view.h"
#include "signals/history/macd_profile_chart.h"
#include "signals/history/signal_history_legends.h"
#include "signals/history/signal_history_state.h"
#include "signals/scanner/scanner_window_rules.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/symbol_options.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sig {

namespace history_widget_parts {

QString modeLabel(const l10n::AppLocalizations &l, HistoryMode mode)
{
    switch (mode) {
    case HistoryMode::breadth: return l.shModeBreadth();
    case HistoryMode::timeline: return l.shModeSignals();
    case HistoryMode::macd: return l.shModeMacd();
    }
    return l.shModeMacd();
}

QString modeIcon(HistoryMode mode)
{
    switch (mode) {
    case HistoryMode::breadth: return QStringLiteral("bar_chart");
    case HistoryMode::timeline: return QStringLiteral("show_chart");
    case HistoryMode::macd: return QStringLiteral("multiline_chart");
    }
    return QStringLiteral("multiline_chart");
}

// A segmented row at the size of its segments.
// The mode row: as high as its lines at its width (a flow layout's own hint is one line), no
// higher, so its second line is never cut and no spare height lands in it.
class ModeRow : public QWidget {
public:
    QSize sizeHint() const override
    {
        // Before the first layout the width is 0 and no wrapped height can be worked out, so the
        // plain hint stands until a resize brings a real width.
        QSize hint = QWidget::sizeHint();
        if (layout() && width() > 0)
            hint.setHeight(layout()->heightForWidth(width()));
        return hint;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // updateGeometry makes the parent layout ask for sizeHint again. It is called only when
        // the width changed and the wrapped height differs from the present one, as when a
        // narrower row breaks into a second line; reacting to height changes too could keep the
        // layout running in circles.
        if (layout() && event->oldSize().width() != width() && layout()->heightForWidth(width()) != height())
            updateGeometry();
    }
};

// An overlay toggle: a checkable chip at the mode switch's height (a tool button: the section's
// frame makes every push button at least 36 px high within its padding).
QToolButton *overlayToggle(const char *key)
{
    // Created without a parent; adding it to the mode row's layout gives it one, and with it an
    // owner.
    auto *button = ui::keyed(new QToolButton, QString::fromLatin1(key));
    ui::setStyleProperty(button, "role", QStringLiteral("chip"));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(kHistoryToggleIconSize, kHistoryToggleIconSize));
    button->setFixedSize(ui::kSegmentHeight + 2 * ui::kSpacingM, ui::kSegmentHeight);
    return button;
}

// Makes a toggle show the state's flag. A click flips a checkable button by itself, so this is
// also what brings the button back in line with the state on the next refresh.
void styleToggle(QToolButton *button, bool on, const QString &icon, const QString &tooltip)
{
    const ui::ColorScheme &c = ui::theme().colors();
    {
        // Keeps setChecked from sending toggled while the button is being synchronised rather than
        // clicked.
        const QSignalBlocker block(button);
        button->setChecked(on);
    }
    // The icon's colour depends on both the flag and the theme, so it is made anew on each call.
    // The button has no text, which is why the tooltip also serves as its accessible name.
    button->setIcon(ui::materialIcon(icon, on ? c.onSecondaryContainer : c.onSurfaceVariant, kHistoryToggleIconSize));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
}

} // namespace history_widget_parts

using namespace history_widget_parts;

SignalHistoryWidget::SignalHistoryWidget(SignalHistoryServices services, const widget_kit::HostedWidgetParams &params,
                                         QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(std::move(services))
{
    // Both strings are compare keys: once emptied, they no longer match, and the next refresh
    // fills the mode switch and the quick picks again.
    clearOnLanguageOrTheme({&m_quickKey, &m_modeText});
    // Has to precede buildBody, which reads the mode and legend from the state and hands the
    // charts a reference to it.
    m_state = std::make_unique<SignalHistoryState>(m_services);
    // The workspace's card carries the title: the widget is its body alone.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_stack = new widget_kit::LoadStack({QString::fromLatin1(kSpinner), QString::fromLatin1(kNoData), {}, {}, {}});
    root->addWidget(m_stack);
    buildBody();

    // Comes after buildBody because refresh() uses the widgets made there, such as m_priceToggle
    // and m_bar, without testing them for null.
    showState(m_state.get());
}

SignalHistoryWidget::~SignalHistoryWidget()
{
    // Called in the destructor's body, while all members still exist; the state object itself is
    // destroyed only after this.
    m_state->dispose();
}

// Makes one guide and legend row. buildBody may call it twice, for the inline and the trailing
// place, so both rows carry the same object names and must be searched row by row, as
// refreshFilterBar does.
QWidget *SignalHistoryWidget::buildTitleRow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *row = ui::keyed(new QWidget, QString::fromLatin1(kTitleRow));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(ui::kSpacingXs);
    auto *guide = new settings::WidgetGuideButton(QString::fromLatin1(kGuideId), l.sectionSignalHistory(),
                                                  historyModeName(m_state->mode()));
    h->addWidget(guide);
    QPointer<SignalHistoryWidget> self(this);
    // The callback holds a QPointer, which turns null when the widget is destroyed, so a late call
    // does nothing.
    auto *legend = new settings::LegendToggleButton(m_state->effectiveLegend(), [self] {
        if (self)
            self->m_state->toggleLegend();
    });
    legend->setObjectName(QString::fromLatin1(kLegendToggle));
    h->addWidget(legend);
    return row;
}

// Creates every child once, top to bottom: mode row, filter bar, header, insights, chart. Later
// changes go through the refresh methods, which rely on these members being set.
void SignalHistoryWidget::buildBody()
{
    m_column = ui::keyed(new QWidget, QString::fromLatin1(kBody));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    QPointer<SignalHistoryWidget> self(this);

    // The mode row: the mode switch and, in MACD Profiles, the overlay toggles, which go on a
    // line of their own when the row is too narrow for both (a row that scrolled sideways
    // without a bar hid them past the widget's edge).
    auto *modeRow = new ModeRow;
    modeRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *modes = new ui::FlowLayout(modeRow, ui::kSpacingS, ui::kSpacingS);
    modes->setContentsMargins(0, 0, 0, 0);
    m_modes = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kModeSelector));
    m_modes->setLabelsFromWidth(0);
    m_modes->setFitsLabels(true);  // narrower than its labels: scaled down, never past the edge
    // The segments carry the stored mode names as values, so the choice is read back with
    // historyModeFromName; a value that names no mode is ignored.
    connect(m_modes, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (!self)
            return;
        if (const std::optional<HistoryMode> mode = historyModeFromName(value.toString()))
            self->m_state->selectMode(*mode);
    });
    modes->addWidget(m_modes);
    m_priceToggle = overlayToggle(kPriceToggle);
    m_eventsToggle = overlayToggle(kEventsToggle);
    m_tradesToggle = overlayToggle(kTradesToggle);
    // clicked is used rather than toggled because setChecked does not send it, so showing a flag
    // in styleToggle cannot switch that flag again.
    connect(m_priceToggle, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->toggleShowPrice();
    });
    connect(m_eventsToggle, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->toggleShowEvents();
    });
    connect(m_tradesToggle, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->toggleShowTrades();
    });
    modes->addWidget(m_priceToggle);
    modes->addWidget(m_eventsToggle);
    modes->addWidget(m_tradesToggle);
    m_modeRow = modeRow;
    column->addWidget(m_modeRow);

    // The filter bar.
    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kFilterBar));
    m_bar->setBreakpoint(ui::kFilterBarBreakpoint);
    m_bar->setPadding(QMargins());
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    widget_kit::CoinFilterSpec spec;
    spec.symbolKey = QString::fromLatin1(kSymbolSelector);
    spec.windowKey = QString::fromLatin1(kWindowSelector);
    spec.timeframeMin = kHistoryTimeframeMin;
    spec.timeframeMax = kHistoryTimeframeMax;
    spec.windowHours = QList<int>(kScannerWindows.begin(), kScannerWindows.end());
    spec.windowLabel = [](int hours) { return formatWindowHours(hours); };
    spec.timeframePicked = [this](const QString &timeframe) { m_state->selectTimeframe(timeframe); };
    spec.windowPicked = [this](int hours) { m_state->selectWindowHours(hours); };
    m_filters = widget_kit::addCoinFilters(flow, spec);
    // Sits in the same flow as the filters; updateLayoutForm decides whether it is visible.
    m_inlineTitle = buildTitleRow();
    flow->addWidget(m_inlineTitle);
    m_bar->setControls(controls);
    // On the card the card's own header carries the title, the guide and the legend toggle.
    if (!m_frame->params().onToggleLegend) {
        // Stays null when the host supplies a legend callback, so code that walks both title rows
        // has to test this one.
        m_trailingTitle = buildTitleRow();
        m_bar->setTrailing(m_trailingTitle);
    }
    column->addWidget(m_bar);

    m_header = ui::keyed(new settings::WidgetStatusHeader, QString::fromLatin1(kHeader));
    m_header->setShowLeading(false);
    m_header->setPadding(QMargins());
    column->addWidget(m_header);

    m_insights = new MacdInsightsView;
    column->addWidget(m_insights);
    column->addWidget(historyDivider());

    m_chartArea = ui::keyed(new QWidget, QString::fromLatin1(kChart));
    auto *chart = new QVBoxLayout(m_chartArea);
    chart->setContentsMargins(ui::kSpacingXs, 0, ui::kSpacingM, 0);
    m_chartStack = new QStackedWidget;
    m_chartNoData = settings::noDataPlaceholder();
    // The first page added to a QStackedWidget becomes its current one, so the placeholder shows
    // until refreshChartArea picks a chart.
    m_chartStack->addWidget(m_chartNoData);
    // All three charts are built up front on the same state, so a mode change switches pages and
    // refreshes one chart instead of creating it.
    m_breadthChart = new MarketBreadthChart(*m_state);
    m_timelineChart = new SignalTimelineChart(*m_state);
    m_macdChart = new MacdProfileChart(*m_state);
    m_chartStack->addWidget(m_breadthChart);
    m_chartStack->addWidget(m_timelineChart);
    m_chartStack->addWidget(m_macdChart);
    chart->addWidget(m_chartStack);
    // The stretch of 1 gives the chart area the height left over by the rows above, unless
    // updateLayoutForm has fixed its height.
    column->addWidget(m_chartArea, 1);

    m_scroll = ui::plainScrollArea(m_column);
    // The column follows the viewport's width. With the horizontal bar off, anything wider would
    // be out of reach, which is why the mode switch is fitted to the viewport.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A vertical scroll bar that appears or goes changes the viewport's width without resizing
    // this widget, so resizeEvent alone would miss it.
    m_scroll->viewport()->installEventFilter(this);
    m_stack->addPage(m_scroll);
}

// Copies the frame's parameters into the state's own Host record, so that the state need not know
// the frame's types.
void SignalHistoryWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    SignalHistoryState::Host host;
    host.refreshTick = params.refreshTick;
    host.fullScreen = params.fullScreen;
    host.sharedSymbol = params.sharedSymbol;
    host.linkedCoin = params.linkedCoin;
    host.onLoadingChanged = params.onLoadingChanged;
    // The legend value and its callback are set as a pair; without a callback both keep the
    // defaults of Host.
    if (params.onToggleLegend) {
        host.legendsShown = params.showLegend;
        host.onToggleLegends = params.onToggleLegend;
    }
    host.modeNotifier = params.guideSection;
    // The pair holds the symbol first and the timeframe second. With no focus asked for, the
    // request stays unset.
    if (params.macdFocus)
        host.focusRequest = SignalHistoryFocusRequest{params.macdFocus->first, params.macdFocus->second};
    host.dashboardVisible = params.dashboardVisible;
    host.widget = this;
    widget_kit::handHostTo(*m_state, std::move(host), handOver.first);
}

void SignalHistoryWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitModeSwitch();
    updateLayoutForm();
}

bool SignalHistoryWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it goes on to the base class, whose answer is returned, so the
    // viewport still handles its own resize.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        fitModeSwitch();
    return QWidget::eventFilter(watched, event);
}

void SignalHistoryWidget::fitModeSwitch()
{
    // The switch keeps the width of its labels while the body has room for it; in a narrower
    // body it takes the body's width and scales its labels down (setFitsLabels).
    if (!m_modes)
        return;
    // Room is 0 until the viewport has a width, and then the full label width applies. With labels
    // 320 wide, a room of 280 gives 280, while a room of 500 or 0 gives 320.
    const int room = m_scroll ? m_scroll->viewport()->width() : 0;
    const int width = room > 0 ? std::min(m_modesWidth, room) : m_modesWidth;
    // Sets the width only when it differs, so repeated resizes do not each start another layout
    // pass.
    if (m_modes->minimumWidth() != width)
        m_modes->setMinimumWidth(width);
}

// Judges the whole window, not this widget, and holds only in full screen. A square window is not
// landscape.
bool SignalHistoryWidget::landscape() const
{
    const QWidget *w = window();
    return m_frame->fullScreen() && w && w->width() > w->height();
}

void SignalHistoryWidget::updateLayoutForm()
{
    const QWidget *w = window();
    const bool narrowWindow = w && w->width() < kHistoryNarrowWindow;
    // The chart gets a fixed height in two cases: the widget is too short to fill, or it is
    // outside full screen in a narrow window. A full-screen page in a narrow window still fills if
    // it is high enough.
    const bool fixed = height() < kHistoryFillFromHeight || (!m_frame->fullScreen() && narrowWindow);
    m_fixed = fixed;
    if (fixed) {
        // With a fixed chart the column can be higher than the viewport, so the vertical bar must
        // be allowed.
        m_chartArea->setFixedHeight(kHistoryFixedChartHeight);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        // setFixedHeight sets both limits, so both are reset here; leaving either would keep the
        // chart at its fixed height after the widget grew.
        m_chartArea->setMinimumHeight(0);
        m_chartArea->setMaximumHeight(QWIDGETSIZE_MAX);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    m_inlineTitle->setVisible(!m_frame->params().onToggleLegend && !narrowWindow);
    // A resize can turn the window to or from landscape, which decides whether the tiles show.
    // When nothing changed, the pointer test in refreshInsights ends the call early.
    refreshInsights();
}

void SignalHistoryWidget::refresh()
{
    const HeldHistory &data = m_state->data();
    // The page depends on held data first: while a reload runs over existing data, the content
    // stays up. Returning here also lets refreshFilterBar and refreshChartArea dereference the
    // data without a test.
    if (!data) {
        m_stack->showPage(m_state->loading() ? widget_kit::LoadPage::Loading : widget_kit::LoadPage::NoData);
        return;
    }
    m_stack->showPage(widget_kit::LoadPage::Content);
    refreshModeRow();
    refreshFilterBar();
    refreshHeader();
    refreshInsights();
    refreshChartArea();
    updateLayoutForm();
}

void SignalHistoryWidget::refreshModeRow()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    QString text;
    QList<ui::SegmentOption> options;
    for (HistoryMode mode : kHistoryModes) {
        options.append({historyModeName(mode), modeIcon(mode), modeLabel(l, mode)});
        // The joined labels are the compare key: the modes are fixed, so a changed text means
        // changed labels, for example in another language.
        text += modeLabel(l, mode) + QLatin1Char('|');
    }
    {
        // Covers both setOptions and setSelected, so that filling the switch is not taken for a
        // user's choice and sent to selectMode.
        const QSignalBlocker block(m_modes);
        if (text != m_modeText) {
            m_modeText = text;
            m_modes->setOptions(options);
            widget_kit::fitSegments(m_modes);
            // The width must be read between these two calls: fitModeSwitch may overwrite the
            // minimum width with a smaller one, and the full label width would then be lost for a
            // later, wider body.
            m_modesWidth = m_modes->minimumWidth();
            fitModeSwitch();
        }
        // Outside the label test, because the mode can change while the labels stay the same.
        m_modes->setSelected(historyModeName(m_state->mode()));
    }
    const bool macd = m_state->mode() == HistoryMode::macd;
    const HistoryOverlayFlags &flags = m_state->overlays();
    m_priceToggle->setVisible(macd);
    m_eventsToggle->setVisible(macd);
    m_tradesToggle->setVisible(macd);
    // The toggles are styled in the other modes too, so they already match the flags when MACD
    // shows them again.
    styleToggle(m_priceToggle, flags.showPrice, QStringLiteral("attach_money"), l.shShowPrice());
    styleToggle(m_eventsToggle, flags.showEvents, QStringLiteral("flash_on"), l.shShowEvents());
    styleToggle(m_tradesToggle, flags.showTrades, QStringLiteral("swap_horiz"), l.shShowTrades());
}

void SignalHistoryWidget::refreshFilterBar()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const HeldHistory &data = m_state->data();
    const QStringList &symbols = data->availableSymbols;
    // Ordered once here, so the picker, the inline choices and the compare key below agree on the
    // sequence.
    const QStringList timeframes = orderTimeframes(data->availableTimeframes);
    const int window = m_state->windowHours();
    const QString &symbol = m_state->symbol();
    const QString &timeframe = m_state->timeframe();
    m_bar->setTitle(l.filterAndSort());
    m_bar->setSummary(symbol + QStringLiteral(" · ") + timeframe + QStringLiteral(" · ") + QString::number(window)
                      + QLatin1Char('h'));
    const ui::QuickPickSpec coin =
        widget_kit::coinQuickPick(l.siSymbol(), symbol, symbols, [this](const QString &picked) { m_state->selectSymbol(picked); });
    const ui::QuickPickSpec tf =
        widget_kit::timeframeQuickPick(l.chartSelectTimeframe(), timeframe, settings::buildTimeframeOptions(l, timeframes, window),
                                       [this](const QString &picked) { m_state->selectTimeframe(picked); });
    m_filters.showTimeframes(tf.options, timeframes, timeframe, QString::fromLatin1(kTimeframePrefix));
    m_filters.timeframe->setToolTip(l.chartSelectTimeframe());
    // With no timeframes in the reply there is nothing to pick, so the control is disabled rather
    // than left to open empty.
    m_filters.timeframe->setEnabled(!timeframes.isEmpty());
    const ui::QuickPickSpec win =
        widget_kit::windowQuickPick(l.siTimeWindow(), window, QList<int>(kScannerWindows.begin(), kScannerWindows.end()),
                                    [this](int hours) { m_state->selectWindowHours(hours); });
    {
        // Showing the current window must not count as a pick, which would call selectWindowHours
        // from within a refresh.
        const QSignalBlocker block(m_filters.window);
        m_filters.window->setSelected(window);
    }

    // Joins the values that the three quick picks are built from, for example
    // "BTC,ETH|15m,1h|BTC|15m|24". A new coin in the list changes it as much as a new selection
    // does. A value added to the picks belongs in this key too, or its changes would not show.
    const QString key = symbols.join(QLatin1Char(',')) + QLatin1Char('|') + timeframes.join(QLatin1Char(',')) + QLatin1Char('|')
                        + symbol + QLatin1Char('|') + timeframe + QLatin1Char('|') + QString::number(window);
    if (key != m_quickKey) {
        m_quickKey = key;
        m_filters.symbol->setSpec(coin);
        m_bar->setQuickItems({coin, tf, win});
    }

    m_filters.showChartButton(symbol, timeframe, kHistoryChartButtonSize, m_services.makeChartButton);

    const bool legend = m_state->effectiveLegend();
    for (QWidget *row : {m_inlineTitle, m_trailingTitle}) {
        if (!row)
            continue;
        // The controls are looked up in each row because the two title rows share object names; a
        // search from the widget itself would find just one of them.
        if (auto *toggle = row->findChild<settings::LegendToggleButton *>(QString::fromLatin1(kLegendToggle)))
            toggle->setLegendsShown(legend);
        if (auto *guide = row->findChild<settings::WidgetGuideButton *>())
            guide->setInitialSection(historyModeName(m_state->mode()));
    }
}

void SignalHistoryWidget::refreshHeader()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const bool shown = m_state->effectiveLegend();
    const bool macd = m_state->mode() == HistoryMode::macd;
    const QStringList profiles = m_state->data() ? m_state->data()->profiles() : QStringList();
    const bool trades = m_state->overlays().showTrades;
    // Lists what decides the legend's content, with the catalogue's address standing for the
    // language. A hidden legend has the empty signature, which equals the initial one, so a widget
    // that starts without a legend builds none.
    const QString signature = shown ? QStringList{macd ? QStringLiteral("macd") : QStringLiteral("bias"), profiles.join(QLatin1Char('\n')),
                                                  QString::number(int(landscape())), QString::number(int(trades)), QString::number(quintptr(&l))}
                                          .join(QLatin1Char('|'))
                                    : QString();
    if (signature != m_legendSignature) {
        m_legendSignature = signature;
        // A null leading widget takes the legend away when it is hidden.
        m_header->setLeading(!shown ? nullptr
                             : macd ? buildMacdLegend(l, profiles, landscape(), trades)
                                    : buildBiasLegend(l));
        m_header->setShowLeading(shown);
    }
    m_header->setBusy(false);
    const std::optional<QString> updated = m_state->lastUpdated();
    // Without an update time the header receives no text at all, rather than a formatted empty
    // one.
    m_header->setLastUpdatedText(updated ? std::optional<QString>(widget_kit::dateTimeSecondsText(*updated, m_state->timeZone())) : std::nullopt);
}

void SignalHistoryWidget::refreshInsights()
{
    const HeldHistory &data = m_state->data();
    const bool shown = data && m_state->mode() == HistoryMode::macd && !landscape();
    if (!shown) {
        m_insights->setInsights(std::nullopt);
        // Forgetting the reply matters: otherwise a return to MACD with the same data would pass
        // the pointer test below and leave the tiles empty.
        m_insightsFor = nullptr;
        return;
    }
    // A held reply is replaced whole, not edited, so the same address means the same rows and the
    // insights need no second computation.
    if (m_insightsFor == data.get())
        return;
    m_insightsFor = data.get();
    std::optional<MacdInsights> insights = m_state->macdRows() ? computeMacdInsights(*m_state->macdRows()) : std::nullopt;
    // The times are turned into display text only after the computation, and in this local result,
    // so the rows keep their original timestamps. Missing or empty times are left as they are.
    if (insights)
        for (MacdRoleEntry &role : insights->roles)
            if (role.timestamp && !role.timestamp->isEmpty())
                role.timestamp = widget_kit::shortDateTimeText(*role.timestamp, m_state->timeZone());
    m_insights->setInsights(std::move(insights));
}

void SignalHistoryWidget::refreshChartArea()
{
    const HeldHistory &data = m_state->data();
    // Counts object rows only, so a reply whose `data` holds nothing but other values shows the
    // placeholder.
    const bool rows = data->rowCount() > 0;
    const bool profiles = !data->profiles().isEmpty();
    // MACD needs profiles as well as rows; the other two modes draw from rows alone.
    if (!rows || (m_state->mode() == HistoryMode::macd && !profiles)) {
        m_chartStack->setCurrentWidget(m_chartNoData);
        return;
    }
    // Only the chart being shown is refreshed. The others may hold older content, which is
    // replaced when their mode brings them through this switch.
    switch (m_state->mode()) {
    case HistoryMode::breadth:
        m_chartStack->setCurrentWidget(m_breadthChart);
        m_breadthChart->refresh();
        break;
    case HistoryMode::timeline:
        m_chartStack->setCurrentWidget(m_timelineChart);
        m_timelineChart->refresh();
        break;
    case HistoryMode::macd:
        m_chartStack->setCurrentWidget(m_macdChart);
        m_macdChart->refresh();
        break;
    }
}

} // namespace sig
