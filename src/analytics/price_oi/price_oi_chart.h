#pragma once
// The Line chart view of Price / OI Insights: price change and OI change per row on one percent
// axis (symmetric, ±1.2 × the largest change, at least ±1.2), a marker where the regime changed in
// the row's market-action colour, the zero line above the lines, a dashed selection line with the
// row's time, and a reading box of the selected (else the newest) row pinned at the top right.
// Each row gets at least 18 px: a long history scrolls sideways under a viewport-sized plot (the
// scroll position drives its transform; offset 0 is the oldest row), and the state pages older
// rows in when the user reaches the oldest end (PriceOiWidgetState).
#include "analytics/price_oi/price_oi_state.h"
#include "plot/plot_model.h"

#include <QList>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollBar;

namespace l10n { class AppLocalizations; }
namespace plot { class PlotView; class ViewTransform; struct HitResult; struct PointerEvent; }
namespace ui { class BusyRing; }
namespace widget_kit { class ChartFrame; class DataTransition; }

namespace analytics {

inline constexpr double kPriceOiRowWidth = 18;
inline constexpr int kPriceOiChartInsetLeft = 8;
inline constexpr int kPriceOiChartInsetRight = 14;
inline constexpr int kPriceOiChartInsetY = 10;
inline constexpr double kPriceOiLeftAxis = 42;
inline constexpr double kPriceOiBottomAxis = 28;
inline constexpr double kPriceOiAxisLabelGap = 8;
inline constexpr double kPriceOiBottomLabelGap = 4;
inline constexpr double kPriceOiLineWidth = 2.2;
inline constexpr double kPriceOiGridWidth = 2;
inline constexpr double kPriceOiGridOpacity = 0.45;
inline constexpr double kPriceOiZeroWidth = 1.1;
inline constexpr double kPriceOiMarkerRadius = 4.5;
inline constexpr double kPriceOiMarkerRing = 1.5;
inline constexpr double kPriceOiSelectionOpacity = 0.7;
inline constexpr double kPriceOiSelectionDash = 4;  // dash and gap
inline constexpr int kPriceOiReadingTop = 48;
inline constexpr QRgb kPriceOiPriceLineFallback = 0xFF00BCD4;
inline constexpr QRgb kPriceOiOiLineFallback = 0xFFFFC107;

// Layer names (tests find them by name).
inline constexpr char kPriceOiGridLayer[] = "price-oi-grid";
inline constexpr char kPriceOiPriceLayer[] = "price-oi-price";
inline constexpr char kPriceOiOiLayer[] = "price-oi-oi";
inline constexpr char kPriceOiMarkerLayer[] = "price-oi-regime-markers";
inline constexpr char kPriceOiZeroLayer[] = "price-oi-zero";
inline constexpr char kPriceOiSelectionLayer[] = "price-oi-selection";

// A = 1.2 × max(1, the largest |change| of either line).
double priceOiChartRange(const QList<PriceOiRow> &rows);
// The chart's width for the available width and rows: max(W, 18 n).
double priceOiChartWidth(double available, int rowCount);
// "2.5%", "-12%": one decimal below 10 in magnitude, none from there.
QString priceOiAxisPercent(double value);
// The rows whose `regime_changed` is the JSON true.
QList<int> priceOiMarkerRows(const QList<PriceOiRow> &rows);
// The row the reading box reads: the selection within the rows, else the newest.
int priceOiReadingRow(std::optional<int> selected, int rowCount);
// The price and OI changes of the rows (0 where a row has none).
std::vector<std::vector<double>> priceOiChartSeries(const QList<PriceOiRow> &rows);
// The model of the chart for the rows (no overlay), `compact` for the label sizes, the times in the
// user's zone `timeZone`; `shown`, when it holds both lines for every row, stands for the rows' own
// changes (a frame of a data transition).
plot::PlotModelPtr buildPriceOiChartModel(const QList<PriceOiRow> &rows, bool compact, const QString &timeZone,
                                          const std::vector<std::vector<double>> *shown = nullptr);
// The month-day and hour:minute of a row's time in the user's zone; "" beyond the rows.
QString priceOiRowTime(const QList<PriceOiRow> &rows, int index, const QString &timeZone);

// The three lines of the reading box.
struct PriceOiReadingLines {
    QString changes;      // "Price Change: ▲1.20%  OI Change: ▼0.35%"
    QString action;       // the market-action label
    QColor actionColor;
    QString cvdPrefix;    // "CVD Confirmation: "
    QString cvd;          // the direction ("-" when none), " ✓" when confirmed
    QColor cvdColor;
};
PriceOiReadingLines priceOiReadingLines(const l10n::AppLocalizations &l, const PriceOiRow &row);

// The legend of the status row: the two line colours and the five regime-marker colours.
inline constexpr int kPriceOiLegendGap = 12;
inline constexpr int kPriceOiLegendLineGap = 6;
inline constexpr int kPriceOiLegendSwatchWidth = 14;
inline constexpr int kPriceOiLegendSwatchHeight = 3;
inline constexpr double kPriceOiLegendSwatchRadius = 2;
inline constexpr char kPriceOiLegendKey[] = "price-oi-chart-legend";
QWidget *buildPriceOiChartLegend(const l10n::AppLocalizations &l);

class PriceOiReadingBox : public QWidget {
    Q_OBJECT
public:
    explicit PriceOiReadingBox(QWidget *parent = nullptr);
    void setLines(const PriceOiReadingLines &lines);
    const PriceOiReadingLines &lines() const { return m_lines; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PriceOiReadingLines m_lines;
};

class PriceOiChartView : public QWidget, private PriceOiChartScroll {
    Q_OBJECT
public:
    static constexpr char kKey[] = "price-oi-chart";
    static constexpr char kReadingKey[] = "price-oi-chart-reading";
    static constexpr char kRingKey[] = "price-oi-chart-ring";
    static constexpr char kScrollKey[] = "price-oi-chart-scroll";

    explicit PriceOiChartView(PriceOiWidgetState &state, QWidget *parent = nullptr);
    ~PriceOiChartView() override;

    // Takes the state's rows, selection and paging flags (the rows only when the reply changed).
    void refresh();

    plot::PlotView *plot() const { return m_plot; }
    widget_kit::ChartFrame *frame() const { return m_frame; }
    widget_kit::DataTransition *transition() const { return m_transition; }
    QScrollBar *scrollBar() const { return m_bar; }
    PriceOiReadingBox *readingBox() const { return m_reading; }
    ui::BusyRing *ring() const { return m_ring; }
    int rowCount() const { return int(m_rows.size()); }
    // The content's width: the chart and its side insets.
    double contentWidth() const;

    // The pointer input of the plot, as the plot reports it (tests script it).
    void handlePointer(const plot::PointerEvent &event);

    // PriceOiChartScroll
    double offset() const override;
    double maxExtent() const override;
    void jumpTo(double offset) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void place();
    void updateTransform();
    void updateOverlay();
    void updateReading();

    PriceOiWidgetState &m_state;
    widget_kit::ChartFrame *m_frame = nullptr;
    widget_kit::DataTransition *m_transition = nullptr;
    plot::PlotView *m_plot = nullptr;
    plot::ViewTransform *m_transform = nullptr;
    QScrollBar *m_bar = nullptr;
    PriceOiReadingBox *m_reading = nullptr;
    ui::BusyRing *m_ring = nullptr;
    QList<PriceOiRow> m_rows;
    const void *m_rowsFor = nullptr;
    std::optional<int> m_shownSelection;
    bool m_overlayBuilt = false;
    bool m_compact = false;
    std::optional<QPointF> m_lastPointer;
};

} // namespace analytics
