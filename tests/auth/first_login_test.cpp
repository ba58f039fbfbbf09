#include "support/screenshot_checks.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/agreement_check.h"
#include "auth/establish_session.h"
#include "auth/first_login_prompts.h"
#include "auth/session_state.h"
#include "settings/locale_controller.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/dialogs.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

using namespace testsupport;
using auth::FirstLoginPromptsScreen;

namespace {

// The three helpers turn the screen's const char keys into object names and search with a null
// parent, so a test need not hold the dialog to read or click its parts.
QString firstLoginText(const char *key) { return require<QLabel>(nullptr, QString::fromLatin1(key))->text(); }
QPushButton *firstLoginButton(const char *key) { return require<QPushButton>(nullptr, QString::fromLatin1(key)); }
bool firstLoginShown(const char *key) { return isShown(nullptr, QString::fromLatin1(key)); }

// The co_return after the throw makes this a coroutine. The exception is therefore kept in the
// task and raised where the task is awaited, as a server refusal would be, instead of escaping
// from the call itself.
QCoro::Task<void> failingAgreement() { throw std::runtime_error("Server refused"); co_return; }

} // namespace

// Tests the dialog alone: agreement and tip actions are plain callbacks here, so what is compared
// is the pages, the buttons and which callback ran.
class FirstLoginPromptsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    QWidget *window() { return f->window.get(); }
    // Set by open() and valid while that dialog lives; init() does not reset it, so read it only
    // after open() in the same test.
    FirstLoginPromptsScreen *screen = nullptr;
    // Names of the callbacks that ran, in order. Comparing the whole list also catches an extra or
    // repeated call.
    QStringList ran;

    // Shows the dialog and returns the future that becomes ready when it closes. The content
    // widget is looked up straight after the call, under the dialog's key plus "-content", so it
    // has to exist by the time showFirstLoginPrompts returns.
    ui::Future<ui::RouteResult> open(bool agreementRequired, std::optional<QString> supportEmail = std::nullopt,
                                     std::function<QCoro::Task<void>()> onAgree = {})
    {
        auth::FirstLoginPromptsInputs inputs;
        inputs.supportEmail = std::move(supportEmail);
        inputs.onSetUpAuthenticator = [this] { ran << QStringLiteral("authenticator"); };
        inputs.onConfigureCoins = [this] { ran << QStringLiteral("coins"); };
        inputs.onContactUs = [this] { ran << QStringLiteral("contact"); };
        inputs.agreementRequired = agreementRequired;
        // The agreement callbacks are set only when the agreement is required; a tips-only dialog
        // is opened without them.
        if (agreementRequired) {
            // An empty std::function tests false, so a caller that passes no onAgree gets a task
            // that succeeds at once.
            inputs.onAgree = onAgree ? onAgree : []() -> QCoro::Task<void> { co_return; };
            inputs.onDisagree = [this] { ran << QStringLiteral("disagree"); };
        }
        ui::Future<ui::RouteResult> closed = auth::showFirstLoginPrompts(window(), std::move(inputs));
        screen = require<FirstLoginPromptsScreen>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kDialog) + QStringLiteral("-content"));
        return closed;
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row, so no row sees the dialog, session
    // or language of the row before it.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        f->showRoot();  // the root follows the language
        // The test object itself lives through all rows, so names noted by an earlier row have to
        // be dropped by hand.
        ran.clear();
    }
    void cleanup() { f.reset(); }

    void pages_data()
    {
        QTest::addColumn<bool>("agreement");
        QTest::addColumn<int>("pages");
        // There are three tips; the agreement puts one page in front of them, which gives 3 + 1 =
        // 4.
        QTest::newRow("tips only") << false << 3;
        QTest::newRow("agreement first") << true << 4;
    }
    // Walks forward through the pages, one step back, and out with the last button. The agreement
    // row first passes page 0, after which both rows follow the same path.
    void pages()
    {
        QFETCH(bool, agreement);
        ui::Future<ui::RouteResult> closed = open(agreement);
        // QTEST compares with the "pages" column of the current row.
        QTEST(screen->pageCount(), "pages");
        if (agreement) {
            QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kTitle), QStringLiteral("User Agreement"));
            // The agreement page offers no close button; it is left by agreeing or disagreeing.
            QVERIFY(!firstLoginShown(FirstLoginPromptsScreen::kClose));
            click(require<QCheckBox>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kCheckbox)));
            click(firstLoginButton(FirstLoginPromptsScreen::kAgree));
            // Agreeing runs a coroutine, so the page turn is waited for. Index 1 is the first tip
            // when the agreement takes index 0.
            QTRY_COMPARE(screen->pageIndex(), 1);
        }
        QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kTitle), QStringLiteral("Tips of the Day"));
        QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kTipTitle), QStringLiteral("Security Enhancement"));
        QCOMPARE(firstLoginButton(FirstLoginPromptsScreen::kNext)->text(), QStringLiteral("Next"));
        QVERIFY(!firstLoginShown(FirstLoginPromptsScreen::kBack));  // never back to the agreement
        click(firstLoginButton(FirstLoginPromptsScreen::kNext));
        QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kTipTitle), QStringLiteral("Configure My Coins"));
        QVERIFY(firstLoginShown(FirstLoginPromptsScreen::kBack));
        click(firstLoginButton(FirstLoginPromptsScreen::kNext));
        QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kTipTitle), QStringLiteral("Contact Us"));
        // The same button carries the user off the last page, so only its text changes; the tests
        // go on finding it by kNext.
        QCOMPARE(firstLoginButton(FirstLoginPromptsScreen::kNext)->text(), QStringLiteral("Done"));
        click(firstLoginButton(FirstLoginPromptsScreen::kBack));
        QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kTipTitle), QStringLiteral("Configure My Coins"));
        // The step back left the second tip showing, so one click returns to the third and the
        // next one closes.
        click(firstLoginButton(FirstLoginPromptsScreen::kNext));
        click(firstLoginButton(FirstLoginPromptsScreen::kNext));  // Done
        QTRY_VERIFY(closed.isReady());
        // Reading the tips to the end must not start any of their actions.
        QVERIFY(ran.isEmpty());
    }

    void supportEmailLine_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("line");
        // An address of blanks counts as none, and one with blanks around it is trimmed before it
        // goes into the line.
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("an address") << " help@example.com " << "Support email: help@example.com";
    }
    // The address belongs to the third tip, hence two clicks on Next before looking.
    void supportEmailLine()
    {
        QFETCH(QString, email);
        QFETCH(QString, line);
        open(false, email);
        click(firstLoginButton(FirstLoginPromptsScreen::kNext));
        click(firstLoginButton(FirstLoginPromptsScreen::kNext));
        QLabel *detail = findOrNull<QLabel>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kTipDetail));
        // The label may be absent when there is no address. A null QString equals an empty one, so
        // a missing label and an empty label both match the "blanks" row.
        QCOMPARE(detail ? detail->text() : QString(), line);
    }

    void tipActionClosesThenRuns_data()
    {
        QTest::addColumn<int>("tip");
        QTest::addColumn<QString>("action");
        // The number is both the tip's index and the clicks on Next needed to reach it.
        QTest::newRow("authenticator") << 0 << "authenticator";
        QTest::newRow("coins") << 1 << "coins";
        QTest::newRow("contact") << 2 << "contact";
    }
    // For the contact row, tip is 2: two clicks reach the third page, and the button is found
    // under the action prefix followed by "2". The action has to have run by the time the click
    // returns, while the closing of the dialog is waited for.
    void tipActionClosesThenRuns()
    {
        QFETCH(int, tip);
        QFETCH(QString, action);
        ui::Future<ui::RouteResult> closed = open(false);
        for (int i = 0; i < tip; ++i)
            click(firstLoginButton(FirstLoginPromptsScreen::kNext));
        click(require<QPushButton>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kActionPrefix) + QString::number(tip)));
        QCOMPARE(ran, QStringList{action});
        QTRY_VERIFY(closed.isReady());
    }

    // Covers the tick box as a gate and the retry after a refusal. The first agree call throws and
    // leaves page 0 with an error; then fail is cleared and the second call turns to page 1.
    void agreeNeedsTheTickAndAFailureStaysOnThePage()
    {
        bool fail = true;
        int calls = 0;
        // Both locals are captured by reference, so clearing fail later changes what the same
        // callback does on its next call.
        open(true, std::nullopt, [&fail, &calls]() -> QCoro::Task<void> {
            ++calls;
            return fail ? failingAgreement() : []() -> QCoro::Task<void> { co_return; }();
        });
        QPushButton *agree = firstLoginButton(FirstLoginPromptsScreen::kAgree);
        auto *box = require<QCheckBox>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kCheckbox));
        QVERIFY(!agree->isEnabled());
        click(box);
        QVERIFY(agree->isEnabled());
        // The gate has to work both ways: taking the tick away disables the button again.
        click(box);
        QVERIFY(!agree->isEnabled());
        // The box's text, a label beside it, ticks and unticks it as the box's own text would.
        QWidget *boxText = require(nullptr, QStringLiteral("first_login_agreement_checkbox_text"));
        click(boxText);
        QVERIFY(box->isChecked());
        QVERIFY(agree->isEnabled());
        click(boxText);
        QVERIFY(!box->isChecked());
        QVERIFY(firstLoginText(FirstLoginPromptsScreen::kAgreementText).startsWith(QStringLiteral("Welcome to Quorvane.")));
        // The clicks on the text ended with the box unticked, so it is ticked once more before
        // agreeing.
        click(box);
        click(agree);
        QTRY_VERIFY(firstLoginShown(FirstLoginPromptsScreen::kAgreementError));
        // The message is "Error: " followed by the text of the thrown exception.
        QCOMPARE(firstLoginText(FirstLoginPromptsScreen::kAgreementError), QStringLiteral("Error: Server refused"));
        // After a refusal the tick is kept and both buttons work, so the user can try again or
        // disagree without starting over.
        QVERIFY(box->isChecked());
        QVERIFY(agree->isEnabled());
        QVERIFY(firstLoginButton(FirstLoginPromptsScreen::kDisagree)->isEnabled());
        QCOMPARE(screen->pageIndex(), 0);
        fail = false;
        click(agree);
        QTRY_COMPARE(screen->pageIndex(), 1);
        // One refused and one accepted attempt make two; ticking the box must not have called
        // onAgree.
        QCOMPARE(calls, 2);
    }

    // Escape is pressed twice, first on the agreement page, where the dialog has to stay, and then
    // on the first tip, where it has to close.
    void escapeClosesOnlyATipPage()
    {
        ui::Future<ui::RouteResult> closed = open(true);
        QVERIFY(activateWindowOf(screen));
        // The key goes to the widget that has focus, as real typing would, or to the screen itself
        // when nothing has focus.
        QTest::keyClick(screen->window()->focusWidget() ? screen->window()->focusWidget() : screen, Qt::Key_Escape);
        // Something that must not happen cannot be waited for, so events are given some time to
        // run before the future is checked.
        pump(50);
        QVERIFY(!closed.isReady());
        click(require<QCheckBox>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kCheckbox)));
        click(firstLoginButton(FirstLoginPromptsScreen::kAgree));
        QTRY_COMPARE(screen->pageIndex(), 1);
        QVERIFY(activateWindowOf(screen));
        QTest::keyClick(screen->window()->focusWidget() ? screen->window()->focusWidget() : screen, Qt::Key_Escape);
        QTRY_VERIFY(closed.isReady());
    }

    // The callback only notes its name here; the real sign-out is covered by disagreeEndsOnSignIn
    // below.
    void disagreeClosesThenSignsOut()
    {
        ui::Future<ui::RouteResult> closed = open(true);
        click(firstLoginButton(FirstLoginPromptsScreen::kDisagree));
        QTRY_VERIFY(closed.isReady());
        QCOMPARE(ran, QStringList{QStringLiteral("disagree")});
    }

    // Takes the agreement page and the last tip in four languages. The language is set before
    // open(), so the dialog is built in it, and each round finishes the dialog so that the next
    // one starts without a modal.
    void screenshots()
    {
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ms"), QStringLiteral("zh"), QStringLiteral("zh_Hant")}) {
            f->context->locale.setLanguageTag(language);
            f->context->themeMode.setThemeMode(ui::ThemeMode::Light);
            ui::Future<ui::RouteResult> closed = open(true, QStringLiteral("help@example.com"));
            // Gives the dialog time to settle before the picture is taken.
            pump(250);
            {
                saveScreenshot(ui::currentModal(window()), QStringLiteral("first_login_agreement_") + language);
            }
            click(require<QCheckBox>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kCheckbox)));
            click(firstLoginButton(FirstLoginPromptsScreen::kAgree));
            QTRY_COMPARE(screen->pageIndex(), 1);
            click(firstLoginButton(FirstLoginPromptsScreen::kNext));
            click(firstLoginButton(FirstLoginPromptsScreen::kNext));
            pump(250);
            saveScreenshot(ui::currentModal(window()), QStringLiteral("first_login_tip_") + language);
            click(firstLoginButton(FirstLoginPromptsScreen::kNext));
            QTRY_VERIFY(closed.isReady());
        }
        // The other tests compare English texts, so the language is put back.
        f->context->locale.setLanguageTag(QStringLiteral("en"));
    }
};

// Tests AgreementCheck with the whole app root around it, from the status request to the prompts,
// the acceptance request and the sign-out.
class AgreementCheckTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Points into the fixture and is set again by each init().
    shell::AppRoot *root = nullptr;

    // Signs in to a personal session or to company workspace 9, and leaves a blank page with no
    // modal and an empty request log. Register replies first: the home's own check uses them
    // during this call.
    void signIn(bool company)
    {
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        if (company) {
            auth::Workspace workspace;
            workspace.tenantId = 9;
            workspace.tenantType = QString::fromLatin1(auth::kCompany);
            f->context->session.setWorkspace(workspace);
        }
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        // The home runs its own check after its start load: once it has asked, the home gives way
        // to a plain page, so that only the check under test asks and prompts from here on.
        QTRY_VERIFY(f->backend.countOf(QStringLiteral("/users/me/agreement-status"))
                    + f->backend.countOf(QStringLiteral("/company/agreement")) > 0);
        root->navigator()->replace(new QWidget, QStringLiteral("blank"));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("blank"));
        // The request is counted once it is sent, which can be before its answer has been dealt
        // with; the wait lets a late prompt open so that the loop below can close it.
        QTest::qWait(100);
        // Prompts the home opened before it went are closed as well.
        for (int i = 0; i < 3; ++i)
            if (QWidget *modal = ui::currentModal(f->window.get()))
                ui::popDialog(modal);
        QTRY_VERIFY(!ui::currentModal(f->window.get()));
        // Without this, requestsTo(...).first() would return the home's request, and counts would
        // include it.
        f->backend.clearRequests();
    }
    // Call after signIn(), as the blank page placed there is what the check receives. The locale
    // key is fixed to zh_Hant, whatever language the app shows, so the test can recognise it in
    // the query.
    auth::AgreementCheck *makeCheck()
    {
        return new auth::AgreementCheck(f->context->session, f->context->backend, [] { return QStringLiteral("zh_Hant"); },
                                        root->navigator()->currentPage());
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
    }
    void cleanup() { f.reset(); }

    void check_data()
    {
        QTest::addColumn<bool>("company");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("firstLogin");
        QTest::addColumn<int>("prompts");  // -1 none, 0 tips only, 1 agreement
        QTest::newRow("personal, due") << false << 200 << QByteArray("{\"agreement_required\":true}") << false << 1;
        // Only the JSON value true makes the agreement due; the string "true" does not.
        QTest::newRow("personal, due only as true") << false << 200 << QByteArray("{\"agreement_required\":\"true\"}") << false << -1;
        QTest::newRow("personal, tips") << false << 200 << QByteArray("{\"agreement_required\":false}") << true << 0;
        // A failed status request counts as not due and does not hold back the tips: status 500
        // gives no prompt in this row and tips in the next, where firstLogin is true.
        QTest::newRow("status fails") << false << 500 << QByteArray("{}") << false << -1;
        QTest::newRow("status fails, tips") << false << 500 << QByteArray("{}") << true << 0;
        QTest::newRow("company, due") << true << 200 << QByteArray("{\"required\":true,\"body\":\"Be kind.\",\"version\":3}") << false
                                      << 1;
        QTest::newRow("company, not due, tips") << true << 200 << QByteArray("{\"required\":false,\"version\":\"v2\"}") << true << 0;
    }
    void check()
    {
        QFETCH(bool, company);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, firstLogin);
        QFETCH(int, prompts);
        // The path depends on the workspace: a company has its own agreement, while a personal
        // session asks for the user's status.
        f->backend.onJson("GET", company ? QStringLiteral("/company/agreement") : QStringLiteral("/users/me/agreement-status"), status,
                          reply);
        signIn(company);
        auth::AgreementCheck *check = makeCheck();
        // The spy is attached before the check runs, so an early signal is not missed.
        QSignalSpy due(check, &auth::AgreementCheck::promptsDue);
        run(check->checkAgreementRequired(firstLogin));
        // An expected count of 0 would match at once, so time is allowed first for an unwanted
        // signal to arrive.
        if (prompts < 0)
            pump(100);
        QTRY_COMPARE(due.size(), prompts < 0 ? 0 : 1);
        // The signal's argument tells whether the agreement is due: true for prompts 1, false for
        // prompts 0, where just the tips are shown.
        if (prompts >= 0)
            QCOMPARE(due.first().first().toBool(), prompts == 1);
        if (company) {
            const RecordedRequest asked = f->backend.requestsTo(QStringLiteral("/company/agreement")).first();
            QCOMPARE(asked.query.queryItemValue(QStringLiteral("locale")), QStringLiteral("zh_Hant"));
            QCOMPARE(asked.header("authorization"), QByteArray("Bearer tk"));
            QVERIFY(check->companyAgreement().has_value());  // kept whatever it says
        } else {
            QCOMPARE(f->backend.countOf(QStringLiteral("/company/agreement")), 0);
        }
    }

    // The check only signals that prompts are due; the connection made here opens them, and
    // agreeing then posts to the personal path.
    void personalAgreementIsAccepted()
    {
        f->backend.onJson("GET", QStringLiteral("/users/me/agreement-status"), 200, "{\"agreement_required\":true}");
        f->backend.onJson("POST", QStringLiteral("/users/me/agreement/accept"), 200, "{\"ok\":true}");
        signIn(false);
        auth::AgreementCheck *check = makeCheck();
        connect(check, &auth::AgreementCheck::promptsDue, check, [check](bool required) { check->showFirstLoginPrompts(required, {}); });
        run(check->checkAgreementRequired(false));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kAgree)));
        QVERIFY(firstLoginText(FirstLoginPromptsScreen::kAgreementText).startsWith(QStringLiteral("Welcome to Quorvane.")));
        click(require<QCheckBox>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kCheckbox)));
        click(firstLoginButton(FirstLoginPromptsScreen::kAgree));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kTipTitle)));
        // The tip page appears after the acceptance has succeeded, so the request can be counted
        // without waiting.
        QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/agreement/accept")), 1);
        QCOMPARE(f->backend.countOf(QStringLiteral("/company/agreement/accept")), 0);
    }

    // The company's own body replaces the built-in text, and its version goes back with the
    // acceptance.
    void companyAgreementShowsItsBodyAndSendsItsVersion()
    {
        f->backend.onJson("GET", QStringLiteral("/company/agreement"), 200,
                          "{\"required\":true,\"body\":\"<b>Company</b> rules\",\"version\":3}");
        f->backend.onJson("POST", QStringLiteral("/company/agreement/accept"), 200, "{}");
        signIn(true);
        auth::AgreementCheck *check = makeCheck();
        connect(check, &auth::AgreementCheck::promptsDue, check, [check](bool required) { check->showFirstLoginPrompts(required, {}); });
        run(check->checkAgreementRequired(false));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kAgree)));
        auto *text = require<QLabel>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kAgreementText));
        QCOMPARE(text->text(), QStringLiteral("<b>Company</b> rules"));
        // The body comes from the server and is shown as plain text, so the <b> tags appear as
        // characters and are not taken as markup.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        click(require<QCheckBox>(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kCheckbox)));
        click(firstLoginButton(FirstLoginPromptsScreen::kAgree));
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/company/agreement/accept")), 1);
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/company/agreement/accept")).first();
        // The reply carried the number 3, and the acceptance sends it as the string "3". Versions
        // can also be strings such as "v2", as in the data rows above.
        QCOMPARE(sent.body, QByteArray("{\"version\":\"3\"}"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
    }

    // Without a token the acceptance has to fail before any request goes out.
    void acceptanceWithoutATokenFails()
    {
        signIn(false);
        QWidget home;  // the sign-out below replaces the root's home
        // Declared after home, so it is destroyed before the widget it was given.
        auth::AgreementCheck check(f->context->session, f->context->backend, {}, &home);
        f->context->session.setToken(std::nullopt);
        bool failed = false;
        try {
            // run() raises the task's exception here, which is how the failure is seen.
            run(check.acceptAgreement());
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/agreement/accept")), 0);
    }

    // Signs in by hand, because signIn() removes the home and closes the prompts this test waits
    // for.
    void theHomeAsksAfterItsStartLoad()
    {
        f->backend.onJson("GET", QStringLiteral("/users/me/agreement-status"), 200, "{\"agreement_required\":true}");
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
        // The agreement is due: the prompts open over the dashboard on their agreement page.
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kDisagree)));
    }

    // Disagreeing has to end the session fully: one logout request, no token, no dialog and the
    // sign-in page alone.
    void disagreeEndsOnSignIn()
    {
        f->backend.onJson("GET", QStringLiteral("/users/me/agreement-status"), 200, "{\"agreement_required\":true}");
        f->backend.onJson("POST", QStringLiteral("/logout"), 200, "{}");
        signIn(false);
        auth::AgreementCheck *check = makeCheck();
        connect(check, &auth::AgreementCheck::promptsDue, check, [check](bool required) { check->showFirstLoginPrompts(required, {}); });
        run(check->checkAgreementRequired(true));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kDisagree)));
        click(firstLoginButton(FirstLoginPromptsScreen::kDisagree));
        QTRY_COMPARE(f->backend.countOf(QStringLiteral("/logout")), 1);
        // The whole stack is compared, so a page left beneath sign-in would fail the test.
        QTRY_COMPARE(root->navigator()->routeNames(), QStringList{QString::fromLatin1(shell::AppRoot::kSignInRoute)});
        QVERIFY(!f->context->session.hasToken());
        QVERIFY(!findOrNull(nullptr, QString::fromLatin1(FirstLoginPromptsScreen::kDialog)));
    }

    void localeKey_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("key");
        QTest::newRow("traditional") << "zh" << "Hant" << "" << "zh_Hant";
        // The script decides, not the region: zh with region TW but no script gives "zh", while
        // script Hant gives "zh_Hant". Other regions are dropped as well, so ms with MY gives
        // "ms".
        QTest::newRow("taiwan") << "zh" << "" << "TW" << "zh";
        QTest::newRow("simplified") << "zh" << "Hans" << "CN" << "zh";
        QTest::newRow("malay") << "ms" << "" << "MY" << "ms";
        QTest::newRow("english") << "en" << "" << "" << "en";
    }
    void localeKey()
    {
        QFETCH(QString, language);
        QFETCH(QString, script);
        QFETCH(QString, region);
        settings::AppLocale locale;
        locale.language = language;
        locale.script = script;
        locale.region = region;
        QTEST(auth::agreementLocaleKey(locale), "key");
    }
};

// Both classes declare Q_OBJECT in a source file, so the moc output has to be included here, after
// their definitions.
QV_TEST_CLASS(FirstLoginPromptsTest)
QV_TEST_CLASS(AgreementCheckTest)
#include "first_login_test.moc"
