/*
 * Builds the Market Pulse card and redraws it from MarketPulseState. Taps and picks go to the
 * state, and refresh() writes what the state then holds back into the controls and shows either
 * the summary or the heat map. The heat map works from m_drawn, a snapshot of the reply, the
 * choices and the lookups derived from them; comparing it with the state decides whether tiles are
 * rebuilt, refilled or left. The order in refresh() matters: the filters come before the heat map,
 * because they may drop a selected coin that the reply no longer has. Chips sit in the filter bar
 * when the card is wide and in a row of their own when it is narrow.
 */
#include "analytics/pulse/market_pulse_widget.h"

#include "analytics/pulse/market_pulse_state.h"
#include "analytics/pulse/market_pulse_summary.h"
#include "analytics/pulse/market_pulse_tiles.h"
#include "analytics/pulse/pulse_heatmap_view.h"
#include "analytics/pulse/pulse_tile_strip.h"
#include "l10n/catalogue.h"
#include "settings/widgets/bull_bear_summary_view.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "widget_kit/hosted_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace pulse_widget_parts {

// The legend's row asks for the height of its wrapped lines at its present width: the status
// line holds it at its size hint, so a second line would otherwise be cut.
class PulseLegendRow : public QWidget {
public:
    // Both hints are raised, so that a layout going by either of them leaves room for the wrapped
    // lines.
    QSize sizeHint() const override { return withWrappedHeight(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return withWrappedHeight(QWidget::minimumSizeHint()); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int wrapped = wrappedHeight();
        // A new width can change the number of lines, and the parent layout asks for the hints
        // again only after updateGeometry(). It is called just when the height differs, so that
        // the resize it may cause does not set off another round.
        if (wrapped != m_lastHeight) {
            m_lastHeight = wrapped;
            updateGeometry();
        }
    }

private:
    // -1 stands for no answer: before the first layout there is no width to wrap at, and the plain
    // hint is then kept.
    int wrappedHeight() const { return layout() && width() > 0 ? layout()->heightForWidth(width()) : -1; }
    QSize withWrappedHeight(QSize size) const
    {
        const int wrapped = wrappedHeight();
        if (wrapped > 0)
            size.setHeight(wrapped);
        return size;
    }
    int m_lastHeight = -1;
};

// The legend: each status's icon and label.
QWidget *pulseLegend(const l10n::AppLocalizations &l)
{
    // Made without a parent; the caller hands it to the status line.
    auto *row = new PulseLegendRow;
    auto *flow = new ui::FlowLayout(row, ui::kSpacingS, ui::kSpacingXxs);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const PulseTileStatus &status : pulseLegendStatuses(l)) {
        auto *item = new QWidget;
        auto *layout = new QHBoxLayout(item);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(ui::kSpacingXxs);
        auto *icon = new QLabel;
        // The icon is made and drawn at the same size, two pixels under kSmallIconSize, so the
        // pixmap needs no scaling.
        icon->setPixmap(ui::materialIcon(status.icon, status.color, ui::kSmallIconSize - 2)
                            .pixmap(ui::kSmallIconSize - 2, ui::kSmallIconSize - 2));
        layout->addWidget(icon);
        layout->addWidget(ui::label(ui::TextRole::Caption, status.label));
        flow->addWidget(item);
    }
    return row;
}

} // namespace pulse_widget_parts

using namespace pulse_widget_parts;

MarketPulseWidget::MarketPulseWidget(MarketPulseServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : HostedFrameWidget(kWidget, params, parent), m_services(std::move(services))
{
    using L = l10n::AppLocalizations;
    setHeaderTextIds({&L::mpTitle, nullptr, &L::mpOpenFullScreen, &L::mpRefresh});
    m_state = std::make_unique<MarketPulseState>(m_services);
    // Set before the body and the header are built, since both dereference it: the layout toggle
    // in the header and the card collection in the body have to work on the same store.
    m_layouts = &settings::cardLayoutsOr(m_services.cardLayouts, m_ownLayouts);
    buildBody();
    // The full-screen page keeps the card; the card takes the height it is offered.
    widget_kit::HostedForm form;
    form.cardOnPage = true;
    form.cardFills = true;
    // buildBody() has to run before this line, as m_body is handed over here, while the header is
    // made in the call itself.
    m_frame->place(this, buildHeader(), m_body, form);

    refreshTexts();
    // Comes last because refresh() writes to the frame's header, the legend button and the body's
    // controls without checking that they exist.
    showState(m_state.get());
}

void MarketPulseWidget::clearCaches() { refreshTexts(); }

// The state is disposed of while the widget's members and child widgets are all still there; they
// are destroyed only after this body.
MarketPulseWidget::~MarketPulseWidget() { m_state->dispose(); }

widget_kit::HostedHeader *MarketPulseWidget::buildHeader()
{
    auto *header = new widget_kit::HostedHeader(widget_kit::HostedHeaderKeys::of(QStringLiteral("market-pulse")));
    header->addButton(settings::newWidgetGuideButton(QString::fromLatin1(kMarketPulseGuideId), l10n::catalogueOf(this).mpTitle()));
    header->addButton(new settings::CardLayoutToggle(*m_layouts, QString::fromLatin1(kMarketPulseLayoutId)));
    // The returned handle is kept because refresh() sets through it whether the legend counts as
    // shown; the button itself just asks the state to toggle.
    m_legend = widget_kit::addLegendAndRefresh(header, QString::fromLatin1(kLegendToggle), [this] { m_state->toggleLegend(); },
                                               [this] { m_state->requestLoad(); });
    return header;
}

void MarketPulseWidget::buildBody()
{
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The collection calls its builders later than this function, so they hold a guarded pointer
    // and give nothing once the widget is gone.
    QPointer<MarketPulseWidget> self(this);
    m_views = widget_kit::addViewSwitch(column, QString::fromLatin1(kViewSelector), 0, Qt::AlignLeft,
                                        [this](const QString &view) { m_state->selectView(view); });

    m_bar = ui::keyed(new ui::CollapsibleFilterBar, QString::fromLatin1(kFilterBar));
    m_bar->setBreakpoint(ui::kFilterBarBreakpoint);
    m_bar->setPadding(QMargins(ui::kSpacingM, ui::kSpacingXs, ui::kSpacingM, ui::kSpacingXs));
    m_controls = new QWidget;
    auto *controls = new QHBoxLayout(m_controls);
    // Unfolded, the bar adds no padding of its own: the row keeps to the card's content margin.
    controls->setContentsMargins(ui::kSpacingM, 0, ui::kSpacingM, 0);
    controls->setSpacing(0);
    m_symbolPick = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    controls->addWidget(m_symbolPick);
    controls->addSpacing(ui::kSpacingXs);
    // Left empty here: rebuildChips() fills it while the card is wide and puts the chips into
    // m_chipRow while it is narrow.
    m_controlChips = new QHBoxLayout;
    m_controlChips->setContentsMargins(0, 0, 0, 0);
    m_controlChips->setSpacing(ui::kSpacingXs);
    controls->addLayout(m_controlChips);
    controls->addStretch(1);
    m_controls->setMinimumHeight(kPulseControlsHeight);
    m_bar->setControls(m_controls);
    column->addWidget(m_bar);
    m_chipRow = ui::keyed(ui::plainScrollArea(), QString::fromLatin1(kPulseDirectionFilters));
    m_chipRow->setWidgetResizable(true);
    m_chipRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chip height plus the bottom margin rebuildChips() gives the row. With both scroll bars
    // off, a change to only one of the two places would cut the chips or leave a gap.
    m_chipRow->setFixedHeight(kPulseChipHeightNarrow + ui::kSpacingS);
    column->addWidget(m_chipRow);

    m_status = ui::keyed(new settings::WidgetStatusHeader, QString::fromLatin1(kStatusHeader));
    m_status->setPadding(QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS));
    m_status->setScrollLeading(false);
    column->addWidget(m_status);

    m_content = new widget_kit::LoadStack({{}, QString::fromLatin1(kNoData), {}, {}, {}});
    m_heatmap = ui::keyed(ui::plainScrollArea(), QString::fromLatin1(kSymbolHeatmap));
    m_heatmap->setWidgetResizable(true);
    m_content->addPage(m_heatmap);
    m_combined = ui::keyed(new settings::CardCollection(*m_layouts, QString::fromLatin1(kMarketPulseLayoutId)),
                           QString::fromLatin1(kHeatmap));
    m_combined->setPadding(QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS));
    // The index counts into m_drawn.shown, so m_drawn has to be up to date before the collection
    // is told to rebuild.
    m_combined->setItemBuilder([self](int index) -> QWidget * { return self ? self->buildCoinItem(index) : nullptr; });
    m_combined->setItemKey([self](int index) -> QString {
        if (!self || index < 0 || index >= self->m_drawn.shown.size())
            return {};
        // The revision and the filter are part of the key because a coin's tiles depend on both:
        // BTCUSDT under "ALL" in the third reply is "3|ALL|BTCUSDT", and a fourth reply or another
        // filter gives a different key.
        return QString::number(self->m_drawn.revision) + QLatin1Char('|') + self->m_drawn.filter + QLatin1Char('|')
               + self->m_drawn.shown[index];
    });
    m_combined->setSeparatorBuilder([] { return pulseListDivider(); });
    m_content->addPage(m_combined);
    m_summary = ui::keyed(new settings::BullBearSummaryView(settings::BullBearSummaryParams{}), QString::fromLatin1(kSummary));
    // The summary keeps to the card's content margin, as the heat map does.
    m_summaryHolder = new QWidget;
    auto *summaryColumn = new QVBoxLayout(m_summaryHolder);
    summaryColumn->setContentsMargins(ui::kSpacingM, 0, ui::kSpacingM, ui::kSpacingS);
    summaryColumn->addWidget(m_summary);
    m_content->addPage(m_summaryHolder);
    // The stretch gives the pages all the height the rows above do not take.
    column->addWidget(m_content, 1);
}

void MarketPulseWidget::refreshTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_content->setNoDataText(l.mpNoRecentData());
    // The labels are fixed when the legend is built, so new texts mean a new row and not an update
    // of the old one.
    m_legendRow = pulseLegend(l);
    m_status->setLeading(m_legendRow);
    // Signals are held back while the options are replaced, so that filling them does not reach
    // the state as a view the user picked.
    const QSignalBlocker block(m_views);
    m_views->setOptions({{QString::fromLatin1(kPulseViewSummary), QStringLiteral("leaderboard"), l.mpSummary()},
                         {QString::fromLatin1(kPulseViewHeatmap), QStringLiteral("grid_view"), l.mpHeatmap()}});
    widget_kit::fitSegments(m_views);
}

void MarketPulseWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    const widget_kit::HostedWidgetParams &params = m_frame->params();
    MarketPulseState::Host host;
    // The state gets just the host values it works with. The available height and the MACD
    // insights callback are read from the frame's parameters at the moment they are needed.
    host.refreshTick = params.refreshTick;
    host.onLoadingChanged = params.onLoadingChanged;
    host.sharedSymbol = params.sharedSymbol;
    host.linkedCoin = params.linkedCoin;
    widget_kit::handHostTo(*m_state, std::move(host), handOver.first);
}

// Measured on the whole widget, with the breakpoint the filter bar was given; a width equal to it
// counts as wide.
bool MarketPulseWidget::narrow() const { return width() < ui::kFilterBarBreakpoint; }

void MarketPulseWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing the breakpoint asks for a redraw, since the chips are then in the wrong place
    // and form. Before the first chips exist there is nothing to move.
    if (m_chipsBuilt && narrow() != m_chipsNarrow)
        refresh();
}

// The strips of the page now shown: one for a single coin, one per built card for all coins, none
// on the other pages. An index without a built card is skipped, so positions here need not match
// m_drawn.shown.
std::vector<PulseTileStrip *> MarketPulseWidget::strips() const
{
    std::vector<PulseTileStrip *> out;
    if (m_content->currentWidget() == m_heatmap && m_symbolStrip) {
        out.push_back(m_symbolStrip);
    } else if (m_content->currentWidget() == m_combined) {
        for (int i = 0; i < m_drawn.shown.size(); ++i)
            if (auto *item = qobject_cast<PulseCoinItem *>(m_combined->card(i)))
                out.push_back(item->strip());
    }
    return out;
}

QList<PulseAlignmentChip *> MarketPulseWidget::chips() const { return m_chips; }

void MarketPulseWidget::refresh()
{
    const bool loading = m_state->loading();
    const PulseReply &reply = m_state->reply();
    if (!m_frame->fullScreen()) {
        const int minimum = m_state->selectedSymbol() == QLatin1String(kPulseAll) ? kPulseCardMinimumAll : kPulseCardMinimumOne;
        // The card fills the height the host offers, less the reserve, but does not go under the
        // minimum. Were the minimum 400 and the reserve 100, 600 on offer would give 500, while
        // 450 would give 350 and so 400. With no height on offer the result is negative and the
        // minimum holds.
        const int fit = m_frame->params().availableHeight - kPulseCardReserve;
        m_frame->card()->setMinimumHeight(fit > minimum ? fit : minimum);
    }
    m_frame->header()->setLoading(loading);
    m_legend->setLegendsShown(m_state->showLegend());
    {
        // The selection comes from the state here; without the blocker it could be sent back to it
        // as a new choice.
        const QSignalBlocker block(m_views);
        m_views->setSelected(m_state->viewMode());
    }
    m_status->setShowLeading(m_state->showLegend());
    m_status->setLastUpdatedText(pulseLastUpdated(reply.get(), m_state->timeZone()));
    const bool heatmap = m_state->viewMode() == QLatin1String(kPulseViewHeatmap);
    // No reply yet and one on its way: the progress ring alone, the choices left as restored.
    if (!reply && loading) {
        m_bar->setVisible(false);
        m_chipRow->setVisible(false);
        m_content->showPage(widget_kit::LoadPage::Loading);
        return;
    }
    // Has to run before refreshHeatmap(), which reads the selected coin: a coin missing from the
    // reply is turned into "ALL" in here.
    if (heatmap)
        refreshFilters();
    m_bar->setVisible(heatmap);
    m_chipRow->setVisible(heatmap && narrow());
    if (heatmap) {
        refreshHeatmap();
        return;
    }
    refreshSummary();
}

void MarketPulseWidget::refreshSummary()
{
    const PulseReply reply = m_state->reply();
    // A reply is not changed once read, so comparing the pointers is enough to see new data.
    // m_summaryBuilt forces the first build, when no reply and the initial side could otherwise
    // pass for already drawn.
    if (!m_summaryBuilt || m_summaryReply != reply || m_summarySide != m_state->summarySide()) {
        m_summaryBuilt = true;
        m_summaryReply = reply;
        m_summarySide = m_state->summarySide();
        settings::ChartButtonFactory button;
        if (m_services.makeChartButton)
            button = m_services.makeChartButton;
        m_summary->setParams(buildPulseSummary(l10n::catalogueOf(this), *m_state, std::move(button)));
    }
    // Outside the condition, because the heat map or the progress ring may have been on screen
    // since the summary was last built.
    m_content->showPage(widget_kit::LoadPage::Content, m_summaryHolder);
}

void MarketPulseWidget::rebuildChips()
{
    // Read once, so that the chips' place, size and labels agree and m_chipsNarrow records the
    // form they were really built in.
    const bool small = narrow();
    m_chipsBuilt = true;
    m_chipsNarrow = small;
    // Deleting a chip also takes it out of its layout, so the row in the filter bar is empty again
    // before new ones are added.
    for (PulseAlignmentChip *chip : m_chips)
        delete chip;
    m_chips.clear();
    QPointer<MarketPulseWidget> self(this);
    auto *rowHost = small ? new QWidget : nullptr;
    QHBoxLayout *row = m_controlChips;
    if (rowHost) {
        row = new QHBoxLayout(rowHost);
        row->setContentsMargins(ui::kSpacingM, 0, ui::kSpacingM, ui::kSpacingS);
        row->setSpacing(ui::kSpacingXs);
    }
    for (const PulseAlignmentChoice &choice : pulseAlignmentChoices(l10n::catalogueOf(this))) {
        // In the wide form just the "ALL" chip is built with the label flag; the narrow row sets
        // it for every chip.
        const bool label = small || choice.value == QLatin1String(kPulseAll);
        auto *chip = new PulseAlignmentChip(choice, choice.value == m_state->alignmentFilter(), label,
                                            small ? kPulseChipHeightNarrow : kPulseChipHeightWide);
        // Copied for the click handler, which outlives the list of choices this loop runs over.
        const QString value = choice.value;
        connect(chip, &QAbstractButton::clicked, this, [self, value] {
            if (self)
                self->m_state->selectPulseAlignment(value);
        });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    if (rowHost) {
        row->addStretch(1);
        // The scroll area takes ownership of the new host and deletes the one it held.
        m_chipRow->setWidget(rowHost);
    } else {
        // takeWidget() gives ownership back, so the host left from the narrow form has to be
        // deleted here. Its chips are already gone.
        if (QWidget *old = m_chipRow->takeWidget())
            old->deleteLater();
    }
}

void MarketPulseWidget::refreshFilters()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const PulseReply reply = m_state->reply();
    // m_drawn still describes the last heat map at this point, so its symbols serve again while
    // the reply is the same. The revision test covers the time before the first drawing, when no
    // reply on either side would look like a match.
    const PulseSymbols symbols = reply == m_drawn.reply && m_drawn.revision ? m_drawn.symbols : pulseSymbols(pulseRows(reply.get()));
    const QString all = QString::fromLatin1(kPulseAll);
    if (m_state->selectedSymbol() != all && !symbols.keys.contains(m_state->selectedSymbol()))
        m_state->fallBackToAll();
    // Read only after the possible fall back, so that the bar, the pick and the chips all go by
    // the coin that will be drawn.
    const QString selected = m_state->selectedSymbol();
    if (!m_chipsBuilt || m_chipsNarrow != narrow())
        rebuildChips();
    // Existing chips are only marked anew; a changed filter does not need new buttons.
    for (PulseAlignmentChip *chip : m_chips)
        chip->setSelected(chip->value() == m_state->alignmentFilter());
    m_bar->setTitle(l.filterAndSort());
    m_bar->setSummary(pulseFilterSummary(l, selected, m_state->alignmentFilter(), narrow()));

    // Stands for what the pick was filled from, as in "ALL|BTCUSDT,ETHUSDT|" and the catalogue's
    // address, which makes another language fill it again.
    const QString pickKey = selected + QLatin1Char('|') + symbols.keys.join(QLatin1Char(',')) + QLatin1Char('|')
                            + QString::number(quintptr(&l));
    // Keeps the dropdown from being rebuilt on every refresh. What must follow each refresh, such
    // as the bar's title and summary, belongs above this return.
    if (pickKey == m_pickKey)
        return;
    m_pickKey = pickKey;
    QPointer<MarketPulseWidget> self(this);
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.label = l.mpSymbol();
    spec.isCoinField = true;
    spec.value = selected;
    spec.options.append({all, l.mpAll(), true});
    for (const QString &key : symbols.keys)
        spec.options.append({key, symbols.label(key), true});
    spec.onSelected = [self](const QVariant &value) {
        if (self && value.isValid())
            self->m_state->selectPulseSymbol(value.toString());
    };
    m_symbolPick->setSpec(spec);
    m_symbolPick->setObjectName(QString::fromLatin1(kPulseSymbolPickKey) + selected);
    // The bar gets the same spec as the dropdown, so both offer the same coins and both report to
    // selectPulseSymbol().
    m_bar->setQuickItems({spec});
}

// Makes one coin's tiles, a tile per timeframe that passes the filter. `targets`, if given, gets
// one entry for each tile in the same order, so a tile's index finds its symbol and timeframe.
std::vector<PulseTile> MarketPulseWidget::tilesOf(const QString &key, std::vector<std::pair<QString, QString>> *targets) const
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    std::vector<PulseTile> tiles;
    const bool all = m_drawn.selected == QLatin1String(kPulseAll);
    for (const QString &tf : m_drawn.timeframes) {
        // Null when the coin has no row on this timeframe. The filter and the status are both
        // asked with the null row, so such a tile can still be shown.
        PulseRow row = m_drawn.index.value(pulseCellKey(key, tf));
        if (!matchesPulseAlignment(m_drawn.filter, row))
            continue;
        PulseTile tile;
        tile.timeframe = tf;
        tile.status = pulseTileStatus(l, row);
        tile.hasRow = row != nullptr;
        // An exact comparison is enough, as the status was upper-cased when read. In any other
        // state the tile has no score.
        if (row && row->sourceStatus == QLatin1String("COMPLETE"))
            tile.score = pulseRoundedText(row->alignmentScore);
        // With all coins listed a tap opens the coin, which works without a row; with one coin it
        // opens that row's timeframe, so there has to be one.
        tile.tappable = all || row != nullptr;
        if (targets) {
            const QString symbolText = row ? row->symbol : QString();
            // Added after the filter, together with the tile: of 5m, 15m and 1h with 15m filtered
            // out, entry 1 is 1h. The row's own spelling ("BTC/USDT") is passed on, and the key
            // only where there is none.
            targets->emplace_back(symbolText.isEmpty() ? key : symbolText, tf);
        }
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

void MarketPulseWidget::fillStrip(PulseTileStrip *strip, const QString &key, std::vector<PulseTile> tiles,
                                  std::function<void(int)> onTap) const
{
    struct Cell {
        PulseRow row;
        QString timeframe;
        QString label;
    };
    std::vector<Cell> cells;
    cells.reserve(tiles.size());
    // Has to be done before the tiles are moved into the strip below. Cell i belongs to tile i,
    // which is how the tooltip finds its row.
    for (const PulseTile &tile : tiles)
        cells.push_back({m_drawn.index.value(pulseCellKey(key, tile.timeframe)), tile.timeframe, tile.status.label});
    // The reply stays alive with the strip's source, so the rows it points into do too.
    strip->setTooltipSource([strip, reply = m_drawn.reply, profiles = m_drawn.profiles, key, cells = std::move(cells),
                             zone = m_state->timeZone()](int i) {
        const Cell &cell = cells[size_t(i)];
        return pulseTileTooltip(l10n::catalogueOf(strip), profiles, cell.row, key, cell.timeframe, cell.label, zone);
    });
    strip->setTiles(std::move(tiles), std::move(onTap));
}

QWidget *MarketPulseWidget::buildCoinItem(int index)
{
    // The index is checked against the present list, since the number of shown coins changes with
    // the filter and the reply.
    if (index < 0 || index >= m_drawn.shown.size())
        return nullptr;
    const QString key = m_drawn.shown[index];
    QPointer<MarketPulseWidget> self(this);
    QWidget *chart = m_services.makeChartButton ? m_services.makeChartButton(key, std::nullopt, kPulseCoinChartSize) : nullptr;
    // A tap on the coin selects it in the state, and the next refresh then draws that coin alone.
    auto *item = new PulseCoinItem(key, chart, [self, key] {
        if (self)
            self->m_state->selectPulseSymbol(key);
    }, m_combined->cardParent());
    fillCoinStrip(item->strip(), key);
    return item;
}

void MarketPulseWidget::fillCoinStrip(PulseTileStrip *strip, const QString &key)
{
    QPointer<MarketPulseWidget> self(this);
    // No targets are asked for and the tile index is ignored: whichever tile is tapped, the whole
    // coin is opened.
    fillStrip(strip, key, tilesOf(key, nullptr), [self, key](int) {
        if (self)
            self->m_state->selectPulseSymbol(key);
    });
}

void MarketPulseWidget::refreshHeatmap()
{
    const PulseReply reply = m_state->reply();
    const QString selected = m_state->selectedSymbol();
    const QString filter = m_state->alignmentFilter();
    // Nothing is rebuilt while the reply and both choices are as drawn. Revision 0 means nothing
    // was drawn yet and forces the first pass, even with no reply.
    if (reply != m_drawn.reply || selected != m_drawn.selected || filter != m_drawn.filter || !m_drawn.revision) {
        const bool newReply = reply != m_drawn.reply || !m_drawn.revision;
        Drawn next;
        next.reply = reply;
        // Counts replies and not choices: the first reply is 1, a changed filter stays at 1, the
        // next reply is 2.
        next.revision = m_drawn.revision + (newReply ? 1 : 0);
        next.selected = selected;
        next.filter = filter;
        if (newReply) {
            const std::vector<PulseRow> rows = pulseRows(reply.get());
            next.symbols = pulseSymbols(rows);
            next.timeframes = pulseTimeframes(reply.get(), rows);
            next.profiles = reply ? reply->profiles : QStringList();
            next.index = pulseRowIndex(rows);
            next.hasRows = !rows.empty();
        } else {
            // The same reply: only the choices moved.
            next.symbols = std::move(m_drawn.symbols);
            next.timeframes = std::move(m_drawn.timeframes);
            next.profiles = std::move(m_drawn.profiles);
            next.index = std::move(m_drawn.index);
            next.hasRows = m_drawn.hasRows;
        }
        if (next.hasRows) {
            if (selected == QLatin1String(kPulseAll)) {
                // A coin is listed as soon as one of its timeframes passes the filter; tilesOf()
                // later leaves out the tiles that do not.
                for (const QString &key : next.symbols.keys)
                    if (std::any_of(next.timeframes.begin(), next.timeframes.end(), [&](const QString &tf) {
                            return matchesPulseAlignment(filter, next.index.value(pulseCellKey(key, tf)));
                        }))
                        next.shown << key;
            } else {
                // Entered without asking the filter. If no tile passes, showSymbol() clears the
                // list again.
                next.shown << selected;
            }
        }
        // A refresh with the same coins in the same order, the same timeframes and the same choices:
        // the built coins keep their places and only their tiles are given the new cells.
        const bool sameCells = newReply && m_drawn.revision && selected == m_drawn.selected && filter == m_drawn.filter
                               && next.shown == m_drawn.shown && next.timeframes == m_drawn.timeframes;
        // Done before the collection or showSymbol() is called, because the item builder, the item
        // keys and tilesOf() all read m_drawn.
        m_drawn = std::move(next);
        if (newReply)
            m_combined->dropSetAside();
        if (sameCells && m_drawn.selected == QLatin1String(kPulseAll)) {
            for (int i = 0; i < m_drawn.shown.size(); ++i)
                if (auto *item = qobject_cast<PulseCoinItem *>(m_combined->card(i)))
                    fillCoinStrip(item->strip(), m_drawn.shown[i]);
        } else if (m_drawn.selected == QLatin1String(kPulseAll)) {
            m_combined->setItemCount(int(m_drawn.shown.size()));
            m_combined->rebuild();
        } else {
            showSymbol();
        }
    }
    // Reached on unchanged data too, as another page may have been on screen. The list is empty
    // when the reply has no rows, when no coin passes the filter, or when showSymbol() found no
    // tile.
    if (m_drawn.shown.isEmpty()) {
        m_content->showPage(widget_kit::LoadPage::NoData);
        return;
    }
    if (m_drawn.selected == QLatin1String(kPulseAll))
        m_content->showPage(widget_kit::LoadPage::Content, m_combined);
    else if (m_symbolStrip)
        m_content->showPage(widget_kit::LoadPage::Content, m_heatmap);
    else
        m_content->showPage(widget_kit::LoadPage::NoData);
}

void MarketPulseWidget::showSymbol()
{
    // Cleared first, so that leaving early cannot bring back the page of the coin drawn before:
    // refreshHeatmap() shows the page only when a strip is set.
    m_symbolStrip = nullptr;
    const QString key = m_drawn.selected;
    std::vector<std::pair<QString, QString>> targets;
    std::vector<PulseTile> tiles = tilesOf(key, &targets);
    if (tiles.empty()) {
        // Tells refreshHeatmap(), which tests this list next, to show the no-data page.
        m_drawn.shown.clear();
        return;
    }
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
    column->setSpacing(ui::kSpacingS);
    if (QWidget *chart = m_services.makeChartButton ? m_services.makeChartButton(key, std::nullopt, kPulseSymbolChartSize)
                                                    : nullptr)
        column->addWidget(chart, 0, Qt::AlignRight);
    QPointer<MarketPulseWidget> self(this);
    auto *strip = new PulseTileStrip;
    strip->setObjectName(QString::fromLatin1(kPulseTilesKey) + key);
    // The targets are copied into the handler, since it runs long after this function. The host's
    // callback is looked up at the tap, and without one the tap does nothing.
    fillStrip(strip, key, std::move(tiles), [self, targets](int at) {
        if (!self || at < 0 || at >= int(targets.size()) || !self->m_frame->params().onOpenMacdInsights)
            return;
        const auto &[symbol, tf] = targets[size_t(at)];
        self->m_frame->params().onOpenMacdInsights(symbol, tf);
    });
    column->addWidget(strip);
    column->addStretch(1);
    // The scroll area deletes its former page here, the old strip with it, so the pointer to the
    // new strip is stored only afterwards.
    m_heatmap->setWidget(page);
    m_symbolStrip = strip;
}

} // namespace analytics
