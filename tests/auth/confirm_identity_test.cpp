/*
 * Checks how a user confirms their identity again, either in a password dialog or on a provider's
 * page opened in the browser. The lookup of linked identities decides between the two. A test
 * calls prepare with the lookup's answer, adds what else it needs, and then calls start, which
 * launches the coroutine without waiting for it. While that is suspended, the test operates the
 * dialog or lets the browser double answer, and finally reads the outcome from the ConfirmRun once
 * done is set.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_error.h"
#include "auth/confirm_identity.h"
#include "auth/password_field.h"
#include "auth/session_state.h"
#include "platform/test_doubles.h"
#include "shell/app_context.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace testsupport;

namespace {

const QString kIdentitiesPath = QStringLiteral("/users/me/identities");
const QString kCompletePath = QStringLiteral("/users/me/reauth/complete");

// One run of confirmIdentity, watched from the test while it waits on the dialog or the browser.
struct ConfirmRun {
    // Set last, so a test that has waited for it can read the other two fields.
    bool done = false;
    // Empty after a cancel and after an error alike; errorCode tells the two apart.
    std::optional<auth::IdentityConfirmation> result;
    QString errorCode;
};

// The coroutine writes through run after its caller has moved on, so run must live until done is
// set. Another exception type than ApiError would leave done false, and the waiting test would
// time out.
QCoro::Task<void> runConfirm(QWidget *screen, auth::SessionState &session, api::ApiClient &client, ConfirmRun *run)
{
    try {
        run->result = co_await auth::confirmIdentity(screen, session, client);
    } catch (const api::ApiError &e) {
        run->errorCode = e.code();
    }
    run->done = true;
}

} // namespace

class ConfirmIdentityTest : public QObject {
    Q_OBJECT
    using D = auth::PasswordConfirmDialog;
    std::unique_ptr<ScreenFixture> f;
    // Turns null by itself when the widget is deleted, be it by a test or together with its parent
    // window.
    QPointer<QWidget> screen;

    // Takes the place of an init slot, since the lookup's answer differs from test to test. Must
    // run before start, which uses the fixture and the screen created here.
    void prepare(int identitiesStatus, const QByteArray &identities)
    {
        f = std::make_unique<ScreenFixture>();
        f->context->session.setToken(QStringLiteral("tk-access"));
        f->backend.onJson("GET", kIdentitiesPath, identitiesStatus, identities);
        // Answers the start request of whichever provider is chosen. The pattern also covers
        // kCompletePath, so tests register their own answer for that path after this call.
        f->backend.onJson("POST", QStringLiteral("/users/me/reauth/*"), 200,
                          "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        screen = new QWidget(f->window.get());
        f->window->layout()->addWidget(screen);
        f->window->show();
    }
    std::unique_ptr<ConfirmRun> start()
    {
        auto run = std::make_unique<ConfirmRun>();
        // A QCoro task starts running at once and goes on after its Task object is gone, so the
        // return value can be dropped.
        runConfirm(screen, f->context->session, f->context->backend, run.get());
        return run;
    }
    static QWidget *waitForDialog()
    {
        QWidget *dialog = nullptr;
        // QTRY_VERIFY leaves with a plain return when it fails, which compiles only in a void
        // function, hence the lambda. The assignment inside the condition keeps the widget found;
        // after a timeout the result is null.
        [&] { QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(D::kDialog)))); }();
        return dialog;
    }

private Q_SLOTS:
    void cleanup()
    {
        f.reset();
    }

    // Which road the linked identities lead to, and what comes back from it.
    void roadByIdentities_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("identities");
        QTest::addColumn<QString>("provider");  // empty: the password dialog
        // A password takes precedence over a linked provider.
        QTest::newRow("password with providers") << 200
            << QByteArray("{\"has_password\":true,\"identities\":[{\"provider\":\"google\"}]}") << QString();
        // A missing flag counts as having a password.
        QTest::newRow("no password flag") << 200 << QByteArray("{\"identities\":[{\"provider\":\"google\"}]}") << QString();
        // A bare text, an empty name and an object without the key are all skipped. With no
        // provider left, the password dialog is the fallback even though the flag is false.
        QTest::newRow("no usable provider") << 200
            << QByteArray("{\"has_password\":false,\"identities\":[\"x\",{\"provider\":\"\"},{\"name\":\"g\"}]}") << QString();
        // A failed lookup leads to the dialog too and is not reported as an error.
        QTest::newRow("lookup failed") << 500 << QByteArray("{\"detail\":\"boom\"}") << QString();
        // The entry with the empty name is passed over, and the next one wins by its position in
        // the list.
        QTest::newRow("first of two providers") << 200
            << QByteArray("{\"has_password\":false,\"identities\":[{\"provider\":\"\"},{\"provider\":\"microsoft\"},{\"provider\":\"google\"}]}")
            << QStringLiteral("microsoft");
    }
    void roadByIdentities()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, identities);
        QFETCH(QString, provider);
        prepare(status, identities);
        f->backend.onJson("POST", kCompletePath, 200, "{\"reauth_token\":\"r1\"}");
        // Set for the password rows as well: the browser would answer there, so a session count of
        // 0 shows that it was never asked.
        f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
        auto run = start();
        if (!provider.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(run->done, 10000);
            QVERIFY(run->result);
            QCOMPARE(run->result->reauthToken, std::optional<QString>(QStringLiteral("r1")));
            QVERIFY(!run->result->password);
            QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/reauth/") + provider + QStringLiteral("/start")), 1);
            QCOMPARE(f->doubles.browserSignIn->sessions, 1);
            QVERIFY(!shownTopLevel(QString::fromLatin1(D::kDialog)));
            return;
        }
        QWidget *dialog = waitForDialog();
        auto *input = require<QLineEdit>(dialog, D::kPassword);
        auto *confirm = require<QPushButton>(dialog, D::kConfirm);
        QTRY_VERIFY(input->hasFocus());
        QCOMPARE(input->echoMode(), QLineEdit::Password);
        // The mask character belongs to the style and not to the line edit, so the style is
        // queried for it.
        QCOMPARE(QChar(input->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, input)), QChar(u'\u2022'));
        QVERIFY(!confirm->isEnabled());
        QVERIFY(confirm->isDefault());
        QTest::keyClicks(input, QStringLiteral("  s3cret "));
        QVERIFY(confirm->isEnabled());
        // Of the data rows, only the first contains "true", so the picture is taken once and not
        // overwritten.
        if (status == 200 && identities.contains("true"))
            saveScreenshot(dialog, QStringLiteral("password_confirm_dialog"));
        // Return in the input has to trigger the default button.
        QTest::keyClick(input, Qt::Key_Return);
        QTRY_VERIFY(run->done);
        QVERIFY(run->result);
        // Blanks are part of a password: it goes back exactly as typed.
        QCOMPARE(run->result->password, std::optional<QString>(QStringLiteral("  s3cret ")));
        QVERIFY(!run->result->reauthToken);
        QCOMPARE(f->doubles.browserSignIn->sessions, 0);
        json::Object body;
        auth::addIdentityProof(body, *run->result);
        // The whole object is compared, so an additional reauth_token key would fail the test too.
        QCOMPARE(json::Value(body), json::decode("{\"password\":\"  s3cret \"}"));
    }

    void cancelledOrEmptyGivesNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelledOrEmptyGivesNothing()
    {
        QFETCH(bool, byEscape);
        prepare(200, "{\"has_password\":true}");
        auto run = start();
        QWidget *dialog = waitForDialog();
        // Text is typed first, so the missing result comes from cancelling and not from an empty
        // field.
        QTest::keyClicks(require<QLineEdit>(dialog, D::kPassword), QStringLiteral("pw"));
        if (byEscape)
            QTest::keyClick(require<QLineEdit>(dialog, D::kPassword), Qt::Key_Escape);
        else
            click(require<QPushButton>(dialog, D::kCancel));
        QTRY_VERIFY(run->done);
        QVERIFY(!run->result);
        // Cancelling is a normal outcome and raises no ApiError.
        QVERIFY(run->errorCode.isEmpty());
    }

    void withoutTokenOrScreenNothingHappens()
    {
        // No session token: no request at all.
        prepare(200, "{\"has_password\":true}");
        f->context->session.setToken(QString());
        auto run = start();
        QTRY_VERIFY(run->done);
        QVERIFY(!run->result);
        QCOMPARE(f->backend.countOf(kIdentitiesPath), 0);

        // The screen closes while the identities are read: no dialog, nothing returned.
        f->context->session.setToken(QStringLiteral("tk-access"));
        // The gate fixes the order: the request has arrived, the screen is deleted, and only then
        // is the answer released.
        auto gate = std::make_shared<ResponseGate>();
        FakeResponse held = FakeResponse::json(200, "{\"has_password\":true}");
        held.gate = gate;
        f->backend.on("GET", kIdentitiesPath, held);
        auto second = start();
        QVERIFY(f->backend.waitForRequest(kIdentitiesPath));
        delete screen.data();
        gate->open();
        QTRY_VERIFY(second->done);
        QVERIFY(!second->result);
        // Gives a dialog that opens late the time to appear, so that the check below would catch
        // it.
        pump(50);
        QVERIFY(!shownTopLevel(QString::fromLatin1(D::kDialog)));
    }

    // Failures of the provider road reach the caller with their codes; no token is ever sent on.
    void providerRoadFailures_data()
    {
        QTest::addColumn<bool>("browserAnswers");
        QTest::addColumn<QByteArray>("completion");
        QTest::addColumn<QString>("code");
        // The completion body is valid, yet it must not matter, because the run ends before that
        // request.
        QTest::newRow("provider page abandoned") << false << QByteArray("{\"reauth_token\":\"r1\"}") << "oidc_cancelled";
        // Status 200 is not enough: an empty token is rejected with a code of its own.
        QTest::newRow("empty token") << true << QByteArray("{\"reauth_token\":\"\"}") << "oidc_request_invalid";
    }
    void providerRoadFailures()
    {
        QFETCH(bool, browserAnswers);
        QFETCH(QByteArray, completion);
        QFETCH(QString, code);
        prepare(200, "{\"has_password\":false,\"identities\":[{\"provider\":\"google\"}]}");
        f->backend.onJson("POST", kCompletePath, 200, completion);
        if (browserAnswers)
            f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h1"));
        auto run = start();
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 10000);
        QVERIFY(!run->result);
        QCOMPARE(run->errorCode, code);
        // An abandoned provider page sends no completion request; an answered one sends exactly
        // one.
        QCOMPARE(f->backend.countOf(kCompletePath), browserAnswers ? 1 : 0);
    }
};

QV_TEST_CLASS(ConfirmIdentityTest)
#include "confirm_identity_test.moc"
