// The daily PnL report at 1280 x 800.
//   BM_PnlReportApply: a decoded 180-day report (every day listed) with 5,000 closed trades applied
//     to the embedded report screen and its frame painted: totals, the month calendar and the
//     closed trades list, whose rows are painted only while in view. Budget 30 ms.
#include "bench_main.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "trades/pnl/daily_pnl_report_screen.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QPainter>

namespace trades_bench_parts {

json::Object benchReport(int days, int trades)
{
    const QDate end(2025, 3, 9);
    const QDate start = end.addDays(-(days - 1));
    json::Object report;
    report["start"] = json::str(start.toString(Qt::ISODate));
    report["end"] = json::str(end.toString(Qt::ISODate));
    report["today"] = json::str(end.toString(Qt::ISODate));
    report["timezone"] = "UTC";
    json::Array dayList;
    for (int d = 0; d < days; ++d) {
        json::Object day;
        day["date"] = json::str(start.addDays(d).toString(Qt::ISODate));
        day["pnl"] = (d % 7 - 3) * 12.5;
        day["margin"] = 400;
        day["trades"] = trades / days;
        dayList.push_back(day);
    }
    report["days"] = dayList;
    static const char *symbols[] = {"BTC/USDT", "ETH/USDT", "SOL/USDT", "XRP/USDT", "DOGE/USDT"};
    json::Array tradeList;
    for (int i = 0; i < trades; ++i) {
        json::Object trade;
        trade["id"] = i + 1;
        trade["symbol"] = symbols[i % 5];
        trade["direction"] = i % 2 ? "SHORT" : "LONG";
        trade["leverage"] = 5 + i % 20;
        trade["margin_mode"] = i % 3 ? "CROSS" : "ISOLATED";
        trade["entry_price"] = 100.0 + i * 0.37;
        trade["exit_price"] = json::str(QString::number(101.0 + i * 0.37, 'f', 2));
        trade["points"] = 1.0;
        trade["exit_time"] = json::str(start.addDays(i % days).toString(Qt::ISODate) + QStringLiteral(" 10:00:00"));
        trade["exit_reason"] = i % 4 ? "tp" : "sl";
        trade["pnl"] = (i % 9 - 4) * 3.25;
        trade["roi_percent"] = (i % 9 - 4) * 1.5;
        tradeList.push_back(trade);
    }
    report["trades"] = tradeList;
    json::Object totals;
    totals["pnl"] = "1234.5";
    totals["roi_percent"] = 4.2;
    totals["trades"] = trades;
    totals["wins"] = trades / 2;
    totals["losses"] = trades / 2;
    totals["win_rate"] = 50;
    totals["margin"] = 72000;
    report["totals"] = totals;
    return report;
}

void BM_PnlReportApply(benchmark::State &state)
{
    const json::Object report = benchReport(int(state.range(0)), int(state.range(1)));
    auth::SessionState session;  // no token: the screen's own load sends nothing
    api::ApiClient client([&session] { return session.token(); });
    QImage frame(1280, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = std::make_unique<trades::DailyPnlReportScreen>(trades::PnlReportServices{&session, &client, {}}, true,
                                                                     [] {}, [] {});
        screen->resize(1280, 800);
        screen->show();
        QApplication::processEvents();
        json::Object copy = report;
        state.ResumeTiming();
        screen->applyPnlReport(std::move(copy));
        // The delayed layout, then the frame.
        QApplication::processEvents();
        QApplication::processEvents();
        QPainter painter(&frame);
        screen->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        if (screen->isLoading() || !screen->report())
            state.SkipWithError("the report was not applied");
        screen.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PnlReportApply)->Args({180, 5000})->Unit(benchmark::kMillisecond);

} // namespace trades_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
