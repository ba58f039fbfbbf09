#pragma once
// The generic indicator sub-panel under the price panel: a header line (panel controls, title,
// live readings, optional accessory), an optional state line and a line or bar chart of one or
// more series that pans and zooms with the price panel through the chart's shared transform.
// The plot model is a pure function of the panel's inputs (`buildIndicatorPanelModel`); the
// widget rebuilds it with the chart screen, and a pointer move only repaints the plot's overlay
// and the tag layer from the cached series.
#include "chart/model/chart_viewport.h"
#include "chart/price_panel/readout_line_view.h"
#include "chart/state/pointer_notifiers.h"
#include "plot/layer.h"
#include "plot/plot_model.h"
#include "plot/series.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

class QLabel;

namespace plot {
class AreaCut;
class BarLayer;
class LineLayer;
class PlotView;
struct PointerEvent;
struct HitResult;
}

namespace chart {

class PriceChartState;

// A shaded stretch of candles (candle-index units).
struct CandleBand {
    QColor color;
    double fromX = 0;
    double toX = 0;
};

// The fill between every line series and 0; an unset colour takes blue-grey at 50 % opacity.
struct ZeroFill {
    std::optional<QColor> aboveZeroColor;
    std::optional<QColor> belowZeroColor;
};

struct IndicatorPanelOptions {
    QStringList seriesLabels;
    std::function<QString(double)> readingFormatter;  // none: two decimals
    QString readingSuffix;
    QWidget *headerAccessory = nullptr;  // taken over by the panel
    std::optional<QString> conditionText;
    QColor conditionColor;
    std::optional<double> lineWidth;  // none: the chart marker scale
    int barSeriesCount = 0;
    double barBase = 0;
    std::optional<ZeroFill> zeroFill;
    bool stepLines = false;
    std::vector<plot::LayerPtr> extraSeries;
    std::vector<double> referenceLines;
    std::function<std::optional<QString>(double)> referenceLabelFormatter;
    std::vector<CandleBand> candleBands;
    std::optional<double> valueInterval;
    std::function<QString(double)> valueFormatter;  // axis labels and pointer tag; none: amounts
    bool showGrid = false;
    // Whether a line value without defined neighbours is drawn as a dot.
    bool isolatedDots = true;
    // A legend in place of the title and readings (one line of coloured spans, keyed
    // "price-" + id + "-hint"); an empty legend leaves the header row empty, controls included.
    std::optional<ReadoutRow> legend;
    // Whether a pointer that touched no point still moves the crosshair to the pointer's candle.
    bool crosshairFromPointer = true;
    // The pointer tag's text when it differs from the axis labels'; none: `valueFormatter`.
    std::function<QString(double)> pointerTagFormatter;
};

// The series of a panel, each held shared: a series read from the indicator cache is handed in
// as it is stored there, so a pan that rebuilds a panel spec copies and compares no values (two
// specs holding the same series object hold the same values). `mutableAt` copies a shared series
// before it hands it out for writing.
class PanelSeriesList {
public:
    using SharedSeries = std::shared_ptr<const plot::Series>;

    PanelSeriesList() = default;
    PanelSeriesList(std::initializer_list<plot::Series> list)
    {
        m_items.reserve(list.size());
        for (const plot::Series &s : list)
            push_back(s);
    }

    void reserve(size_t n) { m_items.reserve(n); }
    void push_back(plot::Series s) { m_items.push_back(std::make_shared<const plot::Series>(std::move(s))); }
    void push_back(SharedSeries s) { m_items.push_back(s ? std::move(s) : std::make_shared<const plot::Series>()); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const plot::Series &operator[](size_t i) const { return *m_items[i]; }
    plot::Series &mutableAt(size_t i)
    {
        if (m_items[i].use_count() > 1)
            m_items[i] = std::make_shared<const plot::Series>(*m_items[i]);
        return const_cast<plot::Series &>(*m_items[i]);
    }
    const SharedSeries &shared(size_t i) const { return m_items[i]; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = plot::Series;
        using difference_type = std::ptrdiff_t;
        using pointer = const plot::Series *;
        using reference = const plot::Series &;
        explicit const_iterator(std::vector<SharedSeries>::const_iterator at) : m_at(at) {}
        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->get(); }
        const_iterator &operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator==(const const_iterator &o) const { return m_at == o.m_at; }
        bool operator!=(const const_iterator &o) const { return m_at != o.m_at; }

    private:
        std::vector<SharedSeries>::const_iterator m_at;
    };
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

private:
    std::vector<SharedSeries> m_items;
};

// `member` of `owner` (a value the indicator cache holds), shared with it; a copy without an owner.
template <class T>
PanelSeriesList::SharedSeries sharedSeriesOf(const std::shared_ptr<const T> &owner, const plot::Series &member)
{
    return owner ? PanelSeriesList::SharedSeries(owner, &member) : std::make_shared<const plot::Series>(member);
}

struct IndicatorPanelSpec {
    QString panelId;
    int candleCount = 0;
    PanelSeriesList seriesValues;
    std::vector<QColor> seriesColors;
    QString title;
    double maxValue = 1;
    double minValue = 0;
    IndicatorPanelOptions options;
};

// The colours and fonts a build takes from the theme.
struct IndicatorPanelStyle {
    QColor mutedText;  // on-surface-variant
    QColor divider;    // outline-variant
    QFont axisFont;    // scaledFontSize(10)
    QFont referenceFont;
    // Behind the plot: the panel column's colour (chartPanelsBackground); an opaque one is the
    // plot's own background.
    QColor background = Qt::transparent;
};

// Keys of the panel's parts.
QString indicatorPanelKey(const QString &panelId);
QString indicatorReadingKey(const QString &panelId);
QString indicatorConditionKey(const QString &panelId);
QString indicatorChartKey(const QString &panelId);
QString indicatorPointerTagKey(const QString &panelId);
QString indicatorLegendKey(const QString &panelId);

// The dot of a value without defined neighbours: max(1.6 x line width, 2.5).
double isolatedPointRadius(double lineWidth);
// Whether the value at `index` is defined and both neighbours are undefined or outside the list.
bool isIsolatedPoint(const plot::Series &values, int index);
// The series with NaN in place of infinite values.
plot::Series finiteOrAbsent(const plot::Series &values);
// A reference line's label: the formatter's text when it gives one, else the integer part.
QString referenceLineLabel(double value, const std::function<std::optional<QString>(double)> &formatter);
// Whether a reference label goes below its line: only within the top 20 % of the range.
bool referenceLabelBelow(double value, double minValue, double maxValue);
// The reading of a series at a candle: "—" when absent, else the formatter's text, else two decimals.
QString indicatorReadingValue(const plot::Series &values, int index, const std::function<QString(double)> &formatter);
// The header line: the title, then "label: value" per label in its series colour, the suffix
// after the last value.
ReadoutRow indicatorHeaderRow(const IndicatorPanelSpec &spec, int readoutIndex);

// Whether two builds of a panel draw the same plot (series, bounds, colours, lines and labels),
// so that only the header needs to follow. Formatters are compared by the labels they give.
bool samePlotInputs(const IndicatorPanelSpec &a, const IndicatorPanelSpec &b);
// Whether `b` draws as `a` but for the last value of its series (as many series, each as long,
// the same before its last value, bit for bit).
bool samePlotInputsBeforeLast(const IndicatorPanelSpec &a, const IndicatorPanelSpec &b);

// Layer names inside the panel's plot.
inline constexpr char kIndicatorSeriesLayerPrefix[] = "indicator-series-";
inline constexpr char kIndicatorDotsLayerPrefix[] = "indicator-dots-";
inline constexpr char kIndicatorReferenceLayerPrefix[] = "indicator-reference-";

// The panel's plot: bands, fills, bars, lines with their isolated dots, extra series, grid and
// reference lines, over the shared candle axis and the right value axis. `barWidth` is the
// price panel's candle body width.
// `layers`, when given, receives the layers drawn from each series.
struct IndicatorSeriesLayers {
    std::shared_ptr<plot::BarLayer> bars;
    std::shared_ptr<plot::AreaCut> fill;
    std::shared_ptr<plot::LineLayer> line;
    std::shared_ptr<plot::LineLayer> dots;  // when the series has isolated points
};
plot::PlotModelPtr buildIndicatorPanelModel(const IndicatorPanelSpec &spec, const ChartScreen &screen,
                                            double barWidth, const IndicatorPanelStyle &style,
                                            std::vector<IndicatorSeriesLayers> *layers = nullptr);
// Moves the layers of a model built from `built` to `spec`, which differs from it only in the last
// value of its series (samePlotInputsBeforeLast): only their last points change. False, with the
// layers left as they were, when the change would add or drop an isolated dot (build it again).
bool updateIndicatorPanelLastPoint(std::vector<IndicatorSeriesLayers> &layers, const IndicatorPanelSpec &built,
                                   const IndicatorPanelSpec &spec);

class IndicatorPointerTag;

class IndicatorPanel : public QWidget {
    Q_OBJECT
public:
    IndicatorPanel(PriceChartState &state, PanelPointerState &pointer, IndicatorPanelSpec spec,
                   QWidget *parent = nullptr);
    ~IndicatorPanel() override;

    const IndicatorPanelSpec &spec() const { return m_spec; }
    plot::PlotView *plotView() const { return m_plot; }
    // Puts the controls of the panel header (panel controls) first in the header row.
    void setHeaderControls(QWidget *controls);
    // Rebuilds the readings from the state (the chart screen's rebuild), and the plot when its
    // inputs, the bar width or the layout class changed.
    void rebuild();
    // Takes the inputs of a new build and rebuilds; the widgets stay (a header accessory of the same
    // key is kept, the new one dropped).
    void setSpec(IndicatorPanelSpec spec);
    // The crosshair moved and nothing else: the header's legend (when the panel shows one) and
    // suffix take these, the readings and the crosshair line follow; the plot stays.
    void followCrosshair(std::optional<ReadoutRow> legend, std::optional<QString> readingSuffix);
    QWidget *headerControls() const { return m_controls; }
    int modelBuilds() const { return m_modelBuilds; }

private:
    void onPointer(const plot::PointerEvent &event, const plot::HitResult &hit);
    void updateReadings();
    void updateOverlay();
    void applyHeader();

    PriceChartState &m_state;
    PanelPointerState &m_pointer;
    IndicatorPanelSpec m_spec;
    QWidget *m_header = nullptr;
    QWidget *m_controls = nullptr;
    QWidget *m_accessory = nullptr;
    ReadoutLineView *m_reading = nullptr;
    QLabel *m_condition = nullptr;
    plot::PlotView *m_plot = nullptr;
    IndicatorPointerTag *m_tag = nullptr;
    int m_modelBuilds = 0;
    // What the current model was built with besides the panel spec.
    struct BuiltWith {
        double barWidth = 0;
        bool wide = false;
        bool compact = false;
        QRgb muted = 0;
        QRgb background = 0;
        friend bool operator==(const BuiltWith &, const BuiltWith &) = default;
    };
    std::optional<BuiltWith> m_builtWith, m_previousWith;
    // The current model's series layers, which a change of the last values alone updates in place.
    std::vector<IndicatorSeriesLayers> m_seriesLayers;
    // The spec's values changed but its axes label as before: the plot repaints what changed.
    bool m_axesKept = false;
};

// Builds the generic panel of `spec` for the chart.
IndicatorPanel *buildIndicatorPanel(PriceChartState &state, PanelPointerState &pointer, IndicatorPanelSpec spec,
                                    QWidget *parent = nullptr);

} // namespace chart
