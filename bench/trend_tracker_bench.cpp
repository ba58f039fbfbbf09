// Trend Tracker's coins view on a 300-row reply (the tests' fixture rows repeated, 48 readings a
// sparkline):
//   BM_TrendCoinsView: the rows handed to a coins view in a shown 1280 x 800 window, until the
//     list is first painted with the cards in view built. Budget 100 ms.
//   BM_TrendSparklineHover: one pointer move over a sparkline of that view to another reading, and
//     the paint of what it made dirty (the sparkline with its new cursor, the hover card).
//     Budget 2 ms.
//   BM_TrendTrackerFirstFrame: the Trend Tracker card (760 px high, the coins view stored as the
//     user's choice) in a shown 1280 x 800 window on
//     the fake backend serving that reply, from the widget's creation (the reply encoded, sent,
//     decoded and read inside the timing) to the first paint of the coins list with its cards,
//     the header, summary and filter bar laid out with it. Budget 100 ms.
//   BM_TrendTrackerScrollStep: one wheel step (120 units) down the 300-coin list of that card,
//     from the event to the list painted; at the end of the list the card is made again, untimed.
//     Budget 8 ms.
//   BM_TrendSparklinesPrepared: 100 sparklines not painted before (those of BM_TrendSparklines in
//     bench/analytics_charts_bench.cpp), first painted after the coins view had them prepared
//     on the background pool: the paint only. Budget 2 ms. BM_TrendSparklinesPreparing: the
//     preparation itself, to its end (off the UI thread; recorded).
#include "bench_main.h"
#include "shown_window.h"
#include "bench_events.h"

#include "analytics/trends/trend_coin_row.h"
#include "analytics/trends/trend_coins_view.h"
#include "analytics/trends/trend_tracker_state.h"
#include "analytics/trends/trend_tracker_types.h"
#include "analytics/trends/trend_tracker_widget.h"
#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"
#include "settings/app_theme.h"
#include "settings/widgets/card_collection.h"
#include "settings/widgets/card_layout_store.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "support/fake_backend.h"
#include "widget_kit/hosted_widget.h"
#include "widget_kit/preference_scope.h"
#include "widget_kit/widget_preference_keys.h"
#include "widget_kit/charts/trend_sparkline.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cmath>

namespace trend_bench_parts {

// Times the Trend Tracker's coin list, sparklines and whole card. benchObject widens a recorded
// reply to 300 coins, which feed a bare coins view through Setup or the complete card through
// TrackerRig and a fake backend. A PaintWatch on the list's viewport tells when something was
// really painted, and the wait ends on that together with built cards. Cases that wait for a paint
// report their own clock readings, while the others use the library's timer. The sparkline image
// cases stand apart and need no widget.
json::Object benchObject()
{
    QFile file(QStringLiteral(QV_SHARED_FIXTURES_DIR "/analytics/trend_tracker/reply.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    json::Object reply = json::decode(file.readAll()).as_object();
    json::Array rows;
    // A reference into reply, so reply's data may be replaced only after the loop has finished
    // copying rows from it.
    const json::Array &data = reply["data"].as_array();
    for (int k = 0; k < 300; ++k) {
        // Row k copies fixture row k % 8, so the fixture must hold at least eight rows. The symbol
        // is then replaced to make the 300 coins distinct, C0 to C299.
        json::Object row = data[size_t(k % 8)].as_object();
        row["symbol"] = json::str(QStringLiteral("C%1").arg(k));
        json::Array series;
        for (int i = 0; i < 48; ++i) {
            json::Object point;
            // A wave between -90 and 90, moved on by one reading for each coin, so neighbouring
            // sparklines differ and cross zero at different places.
            point["value"] = 90 * std::sin((i + k) / 6.0);
            point["price"] = 100 + i;
            point["timestamp"] = json::str(QStringLiteral("10:%1").arg(i, 2, 10, QLatin1Char('0')));
            series.push_back(std::move(point));
        }
        row["series"] = std::move(series);
        rows.push_back(std::move(row));
    }
    // The new rows take the place of the fixture's, and the other fields of the reply stay as
    // recorded.
    reply["data"] = std::move(rows);
    return reply;
}

// Reads the reply once into a shared, constant record, so the iterations can pass it on without
// parsing again.
analytics::TrendReply benchReply()
{
    return std::make_shared<const analytics::TrendTrackerReply>(analytics::readTrendTrackerReply(benchObject()));
}

// Counts the paint events of the objects it is installed on. It returns false so that the events
// still reach their widget; returning true would suppress the painting being measured.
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

// Members are built in order: the folder, the doubles that store their preferences in it, then the
// layouts that refer to those preferences. The destructor body runs before the members go, so the
// doubles are uninstalled while they still exist.
struct Setup {
    QTemporaryDir dir;
    platform::TestDoubles doubles = platform::installTestDoubles(dir.filePath(QStringLiteral("preferences.json")));
    settings::CardLayoutStore layouts{*doubles.preferences};
    // Given empty services, so there is no client here and the rows come from setRows alone.
    analytics::TrendTrackerState state{analytics::TrendTrackerServices{}};
    analytics::TrendReply reply = benchReply();
    ~Setup() { platform::uninstallAll(); }
};

void BM_TrendCoinsView(benchmark::State &state)
{
    Setup setup;
    for (auto _ : state) {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        window->show();
        spinUntil([] { return true; });
        // Started after the window is shown, so opening the window isn't counted but constructing
        // the view is.
        QElapsedTimer clock;
        clock.start();
        auto *view = new analytics::TrendCoinsView(setup.state, setup.layouts);
        column->addWidget(view);
        PaintWatch watch;
        view->collection()->scrollArea()->viewport()->installEventFilter(&watch);
        // The window is already visible, and a child added to it later is not shown at once
        // without this call.
        view->show();
        view->setRows(setup.reply, analytics::visibleTrendRows(analytics::trendRows(setup.reply.get()), {}), 6, false, {});
        // A paint alone could be that of a list still empty, so built cards are required as well.
        const bool painted = spinUntil([&] { return watch.paints > 0 && view->collection()->builtCount() > 0; });
        // SetIterationTime takes seconds: 25,000,000 ns becomes 0.025 and is reported as 25 ms.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the coins were not painted within 5 s");
            break;
        }
    }
}
BENCHMARK(BM_TrendCoinsView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TrendSparklineHover(benchmark::State &state)
{
    Setup setup;
    QWidget window;
    window.resize(1280, 800);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *view = new analytics::TrendCoinsView(setup.state, setup.layouts);
    column->addWidget(view);
    window.show();
    view->setRows(setup.reply, analytics::visibleTrendRows(analytics::trendRows(setup.reply.get()), {}), 6, false, {});
    analytics::TrendSparkline *line = nullptr;
    // Cards are built while events run, so the search by object name is repeated until the
    // sparkline of coin C1 turns up.
    spinUntil([&] { return (line = view->findChild<analytics::TrendSparkline *>(QStringLiteral("trend-sparkline:C1"))) != nullptr; });
    if (!line) {
        state.SkipWithError("no sparkline was built");
        return;
    }
    spinUntil([] { return true; });
    QImage lineImage(line->size(), QImage::Format_ARGB32_Premultiplied);
    QImage cardImage(QSize(400, 200), QImage::Format_ARGB32_Premultiplied);
    analytics::TrendHoverCard *card = view->hoverCard();
    int step = 0;
    for (auto _ : state) {
        const QPointF at(line->width() * ((step++ % 40) + 2) / 48.0, 10);
        QMouseEvent move(QEvent::MouseMove, at, line->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent returns after the move has been handled, so the cursor and the hover card are
        // up to date when they are drawn below.
        QCoreApplication::sendEvent(line, &move);
        // What the move made dirty, painted now: the sparkline (not drawn before with this cursor)
        // and the hover card.
        lineImage.fill(Qt::transparent);
        line->render(&lineImage);
        cardImage.fill(Qt::transparent);
        card->render(&cardImage);
        benchmark::DoNotOptimize(lineImage.constBits());
        // Without a visible card the move had no effect, and the time would describe two plain
        // repaints.
        if (!card->isVisible()) {
            state.SkipWithError("no hover card");
            break;
        }
    }
}
BENCHMARK(BM_TrendSparklineHover)->Unit(benchmark::kMillisecond);

// The card on the fake backend: a signed-in session, its client and the colour conventions.
class TrackerRig {
public:
    TrackerRig()
    {
        // Removes whatever doubles an earlier benchmark left installed before putting in its own.
        platform::uninstallAll();
        m_doubles = platform::installTestDoubles(m_dir.filePath(QStringLiteral("preferences.json")));
        m_layouts = std::make_unique<settings::CardLayoutStore>(*m_doubles.preferences);
        m_colors = std::make_unique<settings::ColorPreferences>(*m_doubles.preferences);
        const json::Object reply = benchObject();
        // Returning here leaves started() false and the services unfilled, so callers must check
        // it before they add a card.
        if (reply.empty() || !m_backend.start())
            return;
        m_started = true;
        // Needs the running backend, whose base URL is used. From here on, requests for the
        // Backend service go to the fake.
        endpoints::setTestOverride(endpoints::Service::Backend, m_backend.baseUrl());
        m_backend.onJson("GET", QString::fromLatin1(analytics::kTrendTrackerPath), 200, json::encode(json::Value(reply)));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("bench@example.com");
        m_session.setProfile(profile);
        m_session.setToken(QStringLiteral("bench-token"));
        // The coins view, as the user left it.
        m_doubles.preferences->setString(widget_kit::userScopedPrefKey(&m_session, widget_kit::pref::kTrendTrackerView),
                                         QString::fromLatin1(analytics::kTrendViewCoins));
        m_services.client = &m_client;
        m_services.session = &m_session;
        m_services.cardLayouts = m_layouts.get();
    }
    // Undoes the process-wide settings, so the next benchmark doesn't inherit a backend address
    // that is gone. The members are still alive while this runs.
    ~TrackerRig()
    {
        endpoints::clearTestOverrides();
        api::clearHooks();
        platform::uninstallAll();
    }
    bool started() const { return m_started; }

    std::unique_ptr<QWidget> window() { return benchsupport::shownPageWindow(QSize(1280, 800), m_colors.get()); }
    // The layout gives the card to the window, which deletes it. The card holds pointers into this
    // rig, so the window must be destroyed before the rig.
    analytics::TrendTrackerWidget *addCard(QWidget &window)
    {
        widget_kit::HostedWidgetParams params;
        params.availableHeight = 760;
        auto *card = new analytics::TrendTrackerWidget(m_services, params);
        window.layout()->addWidget(card);
        return card;
    }

private:
    QTemporaryDir m_dir;
    platform::TestDoubles m_doubles;
    std::unique_ptr<settings::CardLayoutStore> m_layouts;
    std::unique_ptr<settings::ColorPreferences> m_colors;
    testsupport::FakeBackend m_backend;
    bool m_started = false;
    auth::SessionState m_session;
    api::ApiClient m_client{[this] { return m_session.token(); }};
    analytics::TrendTrackerServices m_services;
};

// Runs events until the card's list has painted with its cards (false after 5 s).
bool waitForPaintedList(analytics::TrendTrackerWidget *card, PaintWatch &watch)
{
    QPointer<QWidget> watched;
    return spinUntil([&] {
        analytics::TrendCoinsView *coins = card->coinsView();
        // The filter goes on only once the reply is in and cards exist, so earlier paints of an
        // empty or loading list aren't counted. coinsView may be null until then.
        if (!watched && coins && card->state().reply() && !card->state().loading() && coins->collection()->builtCount() > 0) {
            watched = coins->collection()->scrollArea()->viewport();
            watched->installEventFilter(&watch);
            // The cards may have been painted before the filter was in place. Asking for one more
            // paint makes sure that there is one to count.
            watched->update();
        }
        return watched && watch.paints > 0;
    });
}

// The window is opened before the clock starts. Each iteration makes a new card, which requests
// the reply again, so the round trip to the fake backend is part of the time.
void BM_TrendTrackerFirstFrame(benchmark::State &state)
{
    TrackerRig rig;
    if (!rig.started()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    for (auto _ : state) {
        const std::unique_ptr<QWidget> window = rig.window();
        PaintWatch watch;
        QElapsedTimer clock;
        clock.start();
        analytics::TrendTrackerWidget *card = rig.addCard(*window);
        const bool painted = waitForPaintedList(card, watch);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("the coins were not painted within 5 s");
            break;
        }
        // Shows how many of the 300 cards were built for the first frame; the value of the last
        // iteration remains in the report.
        state.counters["cards_built"] = double(card->coinsView()->collection()->builtCount());
    }
}
BENCHMARK(BM_TrendTrackerFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TrendTrackerScrollStep(benchmark::State &state)
{
    TrackerRig rig;
    if (!rig.started()) {
        state.SkipWithError("the fake backend did not start");
        return;
    }
    std::unique_ptr<QWidget> window;
    QScrollArea *scroll = nullptr;
    PaintWatch watch;
    // Makes a new window and card, and points scroll at the new list. The old window goes first,
    // and its deferred deletions are sent by hand because no event loop is running to do it. A
    // false result leaves scroll unusable, so callers stop.
    const auto open = [&]() -> bool {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = rig.window();
        analytics::TrendTrackerWidget *card = rig.addCard(*window);
        // A separate counter for the first paint keeps watch for the scroll steps.
        PaintWatch first;
        if (!waitForPaintedList(card, first))
            return false;
        scroll = card->coinsView()->collection()->scrollArea();
        scroll->viewport()->installEventFilter(&watch);
        // Scrolling can repaint the content widget without a paint event on the viewport, so both
        // are watched.
        if (scroll->widget())
            scroll->widget()->installEventFilter(&watch);
        return true;
    };
    if (!open()) {
        state.SkipWithError("the coins were not painted within 5 s");
        return;
    }
    for (auto _ : state) {
        QScrollBar *bar = scroll->verticalScrollBar();
        // At the end of the list the card is reopened, which also replaces the scroll bar. That is
        // why bar isn't used after this line and the viewport is fetched below it.
        if (bar->value() >= bar->maximum() && !open()) {
            state.SkipWithError("the coins were not painted within 5 s");
            break;
        }
        QWidget *viewport = scroll->viewport();
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        // An angle of -120 is one notch towards the user, which scrolls down. There is no pixel
        // distance, as with an ordinary mouse wheel.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Reset just before the event, so only paints that follow this step end the wait.
        watch.paints = 0;
        QElapsedTimer clock;
        clock.start();
        QCoreApplication::sendEvent(viewport, &wheel);
        const bool painted = spinUntil([&] { return watch.paints > 0; });
        // Work still queued after the first paint belongs to the step, so it runs before the clock
        // is read.
        QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!painted) {
            state.SkipWithError("a wheel step painted nothing");
            break;
        }
    }
}
BENCHMARK(BM_TrendTrackerScrollStep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// Makes 100 lines of 48 values each. shift is added to each value, so a caller that raises it gets
// lines unlike those it has already painted, and images kept from earlier ones don't fit them.
std::vector<widget_kit::SparklineImageRequest> unpaintedSparklines(double shift)
{
    std::vector<widget_kit::SparklineImageRequest> lines;
    for (int k = 0; k < 100; ++k) {
        widget_kit::TrendSparklinePainter s;
        for (int i = 0; i < 48; ++i)
            s.values.push_back(90 * std::sin((i + k) / 6.0) + (k % 7) * 3 - 10 + shift);
        s.positiveColor = QColor(0x4C, 0xAF, 0x50);
        s.negativeColor = QColor(0xFF, 0x52, 0x52);
        s.midlineColor = QColor(0x44, 0x48, 0x50);
        s.cursorColor = QColor(0x90, 0xCA, 0xF9);
        // Ten of the hundred lines have a selected reading, so drawing the cursor is part of the
        // work.
        if (k % 10 == 0)
            s.selectedIndex = 20;
        lines.push_back({std::move(s), QSize(120, 28), 1.0});
    }
    return lines;
}

void BM_TrendSparklinesPrepared(benchmark::State &state)
{
    QImage image(120, 28 * 100, QImage::Format_ARGB32_Premultiplied);
    double shift = 0.5;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<widget_kit::SparklineImageRequest> lines = unpaintedSparklines(shift += 0.001);
        // Waiting here, with the timer paused, makes sure that the images are ready before the
        // first paint. The lines are copied in, not moved, because they are painted below.
        widget_kit::prepareSparklineImages(lines).waitForFinished();
        state.ResumeTiming();
        image.fill(Qt::black);
        QPainter p(&image);
        for (int k = 0; k < 100; ++k) {
            p.save();
            p.translate(0, 28 * k);
            lines[size_t(k)].painter.paint(p, QSizeF(120, 28));
            p.restore();
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TrendSparklinesPrepared)->Unit(benchmark::kMillisecond);

void BM_TrendSparklinesPreparing(benchmark::State &state)
{
    double shift = 0.25;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<widget_kit::SparklineImageRequest> lines = unpaintedSparklines(shift += 0.001);
        state.ResumeTiming();
        // The request list isn't needed afterwards, so it is moved in and no copy is timed.
        widget_kit::prepareSparklineImages(std::move(lines)).waitForFinished();
    }
}
// The work is done on pool threads while this one waits. Its CPU time would be close to nothing,
// so elapsed time is used.
BENCHMARK(BM_TrendSparklinesPreparing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace trend_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Preferences aren't installed here, as Setup and TrackerRig each install and remove their
    // own.
    QApplication app(argc, argv);
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
