/*
 * Drives the company hub screen against a fake backend and checks both what it shows and which
 * requests it sends, for different roles, replies and workspaces. A test first registers the
 * replies, then puts role, company and token into the session, and then opens the hub, because
 * what the hub asks for and shows depends on both. The checks look up widgets by object name and
 * count the requests on two routes, the setup status and the SMC setup. Things that should happen
 * are waited for with the QTRY macros; a short pump comes before most checks that something did
 * not happen.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/company_hub_screen.h"
#include "shell/kinds/company_pages.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"
#include "widget_kit/widget_kinds.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace testsupport;
using shell::CompanyHubScreen;

namespace {

const QString kHubStatusPath = QStringLiteral("/company/setup-status");
const QString kHubSmcPath = QStringLiteral("/company/smc-setup");
// The default SMC reply of answerHub(). A JSON true in platform_enabled is what brings the "SMC
// setup" row into the lists below.
const QByteArray kHubSmcOn = "{\"platform_enabled\":true,\"groups\":[]}";

// These lists are compared whole with rowTitles(), so the order counts as well as the titles. They
// include "SMC setup" and so hold for a hub that has received kHubSmcOn.
const QStringList kHubOwnerRows{"Company members",   "Sign-up approval", "Member groups", "Dashboard",    "Sign-in Designer",
                             "Document Designer", "SMC setup",        "Telegram groups", "Member coins",
                             "Company setup",     "Leave company"};
// Unlike the owner, an administrator has no approval, group or Telegram rows, and gets "Edit
// company information" in place of "Company setup".
const QStringList kHubAdminRows{"Company members", "Dashboard",    "Sign-in Designer",         "Document Designer",
                             "SMC setup",       "Member coins", "Edit company information", "Leave company"};
const QStringList kHubMemberRows{"Leave company"};

} // namespace

class CompanyHubTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Plain pointer: adding it to the window's layout makes the window its parent, so it goes when
    // the fixture is reset and is set anew by init().
    ui::Navigator *navigator = nullptr;
    CompanyHubScreen *hub = nullptr;

    QWidget *window() { return f->window.get(); }
    auth::SessionState &session() { return f->context->session; }

    // Call this before openHub(), so that the hub starts with the role in place and its first
    // requests carry the token. The default token is the same for all roles; the owner row looks
    // for it in the Authorization header.
    void enter(const QString &role, const QString &company = QStringLiteral("Acme Trading"),
               const QString &token = QStringLiteral("tk-owner"))
    {
        session().setToken(token);
        auth::Workspace workspace;
        workspace.tenantId = 9;
        workspace.tenantName = company;
        workspace.tenantType = QString::fromLatin1(auth::kCompany);
        workspace.tenantRole = role;
        session().setWorkspace(workspace);
    }
    // Replies and session must be set up beforehand, since showing the hub can already send its
    // requests. Returns once the hub is visible, which does not mean that its replies have
    // arrived.
    void openHub()
    {
        hub = new CompanyHubScreen(*f->context, shell::companyHubPages(*f->context));
        navigator->push(hub, QStringLiteral("companies"));
        QTRY_VERIFY(hub->isVisible());
    }
    QString cardText(const char *key) { return require<QLabel>(hub, QString::fromLatin1(key))->text(); }
    // An empty result means that the row has no badge chip or that the chip has no text. The row
    // itself is fetched with require(), so a missing row is not taken for a missing badge.
    QString badgeOf(const char *rowKey)
    {
        auto *chip = findOrNull<ui::InfoChip>(require(hub, QString::fromLatin1(rowKey)), QString::fromLatin1(shell::HubScreen::kRowBadge));
        return chip ? chip->label() : QString();
    }
    void answerHub(const QByteArray &status, const QByteArray &smc = kHubSmcOn)
    {
        f->backend.onJson("GET", kHubStatusPath, 200, status);
        f->backend.onJson("GET", kHubSmcPath, 200, smc);
    }

private Q_SLOTS:
    // QTest runs this before each test function and again for each data row, so request counts
    // start from zero in a new fixture. The home page lies under the hub in the navigator.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        navigator = new ui::Navigator;
        window()->layout()->addWidget(navigator);
        navigator->push(new QWidget, QStringLiteral("home"));
    }
    // The theme is reached through a global accessor and outlives the fixture, so it is put back
    // to Dark in case a test stopped while it was Light. Resetting the fixture then destroys the
    // window with its pages.
    void cleanup()
    {
        ui::theme().setMode(ui::ThemeMode::Dark);
        f.reset();
    }

    // The two counts say who may ask for what: the owner reads status and SMC setup, an
    // administrator just the SMC setup, members and viewers neither.
    void entriesFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<int>("statusRequests");
        QTest::addColumn<int>("smcRequests");
        const QStringList both{"MEMBERS", "COMPANY SETTINGS"};
        QTest::newRow("owner") << "OWNER" << kHubOwnerRows << both << 1 << 1;
        QTest::newRow("administrator") << "ADMIN" << kHubAdminRows << both << 0 << 1;
        QTest::newRow("member") << "MEMBER" << kHubMemberRows << QStringList() << 0 << 0;
        QTest::newRow("viewer") << "VIEWER" << kHubMemberRows << QStringList() << 0 << 0;
    }
    void entriesFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, sections);
        QFETCH(int, statusRequests);
        QFETCH(int, smcRequests);
        // Both routes answer whatever the role, so a count of zero means that the hub did not ask,
        // not that the route was missing.
        answerHub(FakeBackend::fixture(QStringLiteral("company/setup_status_four_done.json")));
        enter(role);
        openHub();
        // Waited for, because the "SMC setup" row appears only after its reply has been handled.
        QTRY_COMPARE(hub->rowTitles(), rows);
        QCOMPARE(hub->sectionTitles(), sections);
        // For an expected zero this passes at once, so it proves little yet; the count is compared
        // again further down, after the waits.
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), statusRequests);
        QTRY_COMPARE(f->backend.countOf(kHubSmcPath), smcRequests);
        QCOMPARE(cardText(CompanyHubScreen::kSetupTitle), QStringLiteral("Acme Trading"));
        QVERIFY(isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupCard)));
        if (role == QLatin1String("OWNER")) {
            // Four of the seven steps are done whatever the reply's own counters say.
            QTRY_VERIFY(isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupProgress)));
            QCOMPARE(cardText(CompanyHubScreen::kSetupProgress), QStringLiteral("Setup: 4 of 7 done"));
            auto *bar = require<QProgressBar>(hub, QString::fromLatin1(CompanyHubScreen::kSetupBar));
            QCOMPARE(bar->value(), 4);
            QCOMPARE(bar->maximum(), 7);
            QCOMPARE(require<QPushButton>(hub, QString::fromLatin1(CompanyHubScreen::kSetupContinue))->text(),
                     QStringLiteral("Continue setup"));
            QVERIFY(!isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupLine)));
            QCOMPARE(badgeOf(CompanyHubScreen::kSignUpApproval), QStringLiteral("3 waiting"));
        } else {
            // Gives a request or a late change time to show up before the checks that the button
            // and the progress are absent.
            pump(50);
            QCOMPARE(cardText(CompanyHubScreen::kSetupLine), QStringLiteral("Company information, members and access"));
            QVERIFY(!isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupContinue)));
            QVERIFY(!isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupProgress)));
        }
        // The second look at the count: it catches a repeated request for the owner and a late one
        // for the other roles.
        QCOMPARE(f->backend.countOf(kHubStatusPath), statusRequests);
        if (statusRequests)
            QCOMPARE(f->backend.requestsTo(kHubStatusPath).first().header("Authorization"), QByteArray("Bearer tk-owner"));
        // The viewer row ends without screenshots; its rows are the same as the member's.
        if (role == QLatin1String("VIEWER"))
            return;
        // Dark comes last, so the loop leaves the theme in the mode that cleanup() sets.
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            ui::theme().setMode(mode);
            pump(20);
            // The role goes into the file name in lower case, with "admin" written out: ADMIN in
            // Light gives company_hub_administrator_light, OWNER in Dark gives
            // company_hub_owner_dark.
            saveScreenshot(window(), QStringLiteral("company_hub_%1_%2")
                                         .arg(role.toLower() == QLatin1String("admin") ? QStringLiteral("administrator") : role.toLower(),
                                              mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }

    // Each row pairs a status reply with an SMC reply and names the card's text, its button, the
    // sign-up badge and whether the SMC entry is there. An empty badge text stands for no badge.
    void cardAndEntriesFollowTheReplies_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("smc");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("smcEntry");
        // The complete flag wins over the steps: one done step would otherwise read "Setup: 1 of 7
        // done". Two waiting sign-ups give the badge "2 waiting".
        QTest::newRow("complete with steps open")
            << QByteArray("{\"complete\":true,\"steps\":[{\"key\":\"profile\",\"status\":\"done\"}],\"waiting\":{\"signups\":2}}") << kHubSmcOn
            << "Setup complete" << "Review setup" << "2 waiting" << true;
        QTest::newRow("waiting without signups") << QByteArray("{\"steps\":[],\"waiting\":{}}") << kHubSmcOn << "Setup: 0 of 7 done"
                                                 << "Continue setup" << "" << true;
        // A reply without steps counts as 0 of 7, and a count of zero sign-ups gives no badge,
        // just like a missing count.
        QTest::newRow("no one waiting") << QByteArray("{\"waiting\":{\"signups\":0}}") << QByteArray("{\"platform_enabled\":false}")
                                        << "Setup: 0 of 7 done" << "Continue setup" << "" << false;
        QTest::newRow("SMC flag missing") << QByteArray("{}") << QByteArray("{}") << "Setup: 0 of 7 done" << "Continue setup" << ""
                                          << false;
        // The flag must be a JSON boolean: the text "true" here and the number 1 in the next row
        // are not converted, so the entry stays away.
        QTest::newRow("SMC flag as text") << QByteArray("{}") << QByteArray("{\"platform_enabled\":\"true\"}") << "Setup: 0 of 7 done"
                                          << "Continue setup" << "" << false;
        QTest::newRow("SMC flag as number") << QByteArray("{}") << QByteArray("{\"platform_enabled\":1}") << "Setup: 0 of 7 done"
                                            << "Continue setup" << "" << false;
    }
    void cardAndEntriesFollowTheReplies()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, smc);
        QFETCH(QString, progress);
        QFETCH(QString, button);
        QFETCH(QString, badge);
        QFETCH(bool, smcEntry);
        answerHub(status, smc);
        enter(QStringLiteral("OWNER"));
        openHub();
        // Until a status has been read the card shows its plain line instead of progress, so the
        // texts are compared only after this.
        QTRY_VERIFY(hub->setupStatus().has_value());
        // The count says that the request reached the backend, not that the hub has handled the
        // reply; the pump after it leaves time for that.
        QTRY_COMPARE(f->backend.countOf(kHubSmcPath), 1);
        pump(20);
        QCOMPARE(cardText(CompanyHubScreen::kSetupProgress), progress);
        QCOMPARE(require<QPushButton>(hub, QString::fromLatin1(CompanyHubScreen::kSetupContinue))->text(), button);
        QCOMPARE(badgeOf(CompanyHubScreen::kSignUpApproval), badge);
        QCOMPARE(hub->rowTitles().contains(QStringLiteral("SMC setup")), smcEntry);
    }

    void failedLoadsShowNothing()
    {
        // No status yet: the line, no button; a failed SMC read hides its entry.
        f->backend.on("GET", kHubStatusPath, FakeResponse::never());
        // The status request stays open while this one fails, so the two cases are seen together:
        // a card still without progress and an entry that is not offered.
        f->backend.onJson("GET", kHubSmcPath, 500, "{\"error\":{\"code\":\"internal_error\"}}");
        enter(QStringLiteral("OWNER"));
        openHub();
        QTRY_COMPARE(f->backend.countOf(kHubSmcPath), 1);
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), 1);
        // Lets the 500 reply reach the hub; without the wait the checks below could pass simply
        // because nothing had been handled yet.
        pump(50);
        QCOMPARE(cardText(CompanyHubScreen::kSetupLine), QStringLiteral("Company information, members and access"));
        QVERIFY(!isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupContinue)));
        QVERIFY(!hub->rowTitles().contains(QStringLiteral("SMC setup")));
        // A failed load must stay silent: either no snackbar was ever made, or there is one and it
        // is hidden.
        QVERIFY(f->window->findChild<QWidget *>(QStringLiteral("snackbar")) == nullptr ||
                !f->window->findChild<QWidget *>(QStringLiteral("snackbar"))->isVisible());
    }

    void closingAPageReloadsTheProgress()
    {
        // Replies are handed out in the order of the requests: opening the hub gets one done step,
        // the reload after the Dashboard page closes gets two, and the wizard's own read gets the
        // 500.
        f->backend.onSequence("GET", kHubStatusPath,
                              {FakeResponse::json(200, "{\"steps\":[{\"key\":\"profile\",\"status\":\"done\"}]}"),
                               FakeResponse::json(200, "{\"steps\":[{\"key\":\"profile\",\"status\":\"done\"},"
                                                       "{\"key\":\"email\",\"status\":\"done\"}]}"),
                               FakeResponse::json(500, "{\"error\":{\"code\":\"internal_error\"}}")});
        f->backend.onJson("GET", kHubSmcPath, 200, kHubSmcOn);
        enter(QStringLiteral("OWNER"));
        openHub();
        QTRY_COMPARE(cardText(CompanyHubScreen::kSetupProgress), QStringLiteral("Setup: 1 of 7 done"));
        // The SMC flag adds its entry: the rows are made again once it arrives.
        QTRY_VERIFY(hub->smcAvailable());
        QTRY_VERIFY(hub->rowTitles().contains(QStringLiteral("SMC setup")));
        // By keyboard: the Dashboard entry opens its page; closing it reloads the status.
        QVERIFY(activateWindowOf(hub));
        // Looked up only after the SMC entry has appeared, since a row fetched earlier could be
        // one that the rebuild has replaced.
        auto *dashboardEntry = require(hub, QString::fromLatin1(CompanyHubScreen::kDashboard));
        dashboardEntry->setFocus();
        // A widget has focus only while its window is active, which is why the window is activated
        // first.
        QTRY_VERIFY(dashboardEntry->hasFocus());
        QTest::keyClick(dashboardEntry, Qt::Key_Return);
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("CompanyDashboardSettingsScreen"));
        navigator->pop();
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), 2);
        QTRY_COMPARE(cardText(CompanyHubScreen::kSetupProgress), QStringLiteral("Setup: 2 of 7 done"));
        // Closing the page must give the focus back to the entry that opened it. The row is looked
        // up by key on each try, not through dashboardEntry, so the check still holds if the rows
        // were rebuilt meanwhile.
        QTRY_COMPARE(hub->window()->focusWidget(), require(hub, QString::fromLatin1(CompanyHubScreen::kDashboard)));
        // The card's button opens the setup wizard like an entry; a failed reload keeps the card.
        click(require(hub, QString::fromLatin1(CompanyHubScreen::kSetupContinue)));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("CompanySetupWizardScreen"));
        // The wizard reads the status itself when it is shown.
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), 3);
        navigator->pop();
        // The wizard's read was the third request; this fourth one is the hub's reload after the
        // wizard closes.
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), 4);
        pump(50);
        QCOMPARE(cardText(CompanyHubScreen::kSetupProgress), QStringLiteral("Setup: 2 of 7 done"));
        // Member coins opens the registry's company coins page.
        click(require(hub, QString::fromLatin1(CompanyHubScreen::kDefaultCoins)));
        QTRY_VERIFY(navigator->currentPage() != hub);
        QVERIFY(navigator->currentPage()->objectName().contains(QLatin1String(widget_kit::kind::kCompanyCoins)));
        navigator->pop();
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), 4);
    }

    // The counterpart of the owner's reload: closing a page must not make the hub ask for a status
    // that it never requests for an administrator.
    void administratorSendsNoStatusRequestOnClose()
    {
        answerHub("{}");
        enter(QStringLiteral("ADMIN"));
        openHub();
        QTRY_COMPARE(f->backend.countOf(kHubSmcPath), 1);
        click(require(hub, QString::fromLatin1(CompanyHubScreen::kProfile)));
        QTRY_COMPARE(navigator->currentPage()->objectName(), QStringLiteral("CompanyProfileScreen"));
        navigator->pop();
        // Leaves time for an unwanted request to arrive, as a count of zero would otherwise pass
        // straight after the pop.
        pump(50);
        QCOMPARE(f->backend.countOf(kHubStatusPath), 0);
    }

    // One hub stays open through two switches, from one company to another and then to the
    // personal workspace, so what it shows must follow the session without being opened again.
    void followsWorkspaceSwitches()
    {
        answerHub(FakeBackend::fixture(QStringLiteral("company/setup_status_four_done.json")));
        enter(QStringLiteral("OWNER"));
        openHub();
        QTRY_COMPARE(cardText(CompanyHubScreen::kSetupProgress), QStringLiteral("Setup: 4 of 7 done"));
        QCOMPARE(f->backend.countOf(kHubSmcPath), 1);
        // Another company: both read again once, for the new token, and its own title.
        f->backend.onJson("GET", kHubStatusPath, 200, "{\"complete\":true}");
        // The reply carries the new token and the new tenant together; the status read that
        // follows must use tk-beta, not the token of the company just left.
        run(session().applyWorkspaceReply(auth::readWorkspaceReply(
            json::decode("{\"access_token\":\"tk-beta\",\"tenant\":{\"id\":10,\"name\":\"Beta Capital\","
                         "\"tenant_type\":\"COMPANY\",\"role\":\"OWNER\"}}")
                .as_object())));
        QTRY_COMPARE(f->backend.countOf(kHubStatusPath), 2);
        QTRY_COMPARE(f->backend.countOf(kHubSmcPath), 2);
        QTRY_COMPARE(cardText(CompanyHubScreen::kSetupProgress), QStringLiteral("Setup complete"));
        QCOMPARE(cardText(CompanyHubScreen::kSetupTitle), QStringLiteral("Beta Capital"));
        QCOMPARE(f->backend.requestsTo(kHubStatusPath).last().header("Authorization"), QByteArray("Bearer tk-beta"));
        // Both counts have reached two by now; the pause would reveal a further status request set
        // off by the same switch.
        pump(50);
        QCOMPARE(f->backend.countOf(kHubStatusPath), 2);
        // The personal workspace: neither the card nor any entry, and nothing is requested.
        auth::Workspace personal;
        // A default-constructed workspace has no company set, while the token stays as it was, so
        // it is the workspace that empties the hub and not a missing sign-in.
        session().setWorkspace(personal);
        QTRY_VERIFY(hub->rowTitles().isEmpty());
        QVERIFY(!isShown(hub, QString::fromLatin1(CompanyHubScreen::kSetupCard)));
        pump(50);
        QCOMPARE(f->backend.countOf(kHubStatusPath), 2);
        QCOMPARE(f->backend.countOf(kHubSmcPath), 2);
    }
};

QV_TEST_CLASS(CompanyHubTest)
#include "company_hub_test.moc"
