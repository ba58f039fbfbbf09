#pragma once
// The members screen on a fixture of its own: a signed-in company session, the fake backend
// answering the members page and the invitations, a messenger whose notices are read in order,
// and the screen's search wait on a clock the test moves.
#include "support/manual_timer.h"
#include "support/screen_fixture.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "company/members/company_member_types.h"
#include "company/members/company_members_screen.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/widgets/virtual_list.h"

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace testsupport {

inline const QString kMembersPath = QStringLiteral("/company/members");
inline const QString kInvitationsPath = QStringLiteral("/company/invitations");

class CompanyMembersRig {
public:
    using Screen = company::CompanyMembersScreen;

    ManualClock clock;  // before the fixture: the screen's timers unregister from it when the window goes
    std::unique_ptr<ScreenFixture> f;
    ui::Navigator *navigator = nullptr;
    ui::Messenger *messenger = nullptr;
    Screen *screen = nullptr;
    std::unique_ptr<QSignalSpy> shown;

    QWidget *window() const { return f->window.get(); }
    auth::SessionState &session() const { return f->context->session; }
    FakeBackend &backend() const { return f->backend; }

    // A company workspace in which the user has `role`; the replies are served before the screen opens.
    void prepare(const QString &role, QSize windowSize = QSize(1280, 720))
    {
        f = std::make_unique<ScreenFixture>(ScreenFixture::Context::Build, windowSize);
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("home"));
        messenger = new ui::Messenger(window());
        shown = std::make_unique<QSignalSpy>(messenger, &ui::Messenger::snackBarShown);
        session().setToken(QStringLiteral("tk-members"));
        auth::SessionProfile profile;
        profile.email = QStringLiteral("me@acme.test");
        profile.timezone = QStringLiteral("Asia/Kuala_Lumpur");
        session().setProfile(profile);
        setRole(role);
        backend().onJson("GET", kMembersPath, 200, FakeBackend::fixture(QStringLiteral("company/members_page.json")));
        backend().onJson("GET", kInvitationsPath, 200, FakeBackend::fixture(QStringLiteral("company/invitations.json")));
    }
    void setRole(const QString &role)
    {
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = QStringLiteral("Acme Trading");
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = role;
        session().setWorkspace(workspace);
    }
    // Opens the screen and waits for its first load.
    void open()
    {
        screen = new Screen(company::CompanyMembersServices{session(), f->context->backend, [this] { return clock.makeTimer(); }});
        navigator->push(screen, QStringLiteral("company-members"));
        QTRY_VERIFY(screen->isVisible());
        QTRY_COMPARE(backend().countOf(kMembersPath), 1);
        QTRY_VERIFY(!screen->state()->loading());
    }
    void waitForLoads(int members)
    {
        QTRY_COMPARE(backend().countOf(kMembersPath), members);
        QTRY_VERIFY(!screen->state()->loading());
    }
    QUrlQuery lastMembersQuery() const { return backend().requestsTo(kMembersPath).last().query; }

    // Every notice shown so far and those still waiting, in order (the waiting ones are shown
    // one after the other to read them).
    QStringList messages()
    {
        while (messenger->queuedCount() > 0)
            messenger->hideCurrent();
        QStringList texts;
        for (const QList<QVariant> &call : *shown)
            texts << call.first().toString();
        return texts;
    }

    // Only the rows in view are built: a member's row is brought into view before it is read.
    void showMember(qint64 userId) const
    {
        const QList<company::CompanyMember> &members = screen->state()->members();
        for (int i = 0; i < members.size(); ++i) {
            if (company::memberUserId(members[i]) == userId) {
                screen->memberRows()->scrollToRow(i);
                return;
            }
        }
    }
    QWidget *row(qint64 userId) const
    {
        showMember(userId);
        return findOrNull(screen, QString::fromLatin1(Screen::kMemberRowPrefix) + QString::number(userId));
    }
    QWidget *menuButton(qint64 userId) const
    {
        showMember(userId);
        return findOrNull(screen, QString::fromLatin1(Screen::kMemberMenuPrefix) + QString::number(userId));
    }
    // Opens a row's menu and gives its items' texts.
    QMenu *openMenu(qint64 userId)
    {
        QWidget *button = menuButton(userId);
        if (!button)
            return nullptr;
        click(button);
        QMenu *menu = nullptr;
        const bool opened = QTest::qWaitFor([&menu] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu != nullptr;
        });
        return opened ? menu : nullptr;
    }
    static QStringList menuTexts(QMenu *menu)
    {
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        return texts;
    }
    static void choose(QMenu *menu, const QString &choice)
    {
        const QString name = QString::fromLatin1(Screen::kActionPrefix) + choice;
        for (QAction *action : menu->actions()) {
            if (action->objectName() == name) {
                action->trigger();
                menu->close();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("No menu item ") + name));
    }
    static json::Object bodyOf(const RecordedRequest &request) { return json::decode(request.body).as_object(); }
    static QStringList keysOf(const json::Object &o)
    {
        QStringList keys;
        for (const auto &member : o)
            keys << QString::fromUtf8(member.key().data(), int(member.key().size()));
        return keys;
    }
};

} // namespace testsupport
