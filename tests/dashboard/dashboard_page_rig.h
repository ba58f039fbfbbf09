#pragma once
// A dashboard page on the model's fixture: the page is the first route of a navigator in the
// shown window, with a messenger for its snack bars and the backend's account checks answered.
#include "dashboard_fixture.h"

#include "support/widget_helpers.h"

#include "dashboard/dashboard_page.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "widget_kit/widget_kinds.h"

#include <QLayout>

namespace dashboardtest {

struct PageRig : DashboardFixture {
    widget_kit::WidgetKinds kinds;
    ui::Navigator *navigator = nullptr;
    ui::Messenger *messenger = nullptr;
    dashboard::DashboardPageHooks pageHooks;
    dashboard::DashboardPage *page = nullptr;
    int width = 1280;

    PageRig()
    {
        navigator = new ui::Navigator(window.get());
        window->layout()->setContentsMargins(0, 0, 0, 0);
        window->layout()->addWidget(navigator);
        messenger = new ui::Messenger(window.get());
        backend.onJson("GET", QStringLiteral("/generic/tables"), 200, "[]");
        backend.onJson("GET", QStringLiteral("/dashboard-data"), 200, "{}");
        backend.onJson("GET", QStringLiteral("/user-coins"), 200, "[{\"symbol\":\"BTCUSDT\"}]");
        backend.onJson("GET", QStringLiteral("/company/dashboard"), 200, "{\"restricted\":false}");
    }
    ~PageRig()
    {
        delete navigator;
        navigator = nullptr;
        page = nullptr;
    }

    dashboard::DashboardPage &makePage(int windowWidth = 1280, bool tips = false)
    {
        width = windowWidth;
        window->resize(windowWidth, 720);
        hooks.windowWidth = [this] { return width; };
        timers.resize(1);
        page = new dashboard::DashboardPage(
            dashboard::DashboardPageSetup{services(), kinds, pageHooks, tips, std::nullopt, timerFactory(), hooks});
        navigator->push(page, QStringLiteral("home"));
        testsupport::pump(20);
        return *page;
    }
    dashboard::DashboardPageState &pageState() { return page->state(); }
    // Lets the start load finish.
    void settle() { QTRY_VERIFY(!pageState().dashboardBusy()); testsupport::pump(20); }
};

} // namespace dashboardtest
