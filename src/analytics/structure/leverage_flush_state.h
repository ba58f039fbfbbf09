#pragma once
// The leverage flush panel's data: the last reply, the failure of the last load that was
// recorded, and whether a visible load runs; a silent refresh every 60 s spread once per arming
// (48-72 s), stopped while the application is paused and armed anew when it comes back (its first
// tick brings the data up to date). A tick while the hosting dashboard is hidden loads nothing. A
// later load always wins over an earlier one that answers after it.
#include "analytics/structure/leverage_flush_types.h"
#include "core/one_shot_timer.h"
#include "ui/generation.h"
#include "ui/notifier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace api { class ApiClient; }
namespace auth { class SessionState; }
namespace settings { class AppActivityState; }
namespace widget_kit {
class RefreshJitter;
class RefreshTicker;
} // namespace widget_kit

namespace analytics {

inline constexpr int kLeverageFlushPeriodMs = 60000;

struct LeverageFlushServices {
    api::ApiClient *client = nullptr;
    auth::SessionState *session = nullptr;
    settings::AppActivityState *activity = nullptr;
    widget_kit::RefreshJitter *jitter = nullptr;
    timing::TimerFactory timers;         // empty: Qt timers
    std::function<qint64()> clock;       // empty: the system clock
    std::function<bool()> dashboardVisible;  // absent: shown
};

class LeverageFlushState : public ui::Notifier {
    Q_OBJECT
public:
    // `view` is the panel: its ticks need it shown.
    LeverageFlushState(LeverageFlushServices services, QWidget *view, QObject *parent = nullptr);
    ~LeverageFlushState() override;

    // The first show: a visible load, the pause listener and the refresh.
    void start();
    // A new refresh tick from the dashboard loads visibly.
    void setRefreshTick(int tick);
    // Nothing without a session token.
    QCoro::Task<void> load(bool silent = false);
    // A detached load (the refresh button, the dashboard's tick, the timer).
    void reload(bool silent);

    const std::optional<LeverageFlushReply> &data() const { return m_data; }
    std::exception_ptr error() const { return m_error; }
    bool loading() const { return m_loading; }
    widget_kit::RefreshTicker *refreshTicker() const { return m_ticker; }
    const QString &timeZone() const;

private:
    void schedule();
    void onActivityChanged();

    LeverageFlushServices m_services;
    QPointer<QWidget> m_view;
    std::optional<LeverageFlushReply> m_data;
    std::exception_ptr m_error;
    bool m_loading = true;
    bool m_started = false;
    int m_refreshTick = 0;
    ui::Generation m_loads;
    widget_kit::RefreshTicker *m_ticker = nullptr;
};

} // namespace analytics
