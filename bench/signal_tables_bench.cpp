// The signal tables browser's grid: one page of 50 rows by 40 columns applied (every cell
// formatted, the columns sized, the view laid out) and painted once at 1280 x 800.
#include "bench_main.h"

#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "signals/tables/signal_table_grid.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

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

json::Array benchRows(const QStringList &columns)
{
    static const char *regimes[] = {"RANGING", "HIGH_VOLATILITY", "TRENDING", "ranging"};
    static const char *tags[] = {"MACD_BULLISH_CROSS", "RSI_OVERSOLD", "EMA_TRIPLE_UPTREND", "NEUTRAL"};
    json::Array rows;
    for (int r = 0; r < 50; ++r) {
        json::Object row;
        for (const QString &column : columns) {
            const std::string key = column.toStdString();
            if (column == QLatin1String("id"))
                row[key] = 9000 + r;
            else if (column == QLatin1String("symbol"))
                row[key] = json::str(QStringLiteral("C%1USDT").arg(r));
            else if (column == QLatin1String("market_regime"))
                row[key] = regimes[r % 4];
            else if (column.endsWith(QLatin1String("_tag")))
                row[key] = tags[r % 4];
            else if (column.contains(QLatin1String("price")) || column.startsWith(QLatin1String("tp")) ||
                     column == QLatin1String("sl") || column == QLatin1String("pnl"))
                row[key] = json::str(QString::number(1234.5 + r * 17.25, 'f', 4));
            else if (column.startsWith(QLatin1String("is_")) || column == QLatin1String("watch"))
                row[key] = r % 2;
            else if (column == QLatin1String("details"))
                row[key] = json::str(QStringLiteral("A long note about row %1 that runs past the cell's width and on\nanother line").arg(r));
            else if (r % 7 == 0)
                row[key] = nullptr;
            else
                row[key] = json::str(QStringLiteral("value %1").arg(r));
        }
        rows.push_back(row);
    }
    return rows;
}

void BM_SignalTablePage(benchmark::State &state)
{
    const QStringList columns = benchColumns();
    const json::Array rows = benchRows(columns);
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
