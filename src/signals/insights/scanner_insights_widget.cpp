/*
 * Shows scanner readings for a chosen symbol and look-back window as tiles or trend lanes, with
 * filter controls, latest-reading chips and a legend above them. User actions go to the state
 * object, and refresh() reads that state back to bring the header, the visible page and the body
 * parts into line. The parts that are costly to build are guarded by text keys made from their
 * inputs and are replaced when the key differs, while cheap properties are set outside the keys.
 * The body's refresh steps dereference the reply, so they run after refresh() has checked that
 * there is one.
 */
#include "signals/insights/scanner_insights_widget.h"

#include "widget_kit/charts/breakout_markers.h"
#include "core/json_coercion.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_options.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/insights/scanner_insights_hover.h"
#include "signals/insights/scanner_insights_lanes_view.h"
#include "signals/insights/scanner_insights_state.h"
#include "signals/insights/scanner_insights_tiles_view.h"
#include "signals/insights/scanner_insights_types.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/divider.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/hosted_frame.h"
#include "widget_kit/symbol_options.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace sig {

namespace scanner_insights_widget_parts {

// Sums the segments' preferred widths and takes the tallest height, with kSegmentHeight as the
// floor, so a layout cannot squeeze the labels. Segments of 60 and 80 px give a minimum width of
// 140. It measures the segments present at the call, so it has to run again after the options are
// replaced.
void fitInsightSegments(ui::SegmentedChoice *choice)
{
    int width = 0;
    int height = ui::kSegmentHeight;
    for (ui::SegmentButton *b : choice->segments()) {
        width += b->sizeHint().width();
        height = std::max(height, b->sizeHint().height());
    }
    choice->setMinimumSize(width, height);
}

// One breakout entry of the legend: a 14 px marker per colour, then the label (at most 2 lines).
class BreakoutLegendItem : public QWidget {
public:
    // The marker styles, with their colours, are fixed here and not looked up while painting, so a
    // colour change shows once the item is built anew. A two-sided entry asks for an up and a down
    // marker, the other kind for the up colour alone.
    BreakoutLegendItem(const QString &status, bool twoSided, const QString &text)
    {
        setObjectName(QString::fromLatin1(ScannerSignalAnalysisWidget::kLegendMarkerPrefix) + status);
        const widget_kit::BreakoutMarkerColors colors{ui::theme().colors().surface, ui::theme().colors().error};
        for (const QColor &colour : twoSided ? QList<QColor>{settings::resolvedUpColor(), settings::resolvedDownColor()}
                                             : QList<QColor>{settings::resolvedUpColor()})
            if (const auto marker = widget_kit::breakoutLevelLineStyle(status, colour, colors))
                m_markers.push_back(*marker);
        auto *row = new QHBoxLayout(this);
        // A status without a line style adds no marker, so the strip is sized from the markers
        // found. Two markers reserve 2 * 14 = 28 px plus kSpacingXxs to the left of the label;
        // paintEvent() draws into that strip.
        const int markers = int(m_markers.size()) * kLegendMarkerBox;
        row->setContentsMargins(markers + ui::kSpacingXxs, 0, 0, 0);
        row->setSpacing(0);
        auto *label = new QLabel(text);
        label->setTextFormat(Qt::PlainText);
        label->setFont(ui::theme().font(ui::scaledFontSize(false, kLegendMarkerFontPx)));
        label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2);
        label->setWordWrap(true);
        row->addWidget(label);
        setMinimumHeight(kLegendMarkerBox);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centres the markers on the item's height, which grows when the label wraps: at 24 px
        // high, top is (24 - 14) / 2 = 5. Marker i starts at x = i * 14, matching the left margin
        // set in the constructor.
        const double top = (height() - kLegendMarkerBox) / 2.0;
        for (size_t i = 0; i < m_markers.size(); ++i) {
            p.save();
            p.translate(double(i) * kLegendMarkerBox, top);
            widget_kit::LegendMarkerPainter{m_markers[i]}.paint(p, QSizeF(kLegendMarkerBox, kLegendMarkerBox));
            p.restore();
        }
    }

private:
    std::vector<widget_kit::PointMarker> m_markers;
};

// Returns a widget without a parent, so the caller takes it over; refreshStatus() hands it to the
// status header. Labels and colours are read once here, which is why a change of either calls for
// a new legend.
QWidget *buildScannerAnalysisLegend(const l10n::AppLocalizations &l)
{
    auto *legend = new QWidget;
    legend->setObjectName(QString::fromLatin1(ScannerSignalAnalysisWidget::kLegend));
    auto *flow = new ui::FlowLayout(legend, kLegendItemGap, kLegendRunGap);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(settings::legendDotItem(settings::resolvedUpColor(), l.ssiBullish()));
    flow->addWidget(settings::legendDotItem(settings::resolvedDownColor(), l.ssiBearish()));
    flow->addWidget(settings::legendDotItem(
        settings::chartRoleColor(settings::ChartColor::Neutral, QColor(0x9E, 0x9E, 0x9E)), l.ssiNeutral()));
    flow->addWidget(new BreakoutLegendItem(QStringLiteral("WATCH"), false, l.ssiLegendWatch()));
    flow->addWidget(new BreakoutLegendItem(QStringLiteral("BREAKOUT"), true, l.ssiLegendBreakout()));
    flow->addWidget(new BreakoutLegendItem(QStringLiteral("CONFIRMED"), true, l.ssiLegendConfirmed()));
    flow->addWidget(new BreakoutLegendItem(QStringLiteral("FAILED"), false, l.ssiLegendFailed()));
    return legend;
}

} // namespace scanner_insights_widget_parts

using namespace scanner_insights_widget_parts;

ScannerSignalAnalysisWidget::ScannerSignalAnalysisWidget(ScannerInsightsServices services,
                                                         const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(services)
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::sectionScannerSignalAnalysis, nullptr, &L::ssiOpenFullScreen, &L::ssiRefresh});
    // These keys let the refresh steps skip work. m_contentKey holds neither labels nor colours,
    // so a new language or theme reaches the view through this clearing and not through a changed
    // key.
    clearOnLanguageOrTheme({&m_controlsKey, &m_latestKey, &m_legendKey, &m_contentKey});
    m_state = std::make_unique<ScannerSignalAnalysisState>(m_services);

    // The stack has to exist before buildBody(), which adds the body to it as a page.
    m_stack = new widget_kit::LoadStack({QString::fromLatin1(kSpinner), QString::fromLatin1(kNoData), {}, {}, {}});
    buildBody();
    m_frame->place(this, buildHeader(), m_stack, {.cardKey = QString::fromLatin1(kCard)});

    // Comes last because refresh() works on the header, stack and body widgets made above.
    showState(m_state.get());
}

// Members are destroyed before the QWidget base deletes its children, so a view left to Qt would
// outlive m_state. Deleting it by hand keeps the state alive until the view is gone. m_lanes
// points at the same object as m_content when the lanes are shown, so it is cleared and not
// deleted a second time.
ScannerSignalAnalysisWidget::~ScannerSignalAnalysisWidget()
{
    // The lanes hold the state's controllers: they go first.
    delete m_content;
    m_content = nullptr;
    m_lanes = nullptr;
    m_state->dispose();
}

widget_kit::HostedHeader *ScannerSignalAnalysisWidget::buildHeader()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *header = new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of(QStringLiteral("scanner-insights")));
    // Tiles is a starting value; refreshHeader() replaces it with the view the state holds, so the
    // guide opens at the section for the view in use.
    m_guide = settings::newWidgetGuideButton(QString::fromLatin1(kGuideId), l.sectionScannerSignalAnalysis(),
                                             scannerAnalysisViewName(ScannerAnalysisView::Tiles));
    header->addButton(m_guide);
    // The callbacks touch the state alone. The toggle's look and the legend's visibility follow in
    // refreshHeader() and refreshStatus().
    m_legendToggle = widget_kit::addLegendAndRefresh(header, QString::fromLatin1(kLegendToggle), [this] { m_state->toggleLegend(); },
                                                     [this] { m_state->requestLoad(); });
    return header;
}

void ScannerSignalAnalysisWidget::buildBody()
{
    m_body = ui::keyed(new QWidget, QString::fromLatin1(kBody));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks below hold this guarded pointer, which turns null once the widget is gone, and
    // they do nothing in that case.
    QPointer<ScannerSignalAnalysisWidget> self(this);

    m_views = ui::keyed(new ui::SegmentedChoice, QString::fromLatin1(kViewSwitch));
    m_views->setLabelsFromWidth(0);
    connect(m_views, &ui::SegmentedChoice::changed, this, [self](const QVariant &value) {
        if (!self || !value.isValid())
            return;
        // The segment's value is a view name; one that matches no view is ignored and the current
        // view stays.
        if (const auto view = scannerAnalysisViewNamed(value.toString()))
            self->m_state->selectView(*view);
    });
    auto *viewRow = new QWidget;
    auto *viewLayout = new QHBoxLayout(viewRow);
    viewLayout->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, 0);
    viewLayout->addWidget(m_views);
    viewLayout->addStretch(1);
    column->addWidget(viewRow);

    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kFilterBar));
    m_bar->setBreakpoint(ui::kFilterBarBreakpoint);
    m_bar->setPadding(QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS));
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, ui::kSpacingS);
    // The unfolded bar adds no padding of its own: the controls keep the card's content margin.
    flow->setContentsMargins(ui::kSpacingM, 0, ui::kSpacingM, 0);
    m_symbolPick = ui::keyed(new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight), QString::fromLatin1(kSymbolSelector));
    flow->addWidget(m_symbolPick);
    m_window = new ui::CompactDropdown;
    m_window->setOnChanged([self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectWindow(value.toInt());
    });
    flow->addWidget(new ui::CompactDropdownField(m_window, kWindowFieldMin, kWindowFieldMax));
    m_bar->setControls(controls);
    column->addWidget(m_bar);

    m_latest = ui::keyed(new QWidget, QString::fromLatin1(kLatestChips));
    m_latestLayout = new QVBoxLayout(m_latest);
    m_latestLayout->setContentsMargins(ui::kSpacingM, 0, ui::kSpacingM, ui::kSpacingS);
    column->addWidget(m_latest);

    m_status = widget_kit::addStatusHeader(column, QString::fromLatin1(kStatusHeader),
                                           QMargins(ui::kSpacingM, 0, ui::kSpacingM, ui::kSpacingS - ui::kSpacingXxs), true);

    m_contentHolder = new QWidget;
    m_contentLayout = new QVBoxLayout(m_contentHolder);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the view the height left over by the rows above it.
    column->addWidget(m_contentHolder, 1);
    // The ring is a child of the holder but not in its layout, so it floats over the view.
    // resizeEvent() places it and refreshContent() raises it again above a new view.
    m_olderRing = ui::keyed(new ui::BusyRing(kScannerAnalysisOlderRing, m_contentHolder), QString::fromLatin1(kOlderRing));
    // Lets clicks and wheel turns over the ring reach the view beneath it.
    m_olderRing->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_olderRing->hide();
    m_stack->addPage(m_body);
}

// Translates the hosting parameters into the state's own Host record. An initial symbol, when
// given, also counts as a request for focus; without one the flag stays false.
void ScannerSignalAnalysisWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    ScannerSignalAnalysisState::Host host;
    host.refreshTick = params.refreshTick;
    host.initialSymbol = params.initialSymbol;
    host.focusRequested = params.initialSymbol.has_value();
    host.sharedSymbol = params.sharedSymbol;
    host.linkedCoin = params.linkedCoin;
    host.onLoadingChanged = params.onLoadingChanged;
    widget_kit::handHostTo(*m_state, std::move(host), handOver.first);
}

void ScannerSignalAnalysisWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frame->fitCard(bodyHeight());
    // Pins the ring to the top right corner: in a holder 400 px wide it goes to x = 400 - 16 - 4 =
    // 380, y = 4.
    m_olderRing->move(m_contentHolder->width() - kScannerAnalysisOlderRing - kScannerAnalysisOlderRingInset,
                      kScannerAnalysisOlderRingInset);
}

int ScannerSignalAnalysisWidget::bodyHeight() const
{
    const QWidget *w = window();
    // Narrowness is judged by the whole window and not by this widget, so a small card in a wide
    // window still counts as wide.
    const bool narrow = w && w->width() < kScannerAnalysisNarrowWindow;
    return scannerAnalysisBodyHeight(m_frame->params().availableHeight, narrow);
}

// Picks one of three pages. The header and card height are updated first, since they must be right
// on the spinner and no-data pages too. Once a reply exists, a further load leaves the content on
// screen and shows as progress in the header.
void ScannerSignalAnalysisWidget::refresh()
{
    refreshHeader();
    m_frame->fitCard(bodyHeight());
    const ScannerAnalysisReply &reply = m_state->reply();
    // The spinner only while the first load waits for the start-up choices.
    if (m_state->loading() && !reply && !m_state->preferencesRestored()) {
        m_stack->showPage(widget_kit::LoadPage::Loading);
        return;
    }
    // Also reached while a load is running, if the start-up choices are restored but no reply has
    // come. The return protects the steps below, which dereference the reply.
    if (!reply) {
        m_stack->showPage(widget_kit::LoadPage::NoData);
        return;
    }
    m_stack->showPage(widget_kit::LoadPage::Content);
    refreshControls();
    refreshLatest();
    refreshStatus();
    refreshContent();
    m_olderRing->setVisible(m_state->loadingOlder());
}

void ScannerSignalAnalysisWidget::refreshHeader()
{
    m_guide->setTitle(l10n::catalogueOf(this).sectionScannerSignalAnalysis());
    m_guide->setInitialSection(scannerAnalysisViewName(m_state->view()));
    m_legendToggle->setLegendsShown(m_state->showLegend());
    m_frame->header()->setLoading(m_state->loading());
}

// Fills the view switch, the drop-downs and the folded bar's quick items from the state. The lists
// are rebuilt when labels, symbols, selected symbol or window change; the summary and the selected
// view are set on each call.
void ScannerSignalAnalysisWidget::refreshControls()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QString &symbol = m_state->symbol();
    const int window = m_state->windowHours();
    // The selected symbol may be missing from the reply. With A and B in the reply and C selected,
    // the list becomes A, B, C, so the picker can still show the selection.
    QStringList symbols = scannerAnalysisSymbols(m_state->reply()->fields());
    if (!symbol.isEmpty() && !symbols.contains(symbol))
        symbols << symbol;
    symbols.removeDuplicates();
    QPointer<ScannerSignalAnalysisWidget> self(this);

    ui::QuickPickSpec coin;
    coin.field = QStringLiteral("symbol");
    coin.label = l.ssiSymbolHint();
    coin.isCoinField = true;
    // An empty symbol becomes an invalid QVariant, meaning no selection, and not a selected empty
    // text.
    coin.value = symbol.isEmpty() ? QVariant() : QVariant(symbol);
    coin.options = widget_kit::buildSymbolQuickPickOptions(symbols, std::nullopt);
    coin.onSelected = [self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectScannerAnalysisSymbol(value.toString());
    };
    ui::QuickPickSpec win;
    win.field = QStringLiteral("window");
    win.label = l.ssiLookback();
    win.value = QString::number(window);
    win.options = settings::buildWindowOptions(QList<int>(kScannerAnalysisWindows.begin(), kScannerAnalysisWindows.end()));
    // This picker's value is text, unlike the integer entries of m_window, so the hours are parsed
    // and text that is not a number is dropped.
    win.onSelected = [self](const QVariant &value) {
        bool ok = false;
        const int hours = value.toString().toInt(&ok);
        if (self && ok)
            self->m_state->selectWindow(hours);
    };

    // With symbols A and B, A selected and a 24 hour window, the key ends in "|A,B|A|24". The view
    // is left out, so switching views does not rebuild the lists.
    const QString key = l.ssiTileView() + l.ssiTrendLanes() + l.ssiLookback() + l.ssiSymbolHint() + QLatin1Char('|')
                        + symbols.join(QLatin1Char(',')) + QLatin1Char('|') + symbol + QLatin1Char('|') + QString::number(window);
    if (key != m_controlsKey) {
        m_controlsKey = key;
        // Filling the switch must not emit changed(), which would call selectView() as if the user
        // had clicked.
        const QSignalBlocker blockViews(m_views);
        m_views->setOptions({{scannerAnalysisViewName(ScannerAnalysisView::Tiles), QStringLiteral("grid_view"), l.ssiTileView()},
                             {scannerAnalysisViewName(ScannerAnalysisView::Line), QStringLiteral("show_chart"),
                              l.ssiTrendLanes()}});
        // Has to follow setOptions(), because the new labels decide the widths.
        fitInsightSegments(m_views);
        QList<ui::MenuEntry> windows;
        for (int hours : kScannerAnalysisWindows)
            windows.append({hours, settings::windowHoursLabel(hours), true, QString()});
        m_window->setItems(windows);
        m_window->setValue(window);
        // The object name carries the shown hours, so it changes with the selection; code that
        // looks the drop-down up by name needs the current value.
        m_window->setObjectName(QString::fromLatin1(kWindowPrefix) + QString::number(window));
        m_window->setToolTip(l.ssiLookback());
        m_window->setAccessibleName(l.ssiLookback());
        m_symbolPick->setSpec(coin);
        m_bar->setTitle(l.ssiFilterAndSort());
        m_bar->setQuickItems({coin, win});
    }
    m_bar->setSummary(symbol + QStringLiteral(" · ") + QString::number(window) + QLatin1Char('h'));
    // The blocker inside the branch ended with its scope, so the selection needs its own. Without
    // it, copying the state into the switch could be sent back to the state as a user choice.
    const QSignalBlocker blockViews(m_views);
    m_views->setSelected(scannerAnalysisViewName(m_state->view()));
}

// Rebuilds the chips of the latest reading when its JSON, the theme colour or the language label
// differs. A "latest" that is missing or not an object gives an empty key and hides the row.
void ScannerSignalAnalysisWidget::refreshLatest()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const json::Object &reply = m_state->reply()->fields();
    const json::Value *latestValue = reply.if_contains("latest");
    const json::Object *latest = latestValue && latestValue->is_object() ? &latestValue->get_object() : nullptr;
    const json::Value *byValue = reply.if_contains("latest_by_timeframe");
    const QString key = latest ? QString::fromUtf8(json::encode(*latestValue)) + (byValue ? QString::fromUtf8(json::encode(*byValue)) : QString())
                                     + ui::theme().colors().onSurfaceVariant.name() + l.ssiBullish()
                               : QString();
    // Set before the key test, so the early return cannot leave the row's visibility out of date.
    m_latest->setVisible(latest != nullptr);
    if (key == m_latestKey)
        return;
    m_latestKey = key;
    // takeAt() gives up the layout item without deleting the widget it wraps, so both are deleted
    // here.
    while (QLayoutItem *item = m_latestLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!latest)
        return;
    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, kLatestChipGap, kLatestChipGap);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const LatestChip &chip : latestReadingChips(l, *readScannerLatestReading(reply))) {
        auto *c = new ui::InfoChip(chip.text, chip.color);
        c->setChipSize(ui::AppChipSize::Small);
        c->setMaxWidth(kLatestChipMaxWidth);
        if (!chip.tooltip.isEmpty())
            c->setTooltip(chip.tooltip);
        flow->addWidget(c);
    }
    m_latestLayout->addWidget(chips);
}

// Replaces the legend when its label text or colours differ, since its items keep the colours they
// were built with. Visibility, busy flag and update time are set on each call.
void ScannerSignalAnalysisWidget::refreshStatus()
{
    const QString legendKey = l10n::catalogueOf(this).ssiLegendBreakout() + ui::theme().colors().surface.name()
                              + settings::resolvedUpColor().name();
    if (legendKey != m_legendKey) {
        m_legendKey = legendKey;
        m_status->setLeading(buildScannerAnalysisLegend(l10n::catalogueOf(this)));
    }
    m_status->setShowLeading(m_state->showLegend());
    m_status->setBusy(false);
    // The time is formatted in the state's time zone. If no text can be read from last_updated,
    // the header gets nullopt in place of a time.
    const std::optional<QString> updated = json::textOf(m_state->reply()->if_contains("last_updated"));
    m_status->setLastUpdatedText(updated ? std::optional<QString>(widget_kit::dateTimeSecondsText(*updated, m_state->timeZone())) : std::nullopt);
}

// Brings the view in line in three grades: nothing to do for the same key and reply, a refill of
// the lanes on screen, or a full replacement. Whether the reply has rows is part of the key, so
// going from empty to filled swaps the placeholder for a real view.
void ScannerSignalAnalysisWidget::refreshContent()
{
    const ScannerAnalysisReply &reply = m_state->reply();
    const bool rows = !scannerAnalysisRows(*reply).empty();
    const QString key = scannerAnalysisViewName(m_state->view()) + (rows ? QStringLiteral("|rows") : QString());
    // m_contentFor is compared as an address and not dereferenced; it tells whether the view was
    // drawn from this very reply.
    if (key == m_contentKey && m_contentFor == reply.get())
        return;
    // A new reply with the same lanes is drawn in the lanes on screen.
    if (key == m_contentKey && m_lanes && m_state->view() == ScannerAnalysisView::Line && m_lanes->refill(reply)) {
        // Records the reply now drawn, so the next refresh with it stops at the first test. When
        // refill() returns false, control falls through and the lanes are built anew.
        m_contentFor = reply.get();
        return;
    }
    m_contentKey = key;
    m_contentFor = reply.get();
    // Older rows merged into the grid keep its scroll offset; a fresh reply starts at the newest end.
    std::optional<int> keptOffset;
    // Read before the old view is deleted. The cast yields null for lanes, the placeholder or no
    // view, and then no offset is kept.
    if (auto *tiles = qobject_cast<ScannerTilesView *>(m_content); tiles && m_state->loadingOlder())
        keptOffset = tiles->horizontalBar()->value();
    // Qt takes a deleted widget out of its parent's layout, so m_contentLayout is empty for the
    // new view. Both pointers are cleared because m_lanes may refer to the same object.
    delete m_content;
    m_content = nullptr;
    m_lanes = nullptr;
    // The lanes are made under the holder they show in: a tree polished parentless is polished
    // again, all of it, when it is put in place.
    if (!rows) {
        m_content = ui::keyed(settings::noDataPlaceholder(), QString::fromLatin1(kViewNoData));
    } else if (m_state->view() == ScannerAnalysisView::Line) {
        m_lanes = new TrendLanesView(*m_state, reply, m_contentHolder);
        m_content = m_lanes;
    } else {
        auto *tiles = new ScannerTilesView(m_state->tileReadings(), m_state.get());
        if (keptOffset)
            tiles->keepScrollOffset(*keptOffset);
        m_content = tiles;
    }
    // Also makes the tile view and the placeholder children of the holder; the lanes already are.
    m_contentLayout->addWidget(m_content);
    // A newly added child is stacked above its older siblings, so without this the new view would
    // cover the ring.
    m_olderRing->raise();
}

} // namespace sig
