#include "analytics/pulse/market_pulse_widget.h"

#include "analytics/pulse/market_pulse_state.h"
#include "analytics/pulse/market_pulse_tiles.h"
#include "analytics/pulse/pulse_tile_strip.h"
#include "l10n/catalogue.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_status_header.h"
#include "ui/keys.h"
#include "ui/layout.h"
#include "ui/screen.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/page_scaffold.h"
#include "ui/widgets/segmented_choice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace analytics {

namespace pulse_widget_parts {

QToolButton *pulseHeaderButton(const char *key)
{
    auto *b = ui::keyed(new QToolButton, QString::fromLatin1(key));
    b->setAutoRaise(true);
    b->setIconSize(QSize(ui::kSmallIconSize, ui::kSmallIconSize));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void pulseFitSegments(ui::SegmentedChoice *choice)
{
    int width = 0;
    int height = ui::kSegmentHeight;
    for (const ui::SegmentButton *b : choice->segments()) {
        width += b->sizeHint().width();
        height = std::max(height, b->sizeHint().height());
    }
    choice->setMinimumSize(width, height);
}

// The legend: each status's icon and label.
QWidget *pulseLegend(const l10n::AppLocalizations &l)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(ui::kSpacingXxs);
    for (const PulseTileStatus &status : pulseLegendStatuses(l)) {
        auto *icon = new QLabel;
        icon->setPixmap(ui::materialIcon(status.icon, status.color, ui::kSmallIconSize - 2)
                            .pixmap(ui::kSmallIconSize - 2, ui::kSmallIconSize - 2));
        layout->addWidget(icon);
        layout->addWidget(ui::label(ui::TextRole::Caption, status.label));
        layout->addSpacing(ui::kSpacingS);
    }
    layout->addStretch(1);
    return row;
}

} // namespace pulse_widget_parts

using namespace pulse_widget_parts;

MarketPulseWidget::MarketPulseWidget(MarketPulseServices services, const widget_kit::HostedWidgetParams &params, QWidget *parent)
    : QWidget(parent), m_services(std::move(services)), m_params(params)
{
    setObjectName(QString::fromLatin1(kWidget));
    m_state = std::make_unique<MarketPulseState>(m_services);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(ui::kSpacingS);
    buildHeader();
    root->addWidget(m_header);
    buildBody();
    auto *card = new ui::Card;
    card->layout()->setContentsMargins(0, 0, 0, 0);
    card->layout()->addWidget(m_body);
    m_card = card;
    root->addWidget(card, 1);
    m_header->setVisible(!m_params.fullScreen);

    connect(m_state.get(), &ui::Notifier::changed, this, &MarketPulseWidget::refresh);
    QPointer<MarketPulseWidget> self(this);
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

MarketPulseWidget::~MarketPulseWidget() { m_state->dispose(); }

void MarketPulseWidget::buildHeader()
{
    m_header = ui::keyed(new QWidget, QString::fromLatin1(kHeader));
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    m_title = ui::keyed(ui::label(ui::TextRole::SectionTitle), QString::fromLatin1(kTitle));
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1);
    QPointer<MarketPulseWidget> self(this);
    m_legend = ui::keyed(new settings::LegendToggleButton(true,
                                                          [self] {
                                                              if (self)
                                                                  self->m_state->toggleLegend();
                                                          }),
                         QString::fromLatin1(kLegendToggle));
    row->addWidget(m_legend);
    m_openFull = pulseHeaderButton(kOpenFullScreen);
    connect(m_openFull, &QToolButton::clicked, this, [self] {
        if (self && self->m_params.onOpenFullScreen)
            self->m_params.onOpenFullScreen(QVariant());
    });
    row->addWidget(m_openFull);
    m_ring = ui::keyed(new ui::BusyRing(kPulseHeaderRing), QString::fromLatin1(kHeaderRing));
    row->addWidget(m_ring);
    m_refresh = pulseHeaderButton(kRefresh);
    connect(m_refresh, &QToolButton::clicked, this, [self] {
        if (self)
            self->m_state->requestLoad();
    });
    row->addWidget(m_refresh);
}

void MarketPulseWidget::buildBody()
{
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<MarketPulseWidget> self(this);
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

    m_content = new QStackedWidget;
    m_spinner = new QWidget;
    auto *spin = new QVBoxLayout(m_spinner);
    spin->addStretch(1);
    spin->addWidget(new ui::BusyRing(ui::kBusyRingSize), 0, Qt::AlignCenter);
    spin->addStretch(1);
    m_content->addWidget(m_spinner);
    m_noData = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kNoData));
    m_noData->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_noData);
    m_heatmap = ui::keyed(ui::plainScrollArea(), QString::fromLatin1(kHeatmap));
    m_heatmap->setWidgetResizable(true);
    m_content->addWidget(m_heatmap);
    column->addWidget(m_content, 1);
}

void MarketPulseWidget::refreshTexts()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const QColor muted = ui::theme().colors().onSurfaceVariant;
    m_title->setText(l.mpTitle());
    m_openFull->setToolTip(l.mpOpenFullScreen());
    m_openFull->setAccessibleName(l.mpOpenFullScreen());
    m_openFull->setIcon(ui::materialIcon(QStringLiteral("open_in_full"), muted, ui::kSmallIconSize));
    m_refresh->setToolTip(l.mpRefresh());
    m_refresh->setAccessibleName(l.mpRefresh());
    m_refresh->setIcon(ui::materialIcon(QStringLiteral("refresh"), muted, ui::kSmallIconSize));
    m_noData->setText(l.mpNoRecentData());
    m_legendRow = pulseLegend(l);
    m_status->setLeading(m_legendRow);
    const QSignalBlocker block(m_views);
    m_views->setOptions({{QString::fromLatin1(kPulseViewSummary), QStringLiteral("leaderboard"), l.mpSummary()},
                         {QString::fromLatin1(kPulseViewHeatmap), QStringLiteral("grid_view"), l.mpHeatmap()}});
    pulseFitSegments(m_views);
}

void MarketPulseWidget::handHost(bool first)
{
    MarketPulseState::Host host;
    host.refreshTick = m_params.refreshTick;
    host.onLoadingChanged = m_params.onLoadingChanged;
    host.sharedSymbol = m_params.sharedSymbol;
    host.linkedCoin = m_params.linkedCoin;
    if (first)
        m_state->start(std::move(host));
    else
        m_state->updateHost(std::move(host));
}

void MarketPulseWidget::setHostParams(const widget_kit::HostedWidgetParams &params)
{
    m_params = params;
    if (m_started)
        handHost(false);
    refresh();
}

void MarketPulseWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    handHost(true);
}

void MarketPulseWidget::refresh()
{
    const bool loading = m_state->loading();
    const PulseReply &reply = m_state->reply();
    if (!m_params.fullScreen) {
        const int minimum = m_state->selectedSymbol() == QLatin1String(kPulseAll) ? kPulseCardMinimumAll : kPulseCardMinimumOne;
        const int fit = m_params.availableHeight - kPulseCardReserve;
        m_card->setMinimumHeight(fit > minimum ? fit : minimum);
    }
    m_openFull->setVisible(bool(m_params.onOpenFullScreen));
    m_ring->setVisible(loading);
    m_refresh->setVisible(!loading);
    m_legend->setLegendsShown(m_state->showLegend());
    {
        const QSignalBlocker block(m_views);
        m_views->setSelected(m_state->viewMode());
    }
    m_status->setShowLeading(m_state->showLegend());
    m_status->setLastUpdatedText(pulseLastUpdated(reply.get()));
    if (!reply && loading) {
        m_content->setCurrentWidget(m_spinner);
        return;
    }
    if (m_state->viewMode() == QLatin1String(kPulseViewHeatmap)) {
        refreshHeatmap();
        return;
    }
    m_content->setCurrentWidget(m_noData);
}

void MarketPulseWidget::refreshHeatmap()
{
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const PulseReply reply = m_state->reply();
    const std::vector<PulseRow> rows = pulseRows(reply.get());
    const PulseSymbols symbols = pulseSymbols(rows);
    const QStringList timeframes = pulseTimeframes(reply.get(), rows);
    const QStringList profiles = pulseTextList(reply.get(), "macd_profiles");
    const QHash<QString, PulseRow> index = pulseRowIndex(rows);
    const QString all = QString::fromLatin1(kPulseAll);
    if (m_state->selectedSymbol() != all && !symbols.keys.contains(m_state->selectedSymbol()))
        m_state->fallBackToAll();
    const QString selected = m_state->selectedSymbol();
    const QString filter = m_state->alignmentFilter();
    QStringList shown;
    if (selected == all) {
        for (const QString &key : symbols.keys)
            if (std::any_of(timeframes.begin(), timeframes.end(),
                            [&](const QString &tf) { return matchesPulseAlignment(filter, index.value(pulseCellKey(key, tf))); }))
                shown << key;
    } else {
        shown << selected;
    }
    m_strips.clear();
    if (rows.empty() || shown.isEmpty()) {
        m_content->setCurrentWidget(m_noData);
        return;
    }
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
    column->setSpacing(ui::kSpacingS);
    QPointer<MarketPulseWidget> self(this);
    for (const QString &key : shown) {
        std::vector<PulseTile> tiles;
        std::vector<std::pair<QString, QString>> targets;  // symbol text and timeframe of each tile
        for (const QString &tf : timeframes) {
            PulseRow row = index.value(pulseCellKey(key, tf));
            if (!matchesPulseAlignment(filter, row))
                continue;
            PulseTile tile;
            tile.timeframe = tf;
            tile.status = pulseTileStatus(l, row);
            tile.hasRow = row != nullptr;
            if (row && pulseRowUpper(*row, "source_status") == QLatin1String("COMPLETE"))
                tile.score = pulseRoundedText(pulseNumber(*row, "alignment_score"));
            tile.tooltip = pulseTileTooltip(l, profiles, row, key, tf, tile.status.label);
            tile.tappable = selected == all || row != nullptr;
            const QString symbolText = row ? pulseRowText(*row, "symbol") : QString();
            targets.emplace_back(symbolText.isEmpty() ? key : symbolText, tf);
            tiles.push_back(std::move(tile));
        }
        if (tiles.empty()) {
            m_strips.clear();
            delete page;
            m_content->setCurrentWidget(m_noData);
            return;
        }
        if (selected == all) {
            auto *name = ui::keyed(new QToolButton, QStringLiteral("market-pulse-coin:") + key);
            name->setText(key);
            name->setAutoRaise(true);
            name->setCursor(Qt::PointingHandCursor);
            connect(name, &QToolButton::clicked, this, [self, key] {
                if (self)
                    self->m_state->selectPulseSymbol(key);
            });
            column->addWidget(name, 0, Qt::AlignLeft);
        }
        auto *strip = new PulseTileStrip;
        strip->setObjectName(QStringLiteral("market-pulse-tiles:") + key);
        strip->setTiles(std::move(tiles), [self, key, selected, all, targets](int at) {
            if (!self)
                return;
            if (selected == all) {
                self->m_state->selectPulseSymbol(key);
            } else if (self->m_params.onOpenMacdInsights) {
                const auto &[symbol, tf] = targets[size_t(at)];
                self->m_params.onOpenMacdInsights(symbol, tf);
            }
        });
        column->addWidget(strip);
        m_strips.push_back(strip);
    }
    column->addStretch(1);
    m_heatmap->setWidget(page);
    m_content->setCurrentWidget(m_heatmap);
}

} // namespace analytics
