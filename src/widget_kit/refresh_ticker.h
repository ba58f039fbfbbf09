#pragma once
// The one periodic refresher of widgets, their states and the background jobs. A ticker calls its
// action on a schedule: a fixed period; a period spread by the refresh jitter, drawn once for the
// ticker's life or anew at every arming; or a delay to the next timeframe boundary plus an offset,
// worked out again at every arming (so a skipped tick never shifts the rhythm). Ticks are skipped
// while the application is paused, while the hosting dashboard is hidden and while the widget
// itself is not visible; optionally the timer stops while the application is paused and is armed
// again when it comes back, after a given delay with a tick of its own. A ticker dies with its
// owner (its parent) and never ticks after it.
#include "core/one_shot_timer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace settings { class AppActivityState; }

namespace widget_kit {

// Spreads the periods of periodic refreshes so that many clients do not reach the backend at the
// same moment: a period becomes P x (1 + (2r - 1) x f) with r uniform in [0, 1) and f = 0.2, so
// 30 s lies in [24 s, 36 s) and 60 s in [48 s, 72 s). One instance (with one generator) serves the
// whole run; the application context owns it.
class RefreshJitter {
public:
    // A uniformly distributed number in [0, 1).
    using UnitRandom = std::function<double()>;

    static constexpr double kDefaultFraction = 0.2;

    // Draws from a Mersenne twister seeded from the device's random source.
    RefreshJitter();
    // Draws from `random` (tests give a fixed sequence).
    explicit RefreshJitter(UnitRandom random);

    // A period that is not positive comes back unchanged; any other comes back spread, rounded to
    // the nearest microsecond (halves away from zero) and at least 1 µs. A fraction outside
    // [0, 0.9] is brought into that range.
    std::chrono::microseconds operator()(std::chrono::microseconds period, double fraction = kDefaultFraction);
    // The same in whole milliseconds (the part of a millisecond dropped, as a timer takes it), at
    // least 1 ms for a positive period.
    std::chrono::milliseconds spreadMs(std::chrono::milliseconds period, double fraction = kDefaultFraction);

private:
    UnitRandom m_random;
};

// The spread of one draw `r` (tests and callers that hold their own draw).
std::chrono::microseconds jitteredPeriod(std::chrono::microseconds period, double r, double fraction);

// The wait from `nowMs` (epoch milliseconds) to `offset` after the timeframe boundary that is due
// next, or after the one that has just passed while its offset has not yet run out; at least 1 s
// and at most one timeframe. Boundaries fall on whole multiples of the timeframe since the epoch
// (UTC minutes, hours and days); a week starts on Monday.
std::chrono::milliseconds delayToTimeframeBoundary(qint64 nowMs, std::chrono::milliseconds timeframe,
                                                   std::chrono::milliseconds offset);

// How a ticker picks the wait of each arming.
struct RefreshSchedule {
    enum class Kind { Fixed, JitteredOnce, JitteredEachArming, TimeframeBoundary };
    Kind kind = Kind::Fixed;
    // The period, or the timeframe's length.
    std::chrono::milliseconds period{60000};
    double fraction = RefreshJitter::kDefaultFraction;
    // After the boundary (timeframe schedules only).
    std::chrono::milliseconds offset{0};

    static RefreshSchedule fixed(std::chrono::milliseconds period) { return {Kind::Fixed, period}; }
    static RefreshSchedule jitteredOnce(std::chrono::milliseconds period, double fraction = RefreshJitter::kDefaultFraction)
    {
        return {Kind::JitteredOnce, period, fraction};
    }
    static RefreshSchedule jitteredEachArming(std::chrono::milliseconds period,
                                              double fraction = RefreshJitter::kDefaultFraction)
    {
        return {Kind::JitteredEachArming, period, fraction};
    }
    static RefreshSchedule timeframeBoundary(std::chrono::milliseconds timeframe, std::chrono::milliseconds offset)
    {
        return {Kind::TimeframeBoundary, timeframe, 0.0, offset};
    }
};

struct RefreshTickerSetup {
    RefreshSchedule schedule;
    std::function<void()> onTick;
    // Ticks are skipped while it is paused; none: the application never counts as paused.
    settings::AppActivityState *activity = nullptr;
    // Stops the timer while the application is paused instead of skipping its ticks; it is armed
    // again by the schedule when the application comes back.
    bool stopWhilePaused = false;
    // When the application comes back: a tick after this delay, then the schedule again.
    std::optional<std::chrono::milliseconds> resumeDelay;
    // Whether the hosting dashboard is shown (`HostedWidgetParams::dashboardVisible`); absent: shown.
    std::function<bool()> dashboardVisible;
    // The widget whose own visibility the ticks need; none: no such need. Once it is gone the
    // ticker never ticks again.
    QPointer<QWidget> widget;
    // The draws of jittered schedules; none: a generator of the ticker's own.
    RefreshJitter *jitter = nullptr;
    timing::TimerFactory timers;           // empty: Qt timers
    std::function<qint64()> clock;         // epoch milliseconds; empty: the system clock
};

class RefreshTicker : public QObject {
    Q_OBJECT
public:
    // Armed at once (unless it stops while paused and the application is paused).
    explicit RefreshTicker(RefreshTickerSetup setup, QObject *parent = nullptr);
    ~RefreshTicker() override;

    // No tick comes until restart() or tickAfter().
    void stop();
    // Arms anew from now by the schedule (a jittered-each-arming schedule draws again).
    void restart();
    // The next tick after `delay`, then the schedule again.
    void tickAfter(std::chrono::milliseconds delay);

    bool isActive() const;
    // The wait of the latest arming.
    std::chrono::milliseconds currentDelay() const { return m_delay; }
    // The period drawn for a jittered-once schedule, the schedule's period otherwise.
    std::chrono::milliseconds period() const;

private:
    void armBySchedule(qint64 from);
    void armIn(std::chrono::milliseconds delay);
    void fired();
    bool tickAllowed() const;
    bool ownerGone() const;
    bool paused() const;
    void onActivityChanged();
    qint64 now() const;
    RefreshJitter &jitter();

    RefreshTickerSetup m_setup;
    std::unique_ptr<timing::OneShotTimer> m_timer;
    std::unique_ptr<RefreshJitter> m_ownJitter;
    QPointer<QObject> m_owner;
    QPointer<settings::AppActivityState> m_activity;
    bool m_hasOwner = false;
    bool m_hasWidget = false;
    bool m_stopped = false;
    bool m_wasPaused = false;
    std::chrono::milliseconds m_drawnPeriod{0};
    std::chrono::milliseconds m_delay{0};
    qint64 m_deadline = 0;
};

} // namespace widget_kit
