/*
 * Turns indicator results at one candle into rows of coloured text spans, and shows those rows in
 * a strip of line views. The caller builds the rows with `buildReadoutRows` and the order-book
 * text with `liquidityStatusLines`, then passes both to `setContent`. From there `relayout`
 * decides whether the overlay rows are merged, composes the final lines, and either hands them to
 * the line views it already has or makes the views again. Two flags steer it: `m_built` false lets
 * a layout run, and `m_remake` true stops it from reusing the old views.
 */
#include "chart/price_panel/ohlc_readout.h"

#include "chart/indicators/liquidity/compact_quantity.h"
#include "chart/price_panel/chart_axes.h"
#include "core/number_format.h"
#include "core/number_text.h"
#include "l10n/catalogue.h"
#include "market_data/liquidity_snapshots.h"
#include "market_data/order_book_feed.h"
#include "settings/color_preferences.h"
#include "settings/market_colors.h"
#include "ui/keys.h"
#include "ui/layout_scale.h"
#include "ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace chart {

namespace {

using settings::ChartColor;

const QString kReadoutGap = QStringLiteral("  ");
constexpr int kReadoutPadX = 6, kReadoutPadY = 4;
constexpr int kReadoutWeightStrong = 600;

// The value at `index`, or nothing when absent or not finite.
std::optional<double> readoutValueAt(const plot::Series &values, int index)
{
    // The negative test comes first because the cast to `size_t` would turn -1 into a huge index.
    // A series shorter than the candle list is allowed and reads as having no value there, the
    // same as NaN or infinity.
    if (index < 0 || size_t(index) >= values.size() || !std::isfinite(values[size_t(index)]))
        return std::nullopt;
    return values[size_t(index)];
}

QString readoutPrice(const plot::Series &values, int index) { return numtext::formatPrice(readoutValueAt(values, index)); }

// A missing direction has two sources, an index outside the list and an entry that is itself
// empty. Callers see both as nothing.
std::optional<bool> readoutFlagAt(const indicators::TrendFlags &flags, int index)
{
    if (index < 0 || size_t(index) >= flags.size())
        return std::nullopt;
    return flags[size_t(index)];
}

// The shortest decimal text of a band percent, without a trailing ".0".
QString bandPercentText(double percent)
{
    // Fifteen significant digits keep binary rounding noise out of the label: 0.1 + 0.2 prints as
    // 0.3, not 0.30000000000000004.
    QString text = QString::number(percent, 'g', 15);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

} // namespace

// With open 100, high 110, low 95 and close 105 the change is 5, the percent 5 and the amplitude
// 15. The four arguments have the same type and start with the close, so a call in the usual
// open-high-low-close order compiles and gives wrong figures.
CandleChange computeCandleChange(double close, double high, double low, double open)
{
    CandleChange c;
    c.change = close - open;
    c.percent = open == 0 ? 0 : c.change / open * 100;
    c.amplitude = open == 0 ? 0 : (high - low) / open * 100;
    return c;
}

// An overlay gets a row when its result is present, so the set of rows follows the enabled
// overlays and not the candle. The candle row must stay first, because `mergedReadoutRow` and
// `relayout` treat row 0 as the one that is never merged.
std::vector<ReadoutRow> buildReadoutRows(const l10n::AppLocalizations &l, const ReadoutInputs &in)
{
    std::vector<ReadoutRow> rows;
    // A null candle list counts as empty. Returning early for zero candles also keeps the clamp
    // below valid, since its upper bound would otherwise be -1.
    const int n = in.candles ? in.candles->size() : 0;
    if (n == 0)
        return rows;
    // An index outside the list is pulled to the nearest candle: with 100 candles, -1 reads candle
    // 0 and 250 reads candle 99. The overlay series are read at this same clamped index.
    const int i = std::clamp(in.index, 0, n - 1);
    const CandleRecord &candle = in.candles->records()[size_t(i)];
    const ReadoutColors &c = in.colors;
    const CandleChange change = computeCandleChange(candle.close, candle.high, candle.low, candle.open);
    const QColor direction = change.change > 0 ? c.rising : change.change < 0 ? c.falling : c.muted;
    const indicators::PriceOverlayResults &r = in.results;
    // Serves plain doubles such as candle prices and zone edges, while `readoutPrice` serves
    // series. Both pass a non-finite number on as "no value".
    auto fp = [](double v) { return numtext::formatPrice(std::isfinite(v) ? std::optional<double>(v) : std::nullopt); };

    rows.push_back({
        {formatCandleTimeLabel(candle.timestamp, in.timeframeMinutes, true), c.muted},
        {QStringLiteral("O ") + fp(candle.open), c.base},
        {QStringLiteral("H ") + fp(candle.high), c.base},
        {QStringLiteral("L ") + fp(candle.low), c.base},
        {QStringLiteral("C ") + fp(candle.close), c.base},
        {QStringLiteral("Chg ") + numtext::formatSignedPercent(change.percent) + QLatin1Char('(')
             + numtext::formatAmount(change.change) + QLatin1Char(')'),
         direction, kReadoutWeightStrong},
        {QStringLiteral("Ampl ") + numtext::fixed(change.amplitude, 2) + QLatin1Char('%'), c.muted},
    });

    // These numbers only label the series and compute nothing. The `j % 3` below keeps the lookup
    // in bounds, so a fourth series would take the label and colour of the first.
    static const int periods[] = {7, 25, 99};
    if (r.ma && !r.ma->empty()) {
        static const ChartColor roles[] = {ChartColor::MovingAverage1, ChartColor::MovingAverage2, ChartColor::MovingAverage3};
        ReadoutRow row{{QStringLiteral("MA  "), c.muted}};
        for (size_t j = 0; j < r.ma->size(); ++j)
            row.push_back({QStringLiteral("MA%1: ").arg(periods[j % 3]) + readoutPrice((*r.ma)[j], i),
                           settings::chartRoleColor(roles[j % 3])});
        rows.push_back(std::move(row));
    }
    if (r.ema && !r.ema->empty()) {
        // The first EMA takes the rising colour handed in by the caller, as its line does in
        // `buildOverlayLineChart`. That is why this array is built on each call, unlike the
        // constant role table for MA.
        const QColor colors[] = {c.rising, settings::chartRoleColor(ChartColor::Ema2), settings::chartRoleColor(ChartColor::Ema3)};
        ReadoutRow row{{QStringLiteral("EMA  "), c.muted}};
        for (size_t j = 0; j < r.ema->size(); ++j)
            row.push_back({QStringLiteral("EMA%1: ").arg(periods[j % 3]) + readoutPrice((*r.ema)[j], i), colors[j % 3]});
        rows.push_back(std::move(row));
    }
    if (r.bbi)
        rows.push_back({{QStringLiteral("BBI(3,6,12,24): ") + readoutPrice(*r.bbi, i), settings::chartRoleColor(ChartColor::Bbi)}});
    if (r.boll) {
        const QColor b = settings::chartRoleColor(ChartColor::Bollinger);
        rows.push_back({{QStringLiteral("BOLL(20,2)  "), c.muted},
                        {QStringLiteral("UB: ") + readoutPrice(r.boll->upper, i), b},
                        {QStringLiteral("MB: ") + readoutPrice(r.boll->middle, i), b},
                        {QStringLiteral("LB: ") + readoutPrice(r.boll->lower, i), b}});
    }
    // Without a known direction the text falls back to the SAR role colour, so a missing flag is
    // not shown as a falling trend.
    auto trendColor = [&](std::optional<bool> up) {
        return up ? (*up ? c.rising : c.falling) : settings::chartRoleColor(ChartColor::Sar);
    };
    if (r.sar) {
        const std::optional<bool> up = readoutFlagAt(r.sar->isUp, i);
        rows.push_back({{QStringLiteral("SAR(0.02,0.2): ") + readoutPrice(r.sar->values, i), trendColor(up)}});
    }
    if (r.supertrend) {
        const std::optional<bool> up = readoutFlagAt(r.supertrend->isUp, i);
        ReadoutRow row{{QStringLiteral("Supertrend(10,3): ") + readoutPrice(r.supertrend->line, i), trendColor(up)}};
        // The trend word is added only when the direction is known; otherwise the row holds the
        // price alone.
        if (up)
            row.push_back({*up ? l.chartReadoutTrendUp() : l.chartReadoutTrendDown(), c.muted});
        rows.push_back(std::move(row));
    }
    // Shared by the Donchian and Keltner rows, which differ only in title, series and colour.
    auto channel = [&](const QString &title, const plot::Series &upper, const plot::Series &middle,
                       const plot::Series &lower, const QColor &color) {
        rows.push_back({{title, c.muted},
                        {QStringLiteral("UP: ") + readoutPrice(upper, i), color},
                        {QStringLiteral("MID: ") + readoutPrice(middle, i), color},
                        {QStringLiteral("LOW: ") + readoutPrice(lower, i), color}});
    };
    if (r.dc)
        channel(QStringLiteral("DC(20)  "), r.dc->upper, r.dc->middle, r.dc->lower, settings::chartRoleColor(ChartColor::Donchian));
    if (r.kc)
        channel(QStringLiteral("KC(20,10,2)  "), r.kc->upper, r.kc->middle, r.kc->lower,
                settings::chartRoleColor(ChartColor::Keltner));
    if (r.ichimoku) {
        // The colours repeat those given to the same lines in `buildOverlayLineChart`, so text and
        // line can be matched by eye; change them in both places. The lagging line is drawn on the
        // chart but has no span here.
        rows.push_back({{QStringLiteral("ICHIMOKU(9,26,52)  "), c.muted},
                        {QStringLiteral("Tenkan: ") + readoutPrice(r.ichimoku->conversion, i),
                         settings::chartRoleColor(ChartColor::Tenkan)},
                        {QStringLiteral("Kijun: ") + readoutPrice(r.ichimoku->base, i), c.falling},
                        {QStringLiteral("SpanA: ") + readoutPrice(r.ichimoku->leadingSpanA, i), c.rising},
                        {QStringLiteral("SpanB: ") + readoutPrice(r.ichimoku->leadingSpanB, i), c.falling}});
    }
    if (r.td) {
        // Count lists shorter than the candle list read as 0. The buy count is tested first, so if
        // both counts were positive only the down count would appear; with neither, the row shows
        // a dash.
        const int down = size_t(i) < r.td->buyCounts.size() ? r.td->buyCounts[size_t(i)] : 0;
        const int up = size_t(i) < r.td->sellCounts.size() ? r.td->sellCounts[size_t(i)] : 0;
        ReadoutRow row{{QStringLiteral("TD  "), c.muted}};
        if (down > 0)
            row.push_back({l.chartReadoutTdDown(down), c.falling, kReadoutWeightStrong});
        else if (up >= 1)
            row.push_back({l.chartReadoutTdUp(up), c.rising, kReadoutWeightStrong});
        else
            row.push_back({QStringLiteral("\u2014"), c.muted});
        rows.push_back(std::move(row));
    }
    if (r.sr) {
        // Zones and swings are not looked up at the readout candle, so these two rows stay the
        // same for the same results wherever the crosshair is.
        ReadoutRow row{{QStringLiteral("S/R  "), c.muted}};
        if (r.sr->empty())
            row.push_back({l.chartReadoutNoZones(), c.muted});
        // Two passes over the list put the resistance zones before the support zones and keep the
        // list's order within each group. A zone above with rank 1 is labelled R1, one below with
        // rank 2 is labelled S2.
        for (const bool resistance : {true, false})
            for (const indicators::TestedZone &z : *r.sr)
                if (z.isAbove == resistance)
                    row.push_back({QStringLiteral("%1%2 ").arg(resistance ? QLatin1Char('R') : QLatin1Char('S')).arg(z.rank)
                                       + fp(z.low) + QStringLiteral("\u2013") + fp(z.high) + QStringLiteral(" (")
                                       + l.chartReadoutTouches(z.touches) + QLatin1Char(')'),
                                   resistance ? c.falling : c.rising});
        rows.push_back(std::move(row));
    }
    if (r.swing) {
        // Either swing point may be missing and is then left out; the dash stands only when both
        // are.
        ReadoutRow row{{QStringLiteral("Swing  "), c.muted}};
        if (r.swing->swingHigh)
            row.push_back({l.swingHigh() + QLatin1Char(' ') + fp(r.swing->swingHigh->price), c.falling});
        if (r.swing->swingLow)
            row.push_back({l.swingLow() + QLatin1Char(' ') + fp(r.swing->swingLow->price), c.rising});
        if (!r.swing->swingHigh && !r.swing->swingLow)
            row.push_back({QStringLiteral("\u2014  "), c.muted});
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<ReadoutRow> mergedReadoutRow(const std::vector<ReadoutRow> &rows)
{
    // A candle row alone leaves nothing to merge, and `relayout` then keeps the unmerged form at
    // any width.
    if (rows.size() < 2)
        return std::nullopt;
    ReadoutRow merged;
    // Starts at 1 to skip the candle row. Rows of 7, 4 and 2 spans give 4 + 1 + 2 + 1 = 8 merged
    // spans, the last being a trailing gap.
    for (size_t k = 1; k < rows.size(); ++k) {
        merged.insert(merged.end(), rows[k].begin(), rows[k].end());
        merged.push_back({kReadoutGap, QColor()});
    }
    return merged;
}

QString orderBookImbalanceText(const l10n::AppLocalizations &l, double bidTotal, double askTotal)
{
    // Written as a negated "greater than" so that a NaN total gives the dash too, as does an empty
    // book, which would divide by zero.
    if (!(bidTotal + askTotal > 0))
        return QStringLiteral("\u2014");
    // std::round rounds halves away from zero.
    const double o = std::round(100 * (bidTotal - askTotal) / (bidTotal + askTotal));
    // Bids 60 and asks 40 give 20, worded as bids leading. Bids 40 and asks 60 give -20, worded as
    // asks leading with the sign removed. Bids 499 and asks 501 give -0.2, which rounds to minus
    // zero; that still passes `>= 0` and reads as bids leading by 0.
    return o >= 0 ? l.liquidityReadoutBidsLead(QString::number(qint64(o)))
                  : l.liquidityReadoutAsksLead(QString::number(qint64(-o)));
}

QString formatOrderBookWall(const l10n::AppLocalizations &l, const market::OrderBookWall *wall)
{
    if (!wall)
        return QStringLiteral("\u2014");
    // Only the plus has to be added by hand, as a negative number brings its own minus sign. A
    // distance of zero also gets the plus.
    const QString distance = (wall->distancePercent >= 0 ? QStringLiteral("+") : QString())
                             + numtext::fixed(wall->distancePercent, 2);
    return l.liquidityReadoutWall(numtext::formatPrice(wall->price), distance, indicators::formatCompactQuantity(wall->size));
}

QStringList liquidityStatusLines(const l10n::AppLocalizations &l, const std::optional<market::OrderBookSummary> &summary,
                                 market::LiquidityFeedState state, int pulledEventCount,
                                 const indicators::LiquiditySettings &settings)
{
    // The feed state matters only until there is a summary. After that the two lines are shown
    // whatever the state, so an error does not replace the last figures.
    if (!summary)
        return {state == market::LiquidityFeedState::error ? l.liquidityLadderRetrying() : l.liquidityLadderConnecting()};
    const QString sep = QStringLiteral("   ");
    QStringList first;
    // Bands wider than the chosen range are dropped and one equal to it stays: with a range of 1,
    // bands of 0.5 and 1 are listed and a band of 2 is not.
    for (const market::DepthBandTotals &band : summary->bandTotals) {
        if (band.bandPercent > settings.range)
            continue;
        first << l.liquidityReadoutBand(bandPercentText(band.bandPercent), indicators::formatCompactQuantity(band.bidTotal),
                                        indicators::formatCompactQuantity(band.askTotal),
                                        orderBookImbalanceText(l, band.bidTotal, band.askTotal));
    }
    if (summary->spread)
        first << l.liquidityReadoutSpread(numtext::formatPrice(*summary->spread));
    QStringList second;
    // Only the first wall of each side is shown. The lists are checked before `first()`, which
    // must not be called on an empty list, and the null pointer becomes a dash.
    second << l.liquidityReadoutWalls(formatOrderBookWall(l, summary->bidWalls.isEmpty() ? nullptr : &summary->bidWalls.first()),
                                      formatOrderBookWall(l, summary->askWalls.isEmpty() ? nullptr : &summary->askWalls.first()));
    if (settings.pulled)
        second << l.liquidityReadoutPulled(pulledEventCount);
    // Two entries are returned even if the first is empty, so the number of rows in the widget
    // does not change with the bands or the spread.
    return {first.join(sep), second.join(sep)};
}

QStringList liquidityStatusLines(const l10n::AppLocalizations &l, const market::OrderBookLiquidityFeed &feed,
                                 const indicators::LiquiditySettings &settings)
{
    return liquidityStatusLines(l, feed.summary(), feed.state(), int(feed.liquidityEventPoints().size()), settings);
}

// ---- The widget -------------------------------------------------------------------------------

OhlcReadout::OhlcReadout(QWidget *parent) : ReadoutStrip(parent)
{
    setVeiled(true);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kReadoutPadX, kReadoutPadY, kReadoutPadX, kReadoutPadY);
    m_column->setSpacing(1);
    // With the vertical policy at Maximum the strip grows no taller than its rows need, while it
    // takes the full width offered.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void OhlcReadout::setContent(std::vector<ReadoutRow> rows, QStringList liquidityLines)
{
    // Clearing `m_built` makes `relayout` run even though the width has not changed. `m_remake` is
    // left alone, so the existing line views can be reused for the new values.
    m_rows = std::move(rows);
    m_liquidityLines = std::move(liquidityLines);
    m_built = false;
    relayout();
}

QStringList OhlcReadout::shownLines() const { return m_shown; }

int OhlcReadout::shownLineCount() const { return int(m_shown.size()); }

std::vector<ReadoutLineView *> OhlcReadout::lineViews() const
{
    std::vector<ReadoutLineView *> out;
    // The views are held by `QPointer`, which turns null when a widget is destroyed, so destroyed
    // lines are skipped.
    for (const RowView &v : m_rowViews)
        if (v.line)
            out.push_back(v.line);
    return out;
}

// Makes one row and appends it to `m_rowViews`, so it must be called in row order from the top.
// The returned widget has no parent yet; adding it to the column layout gives it one. The font is
// fixed here, which is why a font change needs the rows made again.
QWidget *OhlcReadout::makeRowView(int index, QWidget *lead)
{
    auto *line = new ReadoutLineView;
    line->setFont(ui::theme().font(ui::scaledFontSize(this, 10)));
    QWidget *box = line;
    if (lead) {
        box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(lead, 0, Qt::AlignVCenter);
        // The stretch of 1 gives the line the width left over by the button.
        row->addWidget(line, 1);
    }
    box->setObjectName(QStringLiteral("%1:%2").arg(QLatin1String(kRowPrefix)).arg(index));
    m_rowViews.push_back(RowView{box, line});
    return box;
}

void OhlcReadout::relayout()
{
    const std::optional<ReadoutRow> merged = mergedReadoutRow(m_rows);
    const bool mergedNow = merged && width() >= kMergeWidth;
    // Most resizes end here. Going from 500 to 530 px changes nothing, while going from 530 to 560
    // px crosses the merge width and lays the lines out again.
    if (m_built && mergedNow == m_merged)
        return;
    m_built = true;
    m_merged = mergedNow;
    std::vector<ReadoutRow> lines;
    if (!m_rows.empty())
        lines.push_back(m_rows.front());
    if (mergedNow)
        lines.push_back(*merged);
    else
        for (size_t k = 1; k < m_rows.size(); ++k)
            lines.push_back(m_rows[k]);
    // Taken before the liquidity lines are appended, so it is the index of the first of them. With
    // four rows it is 4 unmerged and 2 merged, and -1 means no row carries the button.
    const int leadIndex = m_liquidityLines.isEmpty() ? -1 : int(lines.size());
    const ui::ColorScheme &colors = ui::theme().colors();
    const l10n::AppLocalizations &l = l10n::catalogueOf(this);
    // Only the first liquidity line carries the title. The second has an empty span in its place,
    // so both keep the same two-span form.
    for (int k = 0; k < m_liquidityLines.size(); ++k)
        lines.push_back(ReadoutRow{{k == 0 ? l.chartReadoutLiquidity() : QString(), colors.onSurfaceVariant},
                                   {m_liquidityLines[k], colors.onSurface}});
    // The plain text must be collected now, because both paths below move the spans out of
    // `lines`.
    m_shown.clear();
    for (const ReadoutRow &row : lines)
        m_shown << readoutRowText(row);

    // The same rows as before with other values (a crosshair move, a pan, every tick): the lines
    // take the new spans and repaint; nothing is made or laid out again.
    const bool sameRows = !m_remake && leadIndex == m_leadIndex && colors.primary == m_leadColour
                          && lines.size() == m_rowViews.size()
                          && std::all_of(m_rowViews.begin(), m_rowViews.end(), [](const RowView &v) { return !v.line.isNull(); });
    // The button's icon and tooltip are not part of the spans. A new primary colour or a set
    // `m_remake` therefore has to bypass this shortcut, or the old icon or tooltip would stay.
    if (sameRows) {
        for (size_t k = 0; k < lines.size(); ++k)
            m_rowViews[k].line->setRow(std::move(lines[k]));
        return;
    }
    m_remake = false;
    // `takeAt` passes ownership of the layout item but not of its widget, so each is disposed of
    // separately. The widget is hidden at once because `deleteLater` waits for the event loop, and
    // that delay lets a button finish handling its own click before it goes.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_rowViews.clear();
    m_leadIndex = leadIndex;
    m_leadColour = colors.primary;
    for (size_t k = 0; k < lines.size(); ++k) {
        QWidget *lead = nullptr;
        if (int(k) == leadIndex) {
            auto *button = ui::keyed(new QToolButton, QString::fromLatin1(kLiquiditySettings));
            // The icon is two pixels larger than the rounded text size: a scaled size of 10 gives
            // 12.
            const int iconPx = int(std::lround(ui::scaledFontSize(this, 10))) + 2;
            button->setIcon(ui::materialIcon(QStringLiteral("tune"), colors.primary, iconPx));
            button->setIconSize(QSize(iconPx, iconPx));
            button->setAutoRaise(true);
            button->setToolTip(l.chartLiquiditySettings());
            button->setFocusPolicy(Qt::StrongFocus);
            connect(button, &QToolButton::clicked, this, &OhlcReadout::liquiditySettingsRequested);
            lead = button;
        }
        m_column->addWidget(makeRowView(int(k), lead));
        // `makeRowView` has just appended this row, so `back()` is its view.
        m_rowViews.back().line->setRow(std::move(lines[k]));
    }
    updateGeometry();
}

void OhlcReadout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void OhlcReadout::changeEvent(QEvent *event)
{
    ReadoutStrip::changeEvent(event);
    // Both flags are needed: `m_built` gets past the early return and `m_remake` past the reuse of
    // views. This renews fonts, the liquidity title and the tooltip; the texts inside `m_rows` and
    // `m_liquidityLines` came ready-made and change with the next `setContent`.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        m_built = false;
        m_remake = true;
        relayout();
    }
}

} // namespace chart
