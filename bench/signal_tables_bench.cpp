// The signal tables browser's grid, 50 rows by 40 columns a page.
//   BM_SignalTablePage: one page applied (every cell formatted, the columns sized, the view laid
//     out) and painted once at 1280 x 800 into an image.
//   BM_SignalTablePageChange: the grid shown in a 1280 x 800 window; the next page's reply (its
//     bytes; pages differ in their figures and texts) decoded, applied and the window painted,
//     after 40 ms of idle. Budget 12 ms.
//   BM_SignalTableScrollStep: one wheel notch down the shown grid (back to the top at its end),
//     to the window painted, after 40 ms of idle. Budget 4 ms.
#include "bench_main.h"
#include "bench_events.h"

#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "signals/tables/signal_table_grid.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Columns of every kind the vocabulary formats: codes, flags, prices, percentages, times, texts.
QStringList benchColumns()
{
    QStringList columns{"id", "symbol", "status", "reward", "market_regime", "pnl", "tp", "tp2", "tp3", "sl",
                        "entry_price", "exit_price", "direction", "trend", "entry_type", "macd_tag", "rsi_tag",
                        "ema_tag", "is_active", "watch", "confidence_pct", "leverage", "timeframe", "details",
                        "signal_candle_time", "created_at", "breakout_level", "expansion", "breakout_reason"};
    for (int i = columns.size(); i < 40; ++i)
        columns << QStringLiteral("extra_%1").arg(i);
    return columns;
}

json::Array benchRows(const QStringList &columns, int page = 0)
{
    static const char *regimes[] = {"RANGING", "HIGH_VOLATILITY", "TRENDING", "ranging"};
    static const char *tags[] = {"MACD_BULLISH_CROSS", "RSI_OVERSOLD", "EMA_TRIPLE_UPTREND", "NEUTRAL"};
    json::Array rows;
    for (int r = 0; r < 50; ++r) {
        json::Object row;
        const int n = page * 50 + r;
        for (const QString &column : columns) {
            const std::string key = column.toStdString();
            if (column == QLatin1String("id"))
                row[key] = 9000 + n;
            else if (column == QLatin1String("symbol"))
                row[key] = json::str(QStringLiteral("C%1USDT").arg(n));
            else if (column == QLatin1String("market_regime"))
                row[key] = regimes[r % 4];
            else if (column.endsWith(QLatin1String("_tag")))
                row[key] = tags[r % 4];
            else if (column.contains(QLatin1String("price")) || column.startsWith(QLatin1String("tp")) ||
                     column == QLatin1String("sl") || column == QLatin1String("pnl"))
                row[key] = json::str(QString::number(1234.5 + n * 17.25, 'f', 4));
            else if (column.startsWith(QLatin1String("is_")) || column == QLatin1String("watch"))
                row[key] = r % 2;
            else if (column == QLatin1String("details"))
                row[key] = json::str(QStringLiteral("A long note about row %1 that runs past the cell's width and on\nanother line").arg(n));
            else if (r % 7 == 0)
                row[key] = nullptr;
            else
                row[key] = json::str(QStringLiteral("value %1").arg(n));
        }
        rows.push_back(row);
    }
    return rows;
}

void BM_SignalTablePage(benchmark::State &state)
{
    const QStringList columns = benchColumns();
    const std::vector<sig::SignalTableRow> rows = sig::readSignalTableRows(benchRows(columns));
    sig::SignalTableGrid grid;
    grid.resize(1280, 800);
    grid.show();
    QApplication::processEvents();
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        grid.setPage(QStringLiteral("strategy_trades"), columns, rows, QStringLiteral("id"), QStringLiteral("desc"));
        grid.doItemsLayout();
        QPainter painter(&frame);
        grid.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_SignalTablePage)->Unit(benchmark::kMillisecond);

using benchsupport::idleFor;

// Every posted event (layouts, the grid's deferred item layout), then the window's repaint.
void settleAndPaint(QWidget *window)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

// The grid in a shown 1280 x 800 window, as the full-screen browser holds it.
struct GridWindow {
    QWidget window;
    sig::SignalTableGrid *grid = new sig::SignalTableGrid;
    GridWindow()
    {
        window.resize(1280, 800);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(grid);
        window.show();
        QApplication::processEvents();
    }
};

void BM_SignalTablePageChange(benchmark::State &state)
{
    const QStringList columns = benchColumns();
    // A page never shown before at every step.
    std::vector<QByteArray> replies;
    for (int p = 0; p < 101; ++p)
        replies.push_back(json::encode(json::Object{{"rows", benchRows(columns, p)}, {"total", 200}}));
    GridWindow shown;
    int page = 0;
    for (auto _ : state) {
        state.PauseTiming();
        idleFor(40);
        state.ResumeTiming();
        const json::Value reply = json::decode(replies[size_t(page++ % int(replies.size()))]);
        shown.grid->setPage(QStringLiteral("strategy_trades"), columns, sig::readSignalTableRows(reply.as_object().at("rows").as_array()),
                            QStringLiteral("id"), QStringLiteral("desc"));
        settleAndPaint(&shown.window);
    }
}
BENCHMARK(BM_SignalTablePageChange)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_SignalTableScrollStep(benchmark::State &state)
{
    const QStringList columns = benchColumns();
    const std::vector<sig::SignalTableRow> rows = sig::readSignalTableRows(benchRows(columns));
    GridWindow shown;
    shown.grid->setPage(QStringLiteral("strategy_trades"), columns, rows, QStringLiteral("id"), QStringLiteral("desc"));
    settleAndPaint(&shown.window);
    QScrollBar *bar = shown.grid->verticalScrollBar();
    QWidget *viewport = shown.grid->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    int moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (bar->value() >= bar->maximum()) {
            bar->setValue(0);
            settleAndPaint(&shown.window);
        }
        idleFor(40);
        const int before = bar->value();
        state.ResumeTiming();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        settleAndPaint(&shown.window);
        moved += bar->value() != before ? 1 : 0;
    }
    if (moved == 0)
        state.SkipWithError("the wheel did not scroll the grid");
}
BENCHMARK(BM_SignalTableScrollStep)->Unit(benchmark::kMillisecond)->Iterations(100);


} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
