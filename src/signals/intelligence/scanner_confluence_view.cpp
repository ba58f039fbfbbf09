/*
 * Sorts the scanner's confluence rows by coin and paints each as a clickable tile, under a row of
 * direction chips. ScannerConfluenceView::show() reads the state, refreshes title and chips, and
 * regroups the rows only when a key built from its inputs has changed. The card collection then
 * calls buildCard() by index into m_groups, so groups and key must be in place before the item
 * count is set. Groups hold pointers into the state's data, while tiles copy the texts and colours
 * they paint. Clicks go back to the state: a chip sets the direction filter, a tile opens its coin
 * and timeframe in replay.
 */
#include "signals/intelligence/scanner_confluence_view.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/widgets/card_collection.h"
#include "signal_vocabulary/label_formatters.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_view_body.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace sig {

namespace confluence_parts {

// Tile measures for an unscaled layout; sizeHint() passes width and height through
// ui::layoutScaled before use.
inline constexpr double kTileWidth = 108;
inline constexpr double kTileHeight = 54;
// Fill and border are opacities laid over the tile's direction colour, so one colour gives the
// whole tint.
inline constexpr double kTileFill = 0.16;
inline constexpr double kTileBorder = 0.62;
inline constexpr double kTileFont = 10;
inline constexpr double kSymbolFont = 11;
inline constexpr int kSymbolWeight = 800;
inline constexpr int kTileWeight = 700;
inline constexpr double kTilePadding = 6;
inline constexpr int kTileGap = 6;
inline constexpr double kChipFill = 0.18;
inline constexpr int kChipIcon = 16;
// Chip labels choose one of these two sizes by layout, whereas tile fonts go through
// ui::scaledFontSize.
inline constexpr double kChipLabelCompact = 11;
inline constexpr double kChipLabelWide = 14;
inline constexpr int kChipPadding = 10;
// Used for the chip's own height and for the scroll strip around the chips, so both change
// together.
inline constexpr int kChipHeight = 32;
inline constexpr int kChipFadeMs = 120;

// Blends each channel linearly, alpha included: t = 0 gives `from`, t = 1 gives `to`. Going from
// alpha 1.0 to 0.18, t = 0.5 gives 0.59. Keep t within 0 to 1, because QColor::fromRgbF expects
// channels in that range.
QColor mixColors(const QColor &from, const QColor &to, double t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()), mix(from.blueF(), to.blueF()),
                            mix(from.alphaF(), to.alphaF()));
}

// The comparison is exact and case-sensitive; a direction other than these two, the empty one
// included, gets the neutral icon.
QString confluenceIcon(const QString &direction)
{
    if (direction == QLatin1String("BULLISH"))
        return QStringLiteral("trending_up");
    if (direction == QLatin1String("BEARISH"))
        return QStringLiteral("trending_down");
    return QStringLiteral("remove_circle_outline");
}

QColor confluenceAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

QFont confluenceFont(double px, int weight)
{
    QFont font = ui::font(ui::TextRole::Caption);
    // QFont needs a pixel size above zero, so a size that rounds to 0 becomes 1; 10.5 becomes 11.
    font.setPixelSize(std::max(1, int(std::lround(px))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

} // namespace confluence_parts

using namespace confluence_parts;

QString confluenceDirection(const ScannerConfluenceRow &row)
{
    return row.direction;
}

QString confluenceConfidenceText(const ScannerConfluenceRow &row)
{
    return numtext::fixed(row.confidence, 0);
}

// Filters before grouping, so a coin whose rows all fail the direction test gets no group at all.
// Rows for coins A, B, A give group A with the first and third row, then group B with the second.
// The result points into `section`, which must outlive it.
std::vector<ConfluenceGroup> confluenceGroups(const ScannerConfluenceSection &section, const ScannerRowFilters &filters,
                                              const QString &directionFilter, const QString &stateSymbol)
{
    std::vector<ConfluenceGroup> groups;
    // "ALL" is a marker for no direction filter, not a direction that rows are compared with.
    const bool anyDirection = directionFilter == QLatin1String("ALL");
    for (const ScannerConfluenceRow *row : confluenceRows(section, filters)) {
        if (!anyDirection && row->direction != directionFilter)
            continue;
        const QString coin = row->symbol ? *row->symbol : stateSymbol;
        // A linear search keeps the groups in order of first appearance, which a sorted map would
        // lose.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ConfluenceGroup &g) { return g.symbol == coin; });
        if (it == groups.end()) {
            groups.push_back({coin, {}});
            // push_back may move the vector's storage, so the iterator is taken again before it is
            // used.
            it = groups.end() - 1;
        }
        it->rows.push_back(row);
    }
    return groups;
}

// Takes the raw timeframe, so a row without one gives a name ending in the colon rather than in
// the dash shown on the tile.
QString ConfluenceTile::keyFor(const QString &symbol, const QString &timeframe)
{
    return QStringLiteral("scanner-confluence-card:") + symbol + QLatin1Char(':') + timeframe;
}

// Resolves every text and colour once and keeps no reference to the row. A change of language or
// colours therefore needs a new tile, which is why both are part of the view's key.
ConfluenceTile::ConfluenceTile(const l10n::AppLocalizations &l, const ScannerConfluenceRow &row, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
{
    const QString &direction = row.direction;
    m_color = scannerDirectionColor(direction);
    m_icon = confluenceIcon(direction);
    const std::optional<QString> &timeframe = row.timeframe;
    // A missing timeframe and an empty one both show as a dash.
    m_timeframe = timeframe && !timeframe->isEmpty() ? *timeframe : QStringLiteral("—");
    m_direction = formatDirection(l, SignalValue(direction));
    m_confidence = confluenceConfidenceText(row);
    m_counts = l.siConfluenceCounts(QString::number(row.earlyWarning), QString::number(row.breakout));
    setObjectName(keyFor(symbol, timeframe.value_or(QString())));
    // The tile paints its texts itself and never sets the button text, so a screen reader needs
    // this name.
    setAccessibleName(symbol + QLatin1Char(' ') + m_timeframe + QLatin1Char(' ') + m_direction + QLatin1Char(' ') + m_confidence);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // With a fixed policy the size hint becomes the actual size, so long texts are shrunk in
    // paintEvent() instead of widening the tile.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ConfluenceTile::sizeHint() const
{
    const bool compact = ui::isCompactLayout(this);
    return {int(std::lround(ui::layoutScaled(compact, kTileWidth))), int(std::lround(ui::layoutScaled(compact, kTileHeight)))};
}

void ConfluenceTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the edges in by half a pixel centres a one-pixel pen on whole pixels and keeps the
    // outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Keyboard focus shows as a full-strength outline of double width.
    p.setPen(QPen(hasFocus() ? m_color : confluenceAlpha(m_color, kTileBorder), hasFocus() ? 2 : 1));
    p.setBrush(confluenceAlpha(m_color, kTileFill));
    p.drawRoundedRect(box, ui::kRadiusS, ui::kRadiusS);

    // The three lines at their natural size, then scaled down as a whole to fit the tile.
    const bool compact = ui::isCompactLayout(this);
    const QFont bold = confluenceFont(ui::scaledFontSize(compact, kTileFont), kTileWeight);
    const QFont plain = confluenceFont(ui::scaledFontSize(compact, kTileFont), QFont::Normal);
    const QFontMetricsF boldMetrics(bold), plainMetrics(plain);
    // The icon is a square as high as the bold font's line, so it shrinks together with the text.
    const double iconSize = boldMetrics.height();
    const double gap = boldMetrics.horizontalAdvance(QLatin1Char(' '));
    const double line2 = iconSize + gap + boldMetrics.horizontalAdvance(m_direction) + gap + boldMetrics.horizontalAdvance(m_confidence);
    // The natural width is that of the widest line: timeframe, icon with direction and confidence,
    // or counts.
    const double natW = std::max({boldMetrics.horizontalAdvance(m_timeframe), line2, plainMetrics.horizontalAdvance(m_counts)});
    const double natH = 2 * boldMetrics.height() + plainMetrics.height();
    const QRectF inner = QRectF(rect()).adjusted(kTilePadding, kTilePadding / 2, -kTilePadding, -kTilePadding / 2);
    // Scales down only, never up, and the lower bounds of 1.0 prevent a division by zero. In an
    // unscaled 108 x 54 tile the inner box is 96 x 48; texts measuring 120 x 40 give min(1, 0.8,
    // 1.2) = 0.8.
    const double scale = std::min({1.0, inner.width() / std::max(1.0, natW), inner.height() / std::max(1.0, natH)});
    // Centres the scaled block vertically and leaves it at the left padding. With 40 high texts at
    // scale 0.8 in a 48 high box, (48 - 32) / 2 = 8 pixels stay free above. From here on,
    // coordinates are in natural text units.
    p.translate(inner.left(), inner.top() + (inner.height() - natH * scale) / 2);
    p.scale(scale, scale);
    const QColor text = ui::theme().colors().onSurface;
    double y = 0;
    p.setFont(bold);
    p.setPen(text);
    p.drawText(QRectF(0, y, natW, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_timeframe);
    y += boldMetrics.height();
    // The pixmap is made at the next whole pixel size and then drawn into the exact fractional
    // square.
    const QPixmap icon = ui::materialIcon(m_icon, m_color, int(std::ceil(iconSize))).pixmap(int(std::ceil(iconSize)));
    p.drawPixmap(QRectF(0, y, iconSize, iconSize), icon, QRectF(icon.rect()));
    double x = iconSize + gap;
    p.setPen(m_color);
    p.drawText(QRectF(x, y, boldMetrics.horizontalAdvance(m_direction), boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               m_direction);
    x += boldMetrics.horizontalAdvance(m_direction) + gap;
    p.setPen(text);
    // natW is at least the width of this whole line, so the rest after x holds the confidence; the
    // extra unit leaves room for rounding.
    p.drawText(QRectF(x, y, natW - x + 1, boldMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, m_confidence);
    y += boldMetrics.height();
    p.setFont(plain);
    p.setPen(ui::theme().colors().onSurfaceVariant);
    p.drawText(QRectF(0, y, natW + 1, plainMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_counts);
}

// The animation is a child of the chip and is deleted with it. Each of its steps stores the blend
// in m_selection and repaints.
ConfluenceChip::ConfluenceChip(const QString &value, const QString &icon, const QColor &color, const QString &label,
                               const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_color(color), m_label(label), m_fade(new QVariantAnimation(this))
{
    m_fade->setDuration(kChipFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_selection = value.toDouble();
        update();
    });
    setObjectName(keyFor(value));
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    // A click must not toggle the button itself: the selected look comes only from setSelected(),
    // which the view calls with the state's filter.
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ConfluenceChip::setLook(const QColor &color, const QString &label)
{
    if (color == m_color && label == m_label)
        return;
    m_color = color;
    m_label = label;
    // The label is part of the size hint, so the layout has to measure the chip again, not just
    // repaint it.
    updateGeometry();
    update();
}

// Fades from the blend currently shown, so a change in mid-fade does not jump: reversed at 0.4, it
// runs from 0.4 to 0 over the full duration.
void ConfluenceChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // start() does nothing on a running animation, so the old fade has to end first.
    m_fade->stop();
    // A hidden chip takes its final look at once, so it does not start fading when it first
    // appears.
    if (!isVisible()) {
        m_selection = selected ? 1 : 0;
        update();
        return;
    }
    m_fade->setStartValue(m_selection);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
}

// Without a label the chip is 2 * 10 + 16 = 36 wide. With one, the spacing and the text width
// rounded up are added, measured in the same font that paintEvent() uses; a different font there
// could cut the text.
QSize ConfluenceChip::sizeHint() const
{
    int width = 2 * kChipPadding + kChipIcon;
    if (!m_label.isEmpty()) {
        const QFont f = confluenceFont(ui::isCompactLayout(this) ? kChipLabelCompact : kChipLabelWide, QFont::Medium);
        width += ui::kSpacingXs + int(std::ceil(QFontMetricsF(f).horizontalAdvance(m_label)));
    }
    return {width, kChipHeight};
}

void ConfluenceChip::paintEvent(QPaintEvent *)
{
    const ui::ColorScheme &c = ui::theme().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(mixColors(c.outlineVariant, m_color, m_selection), hasFocus() ? 2 : 1));
    // Unselected the fill is the plain surface colour; selected it is the chip's colour at low
    // opacity.
    p.setBrush(mixColors(c.surfaceContainerLow, confluenceAlpha(m_color, kChipFill), m_selection));
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QPixmap icon = ui::materialIcon(m_icon, m_color, kChipIcon).pixmap(kChipIcon, kChipIcon);
    const double top = (height() - kChipIcon) / 2.0;
    p.drawPixmap(QPointF(kChipPadding, top), icon);
    if (!m_label.isEmpty()) {
        p.setFont(confluenceFont(ui::isCompactLayout(this) ? kChipLabelCompact : kChipLabelWide, QFont::Medium));
        p.setPen(mixColors(c.onSurfaceVariant, m_color, m_selection));
        const double left = kChipPadding + kChipIcon + ui::kSpacingXs;
        p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }
}

// Builds two nested stacks. The outer one swaps the whole content for a message when the coin
// filter leaves no rows; the inner one swaps only the cards, so title and chips stay in reach when
// a direction has no matches.
ScannerConfluenceView::ScannerConfluenceView(ScannerIntelligenceState &state, settings::CardLayoutStore &layouts, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QString::fromLatin1(kKey));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    outer->addWidget(m_stack);
    m_noRows = ui::keyed(ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted), QString::fromLatin1(kEmpty));
    m_noRows->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_noRows);

    m_content = new QWidget;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    m_title = ui::keyed(new ui::PaintedText, QString::fromLatin1(kTitle));
    const ui::TextStyle titleStyle = ui::textStyle(ui::TextRole::SectionTitle);
    m_title->setTextStyle(titleStyle.px, titleStyle.weight);
    m_title->setMaxLines(1);
    column->addWidget(m_title);

    auto *chips = ui::keyed(new QWidget, QString::fromLatin1(kChips));
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(ui::kSpacingS);
    struct ChipSpec {
        const char *value;
        const char *icon;
    };
    // show() pairs its texts with these chips by position, so both lists must keep the same order
    // and length.
    for (const ChipSpec spec : {ChipSpec{"ALL", "all_inclusive"}, ChipSpec{"BULLISH", "trending_up"},
                                ChipSpec{"BEARISH", "trending_down"}, ChipSpec{"NEUTRAL", "remove_circle_outline"}}) {
        const QString value = QString::fromLatin1(spec.value);
        // Texts and colours are set on show().
        auto *chip = new ConfluenceChip(value, QString::fromLatin1(spec.icon), QColor(), QString(), QString());
        // The guarded pointer turns a click into a no-op once the state has been destroyed.
        QPointer<ScannerIntelligenceState> guard(&m_state);
        connect(chip, &QAbstractButton::clicked, this, [guard, value] {
            if (guard)
                guard->setConfluenceDirectionFilter(value);
        });
        m_chips.push_back(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    // Lets the chips scroll sideways where the view is narrower than the row, instead of forcing a
    // minimum width on it.
    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setWidget(chips);
    chipScroll->setFixedHeight(kChipHeight + ui::kSpacingXs);
    chipScroll->viewport()->setAutoFillBackground(false);
    // Must come after setWidget(), which switches automatic background filling on for the widget
    // it receives.
    chips->setAutoFillBackground(false);
    column->addWidget(chipScroll);

    m_area = new QStackedWidget;
    m_noGroups = ui::label(ui::TextRole::Body, QString(), ui::Tone::Muted);
    m_noGroups->setAlignment(Qt::AlignCenter);
    m_area->addWidget(m_noGroups);
    m_cards = ui::keyed(new settings::CardCollection(layouts, QString::fromLatin1(kConfluenceLayoutId)), QString::fromLatin1(kCards));
    m_cards->setFramed(true);
    m_cards->setSeparatorBuilder([] {
        auto *divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        divider->setFixedHeight(1);
        divider->setEnabled(false);
        return divider;
    });
    m_cards->setItemBuilder([this](int index) { return buildCard(index); });
    // A card shows its coin's tiles of one reply, coin filter and chip (the view's key).
    m_cards->setItemKey([this](int index) {
        return index >= 0 && size_t(index) < m_groups.size() ? m_key + QLatin1Char('#') + m_groups[size_t(index)].symbol : QString();
    });
    m_area->addWidget(m_cards);
    column->addWidget(m_area, 1);
    m_stack->addWidget(m_content);
}

// Call this after a change in the state, language, theme or layout. Texts and chips are refreshed
// on each call that finds rows, the cards only when the key differs.
void ScannerConfluenceView::show(const ScannerIntelligenceState &state)
{
    // Lists what the cards depend on. Locale, colours and compact layout belong here because tiles
    // and headings fix them when built. The data revision must change with the data, since
    // m_groups points into it.
    const QString key = QString::number(state.dataRevision()) + QLatin1Char('|') + state.rotationSymbolFilter() + QLatin1Char('|')
                        + state.confluenceDirectionFilter() + QLatin1Char('|') + state.symbol().value_or(QString())
                        + QLatin1Char('|') + l10n::catalogueOf(this).localeTag() + QLatin1Char('|')
                        + ui::theme().colors().surface.name() + scannerDirectionColor(QStringLiteral("BULLISH")).name()
                        + QString::number(int(ui::isCompactLayout(this)));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    m_noRows->setText(l.siNoRecentData());
    m_noGroups->setText(l.siNoRecentData());
    const ScannerConfluenceSection none;
    const ScannerConfluenceSection &section = state.data() ? state.data()->confluence : none;
    const ScannerRowFilters filters = state.rowFilters();
    if (confluenceRows(section, filters).empty()) {
        // Clears the groups before the count goes to 0, so no pointers to earlier rows are left
        // behind.
        m_groups.clear();
        m_key = key;
        m_cards->setItemCount(0);
        m_stack->setCurrentWidget(m_noRows);
        return;
    }
    m_stack->setCurrentWidget(m_content);
    // buildCard() reads this to decide on coin headings; with a single coin the title already
    // names it.
    m_allCoins = state.rotationSymbolFilter() == QLatin1String("ALL");
    m_title->setText(l.siConfluenceTitle(m_allCoins ? l.siAll() : state.rotationSymbolFilter()));
    const struct {
        const char *value;
        QString label;
        QString tip;
    } chipTexts[] = {{"ALL", l.siAll(), l.siAll()},
                     {"BULLISH", QString(), l.siLegendBullish()},
                     {"BEARISH", QString(), l.siLegendBearish()},
                     {"NEUTRAL", QString(), l.siLegendNeutral()}};
    for (size_t i = 0; i < m_chips.size(); ++i) {
        const QString value = QString::fromLatin1(chipTexts[i].value);
        // "ALL" is not a direction, so it takes the theme's primary colour.
        const QColor color = value == QLatin1String("ALL") ? ui::theme().colors().primary : scannerDirectionColor(value);
        auto *fresh = m_chips[i];
        fresh->setToolTip(chipTexts[i].tip);
        fresh->setAccessibleName(chipTexts[i].tip);
        fresh->setSelected(value == state.confluenceDirectionFilter());
        // Colour and label follow the theme, the colour convention and the language.
        fresh->setLook(color, chipTexts[i].label);
    }
    // With the same key the groups and built cards still hold, so they are kept.
    if (key == m_key)
        return;
    // Key and groups are replaced before setItemCount(), because the collection's item key and
    // builder callbacks read both.
    m_key = key;
    m_groups = confluenceGroups(section, filters, state.confluenceDirectionFilter(), state.symbol().value_or(QString()));
    if (m_groups.empty()) {
        m_cards->setItemCount(0);
        m_area->setCurrentWidget(m_noGroups);
        return;
    }
    m_area->setCurrentWidget(m_cards);
    m_cards->setItemCount(int(m_groups.size()));
}

QWidget *ScannerConfluenceView::buildCard(int index)
{
    // An index outside the groups still yields an empty widget, so the builder never returns null.
    if (index < 0 || size_t(index) >= m_groups.size())
        return new QWidget;
    const ConfluenceGroup &group = m_groups[size_t(index)];
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    auto *card = new QWidget(m_cards->cardParent());
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, ui::kSpacingXs, 0, ui::kSpacingXs);
    column->setSpacing(ui::kSpacingXs);
    if (m_allCoins) {
        auto *symbol = new ui::PaintedText(group.symbol);
        symbol->setTextStyle(ui::scaledFontSize(ui::isCompactLayout(this), kSymbolFont), kSymbolWeight);
        symbol->setColor(ui::theme().colors().primary);
        symbol->setMaxLines(1);
        column->addWidget(symbol);
    }
    auto *tiles = ui::keyed(new QWidget, rowKey(group.symbol));
    auto *flow = new ui::FlowLayout(tiles, kTileGap, kTileGap);
    QPointer<ScannerIntelligenceState> guard(&m_state);
    for (const ScannerConfluenceRow *row : group.rows) {
        auto *tile = new ConfluenceTile(l, *row, group.symbol);
        // Coin and timeframe are copied into the click handler because m_groups may be replaced
        // while the tile exists. A missing timeframe is passed on as missing, not as the dash on
        // the tile.
        const std::optional<QString> tf = row->timeframe;
        const QString symbol = group.symbol;
        connect(tile, &QAbstractButton::clicked, this, [guard, symbol, tf] {
            if (guard)
                guard->openTimeframeInReplay(symbol, tf);
        });
        flow->addWidget(tile);
    }
    column->addWidget(tiles);
    return card;
}

} // namespace sig
