/*
 * Builds the signed-in company workspace that a test drives and reads back. prepare must run
 * first, because the accessors go through the fixture it creates; open then pushes a page and
 * waits until it is visible. The messenger's signals collect in one spy, from which messages()
 * rebuilds the notices, while request counts and bodies come from the fake backend's records.
 */
#pragma once
// A signed-in company workspace for the access screens (sign-up approval, groups, dashboards,
// member coins, coin requests): a navigator whose page the test pushes, a messenger whose
// notices are read in order, and the fake backend.
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"

#include <QLayout>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace testsupport {

class CompanyAccessRig {
public:
    std::unique_ptr<ScreenFixture> f;
    ui::Navigator *navigator = nullptr;
    ui::Messenger *messenger = nullptr;
    std::unique_ptr<QSignalSpy> shown;

    QWidget *window() const { return f->window.get(); }
    auth::SessionState &session() const { return f->context->session; }
    FakeBackend &backend() const { return f->backend; }
    api::ApiClient &client() const { return f->context->backend; }

    void prepare(const QString &role, QSize windowSize = QSize(1280, 720))
    {
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, windowSize);
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("home"));
        messenger = new ui::Messenger(window());
        // Attached before a page is opened, so notices from a page's first load are recorded too.
        shown = std::make_unique<QSignalSpy>(messenger, &ui::Messenger::snackBarShown);
        session().setToken(QStringLiteral("tk-access"));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("me@acme.test");
        session().setProfile(profile);
        setRole(role);
    }
    // Replaces the whole workspace, not just the role; prepare calls it last.
    void setRole(const QString &role)
    {
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = role;
        session().setWorkspace(workspace);
    }
    template <typename W> W *open(W *page, const QString &route)
    {
        navigator->push(page, route);
        QTest::qWaitFor([page] { return page->isVisible(); });
        return page;
    }
    // Every notice shown so far and those still waiting, in order.
    QStringList messages()
    {
        // A queued notice has not been signalled yet, so each hide brings up the next one until
        // the queue is empty. The last stays on screen, and the spy is not cleared: later calls
        // return the earlier texts again.
        while (messenger->queuedCount() > 0)
            messenger->hideCurrent();
        QStringList texts;
        for (const QList<QVariant> &call : *shown)
            texts << call.first().toString();
        return texts;
    }
    static json::Object bodyOf(const RecordedRequest &request) { return json::decode(request.body).as_object(); }
    int countOf(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        // One path can serve several methods, so a GET of the same path must not count as a PUT.
        for (const RecordedRequest &request : backend().requestsTo(path))
            n += request.method == method ? 1 : 0;
        return n;
    }
};

} // namespace testsupport
