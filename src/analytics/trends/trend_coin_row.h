#pragma once
// One coin of Trend Tracker's coins view: the header (the symbol link, the stage and status chips,
// the intraday side and score), the note, the intraday sparkline and the evidence cells. Every
// text is plain text. The sparkline maps the pointer to the nearest reading and hands it to the
// state's hover; a hover change repaints only the sparklines whose cursor moved.
#include "analytics/trends/trend_tracker_types.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace widget_kit { struct TrendSparklinePainter; }

namespace analytics {

class TrendTrackerState;

inline constexpr int kTrendSparklineHeight = 32;
inline constexpr int kTrendSparklineCompactHeight = 26;
inline constexpr int kTrendCompactWidth = 600;

// What every row of one build shares.
struct TrendRowContext {
    TrendTrackerState *state = nullptr;
    // The coins view's area: hover positions are in its coordinates.
    QPointer<QWidget> area;
    TrendReply reply;  // keeps the rows alive
    int windowHours = kTrendDefaultWindowHours;
    bool compact = false;
    std::function<void(const QString &symbol)> onOpenCoin;
};

// The symbol in the link style (bold, underlined, the primary colour, one line); a click, Enter or
// Space calls `onOpen` with the trimmed symbol. An empty symbol is plain text and takes no focus.
class TrendSymbolLink : public QWidget {
    Q_OBJECT
public:
    TrendSymbolLink(const QString &symbol, const QString &tip, std::function<void(const QString &)> onOpen,
                    QWidget *parent = nullptr);
    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QFont linkFont() const;
    QString m_symbol;
    std::function<void(const QString &)> m_onOpen;
};

// The painter of a row's sparkline in the current colours, with its hovered index.
widget_kit::TrendSparklinePainter trendSparklinePainter(std::vector<double> values, std::optional<int> hovered);

// The sparkline of one row, keyed "trend-sparkline:" + symbol.
class TrendSparkline : public QWidget {
    Q_OBJECT
public:
    TrendSparkline(const TrendRowContext &context, TrendRow row, QWidget *parent = nullptr);

    const std::vector<double> &values() const { return m_values; }
    // The hovered index when the hover is this row's.
    std::optional<int> hoveredIndex() const;
    // The painter of the current look.
    widget_kit::TrendSparklinePainter painter() const;
    // Maps a position on the sparkline to its point and stores the hover.
    void updateSparklineHover(const QPointF &position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void onHoverChanged();

    TrendRowContext m_context;
    TrendRow m_row;
    QString m_symbol;
    std::vector<double> m_values;
    std::optional<int> m_painted;  // the cursor of the last update
};

// The card of one row, keyed "trend-tracker-row:" + symbol.
QWidget *buildTrendCoinRow(const TrendRowContext &context, TrendRow row);

} // namespace analytics
