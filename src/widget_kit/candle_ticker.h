#pragma once
// The refresh ticker of a state that reloads after each candle close of its timeframe and stops
// while the application is paused: its setup from the state's services and host, its arming when
// the timeframe may have changed, and its end.
#include "market_data/timeframes.h"
#include "widget_kit/refresh_ticker.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <utility>

namespace widget_kit {

// A ticker that stops while the application is paused and ticks `resumeDelay` after it comes back,
// from a state's services (`activity`, `timers`, `clock`) and host (`dashboardVisible`, `widget`).
template <class Services, class Host>
RefreshTickerSetup pausingTickerSetup(const Services &services, const Host &host, std::chrono::milliseconds resumeDelay,
                                      std::function<void()> onTick)
{
    RefreshTickerSetup setup;
    setup.onTick = std::move(onTick);
    setup.activity = services.activity;
    setup.stopWhilePaused = true;
    setup.resumeDelay = resumeDelay;
    setup.dashboardVisible = host.dashboardVisible;
    setup.widget = host.widget;
    setup.timers = services.timers;
    setup.clock = services.clock;
    return setup;
}

// Arms `ticker` for `timeframe`, `grace` after each candle close: a new one from `setup` (its
// schedule set here; owned by `owner`, the held one stopped and deleted later) when there is none
// or `tickerTimeframe` differs, else the held one restarted from now.
inline void armCandleTicker(RefreshTicker *&ticker, QString &tickerTimeframe, const QString &timeframe,
                            std::chrono::milliseconds grace, RefreshTickerSetup setup, QObject *owner)
{
    if (ticker && tickerTimeframe == timeframe) {
        ticker->restart();
        return;
    }
    if (ticker) {
        ticker->stop();
        ticker->deleteLater();
    }
    tickerTimeframe = timeframe;
    setup.schedule = RefreshSchedule::timeframeBoundary(
        std::chrono::duration_cast<std::chrono::milliseconds>(market::timeframeDuration(timeframe)), grace);
    ticker = new RefreshTicker(std::move(setup), owner);
}

// Stops and deletes `ticker` at once (a state's dispose).
inline void endTicker(RefreshTicker *&ticker)
{
    if (!ticker)
        return;
    ticker->stop();
    delete ticker;
    ticker = nullptr;
}

} // namespace widget_kit
