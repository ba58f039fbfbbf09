// The market confirmation view on the 500-row reply of the tests' fixture:
//   BM_ConfirmationFilterSort: the rows of the held reply filtered by one coin and ordered by
//     strength, as every redraw of the Candidates does. Budget 0.3 ms.
//   BM_ConfirmationSummaryGroups: both sides of the Summary grouped from the whole reply, as every
//     redraw of the Summary does. Budget 1 ms.
//   BM_ConfirmationFirstScreen: the view made in a shown 1280 x 800 window and given the reply,
//     until the Candidates list is first painted (the cards in view built). Budget 40 ms.
#include "bench_main.h"
#include "bench_events.h"

#include "analytics/confirmation/confirmation_summary.h"
#include "analytics/confirmation/confirmation_types.h"
#include "analytics/confirmation/confirmation_widget.h"
#include "auth/session_state.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace confirmation_bench_parts {

json::Object fixtureReply()
{
    QFile file(QStringLiteral(QV_SHARED_FIXTURES_DIR "/analytics/confirmation_500.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return json::decode(file.readAll()).as_object();
}

class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

using benchsupport::spinUntil;

void BM_ConfirmationFilterSort(benchmark::State &state)
{
    const analytics::ConfirmationReply reply = analytics::readConfirmationReply(fixtureReply());
    const analytics::ConfirmationFilters filters{QStringLiteral("ALL"), QStringLiteral("ALL"), QStringLiteral("btc/usdt")};
    for (auto _ : state) {
        auto rows = analytics::filteredSortedRows(&reply, filters, widget_kit::MarketConfirmationSort::strongest);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ConfirmationFilterSort)->Unit(benchmark::kMillisecond);

void BM_ConfirmationSummaryGroups(benchmark::State &state)
{
    const analytics::ConfirmationReply reply = analytics::readConfirmationReply(fixtureReply());
    for (auto _ : state) {
        auto bullish = analytics::groupConfirmationsBySide(&reply, QStringLiteral("BULLISH"));
        auto bearish = analytics::groupConfirmationsBySide(&reply, QStringLiteral("BEARISH"));
        benchmark::DoNotOptimize(bullish.data());
        benchmark::DoNotOptimize(bearish.data());
    }
}
BENCHMARK(BM_ConfirmationSummaryGroups)->Unit(benchmark::kMillisecond);

void BM_ConfirmationFirstScreen(benchmark::State &state)
{
    QTemporaryDir dir;
    platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json")));
    settings::CardLayoutStore layouts(*doubles.preferences);
    auth::SessionState session;
    const json::Object reply = fixtureReply();
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        window->show();
        spinUntil([] { return true; });
        json::Object held = reply;  // the reply as a load hands it over, decoded
        QElapsedTimer clock;
        clock.start();
        analytics::ConfirmationServices services;
        services.session = &session;
        services.cardLayouts = &layouts;
        services.preferences = doubles.preferences;
        widget_kit::HostedWidgetParams params;
        widget_kit::MarketConfirmationQuery query = widget_kit::homeMarketConfirmationQuery();
        query.view = widget_kit::MarketConfirmationView::candidates;
        params.viewState = widget_kit::marketConfirmationQueryToVariant(query);
        auto *view = new analytics::MarketConfirmationWidget(services, params);
        column->addWidget(view);
        PaintWatch watch;
        view->cards()->scrollArea()->viewport()->installEventFilter(&watch);
        view->show();
        view->state().applyReplyForTest(analytics::readConfirmationReply(held));
        const bool painted = spinUntil([&] { return watch.paints > 0 && view->cards()->builtCount() > 0; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the Candidates were not painted within 5 s");
            break;
        }
    }
    platform::uninstallAll();
}
BENCHMARK(BM_ConfirmationFirstScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace confirmation_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
