/*
 * Lays out one tile per funnel stage and a closing tile of post-breakout chips in a grid whose
 * column count follows the width. show() compares a key of data revision, coin filter and
 * compactness with the last one and calls rebuild() when it differs; resizeEvent() does so when
 * the column count changes. rebuild() deletes the old tiles and makes new ones from the state, so
 * no tile is updated in place. The free functions hold the counting, the texts and the colours and
 * need no view.
 */
#include "signals/intelligence/scanner_funnel_view.h"

#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "signals/intelligence/scanner_intelligence_state.h"
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_row_shaping.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "ui/widgets/painted_text.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace sig {


namespace funnel_view_parts {

inline constexpr double kTintFill = 0.08;
inline constexpr double kTintBorder = 0.45;

// Codes are matched by text, and a code that matches none of the four falls through to the failed
// title. A stage added to kFunnelStages needs its own branch here and in funnelStageColor(), or it
// would pass for a failed breakout.
QString stageTitle(const l10n::AppLocalizations &l, const FunnelStage &stage)
{
    const QLatin1String code(stage.code);
    if (code == QLatin1String("EARLY"))
        return l.siFunnelEarly();
    if (code == QLatin1String("WATCH"))
        return l.siFunnelWatch();
    if (code == QLatin1String("BREAKOUT"))
        return l.siFunnelBreakouts();
    if (code == QLatin1String("CONFIRMED"))
        return l.siFunnelConfirmed();
    return l.siFunnelFailed();
}

QLabel *iconLabel(const QString &name, const QColor &color)
{
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(name, color, ui::kIconSize).pixmap(ui::kIconSize, ui::kIconSize));
    return icon;
}

QColor postBreakoutColor()
{
    return settings::currentMarketColorScheme().upColor(QColor(0x14, 0xB8, 0xA6), QColor(0xEF, 0x44, 0x44));
}

} // namespace funnel_view_parts

using namespace funnel_view_parts;

std::pair<qint64, qint64> funnelStageCounts(const ScannerFunnel &funnel, const FunnelStage &stage)
{
    // stageCounts runs parallel to kFunnelStages: the position of the matching code is the index
    // of its long and short counts, so the two must keep the same order. An unknown code gives 0
    // and 0.
    for (size_t i = 0; i < kFunnelStages.size(); ++i)
        if (qstrcmp(kFunnelStages[i].code, stage.code) == 0)
            return funnel.stageCounts[i];
    return {0, 0};
}

// Counts coins, not events: a coin with 3 long and 2 short events adds 1, a coin with none adds
// nothing. A filter coin that is absent from bySymbol gives 0.
int countFunnelStageSymbols(const ScannerFunnelSection &section, const QString &rotationSymbolFilter, const FunnelStage &stage)
{
    int count = 0;
    const bool all = rotationSymbolFilter == QLatin1String("ALL");
    for (const auto &[symbol, funnel] : section.bySymbol) {
        if (!all && symbol != rotationSymbolFilter)
            continue;
        const auto [longCount, shortCount] = funnelStageCounts(funnel, stage);
        if (longCount + shortCount > 0)
            ++count;
    }
    return count;
}

QString postBreakoutChipText(const ScannerFunnel &funnel, int minutes)
{
    ScannerFollowThrough horizon;
    for (size_t i = 0; i < kFunnelHorizons.size(); ++i)
        if (kFunnelHorizons[i] == minutes)
            horizon = funnel.followThrough[i];
    // The rates are percentages already and are just rounded: 58.3 gives "58%" and an average of
    // 0.418 gives "0.42%".
    const QString successText = horizon.successRate ? numtext::fixed(*horizon.successRate, 0) + QLatin1Char('%') : QStringLiteral("—");
    const QString averageText = horizon.averageReturnPct ? numtext::fixed(*horizon.averageReturnPct, 2) + QLatin1Char('%') : QString();
    return QString::number(minutes) + QStringLiteral("m  ") + successText + QStringLiteral("  ") + averageText;
}

// EARLY and CONFIRMED ask for the same Info role and differ only in the colour passed beside it.
QColor funnelStageColor(const FunnelStage &stage)
{
    const QLatin1String code(stage.code);
    if (code == QLatin1String("EARLY"))
        return settings::chartRoleColor(settings::ChartColor::Info, QColor(0x38, 0xBD, 0xF8));
    if (code == QLatin1String("WATCH"))
        return settings::chartRoleColor(settings::ChartColor::Caution, QColor(0xF5, 0x9E, 0x0B));
    if (code == QLatin1String("BREAKOUT"))
        return settings::chartRoleColor(settings::ChartColor::Special, QColor(0x8B, 0x5C, 0xF6));
    if (code == QLatin1String("CONFIRMED"))
        return settings::chartRoleColor(settings::ChartColor::Info, QColor(0x06, 0xB6, 0xD4));
    return settings::chartRoleColor(settings::ChartColor::Warning, QColor(0xF9, 0x73, 0x16));
}

// The limits are inclusive: 1100 gives 3 and 1099 gives 2. The result is never below 1, even for
// width 0, which rebuild() relies on when it divides by it.
int sectionGridColumns(int width)
{
    if (width >= 1100)
        return 3;
    if (width >= 700)
        return 2;
    return 1;
}

TintedTile::TintedTile(const QColor &tint, QWidget *parent) : QAbstractButton(parent), m_tint(tint)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TintedTile::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

QSize TintedTile::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(ui::kActionWidth, kFunnelTileMinHeight);
}

void TintedTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Keyboard focus shows in the border, which goes from partial to full opacity; the fill stays
    // the same.
    ui::paintRoundedBox(painter, QRectF(rect()),
                        {ui::withAlpha(m_tint, kTintFill), ui::withAlpha(m_tint, hasFocus() ? 1.0 : kTintBorder), ui::kRadiusM});
}

// Builds the empty frame. m_columns starts at 0, which sectionGridColumns() never returns, so the
// first resize or show() finds a difference and fills the grid.
ScannerFunnelView::ScannerFunnelView(ScannerIntelligenceState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    m_grid = new QGridLayout(m_content);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kSectionGridGap);
    outer->addWidget(m_content);
    outer->addStretch(1);
}

void ScannerFunnelView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The tiles are made anew when a column limit is crossed: growing from 800 to 1000 keeps 2
    // columns and leaves them alone.
    if (sectionGridColumns(width()) != m_columns)
        rebuild();
}

void ScannerFunnelView::show(const ScannerIntelligenceState &state)
{
    // Revision 7, filter ALL and a layout that is not compact give "7|ALL|0". The key comes from
    // the argument while rebuild() reads m_state, so both must be the same state object.
    const QString key = QString::number(state.dataRevision()) + QLatin1Char('|') + state.rotationSymbolFilter()
                        + QLatin1Char('|') + QString::number(int(ui::isCompactLayout(this)));
    if (key == m_key && m_columns == sectionGridColumns(width()))
        return;
    m_key = key;
    rebuild();
}

void ScannerFunnelView::rebuild()
{
    m_columns = sectionGridColumns(width());
    // takeAt() hands over the layout item but not the widget in it, so both are deleted, the
    // widget first because the item is what leads to it. The labels and layouts inside a tile go
    // with it as its children.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Used while the state has no data, so the tiles still appear. `section` may refer to it, so
    // it has to live until the end of the function.
    const ScannerFunnelSection none;
    const ScannerFunnelSection &section = m_state.data() ? m_state.data()->funnel : none;
    const ScannerFunnel funnel = funnelData(section, m_state.rowFilters());
    const int tileHeight = int(ui::layoutScaled(ui::isCompactLayout(this), width() >= 600 ? kFunnelTileHeightWide : kFunnelTileHeightNarrow));
    QPointer<ScannerIntelligenceState> state(&m_state);
    int index = 0;
    const auto place = [&](QWidget *tile) {
        // Scaling can bring the height under the minimum, so it is raised back here. Tiles fill
        // row by row: with 3 columns, index 4 lands in row 1, column 1.
        tile->setFixedHeight(std::max(tileHeight, kFunnelTileMinHeight));
        m_grid->addWidget(tile, index / m_columns, index % m_columns);
        ++index;
    };
    for (const FunnelStage &stage : kFunnelStages) {
        const QColor color = funnelStageColor(stage);
        auto *tile = ui::keyed(new TintedTile(color), stageKey(QString::fromLatin1(stage.code)));
        const QString title = stageTitle(l, stage);
        tile->setAccessibleName(title);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
        column->setSpacing(ui::kSpacingXs);
        column->addWidget(iconLabel(QString::fromLatin1(stage.icon), color));
        column->addWidget(ui::label(ui::TextRole::BodyStrong, title));
        auto *symbols = new ui::PaintedText(
            l.siFunnelSymbols(QString::number(countFunnelStageSymbols(section, m_state.rotationSymbolFilter(), stage))));
        const ui::TextStyle headline = ui::textStyle(ui::TextRole::Headline);
        symbols->setTextStyle(headline.px, QFont::Bold);
        symbols->setColor(color);
        symbols->setMaxLines(1);
        column->addWidget(symbols);
        const auto [longCount, shortCount] = funnelStageCounts(funnel, stage);
        auto *facts = new QWidget;
        auto *flow = new ui::FlowLayout(facts, ui::kSpacingM, ui::kSpacingXs);
        flow->addWidget(ui::label(ui::TextRole::BodySmall, l.siFunnelEvents(QString::number(longCount + shortCount)), ui::Tone::Muted));
        flow->addWidget(ui::label(ui::TextRole::BodySmall, l.siFunnelBullish(QString::number(longCount)), ui::Tone::Muted));
        flow->addWidget(ui::label(ui::TextRole::BodySmall, l.siFunnelBearish(QString::number(shortCount)), ui::Tone::Muted));
        column->addWidget(facts);
        column->addStretch(1);
        const QString code = QString::fromLatin1(stage.code);
        // The handler keeps its own copy of the code and a QPointer, so a click depends neither on
        // the loop variable nor on a living state.
        connect(tile, &QAbstractButton::clicked, this, [state, code] {
            if (state)
                state->openFunnelStage(code);
        });
        place(tile);
    }
    const QColor post = postBreakoutColor();
    auto *tile = ui::keyed(new TintedTile(post), QString::fromLatin1(kPostBreakout));
    tile->setEnabled(true);
    // This tile is for display: nothing is connected to clicked, and NoFocus undoes the
    // StrongFocus set by the constructor, so Tab passes over it.
    tile->setFocusPolicy(Qt::NoFocus);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(ui::kSpacingM, ui::kSpacingM, ui::kSpacingM, ui::kSpacingM);
    column->setSpacing(ui::kSpacingXs);
    column->addWidget(iconLabel(QStringLiteral("timeline"), post));
    column->addWidget(ui::label(ui::TextRole::BodyStrong, l.siFunnelPostBreakout()));
    auto *chips = new QWidget;
    auto *flow = new ui::FlowLayout(chips, ui::kSpacingS, ui::kSpacingS);
    for (int minutes : kFunnelHorizons)
        flow->addWidget(new ui::InfoChip(postBreakoutChipText(funnel, minutes), ui::theme().colors().outline));
    column->addWidget(chips);
    column->addStretch(1);
    place(tile);
    for (int c = 0; c < m_columns; ++c)
        m_grid->setColumnStretch(c, 1);
}

} // namespace sig
