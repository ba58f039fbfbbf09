#pragma once
// The dashboard model's test fixture: platform doubles (preferences in a temporary file), the
// fake backend, the run-wide objects the state works with, one clock that drives every timer,
// and a shown window for the sheets.
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/manual_timer.h"

#include "auth/session_state.h"
#include "dashboard/dashboard_page_state.h"
#include "dashboard/coin_picker.h"
#include "dashboard/dashboard_router.h"
#include "dashboard/linked_coin_store.h"
#include "dashboard/my_chart_phone_preference.h"
#include "dashboard/widget_access_policy.h"
#include "platform/test_doubles.h"
#include "settings/app_activity_state.h"
#include "settings/company_site_settings.h"
#include "settings/widgets/card_layout_store.h"
#include "widget_kit/refresh_ticker.h"

#include <QVBoxLayout>
#include <QWidget>

#include <QMetaType>

#include <memory>
#include <vector>

namespace dashboardtest {

// Who is signed in, for the tables.
enum class Role { Member, Admin, Subadmin, CompanyOwner, CompanyAdmin, CompanyMember };

struct DashboardFixture : testsupport::ScreenFixture {
    qint64 now = 0;
    std::vector<testsupport::ManualTimer *> timers;
    std::vector<double> draws{0.5};
    size_t nextDraw = 0;

    dashboard::WidgetAccessPolicy policy;
    dashboard::LinkedCoinStore linkedCoins{[this] { return now; }};
    ui::CoinPickerOpener coinPicker{dashboard::showCoinPickerSheet};
    dashboard::DashboardRouter router;
    dashboard::MyChartPhonePreference phone;
    settings::AppActivityState activity{makeTimer()};
    settings::CompanySiteSettings siteSettings;
    widget_kit::RefreshJitter jitter{[this] { return draws[std::min(nextDraw++, draws.size() - 1)]; }};
    settings::CardLayoutStore cardLayouts{*doubles.preferences};
    dashboard::DashboardHooks hooks;
    std::unique_ptr<dashboard::DashboardPageState> state;

    // A session of its own; or, with ScreenContext::Build, the application context's (a test that
    // shows the real widgets the context's registry makes).
    explicit DashboardFixture(testsupport::ScreenContext context = testsupport::ScreenContext::Session)
        : testsupport::ScreenFixture(dashboardScreen(context))
    {
        window->show();
    }
    ~DashboardFixture()
    {
        state.reset();
        window.reset();
    }

    static testsupport::ScreenOptions dashboardScreen(testsupport::ScreenContext context)
    {
        testsupport::ScreenOptions options = testsupport::sessionScreen(QSize(1280, 720), true, false);
        options.context = context;
        return options;
    }

    platform::PreferenceStore &prefs() { return *doubles.preferences; }

    std::unique_ptr<timing::OneShotTimer> makeTimer()
    {
        auto timer = std::make_unique<testsupport::ManualTimer>(&now);
        timers.push_back(timer.get());
        return timer;
    }
    timing::TimerFactory timerFactory()
    {
        return [this] { return makeTimer(); };
    }
    // Moves the one clock; every timer that is due fires (in the order they were made).
    void advanceTo(qint64 t)
    {
        for (testsupport::ManualTimer *timer : timers)
            timer->advanceTo(t);
        now = t;
    }

    dashboard::DashboardServices services()
    {
        return {session, client, policy, linkedCoins, router, phone, activity, siteSettings, jitter, &cardLayouts};
    }
    dashboard::DashboardPageState &makeState(int windowWidth = 1280)
    {
        hooks.windowWidth = [windowWidth] { return windowWidth; };
        state.reset();
        timers.resize(1);  // the activity state's timer stays
        state = std::make_unique<dashboard::DashboardPageState>(services(), hooks, timerFactory());
        state->setView(window.get());
        return *state;
    }

    void signIn(Role role, const QString &email = QStringLiteral("Lee@Example.com"), qint64 tenantId = 7)
    {
        auth::SessionProfile profile;
        profile.email = email;
        profile.isAdmin = role == Role::Admin;
        profile.isSubadmin = role == Role::Subadmin;
        session.setProfile(profile);
        auth::Workspace workspace;
        workspace.tenantId = tenantId;
        if (role == Role::CompanyOwner || role == Role::CompanyAdmin || role == Role::CompanyMember) {
            workspace.tenantType = QString::fromLatin1(auth::kCompany);
            workspace.tenantRole = role == Role::CompanyOwner   ? QStringLiteral("OWNER")
                                   : role == Role::CompanyAdmin ? QStringLiteral("ADMIN")
                                                                : QStringLiteral("MEMBER");
        }
        session.setWorkspace(workspace);
        session.setToken(QStringLiteral("tok-dash"));
    }
};

inline QCoro::Task<void> countCall(int *calls)
{
    ++*calls;
    co_return;
}

// A hook that counts its calls.
inline std::function<QCoro::Task<void>()> countingHook(int *calls)
{
    return [calls] { return countCall(calls); };
}

} // namespace dashboardtest

Q_DECLARE_METATYPE(dashboardtest::Role)
