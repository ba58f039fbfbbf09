// The MACD shadow books' work on every build (each keystroke in the search box): 200 books and
// 100 trades filtered with a search text, labelled, sorted and paged, with the filter options and
// the cells of the page shown; the books and the trades view in turn.
#include "bench_main.h"

#include "core/json.h"
#include "l10n/catalogue.h"
#include "signals/shadow_books/shadow_book_rows.h"

#include <QCoreApplication>

namespace shadow_bench_parts {

const char *const kPresets[] = {"aggressive", "balanced_intraday", "time_to_market", "volatility_controlled"};
const char *const kOptions[] = {"relaxed", "short", "vol1.5", "pb0.5", "late1", "trail_live", "btc_er0.3", "day_stop2"};

json::Object benchReply()
{
    json::Array books;
    for (int i = 0; i < 200; ++i) {
        QString key = QString::fromLatin1(kPresets[i % 4]) + (i % 3 ? QStringLiteral(":cross") : QStringLiteral(":slope_turn"));
        for (int o = 0; o < 8; ++o)
            if ((i >> o) & 1)
                key += QLatin1Char(':') + QString::fromLatin1(kOptions[o]);
        books.push_back(json::Object{{"book_key", key.toStdString()},
                                     {"id", i},
                                     {"preset_key", kPresets[i % 4]},
                                     {"trigger", i % 3 ? "cross" : "slope_turn"},
                                     {"scanner_mode", i % 2 ? "agree" : "not_opposed"},
                                     {"skips_neutral_guard", i % 5 == 0},
                                     {"min_volume_ratio", 1.5},
                                     {"trailing", "1.5r"},
                                     {"active", i % 7 != 0},
                                     {"trades", 40 + i},
                                     {"open", i % 4},
                                     {"closed", 36 + i},
                                     {"wins", 20 + i / 2},
                                     {"losses", 16 + i / 3},
                                     {"win_rate_pct", 55.5},
                                     {"net_r", (i % 17) - 8.5},
                                     {"avg_r", 0.12},
                                     {"net_r_after_costs", (i % 13) - 7.0},
                                     {"median_lateness_atr", 0.3},
                                     {"median_lateness_pct", 11.0}});
    }
    json::Array trades;
    for (int i = 0; i < 100; ++i)
        trades.push_back(json::Object{{"id", 1000 + i},
                                      {"symbol", i % 2 ? "BTCUSDT" : "ETHUSDT"},
                                      {"timeframe", i % 3 ? "1h" : "15m"},
                                      {"direction", i % 2 ? "LONG" : "SHORT"},
                                      {"book_key", books[size_t(i)].as_object().at("book_key")},
                                      {"entry_time", "2025-03-04 01:00"},
                                      {"entry_price", 65000.5 + i},
                                      {"sl", 64000},
                                      {"tp", 67000},
                                      {"status", i % 4 ? "closed" : "open"},
                                      {"exit_price", 66000},
                                      {"exit_reason", "tp_hit"},
                                      {"r_multiple", (i % 9) - 4.0},
                                      {"lateness_atr", 0.2}});
    return json::Object{{"books", std::move(books)}, {"recent_trades", std::move(trades)}};
}

std::vector<const json::Object *> pointers(const json::Object &reply, const char *key)
{
    std::vector<const json::Object *> out;
    for (const json::Value &v : reply.at(key).as_array())
        out.push_back(&v.as_object());
    return out;
}

void BM_ShadowBooksRebuild(benchmark::State &state)
{
    const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(u"en");
    const l10n::AppLocalizations &l = *catalogue;
    const json::Object reply = benchReply();
    const auto books = pointers(reply, "books");
    const auto trades = pointers(reply, "recent_trades");
    sig::ShadowBooksViewState view;
    view.searchText = QStringLiteral("cross");
    view.booksSortColumn = 8;
    std::size_t shown = 0;
    int turn = 0;
    for (auto _ : state) {
        // One build of the view, the books and the trades view in turn.
        const bool tradesView = turn++ % 2 == 1;
        view.showTrades = tradesView;
        const std::vector<QString> bookLabels = sig::shadowRowLabels(books, false, l);
        const std::vector<QString> tradeLabels = sig::shadowRowLabels(trades, true, l);
        const auto rows = sig::filteredShadowRows(tradesView ? trades : books, tradesView ? tradeLabels : bookLabels, view);
        const sig::ShadowOptions bookOptions = sig::shadowBookFilterOptions(books, bookLabels, trades, tradeLabels);
        const sig::ShadowOptions symbols = sig::distinctTradeValues(trades, QStringLiteral("symbol"));
        const sig::ShadowOptions frames = sig::distinctTradeValues(trades, QStringLiteral("timeframe"));
        const sig::ShadowPage page = sig::shadowPage(int(rows.size()), view.pageIndex, view.pageSize);
        for (int i = page.begin; i < page.end; ++i) {
            if (tradesView)
                shown += sig::buildShadowTradeRow(*rows[size_t(i)], l, QStringLiteral("Asia/Kuala_Lumpur")).cells.size();
            else
                shown += sig::buildShadowBookRow(*rows[size_t(i)], l).cells.size();
        }
        benchmark::DoNotOptimize(bookOptions.size() + symbols.size() + frames.size());
    }
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_ShadowBooksRebuild)->Unit(benchmark::kMillisecond);

} // namespace shadow_bench_parts

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
