// The breakout replay chart (600 points, 60 status changes, 40 trades) painted once into a
// 640 x 260 image (budget 1 ms), and 100 trend sparklines of 48 values, each 120 x 28, painted
// (budget 2 ms), again and for the first time.
#include "bench_main.h"

#include "widget_kit/charts/breakout_replay_painter.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

constexpr qint64 kT0 = 1735689600000;  // 2025-01-01 00:00 UTC
// One minute in milliseconds, the distance between neighbouring points.
constexpr qint64 kStep = 60000;

// UTC text with milliseconds: `kT0 + kStep` gives 2025-01-01T00:01:00.000Z.
QString isoAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

widget_kit::BreakoutReplayPainter benchReplay()
{
    static const char *kStatuses[] = {"WATCH", "BREAKOUT", "CONFIRMED", "FAILED"};
    widget_kit::BreakoutReplayPainter r;
    r.labelFontSize = 10;
    for (int i = 0; i < 600; ++i) {
        json::Object p;
        // Stays between about 29600 and 30472, so it never crosses the stepped support (29500 to
        // 29600) or resistance (30600 down to 30540).
        const double price = 30000 + 400 * std::sin(i / 37.0) + (i % 13) * 6;
        p["price"] = price;
        p["support_level"] = 29500 + (i / 100) * 20;
        p["resistance_level"] = 30600 - (i / 120) * 15;
        p["confidence_score"] = (i * 7) % 101;
        p["breakout_status"] = kStatuses[(i / 10) % 4];  // 60 changes
        // Flips after each full round of the four statuses: points 0 to 39 are LONG, 40 to 79
        // SHORT.
        p["breakout_direction"] = (i / 40) % 2 ? "SHORT" : "LONG";
        p["timestamp"] = json::str(isoAt(kT0 + i * kStep));
        r.points.push_back(widget_kit::readReplayChartPoint(json::Value(std::move(p))));
        // One fraction per point, in the same order; dividing by 599 puts the first at 0 and the
        // last at exactly 1.
        r.xFractions.push_back(i / 599.0);
    }
    for (int i = 0; i < 40; ++i) {
        json::Object t;
        // Every 15th point's time: the last trade falls on minute 585, still inside the 599
        // minutes of points.
        t["entry_time"] = json::str(isoAt(kT0 + (i * 15) * kStep));
        t["entry_price"] = 30000 + (i % 9) * 40;
        t["direction"] = i % 2 ? "LONG" : "SHORT";
        r.trades.push_back(widget_kit::readReplayChartTrade(json::Value(std::move(t))));
    }
    r.selectedIndex = 300;
    r.colorScheme = {QColor(0x12, 0x14, 0x18), QColor(0xF2, 0x48, 0x48)};
    r.gridColor = QColor(0x44, 0x48, 0x50);
    r.labelColor = QColor(0xB0, 0xB4, 0xBC);
    return r;
}

void BM_BreakoutReplayPaint(benchmark::State &state)
{
    const widget_kit::BreakoutReplayPainter replay = benchReplay();
    QImage image(640, 260, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Part of the measured time; it clears the previous pass's picture.
        image.fill(Qt::black);
        QPainter p(&image);
        replay.paint(p, QSizeF(640, 260));
        // Painting is finished before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BreakoutReplayPaint)->Unit(benchmark::kMillisecond);

// `shift` is added to every value, so a different shift gives 100 lines with new values.
std::vector<widget_kit::TrendSparklinePainter> benchSparklines(double shift)
{
    std::vector<widget_kit::TrendSparklinePainter> lines;
    for (int k = 0; k < 100; ++k) {
        widget_kit::TrendSparklinePainter s;
        // 48 values span nearly 8 radians, more than a full wave, and the offset before the shift
        // is only -10 to 8, so each line has both positive and negative values.
        for (int i = 0; i < 48; ++i)
            s.values.push_back(90 * std::sin((i + k) / 6.0) + (k % 7) * 3 - 10 + shift);
        s.positiveColor = QColor(0x4C, 0xAF, 0x50);
        s.negativeColor = QColor(0xFF, 0x52, 0x52);
        s.midlineColor = QColor(0x44, 0x48, 0x50);
        s.cursorColor = QColor(0x90, 0xCA, 0xF9);
        // Ten of the 100 lines have a selected value.
        if (k % 10 == 0)
            s.selectedIndex = 20;
        lines.push_back(std::move(s));
    }
    return lines;
}

// Expects at least 100 lines and an image 2800 pixels high, one row of 28 per line.
void paintSparklines(QImage &image, const std::vector<widget_kit::TrendSparklinePainter> &lines)
{
    image.fill(Qt::black);
    QPainter p(&image);
    for (int k = 0; k < 100; ++k) {
        // Without the save and restore the offsets would add up: row 2 would land at 28 + 56 = 84
        // instead of 56.
        p.save();
        p.translate(0, 28 * k);
        lines[size_t(k)].paint(p, QSizeF(120, 28));
        p.restore();
    }
    p.end();
    benchmark::DoNotOptimize(image.constBits());
}

// 100 sparklines with values not painted before, as when a list first shows its rows: the kept
// images do not help here.
void BM_TrendSparklines(benchmark::State &state)
{
    QImage image(120, 28 * 100, QImage::Format_ARGB32_Premultiplied);
    double shift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The shift grows before each use, so no pass repeats an earlier one's values. Building
        // the lines is kept out of the time, while freeing them at the end of the pass is counted.
        const std::vector<widget_kit::TrendSparklinePainter> lines = benchSparklines(shift += 0.001);
        state.ResumeTiming();
        paintSparklines(image, lines);
    }
}
BENCHMARK(BM_TrendSparklines)->Unit(benchmark::kMillisecond);

// The same 100 sparklines painted again, as a list repaints the rows in view.
void BM_TrendSparklinesRepaint(benchmark::State &state)
{
    // Built once, so every pass after the first paints values already painted.
    const std::vector<widget_kit::TrendSparklinePainter> lines = benchSparklines(0);
    QImage image(120, 28 * 100, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        paintSparklines(image, lines);
}
BENCHMARK(BM_TrendSparklinesRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt needs a GUI application object before fonts can be used, so it comes before the
    // benchmarks run.
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
