/*
 * Builds the control tree once in the constructor and from then on only updates it. The controls
 * hand the user's choices to ScannerSignalsState, and the state's change signal leads back to
 * refresh, which writes the state's values into the same controls. New values from the host arrive
 * through handHost, which passes them to the state before anything reads them. Cached keys for the
 * symbol options, the rows and the legend let refresh run often and rebuild just the parts whose
 * input changed; clearCaches drops those keys.
 */
#include "signals/scanner/scanner_signals_widget.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/scanner/scanner_signals_bar_view.h"
#include "signals/scanner/scanner_signals_table_view.h"
#include "signals/scanner/scanner_signals_texts.h"
#include "signals/scanner/scanner_widget_helpers.h"
#include "ui/after_frame.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/hosted_frame.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sig {

namespace scanner_widget_parts {

constexpr int kSortMinWidth = 72;
constexpr int kSortMaxWidth = 142;
constexpr int kLegendSpacing = 10;

} // namespace scanner_widget_parts

using namespace scanner_widget_parts;

// The order matters: the state exists and knows its host before any control is built, since
// buildOwnHeader reads the chart type and the legend flag from it. Nothing is loaded here; loading
// begins with the first hand-over in handHost.
ScannerSignalsWidget::ScannerSignalsWidget(ScannerSignalsServices services, const widget_kit::HostedWidgetParams &params,
                                           QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(std::move(services))
{
    // Both service pointers are dereferenced, so neither may be null. m_services is declared
    // before m_state, so it is built earlier and destroyed later.
    m_state = std::make_unique<ScannerSignalsState>(*m_services.api, *m_services.session);
    // The widget's own guide and legend buttons depend on whether the host keeps the legend flag.
    m_state->setHost(host());
    connect(m_state.get(), &ui::Notifier::changed, this, &ScannerSignalsWidget::refresh);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The outer stack swaps the whole body for the ring, while m_content further down swaps only
    // the rows, so the filters stay reachable when there is nothing to list.
    m_stack = new widget_kit::LoadStack({QString::fromLatin1(kRing), {}, {}, {}, {}});
    root->addWidget(m_stack, 1);

    m_body = ui::keyed(new QWidget, QString::fromLatin1(kBody));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    m_stack->addPage(m_body);

    m_viewSwitch = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kViewSwitch));
    m_viewSwitch->setFitsLabels(true);
    // Any value other than "table" selects the bars.
    connect(m_viewSwitch, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        m_state->selectScannerSignalsView(value.toString() == QLatin1String("table") ? ScannerChartType::table
                                                                                     : ScannerChartType::bar);
    });
    m_viewSwitch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_viewSwitch->setMaximumWidth(ui::kFormWidth);
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->addWidget(m_viewSwitch, 1);
    // The switch has the stretch factor and takes the width first; once it reaches its maximum,
    // this spacer takes the rest.
    switchRow->addStretch(0);
    column->addLayout(switchRow);

    m_filterBar = new ui::CollapsibleFilterBar;
    m_filterBar->setBreakpoint(ui::kFilterBarBreakpoint);
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    m_symbolPick = ui::keyed(new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight), QString::fromLatin1(kSymbolPick));
    flow->addWidget(m_symbolPick);
    m_sortBox = ui::keyed(new ui::CompactDropdown, QString::fromLatin1(kSort));
    m_sortBox->setOnChanged([this](const QVariant &value) {
        // An invalid value reaches the state as no sort at all, not as an empty text.
        m_state->selectScannerSignalsSort(value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    });
    flow->addWidget(new ui::CompactDropdownField(m_sortBox, kSortMinWidth, kSortMaxWidth));
    // Decided once, at construction. With a host that keeps the legend flag, the header and both
    // pairs of button pointers stay null, which is why later code tests them before use.
    if (!m_state->hostLegend()) {
        m_inlineHeader = buildOwnHeader(m_guide, m_legendToggle);
        flow->addWidget(m_inlineHeader);
    }
    m_filterBar->setControls(controls);
    if (!m_state->hostLegend()) {
        // Beside the folded row on narrow screens.
        QWidget *trailing = buildOwnHeader(m_trailingGuide, m_trailingToggle);
        // Both headers come from the same builder; clearing the name here leaves kOwnHeader to the
        // inline one.
        trailing->setObjectName(QString());
        m_filterBar->setTrailing(trailing);
    }
    column->addWidget(m_filterBar);

    m_status = widget_kit::addStatusHeader(column, QString(), QMargins(), false);
    m_legendHost = ui::keyed(new QWidget, QString::fromLatin1(kLegend));
    m_legendFlow = new ui::FlowLayout(m_legendHost, kLegendSpacing, ui::kSpacingXs);
    // As the leading part of the status line, the legend is shown and hidden through
    // setShowLeading in refreshRows, not directly.
    m_status->setLeading(m_legendHost);
    m_status->setBusy(false);

    m_content = new widget_kit::LoadStack({{}, QString::fromLatin1(kNoData), {}, {}, {}});
    m_table = ui::keyed(new ScannerSignalsTableView, QString::fromLatin1(kTable));
    m_content->addPage(m_table);
    m_bars = ui::keyed(new ScannerSignalsBarChart, QString::fromLatin1(kBarChart));
    m_content->addPage(m_bars);
    column->addWidget(m_content, 1);

    // A virtual call from a constructor runs this class's refresh, not that of a class derived
    // from it.
    refresh();
}

// The state gets the host's values before it starts, redraws or reloads, so none of these works
// with old ones. The first hand-over only starts the state. A later one can bring a legend change
// and a new tick together, and then both are handled.
void ScannerSignalsWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    m_state->setHost(host());
    if (handOver.first) {
        m_state->start();
        return;
    }
    if (handOver.legendChanged)
        refresh();
    if (handOver.newTick)
        m_state->refreshTick();
}

// Makes the next refresh that gets past the ring rebuild the options, rows and legend, even with
// unchanged data. The texts built in refresh contain separators, so an empty one matches none of
// them, and -1 is the revision held before any rows were built. Rows and legend have to be reset
// together, because refreshLegend is reached only through a row rebuild.
void ScannerSignalsWidget::clearCaches()
{
    m_rowsRevision = -1;
    m_specText.clear();
    m_legendText.clear();
}

// Takes a fresh copy of the frame's current parameters on each call. The host's showLegend value
// is left out, since legendsOn reads it straight from the frame.
ScannerSignalsState::Host ScannerSignalsWidget::host() const
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    ScannerSignalsState::Host host;
    host.sharedSymbol = params.sharedSymbol;
    host.linkedCoin = params.linkedCoin;
    host.onLoadingChanged = params.onLoadingChanged;
    host.onToggleLegend = params.onToggleLegend;
    return host;
}

ScannerSignalsWidget::~ScannerSignalsWidget()
{
    // Runs while the members and child widgets still exist. The state itself goes next, with the
    // members, and the child widgets go last, in the QWidget base.
    m_state->dispose();
}

// Returns the header and hands its two buttons back through the reference parameters, so one
// builder serves both the inline pair and the trailing pair of members.
QWidget *ScannerSignalsWidget::buildOwnHeader(settings::WidgetGuideButton *&guide, settings::LegendToggleButton *&toggle)
{
    auto *header = ui::keyed(new QWidget, QString::fromLatin1(kOwnHeader));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    guide = new settings::WidgetGuideButton(QString::fromLatin1(kGuideId), l10n::catalogueOf(this).ssigTitle(),
                                            scannerChartTypeName(m_state->chartType()));
    row->addWidget(guide);
    // A click changes the state's flag only; refresh later writes the resulting value into both
    // toggles.
    toggle = new settings::LegendToggleButton(m_state->showLegend(), [this] { m_state->toggleScannerSignalsLegend(); });
    toggle->setObjectName(QString::fromLatin1(kLegendToggle));
    row->addWidget(toggle);
    return header;
}

void ScannerSignalsWidget::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    m_frame->setHostParams(params);
}

void ScannerSignalsWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Below the breakpoint the inline header gives way to the copy beside the folded filter row.
    // The filter bar has the same breakpoint, so the two change over together; at exactly that
    // width the inline header shows.
    if (m_inlineHeader)
        m_inlineHeader->setVisible(width() >= ui::kFilterBarBreakpoint);
}

bool ScannerSignalsWidget::legendsOn() const
{
    return m_state->hostLegend() ? m_frame->params().showLegend : m_state->showLegend();
}

QWidget *ScannerSignalsWidget::currentContent() const
{
    return m_content->currentWidget();
}

// Tells the guide which section fits the current view. The own buttons take the name at once; the
// host's holder is written after the frame, so a refresh never changes it midway.
void ScannerSignalsWidget::publishView()
{
    const QString name = scannerChartTypeName(m_state->chartType());
    if (m_guide)
        m_guide->setInitialSection(name);
    if (m_trailingGuide)
        m_trailingGuide->setInitialSection(name);
    // The holder may be destroyed before the delayed call runs, so the call keeps a guarded
    // pointer and tests it again. An equal name ends here, which spares a write on each refresh.
    QPointer<widget_kit::GuideSectionHolder> holder = m_frame->params().guideSection;
    if (!holder || holder->value() == name)
        return;
    ui::afterFrame(this, [holder, name] {
        if (holder)
            holder->setValue(name);
    });
}

void ScannerSignalsWidget::refresh()
{
    const ScannerSignalsState &s = *m_state;
    // Comes before the early return below, so the guide section is right even while only the ring
    // shows.
    publishView();
    // All three conditions are needed. A reload that still has a summary, or one that starts after
    // the preferences were read, keeps the controls on screen instead of replacing them with the
    // ring.
    const bool ringOnly = s.loading() && !s.summary() && !s.preferencesLoaded();
    m_stack->showPage(ringOnly ? widget_kit::LoadPage::Loading : widget_kit::LoadPage::Content);
    if (ringOnly)
        return;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);

    {
        // Without the block, writing the state's view into the switch could come back through its
        // changed signal as if the user had chosen it.
        const QSignalBlocker block(m_viewSwitch);
        // The property holds the bar label used last, as a mark of the language. It is unset at
        // first, so the first pass fills in the options, and later ones do so when the label
        // changes.
        if (m_viewSwitch->property("language").toString() != l.ssigBarView()) {
            m_viewSwitch->setOptions({{QStringLiteral("bar"), QStringLiteral("bar_chart"), l.ssigBarView()},
                                      {QStringLiteral("table"), QStringLiteral("table_rows"), l.ssigTableView()}});
            m_viewSwitch->setProperty("language", l.ssigBarView());
        }
        m_viewSwitch->setSelected(scannerChartTypeName(s.chartType()));
    }

    m_filterBar->setTitle(l.ssigFilterAndSort());
    m_filterBar->setSummary(scannerSignalsFilterSummary(l, s.symbol(), s.sort()));
    const QStringList available = s.summary() ? s.summary()->availableSymbols : QStringList();
    // The key joins all that the options depend on, with the "all" label standing for the
    // language. For instance, BTC chosen out of BTC and ETH gives "BTC|All|BTC,ETH"; a refresh
    // that yields the same text leaves the picker alone.
    const QString specText = s.symbol() + QLatin1Char('|') + l.ssigAll() + QLatin1Char('|') + available.join(QLatin1Char(','));
    if (specText != m_specText) {
        m_specText = specText;
        ui::QuickPickSpec spec;
        spec.field = QStringLiteral("symbol");
        spec.label = l.ssigSymbol();
        spec.value = s.symbol();
        for (const auto &[value, label] : scannerSymbolOptions(l, available, s.symbol()))
            spec.options.append({value, label});
        // The spec is handed to both the picker and the filter bar's quick items, so one handler
        // serves both and must cope with this widget being gone.
        QPointer<ScannerSignalsWidget> self(this);
        spec.onSelected = [self](const QVariant &value) {
            // An invalid or empty value means no single coin and reaches the state as nullopt.
            if (self)
                self->m_state->selectScannerSignalsSymbol(
                    value.isValid() && !value.toString().isEmpty() ? std::optional<QString>(value.toString()) : std::nullopt);
        };
        m_symbolPick->setSpec(spec);
        m_filterBar->setQuickItems({spec});
    }
    // The first entry's text serves as the language mark here. The empty test has to come first,
    // because first() needs at least one item.
    if (m_sortBox->items().isEmpty() || m_sortBox->items().first().text != l.ssigAll()) {
        QList<ui::MenuEntry> items;
        for (const QString &option : scannerSortOptions())
            items.append({option, scannerTrendLabel(l, option)});
        m_sortBox->setItems(items);
    }
    // Outside the condition, since the sort can change while the entries stay the same.
    m_sortBox->setValue(s.sort());
    m_sortBox->setToolTip(l.ssigSortBy());
    m_sortBox->setAccessibleName(l.ssigSortBy());
    for (settings::LegendToggleButton *toggle : {m_legendToggle, m_trailingToggle})
        if (toggle)
            toggle->setLegendsShown(legendsOn());
    for (settings::WidgetGuideButton *guide : {m_guide, m_trailingGuide})
        if (guide)
            guide->setTitle(l.ssigTitle());

    refreshRows();
}

void ScannerSignalsWidget::refreshRows()
{
    const ScannerSignalsState &s = *m_state;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Sorting and filling both views happens only for a new summary revision or another sort. The
    // lines after this block run each time, because the legend flag, view, time zone and language
    // can change without either.
    if (m_rowsRevision != s.summaryRevision() || m_rowsSort != s.sort()) {
        m_rowsRevision = s.summaryRevision();
        m_rowsSort = s.sort();
        m_sorted = s.summary() ? s.summary()->rows : std::vector<ScannerSignalRow>();
        sortScannerSignalRows(m_sorted, s.sort());
        // The two views use different orders: the bars keep the chosen sort held in m_sorted,
        // while the table gets a copy ranked by net. The scale is computed from m_sorted, so
        // moving the copy in the same call cannot affect it.
        std::vector<ScannerSignalRow> ranked = m_sorted;
        rankRowsByNet(ranked);
        m_table->setRows(std::move(ranked), scannerRowsScale(m_sorted));
        m_bars->setRows(m_sorted, s.sort());
        refreshLegend(sumTrendCounts(m_sorted));
    }
    // False both without a summary and with one that has no rows. The legend is then hidden even
    // when legends are on, and the no-data page shows.
    const bool rows = !m_sorted.empty();
    m_status->setShowLeading(legendsOn() && rows);
    const std::optional<QString> updated = s.summary() ? s.summary()->lastUpdated : std::nullopt;
    m_status->setLastUpdatedText(widget_kit::lastUpdatedText(updated, m_services.session->timezone()));
    m_content->setNoDataText(l.ssigNoData());
    if (!rows)
        m_content->showPage(widget_kit::LoadPage::NoData);
    else
        m_content->showPage(widget_kit::LoadPage::Content, s.chartType() == ScannerChartType::table ? static_cast<QWidget *>(m_table) : m_bars);
}

void ScannerSignalsWidget::refreshLegend(const ScannerTrendSums &sums)
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // With counts 12, 5, 3 and 1 and the label "Bullish" the key is "12,5,3,1Bullish", so either a
    // changed figure or another language redraws the legend.
    const QString text = QString::number(sums.bullish) + QLatin1Char(',') + QString::number(sums.bearish) + QLatin1Char(',')
                         + QString::number(sums.neutral) + QLatin1Char(',') + QString::number(sums.mixedRows) + l.ssigBullish();
    if (text == m_legendText)
        return;
    m_legendText = text;
    // takeAt passes ownership of the layout item to the caller, and deleting the item does not
    // delete its widget, so both are deleted, the widget first while the item can still name it.
    while (QLayoutItem *item = m_legendFlow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The code picks both the colour and the translated label. An entry is added for a figure of 0
    // too, so the legend keeps its four places.
    const auto entry = [&](const char *code, qint64 figure) {
        const QString trend = QString::fromLatin1(code);
        m_legendFlow->addWidget(
            buildScannerLegendDot(scannerTrendColor(trend), scannerTrendLabel(l, trend) + QLatin1Char(' ') + QString::number(figure), this));
    };
    entry("BULLISH", sums.bullish);
    entry("BEARISH", sums.bearish);
    entry("NEUTRAL", sums.neutral);
    entry("MIXED", sums.mixedRows);
}

} // namespace sig
