#pragma once
// The tiles of one coin, painted in one widget (a heat map of 200 coins × 10 timeframes is too
// many for a widget per tile): fixed boxes wrapped with 6 px between tiles and lines, each with
// its timeframe, status icon and label and (complete rows) the rounded score. The widget answers
// the tooltip (plain text) and the tap of each tile; tests read the tiles through tiles().
#include "analytics/pulse/market_pulse_tiles.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace analytics {

inline constexpr int kPulseTileWidth = 108;
inline constexpr int kPulseTileHeight = 54;
inline constexpr int kPulseTileGap = 6;
inline constexpr double kPulseTileFontPx = 10;

struct PulseTile {
    QString timeframe;
    PulseTileStatus status;
    QString score;    // empty unless the row is complete
    QString tooltip;  // plain text; empty: asked of the strip's tooltip source when shown
    bool hasRow = false;
    bool tappable = false;
};

class PulseTileStrip : public QWidget {
    Q_OBJECT
public:
    explicit PulseTileStrip(QWidget *parent = nullptr);

    void setTiles(std::vector<PulseTile> tiles, std::function<void(int index)> onTap);
    const std::vector<PulseTile> &tiles() const { return m_tiles; }
    // Tooltips made only when one is shown (a map of 2,000 tiles shows few of them).
    void setTooltipSource(std::function<QString(int index)> source) { m_tooltipSource = std::move(source); }
    QString tooltipAt(int index) const;
    // The tile under a point, or -1.
    int tileAt(const QPoint &point) const;
    QRect tileRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int columns(int width) const;

    std::vector<PulseTile> m_tiles;
    std::function<void(int)> m_onTap;
    std::function<QString(int)> m_tooltipSource;
    int m_focused = 0;
};

} // namespace analytics
