/*
 * Shows strategy signals as a list of cards under summary tiles, category segments, a filter bar,
 * a status line with a legend, and a banner. The view state and the signals live in m_state:
 * controls report choices to it, its changed signal runs refresh, and refresh writes the new
 * figures back into the controls and cards. The body is therefore built once and updated in place,
 * and buildBody has to run before the first refresh. Cards are built on request by functions that
 * share an index list and a key prefix with refreshCards. The tiles paint themselves, animating
 * between a plain and a selected look.
 */
#include "signals/strategy/strategy_signals_widget.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/legend_toggle.h"
#include "settings/widgets/widget_guide.h"
#include "settings/widgets/widget_status_header.h"
#include "signals/strategy/strategy_signal_card.h"
#include "ui/after_frame.h"
#include "ui/kept_pixmap.h"
#include "ui/async.h"
#include "ui/layout_scale.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/collapsible_filter_bar.h"
#include "ui/widgets/compact_controls.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/header_inset.h"
#include "ui/widgets/label.h"
#include "ui/widgets/loading_state.h"
#include "ui/widgets/quick_pick.h"
#include "ui/widgets/segmented_choice.h"
#include "ui/widgets/tappable_row.h"
#include "widget_kit/candle_times.h"
#include "widget_kit/column_labels.h"
#include "widget_kit/hosted_frame.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace sig {

namespace strategy_widget_parts {

constexpr QRgb kRisingGreen = 0xFF4CAF50;
constexpr QRgb kRisingRed = 0xFFFF5252;
constexpr QRgb kCautionDefault = 0xFFFF8F00;
// Goes with the same chart role as kSpecialDefault, but for the banner's background, where it is
// drawn at 10 % opacity. The banner's two icons use kSpecialDefault.
constexpr QRgb kSpecialFill = 0xFF673AB7;
constexpr QRgb kSpecialDefault = 0xFF7C4DFF;
constexpr int kTileWidth = 112;
// 0 stands for no minimum. The strength dropdown gets its entries from this array in this order,
// so an index in the dropdown is also an index here. The clamp in buildBody has to follow the
// length if entries are added or removed.
constexpr int kMinStrengths[] = {0, 50, 70, 85};
// Given to both the layout toggle in the header and the card collection, so that the two refer to
// the same layout.
constexpr char kLayoutId[] = "strategy_signals";
constexpr char kGuideId[] = "strategy-signals";

// Both market colours hand the scheme the same pair in the same order and differ just in asking
// for up or down, so which colour means rising is left to the scheme.
QColor risingColor()
{
    return settings::currentMarketColorScheme().upColor(QColor::fromRgba(kRisingGreen), QColor::fromRgba(kRisingRed));
}
QColor fallingColor()
{
    return settings::currentMarketColorScheme().downColor(QColor::fromRgba(kRisingGreen), QColor::fromRgba(kRisingRed));
}
QColor cautionColor()
{
    return settings::chartRoleColor(settings::ChartColor::Caution, QColor::fromRgba(kCautionDefault));
}

QColor withAlpha(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

// A legend entry: a 9 x 9 circle, a 4 px gap and the label in the small text style.
QWidget *buildLegendDot(const QString &label, const QColor &color)
{
    auto *entry = new QWidget;
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::kSpacingXs);
    auto *dot = new QLabel;
    QPixmap pixmap(9 * 2, 9 * 2);
    // Set before painting, so the painter works in logical units: the 9 x 9 circle below covers
    // all 18 x 18 pixels and stays sharp on dense screens.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own block because it has to be finished with the pixmap before
        // the label takes it.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(0, 0, 9, 9));
    }
    dot->setPixmap(pixmap);
    dot->setFixedSize(9, 9);
    row->addWidget(dot);
    row->addWidget(ui::label(ui::TextRole::BodySmall, label, ui::Tone::Muted));
    return entry;
}

// The symbol order borrows the name of the table column, which is why a context widget is needed.
// The sort dropdown takes its third entry from the same source, so the summary and the menu agree.
QString sortLabel(const QWidget *context, const l10n::AppLocalizations &l, StrategySignalSort sort)
{
    switch (sort) {
    case StrategySignalSort::strongest: return l.strategyStrongest();
    case StrategySignalSort::newest: return l.strategyNewest();
    case StrategySignalSort::symbol: break;
    }
    return widget_kit::columnLabel(context, QStringLiteral("symbol"));
}

} // namespace strategy_widget_parts

// Draws the box for a look between 0 (not selected) and 1 (selected), blending opacities and
// border width in a straight line. At 0.5 the border is 1.25 wide at opacity 0.55 and the fill has
// opacity 0.11.
void paintStrategyTileBox(QPainter &p, QSize size, const QColor &accent, double look)
{
    using namespace strategy_widget_parts;
    const auto mix = [look](double off, double on) { return off + (on - off) * look; };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(accent, mix(0.3, 0.8)), mix(1, 1.5)));
    p.setBrush(withAlpha(accent, mix(0.06, 0.16)));
    // The half-pixel inset centres a border of width 1 on the outermost pixels, so that it is not
    // cut off at the edge.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), ui::kRadiusM, ui::kRadiusM);
    p.restore();
}

// The key has to name whatever the picture depends on: accent with alpha, look, size and pixel
// ratio. If paintStrategyTileBox gains another input, it must join the key, or a pixmap drawn for
// a different value would be shown.
QPixmap keptStrategyTileBox(QSize size, qreal ratio, const QColor &accent, bool selected)
{
    const QString key = QStringLiteral("strategy-tile:%1:%2:%3x%4@%5")
                            .arg(accent.name(QColor::HexArgb))
                            .arg(int(selected))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio);
    return ui::keptPixmap(key, size, ratio, [&](QPainter &q) { paintStrategyTileBox(q, size, accent, selected ? 1 : 0); });
}

StrategySummaryTile::StrategySummaryTile(QString key, QString icon, QWidget *parent)
    : QAbstractButton(parent), m_key(std::move(key)), m_icon(std::move(icon)), m_lookAnimation(new QVariantAnimation(this))
{
    m_lookAnimation->setDuration(kStrategyTileAnimationMs);
    m_lookAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation changes nothing but m_look; paintEvent turns that number into opacities and
    // border width.
    connect(m_lookAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_look = value.toDouble();
        update();
    });
    setObjectName(QString::fromLatin1(kStrategyTileKeyPrefix) + m_key);
    setCheckable(true);
    // Reached by Tab; a click chooses the tile without moving the focus (and its ring) there.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // The width has to be fixed before sizeHint is asked for, because sizeHint returns the current
    // width as its own.
    setFixedWidth(int(std::lround(ui::layoutScaled(this, strategy_widget_parts::kTileWidth))));
}

// Called on each full refresh, so it has to cope with unchanged values: a repeated call with the
// same selection leaves a running animation alone.
void StrategySummaryTile::setTile(const QString &label, int count, const QColor &accent, bool selected)
{
    m_label = label;
    m_count = count;
    m_accent = accent;
    const double target = selected ? 1.0 : 0.0;
    // Two cases need work: the selection differs from the checked state, or nothing is running and
    // the look does not match the target. Without the running test, a refresh in mid-animation
    // would restart it from the present look and stretch it out.
    if (selected != isChecked() || (m_lookAnimation->state() != QAbstractAnimation::Running && m_look != target)) {
        // The change of look animates while the tile is on screen; off screen it is set at once.
        m_lookAnimation->stop();
        if (isVisible()) {
            // Starts from the present look, not from the opposite end. A tile deselected when it
            // has reached 0.4 fades from 0.4 to 0 without a jump.
            m_lookAnimation->setStartValue(m_look);
            m_lookAnimation->setEndValue(target);
            m_lookAnimation->start();
        } else {
            m_look = target;
        }
    }
    // Must follow the comparison with isChecked above, which would otherwise see no change.
    // setChecked emits toggled but not clicked, so the tile's click handler is not run from here.
    setChecked(selected);
    setText(label + QStringLiteral(": ") + QString::number(count));
    setAccessibleName(text());
    // A label cut short reads whole in the tooltip.
    const QRect box = rect();
    // Has to equal the width of textRect in paintEvent: the left padding, a 16 px icon, a gap of 6
    // and half a padding on the right are taken off. If one changes alone, the tooltip no longer
    // matches what is cut on screen.
    const int textWidth = box.width() - (ui::kSpacingS + 16 + 6) - ui::kSpacingS / 2;
    // Joining the lines with spaces gives back the label when nothing was shortened; an ellipsis
    // makes the two differ. An empty label yields no lines, which join to an empty text, so it
    // gets no tooltip.
    const bool cut = labelLines(label, QFontMetrics(labelFont()), textWidth).join(QLatin1Char(' ')) != label;
    ui::setPlainToolTip(this, cut ? text() : QString());
    update();
}

QFont StrategySummaryTile::countFont() const
{
    return ui::theme().font(18, QFont::DemiBold);
}

QFont StrategySummaryTile::labelFont() const
{
    return ui::theme().font(ui::scaledFontSize(this, 10));
}

// Room for two label lines is kept even if the label needs one, so tiles with the same fonts share
// a height. labelLines returns at most two lines, which is what this height relies on.
QSize StrategySummaryTile::sizeHint() const
{
    // Padding, the count and two lines of the label.
    return QSize(width(), 2 * ui::kSpacingS + QFontMetrics(countFont()).height() + 2 * QFontMetrics(labelFont()).height());
}

// Splits a label into at most two lines that fit the given width. It is static and takes the
// metrics as an argument so that setTile can test for a cut and paintEvent can draw with the same
// rule.
QStringList StrategySummaryTile::labelLines(const QString &label, const QFontMetrics &metrics, int width)
{
    // Whole words on the first line; what does not fit on the second, cut with an ellipsis. A
    // first word wider than the line is cut there.
    const QStringList words = label.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    // The whole label is shortened here, not just its first word, and there is no second line.
    if (metrics.horizontalAdvance(words.first()) > width)
        return {metrics.elidedText(label, Qt::ElideRight, width)};
    QString first = words.first();
    qsizetype next = 1;
    // Adds words while the line with the next word still fits. If three words fit in pairs but not
    // together, next stops at 2: the first line holds words 0 and 1, and the second starts with
    // word 2.
    while (next < words.size() && metrics.horizontalAdvance(first + QLatin1Char(' ') + words[next]) <= width)
        first += QLatin1Char(' ') + words[next++];
    if (next == words.size())
        return {first};
    // elidedText returns the rest unchanged if it fits, so the ellipsis appears just when
    // something is lost.
    return {first, metrics.elidedText(words.mid(next).join(QLatin1Char(' ')), Qt::ElideRight, width)};
}

void StrategySummaryTile::paintEvent(QPaintEvent *)
{
    using namespace strategy_widget_parts;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // m_look runs from 0 (not selected) to 1 (selected) over the change of look.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At rest the box is one of two looks per accent: kept, it is blitted rather than filled and
    // stroked as a path on every repaint.
    if (m_look == 0 || m_look == 1)
        p.drawPixmap(0, 0, keptStrategyTileBox(size(), devicePixelRatioF(), m_accent, m_look == 1));
    else
        paintStrategyTileBox(p, size(), m_accent, m_look);
    // The ring is drawn over the box instead of being part of it, so the kept pixmaps need no
    // separate versions for focus.
    if (hasFocus()) {
        p.setPen(QPen(ui::theme().colors().primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), ui::kRadiusM, ui::kRadiusM);
    }
    const int pad = ui::kSpacingS;
    ui::materialIcon(m_icon, m_accent, 16).paint(&p, QRect(pad, (height() - 16) / 2, 16, 16));
    const int textX = pad + 16 + 6;
    const QRect textRect(textX, pad, width() - textX - pad / 2, height() - 2 * pad);
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(countFont());
    const QFontMetrics big(p.font());
    p.drawText(QRect(textRect.left(), textRect.top(), textRect.width(), big.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::number(m_count));
    p.setFont(labelFont());
    p.setPen(ui::theme().colors().onSurfaceVariant);
    const QFontMetrics small(p.font());
    // The label starts right below the count and moves down by one line height per line, the same
    // heights that sizeHint adds up.
    int y = textRect.top() + big.height();
    for (const QString &line : labelLines(m_label, small, textRect.width())) {
        p.drawText(QRect(textRect.left(), y, textRect.width(), small.height()), Qt::AlignLeft | Qt::AlignTop, line);
        y += small.height();
    }
}

// The order matters: the state comes first because buildBody reads it, the body comes before
// refresh, which writes to its controls, and loading starts last, when there is something to show
// its progress. A widget without a legend callback from its host counts as standing alone.
StrategySignalsWidget::StrategySignalsWidget(StrategySignalsServices services, const widget_kit::HostedWidgetParams &params,
                                             QWidget *parent)
    : HostedFrameWidget("strategy-signals", params, parent), m_services(std::move(services)),
      m_standsAlone(!params.onToggleLegend), m_firstTick(params.refreshTick), m_guideSection(params.guideSection)
{
    StrategySignalsState::Callbacks callbacks;
    callbacks.onLoadingChanged = params.onLoadingChanged;
    // The host takes a QVariant and the state reports a typed view, so the callback converts
    // between them. It holds its own copy of the host's function because params is just a
    // reference and may not outlive the constructor.
    if (params.onViewStateChanged) {
        auto report = params.onViewStateChanged;
        callbacks.onViewStateChanged = [report](const StrategySignalsViewState &view) { report(view.toVariant()); };
    }
    callbacks.setLinkedCoin = m_services.setLinkedCoin;
    // Both the API and the session are dereferenced here, so they must be set in the services
    // passed in.
    m_state = std::make_unique<StrategySignalsState>(*m_services.api, *m_services.session,
                                                     StrategySignalsViewState::fromVariant(params.viewState), callbacks);
    connect(m_state.get(), &ui::Notifier::changed, this, &StrategySignalsWidget::refresh);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_stack = new widget_kit::LoadStack({QString::fromLatin1(kStrategyLoadingKey), {}, QString::fromLatin1(kStrategyErrorKey), {},
                                         QString::fromLatin1(kStrategyRefreshKey)});
    m_stack->setOnRetry([this] { startLoad(); });
    root->addWidget(m_stack, 1);

    buildBody();
    m_stack->addPage(m_body);
    refresh();
    startLoad();
}

StrategySignalsWidget::~StrategySignalsWidget()
{
    // Runs while the child widgets still exist: m_state is destroyed after this body, and the
    // children go later still, in the QWidget destructor.
    m_state->dispose();
}

// The one way to load, shared by the constructor, the retry button and a new refresh tick. Nothing
// is waited for: the outcome is read from m_state when refresh runs.
void StrategySignalsWidget::startLoad()
{
    ui::startDetached(this, m_state->loadStrategySignals(), "Error loading strategy signals: ");
}

void StrategySignalsWidget::handHost(const widget_kit::HostHandOver &handOver)
{
    // The legend flag may have changed before the first show.
    if (handOver.first || handOver.legendChanged)
        refresh();
    // The constructor has already started a load, so the first hand-over loads again just if the
    // tick has moved since. Built with tick 3 and first shown with 3, the widget does nothing;
    // first shown with 4, it loads once more. Later hand-overs rely on newTick.
    if (handOver.first ? m_frame->params().refreshTick != m_firstTick : handOver.newTick)
        startLoad();
}

// A widget that stands alone keeps the flag in its own state, where its legend button toggles it.
// A hosted one obeys the host's parameter and has no such button.
bool StrategySignalsWidget::legendShown() const
{
    return m_standsAlone ? m_state->showLegend() : m_frame->params().showLegend;
}

// Creates the controls and their connections, adding them to the column from top to bottom.
// Counts, selections and visibility are left to refresh, so some controls start out empty here.
void StrategySignalsWidget::buildBody()
{
    using namespace strategy_widget_parts;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_body = new QWidget;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);

    // Summary tiles.
    auto *tilesScroll = new QScrollArea;
    tilesScroll->setObjectName(QStringLiteral("strategy-summary-tiles"));
    tilesScroll->setFrameShape(QFrame::NoFrame);
    tilesScroll->setWidgetResizable(true);
    tilesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tilesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tilesHost = new QWidget;
    auto *tiles = new QHBoxLayout(tilesHost);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(ui::kSpacingS);
    // refresh addresses the tiles by position, 0 to 4, so a change of order here needs the same
    // change there. The key is what a click passes to the state.
    const std::pair<const char *, const char *> tileDefs[] = {{"ALL", "grid_view"},
                                                              {"BULLISH", "trending_up"},
                                                              {"BEARISH", "trending_down"},
                                                              {"MIXED", "swap_vert"},
                                                              {"TRADE_READY", "verified"}};
    for (const auto &[key, icon] : tileDefs) {
        auto *tile = new StrategySummaryTile(QString::fromLatin1(key), QString::fromLatin1(icon));
        tile->setFixedHeight(tile->sizeHint().height());
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            // Qt has already flipped the tile when clicked arrives, and this flips it back. When
            // the state then selects the tile, setTile sees a difference from the checked state
            // and starts the animation; left flipped, the tile would look already selected to that
            // comparison.
            tile->setChecked(!tile->isChecked());  // the state decides the look
            m_state->selectStrategyDirectionTile(tile->key());
        });
        tiles->addWidget(tile);
        m_tiles << tile;
    }
    tiles->addStretch(1);
    tilesScroll->setWidget(tilesHost);
    // Room below the tiles for the scroll bar, which narrow widths show.
    tilesScroll->setFixedHeight(m_tiles.first()->height()
                                + std::max(int(ui::kSpacingS), tilesScroll->horizontalScrollBar()->sizeHint().height()));
    // The tiles are the widget's sticky header: in the full-screen page they move out from under
    // the floating buttons while they sit at the top of its area.
    m_tilesHeader = new ui::FullScreenHeaderInset(tilesScroll);
    column->addWidget(m_tilesHeader);

    // Category header.
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingS);
    m_segments = new ui::SegmentedChoice;
    m_segments->setObjectName(QString::fromLatin1(kStrategySegmentsKey));
    m_segments->setFitsLabels(true);
    connect(m_segments, &ui::SegmentedChoice::changed, this, [this](const QVariant &value) {
        // Ignores a name that is no category and a choice of the category already shown, so that
        // neither reaches the state.
        if (auto category = categoryFromName(value.toString()); category && *category != m_state->view().category)
            m_state->selectCategory(*category);
    });
    m_segments->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_segments->setMaximumWidth(560);
    header->addWidget(m_segments, 1);
    header->addStretch(0);
    // A hosted widget gets none of these buttons, and so publishSection and refresh test
    // m_guideButton and m_legendButton before using them.
    if (m_standsAlone) {
        auto *guide = new settings::WidgetGuideButton(QString::fromLatin1(kGuideId), l.sectionStrategySignals(),
                                                      categoryName(m_state->view().category));
        m_guideButton = guide;
        header->addWidget(guide);
        if (m_services.cardLayouts)
            header->addWidget(new settings::CardLayoutToggle(*m_services.cardLayouts, QString::fromLatin1(kLayoutId)));
        auto *legend = new settings::LegendToggleButton(m_state->showLegend(), [this] { m_state->toggleLegend(); });
        m_legendButton = legend;
        header->addWidget(legend);
    }
    column->addLayout(header);

    // Filter bar.
    m_filterBar = new ui::CollapsibleFilterBar;
    m_filterBar->setTitle(l.strategyFilterAndSort());
    m_filterBar->setBreakpoint(ui::kFilterBarBreakpoint);
    auto *controls = new QWidget;
    auto *flow = new ui::FlowLayout(controls, ui::kSpacingS, 7);
    // Starts with an empty spec; the first full refresh supplies the options.
    m_symbolPick = new ui::QuickPickDropdown(ui::QuickPickSpec{}, ui::kQuickPickHeight);
    m_symbolPick->setObjectName(QString::fromLatin1(kStrategySymbolFilterKey));
    flow->addWidget(m_symbolPick);
    m_sort = new ui::CompactDropdown;
    m_sort->setObjectName(QString::fromLatin1(kStrategySortFilterKey));
    m_sort->setOnChanged([this](const QVariant &value) { m_state->selectSort(sortFromName(value.toString())); });
    flow->addWidget(new ui::CompactDropdownField(m_sort, 72, 190, l.strategySortBy()));
    m_strength = new ui::CompactDropdown;
    m_strength->setObjectName(QString::fromLatin1(kStrategyStrengthFilterKey));
    m_strength->setOnChanged([this](const QVariant &value) {
        bool ok = false;
        const int strength = value.toInt(&ok);
        // A value that is not a whole number is passed on as no choice rather than as 0, which
        // toInt returns on failure.
        m_state->selectMinStrength(ok ? std::optional<int>(strength) : std::nullopt);
    });
    m_strength->setSelectedItemText([this](int index) {
        const l10n::AppLocalizations &texts = l10n::catalogueOf(this);
        // The clamp keeps an index of -1, as for no selection, inside the array: it reads entry 0
        // and shows the plain label. Index 2 gives 70 and the short text "≥ 70", while the menu
        // entry also carries the label.
        const int value = kMinStrengths[std::clamp(index, 0, 3)];
        return value == 0 ? texts.strategyMinimumStrength() : QStringLiteral("≥ ") + QString::number(value);
    });
    flow->addWidget(new ui::CompactDropdownField(m_strength, 72, 190, l.strategyMinimumStrength()));
    m_filterBar->setControls(controls);
    column->addWidget(m_filterBar);

    // Status line with the legend.
    m_status = new settings::WidgetStatusHeader;
    auto *legendHost = new QWidget;
    legendHost->setObjectName(QString::fromLatin1(kStrategyLegendKey));
    auto *legend = new ui::FlowLayout(legendHost, 12, 4);
    legend->addWidget(buildLegendDot(l.strategyBullish(), risingColor()));
    legend->addWidget(buildLegendDot(l.strategyBearish(), fallingColor()));
    legend->addWidget(buildLegendDot(l.strategyMixed(), cautionColor()));
    legend->addWidget(buildLegendDot(l.strategyConfirmedSetup(), confirmedSetupColor()));
    legend->addWidget(buildLegendDot(l.strategyMega(), categoryTagColor(StrategySignalCategory::mega)));
    legend->addWidget(buildLegendDot(l.strategyUpcoming(), categoryTagColor(StrategySignalCategory::upcoming)));
    m_status->setLeading(legendHost);
    m_status->setBusy(false);
    column->addWidget(m_status);

    // MEGA banner.
    m_banner = new ui::TappableRow;
    m_banner->setObjectName(QString::fromLatin1(kStrategyBannerKey));
    auto *banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS);
    banner->setSpacing(ui::kSpacingS);
    const QColor special = settings::chartRoleColor(settings::ChartColor::Special, QColor::fromRgba(kSpecialDefault));
    auto *rocket = new QLabel;
    rocket->setPixmap(ui::materialIcon(QStringLiteral("rocket_launch"), special, 16).pixmap(16, 16));
    banner->addWidget(rocket);
    m_bannerText = ui::label(ui::TextRole::BodyStrong, QString());
    banner->addWidget(m_bannerText, 1);
    auto *chevron = new QLabel;
    chevron->setPixmap(ui::materialIcon(QStringLiteral("chevron_right"), special, 18).pixmap(18, 18));
    banner->addWidget(chevron);
    m_banner->setAutoFillBackground(false);
    // Does the same as choosing the mega segment. Once the category has changed, refresh hides the
    // banner, which belongs to the upcoming category.
    connect(m_banner, &QAbstractButton::clicked, this, [this] { m_state->selectCategory(StrategySignalCategory::mega); });
    column->addWidget(m_banner);
    {
        QPalette palette = m_banner->palette();
        // Qt fills a widget's background from the Window role of its palette, and just if autofill
        // is on, so the tint needs both the palette and the flag below.
        palette.setColor(QPalette::Window, withAlpha(settings::chartRoleColor(settings::ChartColor::Special,
                                                                             QColor::fromRgba(kSpecialFill)),
                                                     0.10));
        m_banner->setPalette(palette);
        m_banner->setAutoFillBackground(true);
    }

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);

    // List area.
    if (m_services.cardLayouts) {
        m_cards = new settings::CardCollection(*m_services.cardLayouts, QString::fromLatin1(kLayoutId));
        m_cards->setObjectName(QString::fromLatin1(kStrategyListKey));
        m_cards->setSeparatorBuilder([] {
            auto *gap = new QWidget;
            gap->setFixedHeight(10);
            return gap;
        });
        column->addWidget(m_cards, 1);
        // Has to be in place before refresh first sets an item count, since the collection gets
        // its keys and cards from these functions.
        installCardBuilder();
    }
    m_empty = new QWidget;
    m_empty->setObjectName(QString::fromLatin1(kStrategyEmptyKey));
    auto *empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    auto *radar = new QLabel;
    radar->setPixmap(ui::materialIcon(QStringLiteral("radar"), ui::theme().colors().onSurfaceVariant, ui::kLargeIconSize)
                         .pixmap(ui::kLargeIconSize, ui::kLargeIconSize));
    empty->addWidget(radar, 0, Qt::AlignCenter);
    empty->addSpacing(ui::kSpacingS);
    m_emptyText = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    empty->addWidget(m_emptyText);
    empty->addStretch(1);
    column->addWidget(m_empty, 1);
}

QString StrategySignalsWidget::timeZone() const { return m_services.session ? m_services.session->timezone() : QString(); }

// Describes the filters in one line for the filter bar. With no symbol filter, newest first and a
// minimum of 70, it joins the word for all, the word for newest and "≥ 70" with dots; a minimum of
// 0 is shown by the label alone.
QString StrategySignalsWidget::filterSummary() const
{
    using namespace strategy_widget_parts;
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const StrategySignalsViewState &view = m_state->view();
    const QString filter = m_state->effectiveSymbolFilter();
    const QString symbolPart = filter == QLatin1String("ALL") ? l.strategyAll() : strategySymbolLabel(filter);
    const QString strengthPart =
        view.minStrength > 0 ? QStringLiteral("≥ ") + QString::number(view.minStrength) : l.strategyMinimumStrength();
    return symbolPart + QStringLiteral(" · ") + sortLabel(this, l, view.sort) + QStringLiteral(" · ") + strengthPart;
}

// Tells the guide which category is on screen, through the widget's own button if it stands alone
// and through the host's holder if there is one.
void StrategySignalsWidget::publishSection()
{
    const QString name = categoryName(m_state->view().category);
    if (m_guideButton)
        static_cast<settings::WidgetGuideButton *>(m_guideButton)->setInitialSection(name);
    // An unchanged name stops here, so the many refreshes that keep the category schedule nothing.
    if (!m_guideSection || m_guideSection->value() == name)
        return;
    QPointer<widget_kit::GuideSectionHolder> holder = m_guideSection;
    // Setting the value later keeps whatever reacts to it from running in the middle of refresh.
    // The holder may be gone by then, hence the QPointer, and the name is captured by value.
    ui::afterFrame(this, [holder, name] {
        if (holder)
            holder->setValue(name);
    });
}

// Brings the whole widget in line with the state and can be called at any time after buildBody.
// Controls that are costly to refill are guarded by a comparison, so repeated calls with the same
// figures leave them alone.
void StrategySignalsWidget::refresh()
{
    using namespace strategy_widget_parts;
    publishSection();
    const StrategySignalsState &s = *m_state;
    // The loading and error pages are for a widget that has no reply yet. With an earlier reply at
    // hand, a reload or a failed reload leaves the content on screen.
    const bool loadingOnly = s.loading() && !s.hasReply();
    const bool errorOnly = !loadingOnly && s.hasError() && !s.hasReply();
    m_stack->setTexts(l10n::catalogueOf(this).strategyRefresh(), l10n::catalogueOf(this).strategyLoadError());
    m_stack->showPage(loadingOnly ? widget_kit::LoadPage::Loading
                      : errorOnly ? widget_kit::LoadPage::Error
                                  : widget_kit::LoadPage::Content);
    if (loadingOnly || errorOnly)
        return;

    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const StrategySignalsViewState &view = s.view();
    // Kept in a member because f refers to it for the rest of the method. Its shown entries are
    // pointers into the state's list, so they hold just as long as that list is not changed.
    m_figures = s.figures();
    const StrategySignalsFigures &f = m_figures;

    // With the trade-ready filter on, no direction tile is lit, whatever direction the view still
    // holds. At most one tile is therefore selected.
    const bool direct = !view.tradeReadyOnly;
    m_tiles[0]->setTile(l.strategyOpportunities(), f.summaryAll, ui::theme().colors().primary,
                        direct && view.direction == QLatin1String("ALL"));
    m_tiles[1]->setTile(l.strategyBullish(), f.summaryBullish, risingColor(), direct && view.direction == QLatin1String("BULLISH"));
    m_tiles[2]->setTile(l.strategyBearish(), f.summaryBearish, fallingColor(), direct && view.direction == QLatin1String("BEARISH"));
    m_tiles[3]->setTile(l.strategyMixed(), f.summaryMixed, cautionColor(), direct && view.direction == QLatin1String("MIXED"));
    m_tiles[4]->setTile(l.strategyConfirmedSetup(), f.summaryTradeReady, confirmedSetupColor(), view.tradeReadyOnly);

    const auto count = [&f](StrategySignalCategory c) { return QString::number(f.categoryCounts[size_t(c)]); };
    const QString segmentsText = l.strategyMega() + count(StrategySignalCategory::mega) + l.strategySuper()
                                 + count(StrategySignalCategory::superSignal) + l.strategyUpcoming()
                                 + count(StrategySignalCategory::upcoming);
    // The joined labels and counts act as a fingerprint of the options. Labels A, B and C with
    // counts 2, 5 and 1 give "A2B5C1"; a new count or a change of language alters it, and just
    // then are the segments rebuilt.
    if (segmentsText != m_segmentsText) {
    m_segmentsText = segmentsText;
    m_segments->setOptions(
        {{categoryName(StrategySignalCategory::mega), QStringLiteral("rocket_launch"),
          l.strategyMega() + QStringLiteral(" (") + count(StrategySignalCategory::mega) + QLatin1Char(')')},
         {categoryName(StrategySignalCategory::superSignal), QStringLiteral("bolt"),
          l.strategySuper() + QStringLiteral(" (") + count(StrategySignalCategory::superSignal) + QLatin1Char(')')},
         {categoryName(StrategySignalCategory::upcoming), QStringLiteral("schedule"),
          l.strategyUpcoming() + QStringLiteral(" (") + count(StrategySignalCategory::upcoming) + QLatin1Char(')')}});
    }
    {
        // Keeps the selection made here from coming back through the changed handler as if the
        // user had chosen it.
        const QSignalBlocker block(m_segments);
        m_segments->setSelected(categoryName(view.category));
    }
    if (m_legendButton)
        static_cast<settings::LegendToggleButton *>(m_legendButton)->setLegendsShown(s.showLegend());

    m_filterBar->setSummary(filterSummary());
    ui::QuickPickSpec spec;
    spec.field = QStringLiteral("symbol");
    spec.label = l.strategySymbol();
    spec.value = f.symbolFilter;
    spec.isCoinField = true;
    spec.options.append({QStringLiteral("ALL"), l.strategyAll()});
    for (const QString &option : f.symbolOptions)
        spec.options.append({option, strategySymbolLabel(option)});
    // The spec is handed to two controls that keep the callback, so it holds a guarded pointer and
    // does nothing once the widget is gone.
    QPointer<StrategySignalsWidget> self(this);
    spec.onSelected = [self](const QVariant &value) {
        // An invalid or empty value clears the symbol choice. "ALL" is an ordinary value here and
        // reaches the state as text.
        if (self)
            self->m_state->selectStrategySymbol(value.isValid() && !value.toString().isEmpty()
                                                    ? std::optional<QString>(value.toString())
                                                    : std::nullopt);
    };
    // Covers the parts of the spec compared between refreshes: the chosen symbol, the word for all
    // and the options, as in "ALL|All|BTC,ETH". Something new in the spec that can vary must be
    // added here, or the controls keep the old spec. The separators make the text non-empty, so it
    // differs from an empty m_specText.
    const QString specText = f.symbolFilter + QLatin1Char('|') + l.strategyAll() + QLatin1Char('|') + f.symbolOptions.join(QLatin1Char(','));
    if (specText != m_specText) {
        m_specText = specText;
        m_symbolPick->setSpec(spec);
        m_filterBar->setQuickItems({spec});
    }
    // The first entry's text stands for the whole list: it is missing before the first fill and
    // differs after a change of language. The value is set after the items, so that there is an
    // entry to match it.
    if (m_sort->items().isEmpty() || m_sort->items().first().text != l.strategyStrongest())
        m_sort->setItems({{sortName(StrategySignalSort::strongest), l.strategyStrongest()},
                      {sortName(StrategySignalSort::newest), l.strategyNewest()},
                      {sortName(StrategySignalSort::symbol), widget_kit::columnLabel(this, QStringLiteral("symbol"))}});
    m_sort->setValue(sortName(view.sort));
    QList<ui::MenuEntry> strengths;
    for (int value : kMinStrengths)
        strengths.append({value, value == 0 ? l.strategyMinimumStrength()
                                            : l.strategyMinimumStrength() + QStringLiteral(" ≥ ") + QString::number(value)});
    if (m_strength->items().isEmpty() || m_strength->items().first().text != strengths.first().text)
        m_strength->setItems(strengths);
    m_strength->setValue(view.minStrength);

    m_status->setShowLeading(legendShown());
    m_status->setLastUpdatedText(widget_kit::lastUpdatedText(s.lastUpdated(), timeZone()));

    const int megaCount = f.categoryCounts[size_t(StrategySignalCategory::mega)];
    // Shown just in the upcoming category and with at least one mega signal to point to.
    const bool banner = view.category == StrategySignalCategory::upcoming && megaCount > 0;
    m_banner->setVisible(banner);
    if (banner) {
        m_bannerText->setText(l.strategyMegaBanner(QString::number(megaCount)));
        m_banner->setAccessibleName(m_bannerText->text());
    }

    const bool none = f.shown.empty();
    m_empty->setVisible(none || !m_cards);
    // Tells two kinds of empty list apart: the category has no signals at all, or it has some and
    // the filters hide them.
    m_emptyText->setText(f.currentRawEmpty ? l.strategyNoFresh() : l.strategyNoMatch());
    if (m_cards) {
        m_cards->setVisible(!none);
        // Runs for an empty result too, so that the item count drops to 0 and the indices do not
        // keep old positions.
        refreshCards(f);
    }
}

// Translates the shown signals into positions in the state's list and has the collection match its
// cards to them. The figures must belong to the current category and to the list as it stands,
// because positions come from pointer arithmetic.
void StrategySignalsWidget::refreshCards(const StrategySignalsFigures &f)
{
    const StrategySignalCategory category = m_state->view().category;
    const std::vector<StrategySignal> &list = m_state->list(category);
    // A card stays the same card while the reply and the category do: filters and sorts move
    // it, a new reply or another category builds it afresh.
    m_cardIndices->clear();
    m_cardIndices->reserve(f.shown.size());
    for (const StrategySignal *signal : f.shown)
        m_cardIndices->push_back(int(signal - list.data()));
    // Reply revision 3 gives keys that begin with "3:" and the category name and end with the
    // position in the list. Filtering or sorting leaves a signal's key alone, while a new reply
    // changes the keys of the whole list.
    const QString prefix = QString::number(m_state->replyRevision()) + QLatin1Char(':') + categoryName(category) + QLatin1Char(':');
    const bool sameCards = prefix == *m_cardPrefix;
    *m_cardPrefix = prefix;
    // Comes after the indices and the prefix are updated, since the collection's key and builder
    // functions read both.
    m_cards->setItemCount(int(f.shown.size()));
    // The cards of another reply or category never come back.
    if (!sameCards)
        m_cards->dropSetAside();
    for (int i = 0; i < int(f.shown.size()); ++i)
        if (auto *card = qobject_cast<StrategySignalCard *>(m_cards->card(i)))
            card->setExpanded(m_state->isExpanded(card->expansionKey()));
}

// Gives the collection a function that names a card and one that builds it. Both share the index
// list and prefix with refreshCards, so they are installed once and follow later changes.
void StrategySignalsWidget::installCardBuilder()
{
    auto indices = m_cardIndices;
    auto prefix = m_cardPrefix;
    // The key uses the position in the state's list, not the place on screen. With indices 4 and
    // 0, the card in place 1 gets the key ending in 0, and keeps it when a sort moves it to place
    // 0.
    m_cards->setItemKey([indices, prefix](int index) { return *prefix + QString::number(indices->at(size_t(index))); });
    QPointer<StrategySignalsWidget> self(this);
    m_cards->setItemBuilder([self, indices](int index) -> QWidget * {
        // The collection holds this function itself, so a plain widget is returned if the owner is
        // gone, instead of reading its state.
        if (!self)
            return new QWidget;
        const StrategySignalCategory category = self->m_state->view().category;
        // Goes from the place on screen to the position in the list and then to the signal. Both
        // steps use at, which throws on a bad index rather than reading past the end.
        const StrategySignal &signal = self->m_state->list(category).at(size_t(indices->at(size_t(index))));
        StrategySignalCardActions actions;
        actions.toggleExpanded = [self](const QString &key) {
            if (self)
                self->m_state->toggleExpanded(key);
        };
        actions.openSymbol = [self](QWidget *from, const QString &label) {
            if (!self || !self->m_services.openTable)
                return;
            // Calling through a local copy keeps the function alive even if opening the table
            // leads to this widget being destroyed.
            const auto open = self->m_services.openTable;
            open(from, QStringLiteral("scanner_signals"), l10n::catalogueOf(self).tablesScannerSignals(),
                 QStringLiteral("symbol"), label);
        };
        actions.makeChartButton = self->m_services.makeChartButton;
        // The state remembers expanded cards by this key, so a card built afresh opens or stays
        // closed as the state has it.
        const QString key = signalExpansionKey(category, signal);
        return new StrategySignalCard(signal, category, self->m_state->isExpanded(key),
                                      std::move(actions), self->timeZone(), self->m_cards->cardParent());
    });
}

} // namespace sig
