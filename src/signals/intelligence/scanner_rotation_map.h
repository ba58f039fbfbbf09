#pragma once
// The Rotation Map section: one row per coin of the limited leaderboard (after the coin filter),
// one column per reading time of every rotation reading whatever its coin, each cell tinted with
// the reading's direction colour (stronger with a higher confidence) and framed in the caution
// colour when it carries events. One painted grid, never a widget per cell: only the cells in view
// are painted, and the tooltip and the click find their cell by hit test. The horizontal scroll
// bar is the state's rotation scroll (it moves to the end after a section switch and a load).
#include "signals/intelligence/scanner_intelligence_types.h"
#include "signals/intelligence/scanner_row_shaping.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

class QPainter;

namespace l10n { class AppLocalizations; }

namespace sig {

class ScannerIntelligenceState;

// Rows, columns and the cell lookup of a reply (pointers into its rotation section).
struct RotationMap {
    bool hasReadings = false;
    const ScannerRotationSection *rotation = nullptr;  // the section the cells point into
    QStringList rows;     // the coins, in leaderboard order
    QStringList columns;  // the reading times, oldest first
    std::vector<const ScannerRotationReading *> cells;  // rows x columns, row by row; null: no reading

    int rowCount() const { return int(rows.size()); }
    int columnCount() const { return int(columns.size()); }
    const ScannerRotationReading *cell(int row, int column) const { return cells[size_t(row) * size_t(columns.size()) + size_t(column)]; }
};

// Columns ordered by instant where both texts are ISO date-times, by text otherwise; a later
// reading of the same coin and time replaces an earlier one.
RotationMap buildRotationMap(const ScannerIntelligenceReply &reply QV_LIFETIMEBOUND, const ScannerRowFilters &filters);

// Every max(1, floor(n / 6))-th column carries a label.
bool rotationColumnLabelled(int column, int columnCount);
// The hour and minute of a reading time in the user's time zone `timeZone`
// (widget_kit::timeOfDayText); a text that is no time as it came.
QString rotationColumnLabel(const QString &timestamp, const QString &timeZone);
// 0.2 + confidence / 140 (the reading's confidence is clamped to [0, 100], 0 when unreadable).
double rotationCellOpacity(const ScannerRotationReading &reading);
// The five lines of a cell's tooltip, as plain text; the reading's time in the user's zone `timeZone`.
QString rotationCellToolTip(const l10n::AppLocalizations &l, const QString &supportLabel, const QString &resistanceLabel,
                            const ScannerRotationSection &rotation, const ScannerRotationReading &reading,
                            const QString &timeZone);

// The sizes of the grid: L(20) x L(26) cells with a margin of 1, an L(92) coin column and an
// L(26) header row (L: the length itself in the compact layout, x 14/11 otherwise).
struct RotationMapGeometry {
    double cellWidth = 20;
    double cellHeight = 26;
    double coinWidth = 92;
    double headerHeight = 26;

    double columnWidth() const { return cellWidth + 2; }
    double rowHeight() const { return cellHeight + 2; }
    QSizeF contentSize(int rows, int columns) const;
};
RotationMapGeometry rotationMapGeometry(bool compact);

// A grid cell: row and column.
struct RotationCellRef {
    int row = -1;
    int column = -1;
    bool operator==(const RotationCellRef &) const = default;
};

// Paints the part of the map a viewport shows, scrolled by `scroll` (the horizontal offset moves
// the cells and the header's labels, the vertical one everything). Colours and fonts are the
// caller's; the cell images are made once per colour and opacity step and reused.
class RotationMapPainter {
public:
    RotationMapGeometry geometry;
    QColor textColor;
    QColor mutedColor;
    QColor cautionColor;
    QColor focusColor;
    QFont labelFont;  // the column labels
    QFont coinFont;   // the coin labels
    QString timeZone; // the user's, in which the column labels show

    void paint(QPainter &painter, const RotationMap &map, const QSize &viewport, const QPoint &scroll,
               std::optional<RotationCellRef> focused = std::nullopt);
    // Drops the cell images (after a colour or a size change).
    void clearCache();

private:
    const QImage &fillImage(const QColor &color, qreal ratio);
    const QImage &frameImage(qreal ratio);

    struct Sprite {
        QRgb color;
        QImage image;
    };
    std::deque<Sprite> m_fills;  // stable: a paint holds references to its images
    QHash<QRgb, int> m_fillIndex;
    QImage m_frame;
    QSizeF m_spriteCell;
    qreal m_spriteRatio = 0;
};

// The cell under a viewport point; none over the coin column, the header or an empty area.
std::optional<RotationCellRef> rotationCellAt(const RotationMapGeometry &geometry, const RotationMap &map,
                                              const QPointF &viewportPoint, const QPoint &scroll);

class RotationMapView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr char kKey[] = "scanner-rotation-map";

    explicit RotationMapView(ScannerIntelligenceState &state, QWidget *parent = nullptr);
    ~RotationMapView() override;

    // Rebuilds the rows, columns and cells when the reply or a filter moved.
    void show(const ScannerIntelligenceState &state);
    const RotationMap &map() const { return m_map; }
    const RotationMapGeometry &geometry() const { return m_painter.geometry; }
    // The tooltip of a viewport point (empty over no cell).
    QString toolTipAt(const QPoint &viewportPoint) const;
    std::optional<RotationCellRef> focusedCell() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateLook();
    void updateRanges();
    void open(const RotationCellRef &cell);
    void ensureVisible(const RotationCellRef &cell);
    QPoint scroll() const;

    // The page owns the state and may release it before its child widgets.
    QPointer<ScannerIntelligenceState> m_state;
    RotationMap m_map;
    RotationMapPainter m_painter;
    std::optional<RotationCellRef> m_focused;
    QString m_key;
};

} // namespace sig
