#pragma once
// The user administration screens on a shown navigator: a signed-in administrator, the fake
// backend with the users list, the messenger's notices in order and the search wait on a clock
// the test moves. The users page is made through the registry, as the root makes it.
#include "company_access_rig.h"
#include "support/manual_timer.h"

#include "company/users/admin_users_list_view.h"
#include "company/users/company_users_services.h"
#include "company/users/users_admin_screen.h"
#include "company/users/users_admin_state.h"
#include "settings/color_preferences.h"
#include "widget_kit/widget_kinds.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace testsupport {

class UsersScreenRig : public CompanyAccessRig {
public:
    ManualClock clock;
    // The window (with the screens, whose timers unregister from the clock) goes before the clock.
    ~UsersScreenRig() { f.reset(); }

    company::CompanyUsersServices services()
    {
        return company::CompanyUsersServices{session(), client(), [this] { return clock.makeTimer(); },
                                             &f->context->colorPreferences};
    }
    void prepareAdmin(QSize windowSize = QSize(1280, 720))
    {
        prepare(QStringLiteral("OWNER"), windowSize);
        backend().onJson("GET", QStringLiteral("/admin/users"), 200, FakeBackend::fixture(QStringLiteral("company/admin_users.json")));
        company::registerCompanyUsersKinds(f->context->widgetKinds, services());
    }
    // The users page with the host's view state, pushed and shown.
    company::UsersAdminScreen *openUsers(const QVariant &viewState = {})
    {
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        params.viewState = viewState;
        widget_kit::HostedWidget *hosted =
            f->context->widgetKinds.create(QString::fromLatin1(widget_kit::kind::kUsersAdmin), params);
        auto *screen = dynamic_cast<company::UsersAdminScreen *>(hosted);
        if (!screen)
            return nullptr;
        return open(screen, QStringLiteral("users-admin"));
    }
    int userLoads() const { return backend().countOf(QStringLiteral("/admin/users")); }
    QString lastUsersQuery() const
    {
        return backend().requestsTo(QStringLiteral("/admin/users")).last().query.query(QUrl::FullyEncoded);
    }
    // Waits until `n` loads were asked and the last has been applied.
    bool settled(company::UsersAdminScreen *screen, int n)
    {
        return QTest::qWaitFor([&] { return userLoads() == n && !screen->state().loading(); }, 10000);
    }
    static QString key(const char *prefix, int row) { return QString::fromLatin1(prefix) + QString::number(row); }
};

} // namespace testsupport
