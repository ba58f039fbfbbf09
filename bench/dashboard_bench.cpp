// The signed-in dashboard's first frame and its section switches.
//   BM_DashboardFirstFrame: from a signed-in home over a restored session (the root's home route)
//     to the first painted dashboard page, with the backend refusing connections. The preference
//     synchronisation fails at once, so the figure is the dashboard's own (a backend that accepts
//     but never answers holds the first frame back by the home's 2 s cap instead).
//   BM_DashboardFirstFrameWithBrief: the same start on the fake backend, which serves the Market
//     Brief's fixture replies (market pulse, coin status, announcements, candles; the exchange's
//     price list from the fake exchange), up to the first painted frame of the brief card with its
//     rows (the benchmark coin's reading loaded). Budget 300 ms.
//   BM_DashboardSectionSwitch/<section>: opening a section on a shown dashboard until its body is
//     painted.
#include "bench_main.h"

#include "auth/session_state.h"
#include "core/endpoints.h"
#include "support/fake_backend.h"
#include "support/fake_exchange.h"

#include "dashboard/dashboard_page.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/overview_page.h"
#include "dashboard/section_page.h"
#include "platform/test_doubles.h"
#include "shell/allocator_settings.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/async.h"
#include "widget_kit/dashboard_sections.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// Counts the paints of the widgets it watches.
class PaintWatch : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

struct DashboardRig {
    std::unique_ptr<shell::AppContext> context;
    std::unique_ptr<QWidget> window;
    shell::AppRoot *root = nullptr;

    // `backendUrl`: none, nothing listens on port 1 of loopback and every backend call is refused at once.
    explicit DashboardRig(const QString &backendUrl = QStringLiteral("http://127.0.0.1:1"))
    {
        platform::uninstallAll();
        platform::installTestDoubles();
        endpoints::setTestOverride(endpoints::Service::Backend, backendUrl);
        context = std::make_unique<shell::AppContext>();
        auth::SessionProfile profile;
        profile.email = QStringLiteral("bench@example.com");
        profile.displayName = QStringLiteral("Bench User");
        context->session.setProfile(profile);
        context->session.setToken(QStringLiteral("bench-token"));
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window->show();
    }
    ~DashboardRig()
    {
        window.reset();
        context.reset();
        endpoints::clearTestOverrides();
        platform::uninstallAll();
    }

    dashboard::DashboardPage *page() const { return window->findChild<dashboard::DashboardPage *>(); }

    // Runs the event loop until `done` or 5 s.
    template<typename F>
    static bool spinUntil(F done)
    {
        QElapsedTimer limit;
        limit.start();
        while (!done()) {
            if (limit.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
};

void BM_DashboardFirstFrame(benchmark::State &state)
{
    for (auto _ : state) {
        DashboardRig rig;
        QCoreApplication::processEvents();
        PaintWatch watch;
        QElapsedTimer clock;
        clock.start();
        rig.root = new shell::AppRoot(*rig.context, rig.window.get());
        rig.window->layout()->addWidget(rig.root);
        const bool painted = DashboardRig::spinUntil([&] {
            dashboard::DashboardPage *page = rig.page();
            if (page && !page->property("benchWatched").toBool()) {
                page->setProperty("benchWatched", true);
                page->installEventFilter(&watch);
                page->update();
            }
            return watch.paints > 0;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the dashboard page was not painted within 5 s");
            break;
        }
    }
}
BENCHMARK(BM_DashboardFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The Market Brief's replies on the fake backend and the price list on the fake exchange.
struct BriefSite {
    testsupport::FakeBackend backend;
    testsupport::FakeExchange exchange;

    bool start()
    {
        if (!backend.start() || !exchange.start())
            return false;
        using testsupport::FakeBackend;
        backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":false}");
        backend.onJson("GET", QStringLiteral("/generic/tables"), 200, "[]");
        backend.onJson("GET", QStringLiteral("/user-coins"), 200, R"([{"symbol":"BTCUSDT"},{"symbol":"ETHUSDT"}])");
        backend.onJson("GET", QStringLiteral("/company/dashboard"), 200, R"({"restricted":false})");
        backend.onJson("GET", QStringLiteral("/users/me/price-alerts"), 200, R"({"alerts":[],"limit_per_symbol":10})");
        backend.onJson("GET", QStringLiteral("/dashboard/market-pulse"), 200, FakeBackend::fixture(QStringLiteral("dashboard/market_pulse.json")));
        backend.onJson("GET", QStringLiteral("/dashboard/coin-status"), 200, FakeBackend::fixture(QStringLiteral("dashboard/coin_status.json")));
        backend.onJson("GET", QStringLiteral("/dashboard/common-announcements"), 200,
                       FakeBackend::fixture(QStringLiteral("dashboard/common_announcements.json")));
        backend.onJson("GET", QStringLiteral("/dashboard/price-candles"), 200,
                       FakeBackend::fixture(QStringLiteral("dashboard/price_candles_btc.json")));
        exchange.onJson("GET", QStringLiteral("/fapi/v1/ticker/price"), 200,
                        R"([{"symbol":"BTCUSDT","price":"60215.40","time":1},{"symbol":"ETHUSDT","price":"3120.55","time":1}])");
        return true;
    }
};

void BM_DashboardFirstFrameWithBrief(benchmark::State &state)
{
    BriefSite site;
    if (!site.start()) {
        state.SkipWithError("the fake servers did not start");
        return;
    }
    for (auto _ : state) {
        DashboardRig rig(site.backend.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesRest, site.exchange.baseUrl());
        endpoints::setTestOverride(endpoints::Service::FuturesStream, site.exchange.streamUrl());
        QCoreApplication::processEvents();
        PaintWatch watch;
        QPointer<dashboard::MarketBriefCard> watched;
        QElapsedTimer clock;
        clock.start();
        rig.root = new shell::AppRoot(*rig.context, rig.window.get());
        rig.window->layout()->addWidget(rig.root);
        // The first paint of a card that holds the brief's rows.
        const bool painted = DashboardRig::spinUntil([&] {
            auto *page = rig.window->findChild<dashboard::OverviewPage *>();
            dashboard::MarketBriefCard *card = page ? page->card() : nullptr;
            if (card && card->inputs().benchmark && card != watched) {
                watched = card;
                watch.paints = 0;
                card->installEventFilter(&watch);
                card->update();
            }
            return watched && watch.paints > 0;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the brief was not painted with its rows within 5 s");
            break;
        }
    }
}
BENCHMARK(BM_DashboardFirstFrameWithBrief)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DashboardSectionSwitch(benchmark::State &state, const char *section)
{
    DashboardRig rig;
    rig.root = new shell::AppRoot(*rig.context, rig.window.get());
    rig.window->layout()->addWidget(rig.root);
    if (!DashboardRig::spinUntil([&] { return rig.page() && rig.page()->isVisible(); })) {
        state.SkipWithError("no dashboard page");
        return;
    }
    dashboard::DashboardPage *page = rig.page();
    // The start load has read the section order.
    DashboardRig::spinUntil([&] { return page->state().started() && !page->state().dashboardBusy() && !page->state().sectionOrder().isEmpty(); });
    const QString target = QString::fromLatin1(section);
    const QString away = target == QLatin1String("overview") ? QStringLiteral("me") : QStringLiteral("overview");
    for (auto _ : state) {
        ui::startDetached(page, page->state().selectSection(away), "Bench switch failed: ");
        DashboardRig::spinUntil([&] { return page->state().selectedSection() == away; });
        QCoreApplication::processEvents();
        PaintWatch watch;
        QElapsedTimer clock;
        clock.start();
        ui::startDetached(page, page->state().selectSection(target), "Bench switch failed: ");
        const bool painted = DashboardRig::spinUntil([&] {
            // The section page names its scroll view after the section it shows.
            QWidget *body = page->sectionBody();
            const bool shown = page->sectionPage()->scrollArea()->objectName().endsWith(target);
            if (body && shown && !body->property("benchWatched").toBool()) {
                body->setProperty("benchWatched", true);
                body->installEventFilter(&watch);
                body->update();
            }
            return watch.paints > 0;
        });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError(("the section was not painted within 5 s (open: " +
                                 page->state().selectedSection().toStdString() + ")").c_str());
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    shell::configureAllocator();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    using namespace widget_kit::section;
    for (const char *section : {kOverview, kMarketPulse, kTrendTracker, kStrategySignals, kScannerIntelligence, kPriceCandlestick,
                                kPriceOiAnalysis, kMarketForecast, kMarketConfirmation, kTrendsInfo, kMe}) {
        benchmark::RegisterBenchmark((std::string("BM_DashboardSectionSwitch/") + section).c_str(), BM_DashboardSectionSwitch, section)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    return runBenchmarks(argc, argv);
}
