// The signed-in dashboard's first frame and its section switches.
//   BM_DashboardFirstFrame: from a signed-in home over a restored session (the root's home route)
//     to the first painted dashboard page, with the backend refusing connections. The preference
//     synchronisation fails at once, so the figure is the dashboard's own (a backend that accepts
//     but never answers holds the first frame back by the home's 2 s cap instead).
//   BM_DashboardFirstFrameWithBrief: the same start on the fake backend, which serves the Market
//     Brief's fixture replies (market pulse, coin status, announcements, candles; the exchange's
//     price list from the fake exchange), up to the first painted frame of the brief card with its
//     rows (the benchmark coin's reading loaded). Budget 300 ms.
//   BM_DashboardSectionSwitch/<section>[:<view>]: opening a section on a shown dashboard (the fake
//     backend serving every widget kind's fixture replies, the fake exchange the price widgets'; the
//     switch starts after 40 ms of idle with the previous section settled) until the last paint of
//     its body or a widget in it once every reply its widgets asked for has been answered (for macd_shadow_books and leverage_flush the session is an administrator's); with a view, the
//     section opens on that stored workspace view (market_pulse:macd: VIRE Dozazo Rizevazo;
//     market_confirmation:sources: Source Agreement).
//   BM_CardCollection500/<list|grid>: a card collection of 500 signal cards (header with coin,
//     direction and timeframe chips and a chart button, six figures, a note, a details button)
//     built in a shown 1280 x 800 window until its first paint.
//   BM_CardCollectionScroll/<list|grid>: one page of scrolling down such a collection until the
//     new page is painted (a fresh collection, page after page from the top), the view resting
//     300 ms on each page before the next (untimed).
#include "bench_main.h"
#include "bench_events.h"

#include "auth/session_state.h"
#include "core/endpoints.h"
#include "support/fake_backend.h"
#include "support/fake_exchange.h"
#include "support/finished_replies.h"
#include "support/kind_replies.h"
#include "support/screen_fixture.h"

#include "dashboard/dashboard_page.h"
#include "dashboard/market_brief_card.h"
#include "dashboard/overview_page.h"
#include "dashboard/section_page.h"
#include "platform/preferences.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "shell/allocator_settings.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/async.h"
#include "ui/style.h"
#include "ui/theme.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/card.h"
#include "ui/widgets/info_chip.h"
#include "ui/widgets/label.h"
#include "widget_kit/dashboard_sections.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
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

    static bool spinUntil(const std::function<bool()> &done) { return benchsupport::spinUntil(done); }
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

// The Market Brief's replies on the fake backend and the price list on the fake exchange; with
// `everyKind`, under them the replies every registered widget kind reads on its first load (the
// fixtures the section pictures are taken with) and the exchange's candles, prices and tickers.
struct BriefSite {
    testsupport::FakeBackend backend;
    testsupport::FakeExchange exchange;

    bool start(bool everyKind = false)
    {
        if (!backend.start() || !exchange.start())
            return false;
        using testsupport::FakeBackend;
        if (everyKind) {
            testsupport::serveRoutes(exchange, testsupport::exchangeRoutes());
            testsupport::serveRoutes(backend, testsupport::allKindRoutes());
        }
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

// The network and the paints of a section switch: the replies asked and finished since `reset`,
// and every paint of the section body shown for `target` or a widget inside it, with the time of
// the last of each on `clock`.
class SectionActivity : public QObject {
public:
    SectionActivity(const BriefSite &site, dashboard::DashboardPage *page, const QElapsedTimer &clock)
        : m_site(site), m_page(page), m_clock(clock)
    {
        connect(&net::networkAccess(), &QNetworkAccessManager::finished, this, [this] {
            ++m_finished;
            m_lastActivity = m_clock.nsecsElapsed();
        });
        qApp->installEventFilter(this);
    }
    ~SectionActivity() override { qApp->removeEventFilter(this); }

    void reset(const QString &target)
    {
        m_target = target;
        m_askedBefore = asked();
        m_finished = 0;
        m_lastActivity = 0;
        m_lastPaint = -1;
        m_lastAsked = 0;
    }
    qint64 lastPaint() const { return m_lastPaint; }
    // Every reply asked for has finished, and nothing was asked, answered or painted for 200 ms.
    bool quiet()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 askedNow = asked() - m_askedBefore;
        if (askedNow != m_lastAsked) {
            m_lastAsked = askedNow;
            m_lastActivity = now;
        }
        return m_finished >= askedNow && now - m_lastActivity >= 200'000'000;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_target.isEmpty()) {
            QWidget *body = m_page->sectionBody();
            auto *widget = static_cast<QWidget *>(watched);
            if (body && (widget == body || body->isAncestorOf(widget))
                && m_page->sectionPage()->scrollArea()->objectName().endsWith(m_target)) {
                m_lastPaint = m_clock.nsecsElapsed();
                m_lastActivity = m_lastPaint;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 asked() const { return qint64(m_site.backend.requests().size() + m_site.exchange.requests().size()); }

    const BriefSite &m_site;
    dashboard::DashboardPage *m_page;
    const QElapsedTimer &m_clock;
    QString m_target;
    qint64 m_askedBefore = 0;
    qint64 m_finished = 0;
    qint64 m_lastAsked = 0;
    qint64 m_lastActivity = 0;
    qint64 m_lastPaint = -1;
};

void BM_DashboardSectionSwitch(benchmark::State &state, const char *caseName)
{
    const QString name = QString::fromLatin1(caseName);
    const QByteArray sectionName = name.section(QLatin1Char(':'), 0, 0).toLatin1();
    const QString view = name.section(QLatin1Char(':'), 1, 1);
    const char *section = sectionName.constData();
    BriefSite site;
    if (!site.start(true)) {
        state.SkipWithError("the fake servers did not start");
        return;
    }
    DashboardRig rig(site.backend.baseUrl());
    testsupport::pointExchangesAt(site.exchange);
    if (QLatin1String(section) == QLatin1String(widget_kit::section::kMacdShadowBooks)
        || QLatin1String(section) == QLatin1String(widget_kit::section::kLeverageFlush)) {
        // Only administrators and sub-administrators may open the shadow books and the leverage flush
        // (the dashboard's start load reads the role again).
        site.backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{\"is_admin\":true}");
        auth::SessionProfile profile = rig.context->session.profile();
        profile.isAdmin = true;
        rig.context->session.setProfile(profile);
    }
    rig.root = new shell::AppRoot(*rig.context, rig.window.get());
    rig.window->layout()->addWidget(rig.root);
    if (!DashboardRig::spinUntil([&] { return rig.page() && rig.page()->isVisible(); })) {
        state.SkipWithError("no dashboard page");
        return;
    }
    dashboard::DashboardPage *page = rig.page();
    // The start load has read the section order.
    DashboardRig::spinUntil([&] { return page->state().started() && !page->state().dashboardBusy() && !page->state().sectionOrder().isEmpty(); });
    if (!view.isEmpty() && sectionName == widget_kit::section::kMarketPulse)
        page->state().setMarketPulseView(view);
    if (!view.isEmpty() && sectionName == widget_kit::section::kMarketConfirmation)
        page->state().setMarketConfirmationView(view);
    if (!view.isEmpty() && sectionName == widget_kit::section::kScannerIntelligence)
        page->state().setScannerView(view);
    const QString target = QString::fromLatin1(section);
    const QString away = target == QLatin1String("overview") ? QStringLiteral("me") : QStringLiteral("overview");
    QElapsedTimer clock;
    clock.start();
    SectionActivity activity(site, page, clock);
    for (auto _ : state) {
        activity.reset({});
        ui::startDetached(page, page->state().selectSection(away), "Bench switch failed: ");
        DashboardRig::spinUntil([&] { return page->state().selectedSection() == away && activity.quiet(); });
        benchsupport::idleFor(40);
        activity.reset(target);
        const qint64 start = clock.nsecsElapsed();
        ui::startDetached(page, page->state().selectSection(target), "Bench switch failed: ");
        // The section's widgets have their replies and the last paint they caused is over.
        const bool settled = DashboardRig::spinUntil([&] { return activity.quiet() && activity.lastPaint() >= 0; });
        state.SetIterationTime(double(activity.lastPaint() - start) / 1e9);
        if (!settled) {
            state.SkipWithError(("the section did not settle painted with its data within 5 s (open: " +
                                 page->state().selectedSection().toStdString() + ")").c_str());
            break;
        }
    }
}

// A signal card as the dashboard's card lists show them.
QWidget *signalCard(int i)
{
    static const char *const coins[] = {"BTC/USDT", "ETH/USDT", "SOL/USDT", "XRP/USDT", "DOGE/USDT", "ADA/USDT"};
    const bool longSide = i % 3 != 0;
    const QColor side = longSide ? ui::theme().colors().primary : ui::theme().colors().error;
    auto *card = new ui::Card;
    auto *header = new QHBoxLayout;
    header->setSpacing(ui::kSpacingS);
    header->addWidget(ui::label(ui::TextRole::BodyStrong, QString::fromLatin1(coins[i % 6])));
    header->addWidget(new ui::InfoChip(longSide ? QStringLiteral("LONG") : QStringLiteral("SHORT"), side));
    header->addWidget(new ui::InfoChip(QStringLiteral("4h"), ui::theme().colors().outline));
    header->addStretch();
    auto *chart = new QToolButton;
    chart->setAutoRaise(true);
    chart->setIcon(ui::materialIcon(QStringLiteral("candlestick_chart"), ui::theme().colors().onSurfaceVariant, ui::kSmallIconSize));
    header->addWidget(chart);
    card->body()->addLayout(header);
    auto *figures = new QGridLayout;
    figures->setHorizontalSpacing(ui::kSpacingM);
    static const char *const names[] = {"ENTRY", "TARGET", "STOP", "SCORE", "AGE", "SOURCES"};
    for (int f = 0; f < 6; ++f) {
        figures->addWidget(ui::label(ui::TextRole::CaptionStrong, QString::fromLatin1(names[f]), ui::Tone::Muted), (f / 3) * 2, f % 3);
        figures->addWidget(ui::label(ui::TextRole::BodyStrong, QString::number(1000.25 + i * 7 + f, 'f', 2)), (f / 3) * 2 + 1, f % 3);
    }
    card->body()->addLayout(figures);
    auto *note = ui::label(ui::TextRole::BodySmall, QStringLiteral("Momentum building on the 4h close; volume %1 % above its average.").arg(20 + i % 50),
                           ui::Tone::Muted);
    note->setWordWrap(true);
    card->body()->addWidget(note);
    card->body()->addWidget(ui::textButton(QStringLiteral("Details")), 0, Qt::AlignRight);
    return card;
}

struct CardCollectionRig {
    platform::MemoryPreferenceStore prefs;
    settings::CardLayoutStore layouts{prefs};
    std::unique_ptr<QWidget> window;
    settings::CardCollection *cards = nullptr;
    PaintWatch watch;

    explicit CardCollectionRig(settings::CardLayout layout)
    {
        settings::applyAppThemes();
        layouts.saveCardViewMode(QStringLiteral("bench_cards"), layout);
        window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        window->show();
        QCoreApplication::processEvents();
    }

    // Builds the collection of `count` cards into the shown window; true once it was painted.
    bool build(int count)
    {
        cards = new settings::CardCollection(layouts, QStringLiteral("bench_cards"));
        cards->setPadding(QMargins(ui::kSpacingM, ui::kSpacingS, ui::kSpacingM, ui::kSpacingS));
        cards->setFramed(true);
        cards->setItemBuilder(signalCard);
        cards->setItemCount(count);
        cards->scrollArea()->viewport()->installEventFilter(&watch);
        window->layout()->addWidget(cards);
        return waitForPaint();
    }
    // Runs the event loop for 300 ms.
    void rest()
    {
        QElapsedTimer clock;
        clock.start();
        DashboardRig::spinUntil([&] { return clock.elapsed() >= 300; });
    }
    bool waitForPaint()
    {
        const int before = watch.paints;
        return DashboardRig::spinUntil([&] { return watch.paints > before; });
    }
};

void BM_CardCollection500(benchmark::State &state, settings::CardLayout layout)
{
    for (auto _ : state) {
        CardCollectionRig rig(layout);
        QElapsedTimer clock;
        clock.start();
        const bool painted = rig.build(500);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the collection was not painted within 5 s");
            break;
        }
    }
}

void BM_CardCollectionScroll(benchmark::State &state, settings::CardLayout layout)
{
    auto rig = std::make_unique<CardCollectionRig>(layout);
    if (!rig->build(500)) {
        state.SkipWithError("the collection was not painted within 5 s");
        return;
    }
    for (auto _ : state) {
        QScrollBar *bar = rig->cards->scrollArea()->verticalScrollBar();
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            rig = std::make_unique<CardCollectionRig>(layout);
            rig->build(500);
            bar = rig->cards->scrollArea()->verticalScrollBar();
            state.ResumeTiming();
        }
        // The reader rests on each page a moment before the next.
        state.PauseTiming();
        rig->rest();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        bar->setValue(bar->value() + bar->pageStep());
        const bool painted = rig->waitForPaint();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the scrolled page was not painted within 5 s");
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
                                kPriceOiAnalysis, kMarketForecast, kMarketConfirmation, kTrendsInfo, kMacdShadowBooks, kLeverageFlush, kMe,
                                "market_pulse:macd", "market_confirmation:sources",
                                "scanner_intelligence:insights", "scanner_intelligence:signals"}) {
        benchmark::RegisterBenchmark((std::string("BM_DashboardSectionSwitch/") + section).c_str(), BM_DashboardSectionSwitch, section)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    for (const auto &[name, layout] : {std::pair{"list", settings::CardLayout::List}, std::pair{"grid", settings::CardLayout::Grid}}) {
        benchmark::RegisterBenchmark((std::string("BM_CardCollection500/") + name).c_str(), BM_CardCollection500, layout)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("BM_CardCollectionScroll/") + name).c_str(), BM_CardCollectionScroll, layout)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(30);
    }
    return runBenchmarks(argc, argv);
}
