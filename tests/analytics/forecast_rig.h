#pragma once
// What the market forecast view tests share: platform doubles, the fake backend serving the
// forecast replies, a session signed in as a member or an administrator, the client bound to it,
// the application activity on a timer of its own, a hand-moved clock for the refresh, and a window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "analytics/forecasts/forecast_view.h"
#include "auth/session_state.h"
#include "settings/app_activity_state.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace forecasttest {

inline const QString kSummaryPath = QStringLiteral("/dashboard/market-forecast/summary");
inline const QString kViewPath = QStringLiteral("/dashboard/market-forecast");

struct ForecastRig : testsupport::ScreenFixture {
    qint64 activityNow = 0;
    testsupport::ManualTimer *activityTimer = nullptr;
    std::unique_ptr<settings::AppActivityState> activity;
    testsupport::ManualClock clock;
    settings::ColorPreferences colors{*doubles.preferences};
    bool dashboardShown = true;

    explicit ForecastRig(QSize size = QSize(1280, 900))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        auto timer = std::make_unique<testsupport::ManualTimer>(&activityNow);
        activityTimer = timer.get();
        activity = std::make_unique<settings::AppActivityState>(std::move(timer));
        settings::ColorConventionScope::install(window.get(), &colors);
    }
    ~ForecastRig() { window.reset(); }  // the screens before the services they hold

    void signIn(bool admin, const QString &token = QStringLiteral("tok-forecast"))
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.isAdmin = admin;
        ScreenFixture::signIn(profile, token);
    }

    void pause()
    {
        activity->setAppForeground(false);
        activityTimer->advanceTo(activityNow + settings::AppActivityState::kPauseAfter.count());
    }

    analytics::ForecastsServices services()
    {
        analytics::ForecastsServices s;
        s.client = &client;
        s.session = &session;
        s.activity = activity.get();
        s.timers = [this] { return clock.makeTimer(); };
        s.clock = [this] { return clock.now; };
        return s;
    }

    widget_kit::HostedWidgetParams params()
    {
        widget_kit::HostedWidgetParams p;
        p.dashboardVisible = [this] { return dashboardShown; };
        return p;
    }

    // The view in the shown window; waits for its first load to end.
    analytics::MarketForecastView *show(widget_kit::HostedWidgetParams p)
    {
        auto *view = new analytics::MarketForecastView(services(), p, window.get());
        window->layout()->addWidget(view);
        window->show();
        QTest::qWaitFor([view] { return view->state().loadCount() > 0 && !view->state().loading(); }, 10000);
        return view;
    }

    static QByteArray fixture(const char *name)
    {
        return testsupport::FakeBackend::fixture(QStringLiteral("analytics/") + QLatin1String(name));
    }

    void serve(const QString &path, const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", path, response);
    }

    QUrlQuery lastQuery(const QString &path) const { return backend.requestsTo(path).last().query; }
};

} // namespace forecasttest
