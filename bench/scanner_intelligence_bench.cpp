// Scanner Intelligence: the page at 1280 x 800 made, handed the leaders reply and painted (its
// first frame with the Summary), and the leaderboard of 2,000 rows through every filter, the sort
// and the length.
#include "bench_main.h"

#include "api/api_client.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "settings/app_theme.h"
#include "signals/intelligence/scanner_intelligence_page.h"
#include "signals/intelligence/scanner_row_shaping.h"
#include "signals/signals_api.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace intelligence_bench_parts {

json::Object leadersReply()
{
    QFile file(QStringLiteral(QV_SHARED_FIXTURES_DIR "/signals/scanner_intelligence_leaders.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return json::decode(file.readAll()).as_object();
}

json::Object bigLeaderboard(int count)
{
    static const char *directions[] = {"BULLISH", "bearish", "NEUTRAL", "Bullish"};
    json::Array rows;
    for (int i = 0; i < count; ++i) {
        json::Object row;
        row["symbol"] = json::str(QStringLiteral("C%1USDT").arg(i));
        row["direction"] = directions[i % 4];
        row["confidence"] = i % 3 == 0 ? json::Value(json::str(QString::number(20 + i % 80))) : json::Value(20.5 + i % 80);
        row["stability"] = double(i % 97);
        row["breakout_count"] = i % 7;
        row["confirmed_count"] = i % 5;
        row["early_count"] = i % 4;
        row["watch_count"] = i % 3;
        row["failed_count"] = i % 2;
        rows.push_back(row);
    }
    json::Object reply;
    reply["leaderboard"] = rows;
    return reply;
}

struct Rig {
    auth::SessionState session;
    api::ApiClient client{[this] { return session.token(); }};
    sig::SignalsApi api{client, [] { return QString(); }};
    QImage frame{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

void BM_ScannerSummaryFirstFrame(benchmark::State &state)
{
    Rig rig;
    const json::Object reply = leadersReply();
    sig::ScannerIntelligenceServices services;
    services.api = &rig.api;
    services.session = &rig.session;
    for (auto _ : state) {
        widget_kit::HostedWidgetParams params;
        params.onOpenFullScreen = [](const QVariant &) {};
        auto page = std::make_unique<sig::ScannerIntelligencePage>(services, params);
        page->resize(1280, 800);
        page->show();
        page->state().applyReplyForTest(reply);
        QApplication::processEvents();
        QPainter painter(&rig.frame);
        page->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(rig.frame.constBits());
        page.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ScannerSummaryFirstFrame)->Unit(benchmark::kMillisecond);

void BM_LeaderboardRows(benchmark::State &state)
{
    const json::Object reply = bigLeaderboard(2000);
    sig::ScannerRowFilters filters;
    filters.directionFilter = QStringLiteral("BULLISH");
    filters.eventFilter = QStringLiteral("CONFIRMED");
    filters.minimumConfidence = 30;
    filters.leaderSort = QStringLiteral("confidence");
    filters.leaderLimit = 25;
    for (auto _ : state) {
        sig::ScannerRows limited = sig::leaderboardRows(reply, filters, true);
        sig::ScannerRows all = sig::leaderboardRows(reply, sig::ScannerRowFilters{}, false);
        benchmark::DoNotOptimize(limited.data());
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_LeaderboardRows)->Unit(benchmark::kMillisecond);

} // namespace intelligence_bench_parts

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install(std::make_unique<platform::MemoryPreferenceStore>());
    settings::applyAppThemes();
    return runBenchmarks(argc, argv);
}
