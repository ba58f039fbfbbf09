#pragma once
// What the market confirmation tests share: platform doubles, the fake backend serving the
// confirmation reply, a signed-in session and the client bound to it, the application activity on
// a timer of its own, a hand-moved clock for the refresh and the page's wait, a jitter with a
// fixed draw, the card layouts and a window.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"
#include "support/widget_helpers.h"

#include "analytics/confirmation/confirmation_api.h"
#include "analytics/confirmation/confirmation_widget.h"
#include "auth/session_state.h"
#include "settings/app_activity_state.h"
#include "settings/color_convention_scope.h"
#include "settings/color_preferences.h"
#include "settings/widgets/card_layout_store.h"
#include "widget_kit/refresh_ticker.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace confirmationtest {

inline const QString kPath = QString::fromLatin1(analytics::kConfirmationSummaryPath);

struct ConfirmationRig : testsupport::ScreenFixture {
    qint64 activityNow = 0;
    testsupport::ManualTimer *activityTimer = nullptr;
    std::unique_ptr<settings::AppActivityState> activity;
    testsupport::ManualClock clock;
    double draw = 0.5;
    widget_kit::RefreshJitter jitter{[this] { return draw; }};
    settings::ColorPreferences colors{*doubles.preferences};
    settings::CardLayoutStore cardLayouts{*doubles.preferences};
    bool dashboardShown = true;

    explicit ConfirmationRig(QSize size = QSize(1280, 800))
        : testsupport::ScreenFixture(testsupport::sessionScreen(size))
    {
        auto timer = std::make_unique<testsupport::ManualTimer>(&activityNow);
        activityTimer = timer.get();
        activity = std::make_unique<settings::AppActivityState>(std::move(timer));
        settings::ColorConventionScope::install(window.get(), &colors);
    }
    ~ConfirmationRig() { window.reset(); }  // the screens before the services they hold

    void signIn(const QString &token = QStringLiteral("tok-confirmation"), const QString &zone = QStringLiteral("Asia/Kuala_Lumpur"))
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        profile.timezone = zone;
        ScreenFixture::signIn(profile, token);
    }

    void pause()
    {
        activity->setAppForeground(false);
        activityTimer->advanceTo(activityNow + settings::AppActivityState::kPauseAfter.count());
    }
    void resume() { activity->setAppForeground(true); }

    analytics::ConfirmationServices services()
    {
        analytics::ConfirmationServices s;
        s.client = &client;
        s.session = &session;
        s.activity = activity.get();
        s.cardLayouts = &cardLayouts;
        s.preferences = doubles.preferences;
        s.jitter = &jitter;
        s.timers = [this] { return clock.makeTimer(); };
        s.clock = [this] { return clock.now; };
        return s;
    }

    widget_kit::HostedWidgetParams params(const std::optional<widget_kit::MarketConfirmationQuery> &query = std::nullopt)
    {
        widget_kit::HostedWidgetParams p;
        p.dashboardVisible = [this] { return dashboardShown; };
        if (query)
            p.viewState = widget_kit::marketConfirmationQueryToVariant(*query);
        return p;
    }

    // The dashboard's own query on the Candidates.
    widget_kit::HostedWidgetParams candidatesParams()
    {
        widget_kit::MarketConfirmationQuery q = widget_kit::homeMarketConfirmationQuery();
        q.view = widget_kit::MarketConfirmationView::candidates;
        return params(q);
    }

    // The view in the shown window (its first load starts after the first frame).
    analytics::MarketConfirmationWidget *show(widget_kit::HostedWidgetParams p)
    {
        auto *view = new analytics::MarketConfirmationWidget(services(), p, window.get());
        window->layout()->addWidget(view);
        window->show();
        return view;
    }
    // The same, waiting for the first load to end.
    analytics::MarketConfirmationWidget *showLoaded(widget_kit::HostedWidgetParams p)
    {
        analytics::MarketConfirmationWidget *view = show(std::move(p));
        const bool ended = QTest::qWaitFor(
            [view] { return view->state().requestGeneration() > 0 && !view->state().loading(); }, 10000);
        if (!ended)
            qWarning("The first market confirmation load did not end");
        return view;
    }

    static QByteArray fixture(const char *name)
    {
        return testsupport::FakeBackend::fixture(QStringLiteral("analytics/") + QLatin1String(name));
    }

    void serve(const QByteArray &body, int delayMs = 0, int status = 200)
    {
        testsupport::FakeResponse response = testsupport::FakeResponse::json(status, body);
        response.delayMs = delayMs;
        backend.on("GET", kPath, response);
    }
};

// A reply of the given rows.
inline QByteArray replyOf(const QByteArray &rows) { return "{\"last_updated\":\"2026-12-18 09:30\",\"data\":" + rows + "}"; }

} // namespace confirmationtest
