/*
 * Turns one insight record into a header of chips and framed tiles in two stages. A pure function
 * first reduces the record to texts and colours, then the constructor creates one widget per model
 * entry. After that the widgets stay the same: a resize only moves the existing tiles between grid
 * cells, and both the constructor and the resize handler do this through placeTiles. Showing
 * another record takes a new header.
 */
#include "analytics/price_oi/price_oi_insight_card.h"

#include "analytics/price_oi/price_oi_formats.h"
#include "analytics/price_oi/price_oi_types.h"
#include "l10n/catalogue.h"
#include "signal_vocabulary/label_formatters.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/rounded_box.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/painted_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace analytics {

InsightHeaderModel buildInsightHeaderModel(const l10n::AppLocalizations &l, const PriceOiInsight &latest,
                                           const QColor &mutedColor)
{
    InsightHeaderModel model;
    const QColor actionColor = priceOiActionColor(latest.marketAction);
    // The regime chip takes the colour of the market action, not one of its own, so the first two
    // chips match. Only the score chip is coloured by the composite bias.
    model.chips = {
        {priceOiRegimeLabel(l, latest.regime), actionColor},
        {l.poiMarketAction() + QStringLiteral(": ") + priceOiActionLabel(l, latest.marketAction), actionColor},
        {l.poiCompositeScore() + QStringLiteral(": ") + formatSignedScore(latest.compositeScore),
         priceOiBiasColor(latest.compositeBias)},
    };
    MetricTileModel price{QStringLiteral("price_change"), l.poiPriceChange(), formatChangePct(latest.priceChangePct),
                          priceOiMoveColor(latest.priceDirection), std::nullopt};
    MetricTileModel oi{QStringLiteral("stacked_line_chart"), l.poiOpenInterest(), formatChangePct(latest.oiChangePct),
                       priceOiMoveColor(latest.oiDirection), std::nullopt};
    // Without a value change the subtitle stays unset, and MetricTile then creates no third text
    // at all.
    if (latest.oiValueChangePct)
        oi.subtitle = l.poiUsdtValue(formatChangePct(*latest.oiValueChangePct));
    const bool confirmed = latest.cvdConfirmed;
    // The text comes from cvdDirectionText but the colour below from cvdDirection, two separate
    // fields. The direction is shown even when unconfirmed; confirmation adds the tick and
    // replaces the muted colour with the bias colour.
    QString cvdText = sig::formatDirection(l, sig::SignalValue(latest.cvdDirectionText), QStringLiteral("-"));
    if (confirmed)
        cvdText += QStringLiteral(" ✓");
    MetricTileModel cvdTile{QStringLiteral("verified"), l.poiCvdConfirmation(), cvdText,
                            confirmed ? priceOiBiasColor(latest.cvdDirection) : mutedColor, std::nullopt};
    MetricTileModel funding{QStringLiteral("payments"), l.poiFundingRate(), formatFundingRatePct(latest.fundingRatePct),
                            fundingRiskColor(latest.fundingRisk), fundingRiskLabel(l, latest.fundingRisk)};
    // The position in this list becomes both the number in the tile's object name and its grid
    // cell, so reordering changes both.
    model.tiles = {price, oi, cvdTile, funding};
    return model;
}

int insightTileColumns(int width)
{
    // The limit is inclusive: 520 gives four columns, 519 gives two.
    return width >= kPriceOiTilesFourFrom ? 4 : 2;
}

MetricTile::MetricTile(const MetricTileModel &model, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ui::kSpacingS, ui::kSpacingS, ui::kSpacingS, ui::kSpacingS);
    row->setSpacing(ui::kSpacingS);
    auto *icon = new QLabel;
    icon->setPixmap(ui::materialIcon(model.icon, model.color, kPriceOiTileIconSize).pixmap(kPriceOiTileIconSize));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(ui::kSpacingXxs);
    // Builds one text line of the tile. Passing no colour selects the muted tone, as the label and
    // subtitle do; the value passes the model's colour.
    const auto text = [this](const QString &value, double px, int weight, std::optional<QColor> color) {
        auto *t = new ui::PaintedText(value);
        t->setTextStyle(ui::scaledFontSize(this, px), weight);
        if (color)
            t->setColor(color);
        else
            t->setTone(ui::Tone::Muted);
        t->setMaxLines(2);
        return t;
    };
    texts->addWidget(text(model.label, 10, QFont::Normal, std::nullopt));
    m_value = text(model.value, 12, QFont::Bold, model.color);
    texts->addWidget(m_value);
    if (model.subtitle) {
        m_subtitle = text(*model.subtitle, 10, QFont::Normal, std::nullopt);
        texts->addWidget(m_subtitle);
    }
    // Takes up spare height, so the texts stay at the top beside the icon when a neighbour in the
    // same grid row is taller, for example because it has a subtitle.
    texts->addStretch(1);
    row->addLayout(texts, 1);
}

void MetricTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    ui::paintRoundedBox(p, QRectF(rect()), {QColor(), ui::theme().colors().outlineVariant, ui::kRadiusM});
}

PriceOiInsightHeader::PriceOiInsightHeader(const PriceOiInsight &latest, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(kKey));
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    const InsightHeaderModel model = buildInsightHeaderModel(l, latest, ui::theme().colors().onSurfaceVariant);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::kSpacingS);
    auto *chipRow = new QWidget;
    auto *flow = new ui::FlowLayout(chipRow, kPriceOiChipGap, kPriceOiChipGap);
    // Numbers the chips from 0 and is reset before the tiles, so each prefix has its own count.
    int index = 0;
    for (const InsightChipModel &chip : model.chips) {
        auto *c = new ui::InfoChip(chip.text, chip.color);
        c->setChipSize(ui::AppChipSize::Regular);
        c->setMaxWidth(kPriceOiChipMaxWidth);
        c->setObjectName(QString::fromLatin1(kChipPrefix) + QString::number(index++));
        flow->addWidget(c);
        m_chips.append(c);
    }
    column->addWidget(chipRow);
    auto *tiles = new QWidget;
    m_grid = new QGridLayout(tiles);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(ui::kSpacingS);
    index = 0;
    for (const MetricTileModel &tile : model.tiles) {
        // Created without a parent: the tile gets one only when placeTiles adds it to the grid, so
        // m_tiles must be filled before that call.
        auto *t = new MetricTile(tile);
        t->setObjectName(QString::fromLatin1(kTilePrefix) + QString::number(index++));
        m_tiles.append(t);
    }
    column->addWidget(tiles);
    // m_columns is still 0 here, so this first call always passes the early return and places the
    // tiles. The width is provisional before layout; resizeEvent corrects the arrangement later.
    placeTiles(insightTileColumns(width()));
}

void PriceOiInsightHeader::placeTiles(int columns)
{
    // Most resizes do not cross the limit, and this keeps them from rebuilding the grid.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Every tile leaves the grid before any is placed again, so no cell keeps an entry of the old
    // arrangement. removeWidget does not delete the tile or change its parent.
    for (MetricTile *tile : m_tiles)
        m_grid->removeWidget(tile);
    // Fills row by row: tile 2 stands at row 0, column 2 with four columns, and at row 1, column 0
    // with two.
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles[i], i / columns, i % columns);
    // Runs over all four columns, not just those in use. Otherwise columns 2 and 3 would keep
    // their stretch after a change from four to two and hold half the width empty.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

void PriceOiInsightHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTiles(insightTileColumns(width()));
}

} // namespace analytics
