#pragma once
// The Overview's upper part: three chips (regime, market action, composite score) and four metric
// tiles (price change, open interest, CVD confirmation, funding rate) of one insight record.
// Built anew from the record; the tiles stand four in a row from 520 px of width, two below.
#include "analytics/price_oi/price_oi_types.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;

namespace l10n { class AppLocalizations; }
namespace ui { class InfoChip; class PaintedText; }

namespace analytics {

inline constexpr int kPriceOiTilesFourFrom = 520;
inline constexpr int kPriceOiChipMaxWidth = 280;
inline constexpr int kPriceOiChipGap = 6;
inline constexpr int kPriceOiTileIconSize = 16;

// What one tile shows (pure, for the card and its tests).
struct MetricTileModel {
    QString icon;
    QString label;
    QString value;
    QColor color;
    std::optional<QString> subtitle;
};
struct InsightChipModel {
    QString text;
    QColor color;
};
struct InsightHeaderModel {
    QList<InsightChipModel> chips;  // regime, market action, composite score
    QList<MetricTileModel> tiles;   // price, open interest, CVD, funding
};
InsightHeaderModel buildInsightHeaderModel(const l10n::AppLocalizations &l, const PriceOiInsight &latest,
                                           const QColor &mutedColor);
// Tiles per row for the width available to them.
int insightTileColumns(int width);

// One framed tile: the icon beside the label, the value and the subtitle (two lines each).
class MetricTile : public QWidget {
    Q_OBJECT
public:
    explicit MetricTile(const MetricTileModel &model, QWidget *parent = nullptr);
    ui::PaintedText *valueText() const { return m_value; }
    ui::PaintedText *subtitleText() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::PaintedText *m_value = nullptr;
    ui::PaintedText *m_subtitle = nullptr;
};

class PriceOiInsightHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-oi-insight-header";
    static constexpr char kChipPrefix[] = "price-oi-insight-chip:";  // + 0, 1, 2
    static constexpr char kTilePrefix[] = "price-oi-insight-tile:";  // + 0..3

    PriceOiInsightHeader(const PriceOiInsight &latest, QWidget *parent = nullptr);
    int columns() const { return m_columns; }
    QList<MetricTile *> tiles() const { return m_tiles; }
    QList<ui::InfoChip *> chips() const { return m_chips; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTiles(int columns);

    QGridLayout *m_grid = nullptr;
    QList<MetricTile *> m_tiles;
    QList<ui::InfoChip *> m_chips;
    int m_columns = 0;
};

} // namespace analytics
