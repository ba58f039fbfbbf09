#pragma once
// The readout at the top of the price panel: one-line rows for the readout candle (time, OHLC,
// change and range), one row per enabled price overlay with its values at the same candle, and
// two order-book rows while the liquidity overlay shows. Rows are plain-text spans painted on one
// line each (`ReadoutLineView`); a long row scrolls sideways. From 540 px on, every row after the
// candle row is merged into one. The lines are made once for a set of rows: a crosshair move, a
// pan or a live tick only hands them new spans.
#include "chart/indicators/liquidity/liquidity_settings.h"
#include "chart/indicators/overlay_producers.h"
#include "chart/model/candle_list.h"
#include "chart/price_panel/readout_line_view.h"
#include "plot/readout_backdrop.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace l10n {
class AppLocalizations;
}
namespace market {
class OrderBookLiquidityFeed;
struct OrderBookSummary;
struct OrderBookWall;
enum class LiquidityFeedState;
}

namespace ui {
struct ColorScheme;
}

namespace chart {

struct CandleChange {
    double change = 0;
    double percent = 0;    // of the open; 0 when the open is 0
    double amplitude = 0;  // (high - low) of the open; 0 when the open is 0
};
CandleChange computeCandleChange(double close, double high, double low, double open);

struct ReadoutColors {
    QColor base, muted, rising, falling;
};

struct ReadoutInputs {
    CandleListPtr candles;
    int index = -1;  // the readout candle
    std::optional<int> timeframeMinutes;
    indicators::PriceOverlayResults results;
    ReadoutColors colors;
};

// The candle row, then the overlay rows in the readout's order (MA, EMA, BBI, BOLL, SAR,
// Supertrend, DC, KC, Ichimoku, TD, S/R, Swing); nothing without candles.
std::vector<ReadoutRow> buildReadoutRows(const l10n::AppLocalizations &l, const ReadoutInputs &in);
// Every row after the candle row, each followed by one more span of two blanks; nothing below two rows.
std::optional<ReadoutRow> mergedReadoutRow(const std::vector<ReadoutRow> &rows);

// "—" without a wall; else price (±distance %) size, with full-width brackets in Chinese.
QString formatOrderBookWall(const l10n::AppLocalizations &l, const market::OrderBookWall *wall);
// One status line before the first summary; two lines after it.
QStringList liquidityStatusLines(const l10n::AppLocalizations &l, const std::optional<market::OrderBookSummary> &summary,
                                 market::LiquidityFeedState state, int pulledEventCount,
                                 const indicators::LiquiditySettings &settings);
QStringList liquidityStatusLines(const l10n::AppLocalizations &l, const market::OrderBookLiquidityFeed &feed,
                                 const indicators::LiquiditySettings &settings);
// "+20% bids", "+20% asks" or "—".
QString orderBookImbalanceText(const l10n::AppLocalizations &l, double bidTotal, double askTotal);

class OhlcReadout : public ReadoutStrip {
    Q_OBJECT
public:
    static constexpr double kMergeWidth = 540;
    static constexpr char kRowPrefix[] = "price-chart-readout-row";
    static constexpr char kLiquiditySettings[] = "price-liquidity-settings";

    explicit OhlcReadout(QWidget *parent = nullptr);

    // The rows and the liquidity lines (empty: no liquidity rows) to show.
    void setContent(std::vector<ReadoutRow> rows, QStringList liquidityLines);
    // The lines shown now, top first, as plain text (for tests and accessibility).
    QStringList shownLines() const;
    int shownLineCount() const;
    // The line views, top first (for tests).
    std::vector<ReadoutLineView *> lineViews() const;

Q_SIGNALS:
    void liquiditySettingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    QWidget *makeRowView(int index, QWidget *lead = nullptr);

    struct RowView {
        QPointer<QWidget> box;  // the line, or the line with the settings button before it
        QPointer<ReadoutLineView> line;
    };

    std::vector<ReadoutRow> m_rows;
    QStringList m_liquidityLines;
    bool m_merged = false;
    bool m_built = false;
    bool m_remake = false;          // the next layout makes the rows again (language or font)
    int m_leadIndex = -1;           // the row led by the liquidity settings button
    QColor m_leadColour;            // its icon's colour
    std::vector<RowView> m_rowViews;  // the rows shown, top first
    QVBoxLayout *m_column;
    QStringList m_shown;
};

// The backdrop behind the price panel's readout.
using plot::kReadoutBackdropOpacity;
using plot::readoutBackgroundColor;

} // namespace chart
