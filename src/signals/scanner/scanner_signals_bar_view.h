#pragma once
// The stacked bars of Scanner Signals: one bar per coin in the sort's order, stacked from 0
// (bullish, bearish, then neutral with the samples no count covers), on a value axis from 0 to the
// largest total with a grid line at every step, the coin and the sort's figures under each bar. At
// least 72 px per coin: a longer list scrolls sideways and only the coins in view are built and
// painted. Hovering or touching a bar (within 4 px) shows its tooltip above it; new figures move
// over 150 ms.
#include "plot/plot_model.h"
#include "signals/scanner/scanner_signals_types.h"

#include <QWidget>

#include <vector>

class QScrollBar;

namespace plot { class PlotView; struct PointerEvent; struct HitResult; }
namespace widget_kit { class BarTooltip; class DataTransition; }

namespace sig {

inline constexpr double kScannerBarMinSlot = 72;
inline constexpr double kScannerBarWidth = 28;
inline constexpr double kScannerBarHitMargin = 4;
inline constexpr double kScannerBarLeftAxis = 30;

// How many coins fit side by side in `plotWidth` (all of them when they have 72 px each).
int scannerBarsInView(int rowCount, double plotWidth);
// The model of the coins [first, first + count) of `rows`, their three stacked figures taken from
// `values` (bullish, bearish, neutral with the uncounted samples; per row of `rows`) when given.
plot::PlotModelPtr buildScannerBarModel(const std::vector<ScannerSignalRow> &rows, int first, int count, const QString &sort,
                                        bool compact, const std::vector<std::vector<double>> *values = nullptr);

class ScannerSignalsBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPlot[] = "scanner-signals-bars";
    static constexpr char kTooltip[] = "scanner-signals-bar-tooltip";

    explicit ScannerSignalsBarChart(QWidget *parent = nullptr);
    // The rows in the sort's order and the sort (which picks the captions).
    void setRows(std::vector<ScannerSignalRow> rows, const QString &sort);
    const std::vector<ScannerSignalRow> &rows() const { return m_rows; }
    plot::PlotView *plot() const { return m_plot; }
    QScrollBar *scrollBar() const { return m_scroll; }
    // The first coin in view and how many are.
    int firstInView() const { return m_first; }
    int countInView() const { return m_count; }
    // The tooltip of the bar under `pixel` (plot coordinates), or nothing: shows or hides the box.
    bool hoverAt(const QPointF &pixel);
    widget_kit::BarTooltip *tooltip() const { return m_tooltip; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layoutWindow();
    void rebuild(const std::vector<std::vector<double>> *values);
    void onPointer(const plot::PointerEvent &event, const plot::HitResult &hit);

    std::vector<ScannerSignalRow> m_rows;
    QString m_sort;
    plot::PlotView *m_plot = nullptr;
    QScrollBar *m_scroll = nullptr;
    widget_kit::DataTransition *m_transition = nullptr;
    widget_kit::BarTooltip *m_tooltip = nullptr;
    std::vector<std::vector<double>> m_shown;
    int m_first = 0;
    int m_count = 0;
};

} // namespace sig
