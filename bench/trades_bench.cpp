// The trade lists at 1280 x 800.
//   BM_PnlReportApply: a decoded 180-day report (every day listed) with 5,000 or 20,000 closed
//     trades applied to the embedded report screen and its frame painted: totals, the month
//     calendar and the closed trades list, whose rows are painted only while in view. Budget 30 ms.
//   BM_ClosedTradesScroll/20000: one wheel notch down that report, the window repainted.
//   BM_TradeListingList/20000: the Trade Listing over a reply of 20,000 trades from the fake
//     backend, from the decoded reply handed over on the UI thread to the painted window
//     (list_bench_rig.h); BM_TradeListingScroll/20000: one wheel notch down it.
//   BM_OpenTradesTable/20000: 20,000 decoded open trades put into the open trades table and the
//     window painted (the first 200 rows formatted at once, the others when first shown);
//     BM_OpenTradesScroll/20000: one wheel notch down the table.
//   Goals: 100 ms for a first frame, well under 16 ms for a scroll step.
#include "bench_main.h"
#include "list_bench_rig.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "support/long_lists.h"
#include "trades/book/open_trades_table.h"
#include "trades/book/trade_listing_screen.h"
#include "trades/pnl/daily_pnl_report_screen.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace trades_bench_parts {

// Times the trade screens from decoded or served data to a painted frame, and one scroll step down
// each long list. The report screen gets its data straight from benchReport, the listing fetches
// from a fake backend through the list rig, and the open trades table is handed rows read in
// advance. First-frame cases start from an empty or new screen each time. Scroll cases load once,
// then move down and jump back to the top, so each step has somewhere to go.
json::Object benchReport(int days, int trades)
{
    const QDate end(2025, 3, 9);
    // Both ends count as days: 180 days ending on 2025-03-09 start 179 days earlier, on
    // 2024-09-11.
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
        // Runs from -37.5 to 37.5 over seven days, so the calendar has losing, flat and winning
        // days.
        day["pnl"] = (d % 7 - 3) * 12.5;
        day["margin"] = 400;
        // Integer division: 5,000 trades over 180 days gives 27 a day.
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
        // Sent as text while entry_price is a number, so the reader handles both forms.
        trade["exit_price"] = json::str(QString::number(101.0 + i * 0.37, 'f', 2));
        trade["points"] = 1.0;
        // Trades go round the days: trade 0 and trade 180 both close on the first day of a 180-day
        // report. The list is therefore not in date order when it arrives.
        trade["exit_time"] = json::str(start.addDays(i % days).toString(Qt::ISODate) + QStringLiteral(" 10:00:00"));
        trade["exit_reason"] = i % 4 ? "tp" : "sl";
        trade["pnl"] = (i % 9 - 4) * 3.25;
        trade["roi_percent"] = (i % 9 - 4) * 1.5;
        tradeList.push_back(trade);
    }
    report["trades"] = tradeList;
    // Fixed figures, not sums of the rows above, apart from the trade counts. The margin does
    // match 180 days at 400 each.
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

// Creating, showing and destroying the screen stay outside the timing. Each iteration needs a new
// screen, since applying to a used one would also measure the removal of the earlier report.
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
        state.ResumeTiming();
        // The reply read into its record, as the screen's load does, then shown.
        screen->applyPnlReport(trades::readDailyPnlReportReply(report));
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
BENCHMARK(BM_PnlReportApply)->Args({180, 5000})->Args({180, 20000})->Unit(benchmark::kMillisecond);

// The window is declared after the session and client, so it is destroyed first and takes the
// layout and screen with it while the client they use still exists.
void BM_ClosedTradesScroll(benchmark::State &state)
{
    auth::SessionState session;
    api::ApiClient client([&session] { return session.token(); });
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new trades::DailyPnlReportScreen(trades::PnlReportServices{&session, &client, {}}, false, [] {}, [] {});
    layout->addWidget(screen);
    window.show();
    QApplication::processEvents();
    screen->applyPnlReport(trades::readDailyPnlReportReply(benchReport(180, int(state.range(0)))));
    // The layout settles over several passes of the event loop. The scroll range read below is
    // meaningful only after that.
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    QScrollArea *area = nullptr;
    // The screen may hold more than one scroll area, so the visible one with the longest range is
    // taken. Hidden ones are passed over whatever their range.
    for (QScrollArea *candidate : screen->findChildren<QScrollArea *>())
        if (candidate->isVisible() && (!area || candidate->verticalScrollBar()->maximum() > area->verticalScrollBar()->maximum()))
            area = candidate;
    // With no range, setValue would change nothing and the benchmark would time an idle loop.
    if (!area || area->verticalScrollBar()->maximum() == 0) {
        state.SkipWithError("the report does not scroll");
        return;
    }
    QScrollBar *bar = area->verticalScrollBar();
    // Three single steps match Qt's default of three lines for a wheel notch.
    const int step = 3 * bar->singleStep();
    for (auto _ : state) {
        // Goes back to the top, untimed, when a full step no longer fits. Otherwise the bar would
        // stop at its maximum and later steps would repaint nothing.
        if (bar->value() + step > bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + step);
        QApplication::processEvents();
        // Qt collects repaints into an UpdateRequest posted to the top-level window. Sending any
        // that is still queued keeps the paint inside the iteration that caused it.
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
}
BENCHMARK(BM_ClosedTradesScroll)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_TradeListingList(benchmark::State &state)
{
    list_bench::Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    const int rows = int(state.range(0));
    // Both paths answer with the same rows, so the result doesn't depend on which one the screen
    // requests.
    rig.backend.onJson("GET", QStringLiteral("/company/trading/strategy-trades"), 200, testsupport::long_lists::strategyTrades(rows));
    rig.backend.onJson("GET", QStringLiteral("/trading/strategy-trades"), 200, testsupport::long_lists::strategyTrades(rows));
    QPointer<trades::TradeListingScreen> screen;
    for (auto _ : state) {
        const bool shown = rig.firstFrame(
            state, [&] { return (screen = new trades::TradeListingScreen(rig.session, rig.client)).data(); },
            [&] { return screen && screen->rows()->count() == rows && screen->rows()->builtCount() > 0; });
        if (!shown)
            break;
    }
}
// Manual time means that the loop's own duration is ignored and the time recorded through state
// counts, which is why firstFrame receives it. The iteration count is fixed at five.
BENCHMARK(BM_TradeListingList)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TradeListingScroll(benchmark::State &state)
{
    list_bench::Rig rig;
    if (!rig.start()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    const int rows = int(state.range(0));
    rig.backend.onJson("GET", QStringLiteral("/company/trading/strategy-trades"), 200, testsupport::long_lists::strategyTrades(rows));
    rig.backend.onJson("GET", QStringLiteral("/trading/strategy-trades"), 200, testsupport::long_lists::strategyTrades(rows));
    auto *screen = new trades::TradeListingScreen(rig.session, rig.client);
    rig.show(screen);
    // Scrolling before the rows arrive would measure an empty list, so the full count and a first
    // built row are awaited.
    if (!list_bench::Rig::spinUntil([&] { return screen->rows()->count() == rows && screen->rows()->builtCount() > 0; })) {
        state.SkipWithError("the rows were not shown within 20 s");
        return;
    }
    QCoreApplication::processEvents();
    // The timed loop is in scrollStep, which is why state is handed over and no loop appears here.
    rig.scrollStep(state, screen->rows());
}
BENCHMARK(BM_TradeListingScroll)->Arg(20000)->Unit(benchmark::kMillisecond);

// Decodes the same generated body that the listing benchmarks serve and reads it into rows.
// Callers do this before their loops, so neither decoding nor reading is timed.
QList<widget_kit::OpenTradeRow> benchOpenTrades(int count)
{
    json::Value decoded = json::decode(testsupport::long_lists::strategyTrades(count));
    return widget_kit::readOpenTradeRows(decoded.as_object()["trades"].as_array());
}

void BM_OpenTradesTable(benchmark::State &state)
{
    const QList<widget_kit::OpenTradeRow> rows = benchOpenTrades(int(state.range(0)));
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    auto *table = new trades::OpenTradesTable;
    table->setFixedHeight(trades::kOpenTradesMaxHeight);
    layout->addWidget(table);
    layout->addStretch();
    window.show();
    QApplication::processEvents();
    for (auto _ : state) {
        table->setRows(rows, QStringLiteral("id"), false, true);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
        state.PauseTiming();
        if (table->tradesModel()->rowCount() != int(rows.size()))
            state.SkipWithError("the rows were not set");
        // Emptying the table, untimed, makes the next iteration start from no rows again. Without
        // it, later iterations would time the replacement of 20,000 rows by the same 20,000.
        static const QList<widget_kit::OpenTradeRow> none;
        table->setRows(none, QStringLiteral("id"), false, true);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTradesTable)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_OpenTradesScroll(benchmark::State &state)
{
    const QList<widget_kit::OpenTradeRow> rows = benchOpenTrades(int(state.range(0)));
    QWidget window;
    window.resize(1280, 800);
    auto *layout = new QVBoxLayout(&window);
    auto *table = new trades::OpenTradesTable;
    table->setFixedHeight(trades::kOpenTradesMaxHeight);
    layout->addWidget(table);
    layout->addStretch();
    window.show();
    QApplication::processEvents();
    // Filled once before the loop; the steps below measure movement through rows that are already
    // set.
    table->setRows(rows, QStringLiteral("id"), false, true);
    QApplication::processEvents();
    QScrollBar *bar = table->verticalScrollBar();
    const int step = 3 * bar->singleStep();
    for (auto _ : state) {
        // As in the report's scroll, the return to the top is untimed and happens before a step
        // that would be cut short.
        if (bar->value() + step > bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        bar->setValue(bar->value() + step);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
}
BENCHMARK(BM_OpenTradesScroll)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace trades_bench_parts

int main(int argc, char **argv)
{
    // Must run before QApplication is constructed, since that is when Qt loads the platform
    // plugin. A platform chosen by the caller stays in force.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
