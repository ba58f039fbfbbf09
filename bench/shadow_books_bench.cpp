// The MACD shadow books.
//   BM_ShadowBooksRebuild: the data part of every build (each keystroke in the search box): 200
//     books and 100 trades (read once, as the state reads a reply) filtered with a search text,
//     sorted and paged, with the filter options and the cells of the page shown; the books and the
//     trades view in turn.
//   BM_ShadowBooksSearchKeystroke: the real widget (card form, 1280 x 800 window) on the fake
//     backend serving the same reply, 25 rows a page: a key typed into the search box ("cross"
//     typed, then erased, a key a step) to the window painted with the page's rows. Before every
//     step the event loop idles 40 ms, untimed, as a hand's keystrokes come. Budget 16 ms.
#include "bench_main.h"
#include "bench_events.h"

#include "support/fake_backend.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "core/json.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "signals/shadow_books/shadow_book_rows.h"
#include "signals/shadow_books/shadow_books_view.h"
#include "signals/signals_api.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace shadow_bench_parts {

// Generates one fixed reply of books and trades and measures the screen's work on it at two
// depths. The first benchmark hands the reply to the reader and calls the filter, option, paging
// and cell functions directly, with no widget. The second encodes the same reply, serves it from
// the fake backend and lets the view fetch it through the client, then drives the search box with
// key events. The reply depends on nothing but loop indices, so runs are comparable. The second
// benchmark needs its services set up before the view exists and the view gone before they are
// taken down.
const char *const kPresets[] = {"aggressive", "balanced_intraday", "time_to_market", "volatility_controlled"};
const char *const kOptions[] = {"relaxed", "short", "vol1.5", "pb0.5", "late1", "trail_live", "btc_er0.3", "day_stop2"};

// Builds the reply by index arithmetic, so two calls give equal data. Books come first because
// each trade copies its key from one of them.
json::Object benchReply()
{
    json::Array books;
    for (int i = 0; i < 200; ++i) {
        // The trigger is "slope_turn" when i is a multiple of 3 and "cross" otherwise, so 133 of
        // the 200 keys contain the text that both benchmarks search for.
        QString key = QString::fromLatin1(kPresets[i % 4]) + (i % 3 ? QStringLiteral(":cross") : QStringLiteral(":slope_turn"));
        // The low eight bits of i choose the options. For i = 5, bits 0 and 2 are set and the key
        // is "balanced_intraday:cross:relaxed:vol1.5". As i stays below 256, no two books share a
        // set of options, so the keys are unique.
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
    // Trade i belongs to book i, so the trade count must not exceed the book count. Symbol and
    // direction both follow i % 2: the BTCUSDT trades are the LONG ones.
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
    // The arrays are moved in, not copied. The trades loop reads books, so this has to stay after
    // it.
    return json::Object{{"books", std::move(books)}, {"recent_trades", std::move(trades)}};
}

void BM_ShadowBooksRebuild(benchmark::State &state)
{
    // Holds the catalogue for the whole run, since l below is only a reference into it.
    const l10n::CataloguePtr catalogue = l10n::lookupAppLocalizations(u"en");
    const l10n::AppLocalizations &l = *catalogue;
    // Read once, as the state reads a reply when it lands.
    const sig::ShadowBooksReply reply = sig::readShadowBooksReply(benchReply());
    const std::vector<sig::ShadowBookRow> &books = reply.books;
    const std::vector<sig::ShadowTradeRow> &trades = reply.trades;
    sig::ShadowBooksViewState view;
    view.searchText = QStringLiteral("cross");
    view.booksSortColumn = 8;
    std::size_t shown = 0;
    // Even turns build the books view and odd turns the trades view, so the reported time is an
    // average over the two kinds of build.
    int turn = 0;
    for (auto _ : state) {
        // One build of the view, the books and the trades view in turn.
        const bool tradesView = turn++ % 2 == 1;
        view.showTrades = tradesView;
        // The list of the view not shown stays empty and costs no filtering, while the filter
        // options below are built on both turns.
        const auto bookRows = tradesView ? std::vector<const sig::ShadowBookRow *>{} : sig::filteredShadowRows(books, view, l);
        const auto tradeRows = tradesView ? sig::filteredShadowRows(trades, view, l) : std::vector<const sig::ShadowTradeRow *>{};
        const sig::ShadowOptions bookOptions = sig::shadowBookFilterOptions(books, trades, l);
        const sig::ShadowOptions symbols = sig::distinctTradeValues(trades, &sig::ShadowTradeRow::symbolOption);
        const sig::ShadowOptions frames = sig::distinctTradeValues(trades, &sig::ShadowTradeRow::timeframeOption);
        const int rowCount = int(tradesView ? tradeRows.size() : bookRows.size());
        // Paging works on the filtered count, so cells are built for the rows of one page and not
        // for all that match.
        const sig::ShadowPage page = sig::shadowPage(rowCount, view.pageIndex, view.pageSize);
        for (int i = page.begin; i < page.end; ++i) {
            if (tradesView)
                shown += sig::buildShadowTradeCells(*tradeRows[size_t(i)], l, QStringLiteral("Asia/Kuala_Lumpur")).cells.size();
            else
                shown += sig::buildShadowBookCells(*bookRows[size_t(i)], l).cells.size();
        }
        // Uses the option lists' sizes so that the compiler cannot drop the work of building them;
        // shown does the same for the cells after the loop.
        benchmark::DoNotOptimize(bookOptions.size() + symbols.size() + frames.size());
    }
    benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_ShadowBooksRebuild)->Unit(benchmark::kMillisecond);

using benchsupport::idleFor;
using benchsupport::spinUntil;

void BM_ShadowBooksSearchKeystroke(benchmark::State &state)
{
    // Declared before the doubles, so the directory holding the preferences file is removed after
    // they are destroyed.
    QTemporaryDir dir;
    platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json")));
    testsupport::FakeBackend backend;
    if (!backend.start()) {
        state.SkipWithError("the fake backend cannot listen");
        return;
    }
    endpoints::setTestOverride(endpoints::Service::Backend, backend.baseUrl());
    json::Object reply = benchReply();
    reply["window_choices"] = json::Array{7, 14, 30};
    reply["last_updated"] = "2025-03-04 05:06";
    // Registered before the view is created, so that its first request already finds an answer.
    backend.onJson("GET", QStringLiteral("/dashboard/macd-shadow-books"), 200, json::encode(json::Value(reply)));
    auth::SessionState session;
    auth::SessionProfile profile;
    profile.email = QStringLiteral("ana@example.com");
    profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
    session.setProfile(profile);
    session.setToken(QStringLiteral("bench-token"));
    // The token is read from the session whenever the client asks for it. The lambda holds a
    // reference, so session must be declared before the client and outlive it.
    api::ApiClient client{[&session] { return session.token(); }};
    sig::SignalsApi api{client, [] { return QString(); }};
    settings::ColorPreferences colors{*doubles.preferences};
    {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        settings::ColorConventionScope::install(window.get(), &colors);
        sig::ShadowBooksServices services;
        services.api = &api;
        services.session = &session;
        services.preferences = doubles.preferences;
        widget_kit::HostedWidgetParams params;
        sig::ShadowBooksViewState initial;
        initial.pageSize = 25;
        // The page size travels in the initial view state, so the view starts with 25 rows a page
        // and no control has to be operated.
        params.viewState = QVariant::fromValue(initial);
        auto *view = new sig::MacdShadowBooksView(services, params, window.get());
        layout->addWidget(view);
        window->show();
        // Typing must not start until the reply is held and loading has ended, or the steps would
        // time a view without rows.
        if (!spinUntil([view] { return view->state().reply().has_value() && !view->state().loading(); })) {
            state.SkipWithError("the books were not shown within 20 s");
            return;
        }
        idleFor(250);
        QLineEdit *search = view->searchBox();
        search->setFocus();
        const QString word = QStringLiteral("cross");
        int step = 0;
        std::size_t rows = 0;
        int searched = 0;
        for (auto _ : state) {
            state.PauseTiming();
            idleFor(40);
            // "cross" typed a letter a step, then erased a letter a step.
            const int at = step++ % (2 * int(word.size()));
            const bool typing = at < word.size();
            state.ResumeTiming();
            // Qt's letter key codes are consecutive, so 'c' gives Key_A + 2, which is Key_C. This
            // holds for lowercase a to z only, which limits what word may contain.
            const int key = typing ? Qt::Key_A + (word.at(at).unicode() - 'a') : Qt::Key_Backspace;
            // A line edit inserts the event's text, not its key code, so a letter must carry its
            // text; Backspace acts by its key and carries none.
            const QString text = typing ? QString(word.at(at)) : QString();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(search, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QCoreApplication::sendEvent(search, &release);
            // Handling one event can post others, such as layout requests, so several rounds run
            // to bring that follow-up work into the timed step.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents(QEventLoop::AllEvents);
            }
            // Delivers a repaint still pending for the window now, so that painting is counted in
            // this step and does not slip into the untimed idle of the next.
            QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
            rows += std::size_t(view->tableModel()->rowCount());
            // Counts the steps that leave a search text in the view's state. With every key
            // applied at once, that is 9 of each 10 steps, as only the last erase empties it.
            searched += view->state().view().searchText.isEmpty() ? 0 : 1;
        }
        // Zero means the typing never changed the state, so the times would describe idle steps;
        // the run is reported as an error instead.
        if (searched == 0)
            state.SkipWithError("the keystrokes did not reach the search");
        benchmark::DoNotOptimize(rows);
    }
    endpoints::clearTestOverrides();
    platform::uninstallAll();
}
// 60 iterations make six whole cycles of typing and erasing, so letters and erasures weigh equally
// in the average.
BENCHMARK(BM_ShadowBooksSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(60);

} // namespace shadow_bench_parts

int main(int argc, char **argv)
{
    // Widgets need the application object, so it is created before any benchmark runs and lives
    // until they have finished.
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
