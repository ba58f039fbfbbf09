#pragma once
// The Tile view of Scanner Signal Insights: one row of tiles per timeframe, one column per
// observation time, each tile coloured by its trend at a strength from its confidence. The grid is
// one painted widget; the timeframe column stays in place while the tiles scroll sideways.
#include "signals/insights/scanner_insights_types.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>
#include <optional>
#include <vector>

class QPainter;
class QMouseEvent;
class QScrollArea;
class QScrollBar;

namespace l10n { class AppLocalizations; }

namespace sig {

class ScannerSignalAnalysisState;

inline constexpr int kInsightTileTimeframeColumn = 44;
inline constexpr int kInsightTileWidth = 20;
inline constexpr int kInsightTileMargin = 2;
inline constexpr int kInsightTileRadius = 2;
inline constexpr int kInsightTileRowHeight = 28;
inline constexpr int kInsightTileHeaderHeight = 22;
inline constexpr int kInsightTileLabelFontPx = 10;
inline constexpr int kInsightTileInsetLeft = 8;
inline constexpr int kInsightTileInsetTop = 10;
inline constexpr int kInsightTileInsetRight = 8;
inline constexpr int kInsightTileInsetBottom = 8;

// The grid's row order of a timeframe: its place among the known timeframes, -1 for any other
// (so unknown timeframes come first).
int tileTimeframePosition(const QString &timeframe);

// Rows by timeframe, columns by timestamp text; a later reading fills a cell an earlier one held.
struct ScannerTileGrid {
    QStringList timeframes;
    QStringList timestamps;
    std::shared_ptr<const ScannerTileReadings> readings;
    std::vector<const ScannerTileReading *> cells; // timeframes x timestamps, row by row (into readings)

    int rowCount() const { return int(timeframes.size()); }
    int columnCount() const { return int(timestamps.size()); }
    const ScannerTileReading *cell(int row, int column) const { return cells[size_t(row) * size_t(columnCount()) + size_t(column)]; }
    // The tooltip's fields of a cell's reading, read from its row.
    ScannerTileDetails detailsOf(const ScannerTileReading &reading) const;
};
ScannerTileGrid buildScannerTileGrid(std::shared_ptr<const ScannerTileReadings> readings);

// Every how many columns a header label is shown: max(ceil(columns / 5), 4).
int tileLabelInterval(int columns);
// Whether column `index` of `columns` carries a label: the first, every interval, and the last
// when it is at least 4 columns past the previous label.
bool tileColumnLabelled(int index, int columns);
// A reading's fill opacity: 0.3 + 0.7 x its confidence (0..100) as a fraction.
double tileFillOpacity(const ScannerTileReading &row);
// The rising colour for BULLISH, the falling one for BEARISH (any case), else the neutral role.
QColor tileTrendColor(const ScannerTileReading &row);
// The tile's tooltip lines, joined by line breaks.
QString scannerTileTooltipText(const l10n::AppLocalizations &l, const ScannerTileDetails &row, const QString &timeZone = QString());

// The painted grid: the fixed timeframe column, the header labels and the visible tiles.
class ScannerTileCanvas : public QWidget {
    Q_OBJECT
public:
    // The column times show in `timeZone` (the user's).
    explicit ScannerTileCanvas(ScannerTileGrid grid, const QString &timeZone = QString(), QWidget *parent = nullptr);
    // Where a drag over the grid goes: the state's older-history drag and the sideways scroll.
    void setDragSink(ScannerSignalAnalysisState *state, QScrollBar *bar);
    const ScannerTileGrid &grid() const { return m_grid; }
    // The grid's own width (the tiles, the timeframe column and its 62 px of room).
    int contentWidth() const;
    void setScrollOffset(int offset);
    int scrollOffset() const { return m_offset; }
    // The cell under a point of the canvas, or nothing.
    const ScannerTileReading *cellAt(QPoint pos) const;
    int rowHeight() const;
    int headerHeight() const;
    // Paints the part of the grid inside `dirty` (the widget's paint event, and benchmarks).
    void paintGrid(QPainter &p, const QRect &dirty) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ScannerTileGrid m_grid;
    QString m_timeZone;
    ScannerSignalAnalysisState *m_state = nullptr;
    QScrollBar *m_bar = nullptr;
    std::optional<double> m_lastX;
    QStringList m_labels; // per column: the short time or empty
    // Per cell, read once: the trend (0 none, 1 rising, 2 falling, 3 neutral) and the fill alpha.
    struct Look {
        quint8 trend = 0;
        quint8 alpha = 0;
    };
    std::vector<Look> m_looks;
    // Each look's tile painted once (antialiased shapes cost far more than a small blit), kept
    // while the colours, the row height and the pixel ratio stay.
    const QImage &stamp(int trend, int alpha, const QColor *colours, int rowHeight, qreal ratio) const;
    mutable QHash<int, QImage> m_stamps;
    mutable QString m_stampsKey;
    // The tiles of kTileChunkColumns columns, every row, painted from the stamps into one picture
    // (a scroll step then blits a few pictures, not a stamp per tile), the latest few kept while
    // the stamps are.
    static constexpr int kTileChunkColumns = 32;
    static constexpr size_t kKeptTileChunks = 6;
    const QImage &tileChunk(int chunk, const QColor *colours, int rowHeight, qreal ratio) const;
    mutable std::vector<std::pair<int, QImage>> m_chunks; // the most recently used last
    int m_offset = 0;
};

// The grid in its vertical scroll area with the sideways scroll bar below.
class ScannerTilesView : public QWidget {
    Q_OBJECT
public:
    static constexpr char kVerticalScrollKey[] = "scanner-analysis-tiles-vertical-scroll";
    static constexpr char kCanvasKey[] = "scanner-analysis-tiles";

    // With a state, the grid's drags and scrolls near its oldest end ask it for older history.
    explicit ScannerTilesView(std::shared_ptr<const ScannerTileReadings> readings, ScannerSignalAnalysisState *state = nullptr,
                              QWidget *parent = nullptr);
    ScannerTileCanvas *canvas() const { return m_canvas; }
    QScrollBar *horizontalBar() const { return m_bar; }
    // Scrolls to the newest (right) end.
    void scrollToNewest();
    // Keeps the scroll offset `offset` (after older rows were merged).
    void keepScrollOffset(int offset);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateRange();

    QScrollArea *m_area = nullptr;
    ScannerTileCanvas *m_canvas = nullptr;
    QScrollBar *m_bar = nullptr;
    bool m_atNewest = true;
};

} // namespace sig
