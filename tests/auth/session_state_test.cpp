/*
 * Runs auth::SessionState, auth::establishSession and auth::SessionApi against a fake HTTP backend
 * and test doubles for the platform, then checks the session's own state, the signals it sent, the
 * preferences, the secure store and the recorded requests. init() builds a new fixture and session
 * for a test row and cleanup() takes them down, so rows share nothing but the temporary directory.
 * A test registers the backend's replies first, then starts a session call and drives it to its
 * end with run(). Time comes from a number held by the test class, so an expiry is reached by
 * changing that number instead of waiting.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "auth/establish_session.h"
#include "auth/session_api.h"
#include "auth/session_state.h"
#include "build_settings.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

const QString kSecureKey = QString::fromLatin1(auth::kRememberedSessionSecureKey);
const QString kPasswordKey = QString::fromLatin1(auth::kRememberedLoginPasswordKey);
// Expiries in records and replies use this unit, while the session's clock gives milliseconds,
// hence the factor 1000 wherever the clock is set. An expiry of kNow + 60 is one minute ahead.
constexpr qint64 kNow = 1800000000;  // seconds

// Body of a successful workspace switch. arg(id) fills %1, the three-argument arg() fills %2 to %4
// in one pass, so a percent sign inside one of those texts is not taken for a placeholder by the
// others, and the last arg() fills %5. The texts go in without JSON escaping, so a quote or
// backslash in them would break the body.
QByteArray workspaceReply(qint64 id, const char *type, const char *name, const char *token, qint64 expiry)
{
    return QStringLiteral(R"({"tenant":{"id":%1,"tenant_type":"%2","name":"%3","role":"OWNER"},"access_token":"%4","public_key_expiry":%5})")
        .arg(id).arg(QLatin1String(type), QLatin1String(name), QLatin1String(token)).arg(expiry).toUtf8();
}

} // namespace

class SessionStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Taken over from the fixture in init(). The stores are reached through its pointer members,
    // so a test can fill them before a call and read afterwards what the session left there.
    platform::TestDoubles doubles{};
    std::unique_ptr<ScreenFixture> f;
    // Points into *f and owns nothing, so it is valid only from init() until cleanup().
    FakeBackend *backend = nullptr;
    std::unique_ptr<auth::SessionState> session;
    // Milliseconds. The session's clock reads this field at every call, so changing it in the
    // middle of a test moves the session's time at once.
    qint64 nowMs = kNow * 1000;
    int expiredCalls = 0;

    // The clock is set before anything can arm an expiry, so that no expiry is measured against
    // another time. The connection ends with the session object it belongs to, so a replaced
    // session is not counted twice.
    void newSession()
    {
        session = std::make_unique<auth::SessionState>();
        session->setClock([this] { return nowMs; });
        connect(session.get(), &auth::SessionState::sessionExpired, this, [this] { ++expiredCalls; });
    }

    // A signed-in company session.
    void signIn(qint64 tenantId = 7, const char *type = auth::kCompany)
    {
        // Fills the session through its setters: no request goes out and no expiry is armed, so a
        // test that needs the timer arms it itself. The workspace revision is still 0 afterwards,
        // which is why later checks for 1 mean exactly one applied workspace reply.
        auth::SessionProfile profile;
        profile.email = QStringLiteral("a@b.c");
        auth::Workspace workspace;
        workspace.tenantId = tenantId;
        workspace.tenantName = QStringLiteral("Acme Ltd");
        workspace.tenantType = QString::fromLatin1(type);
        session->setProfile(profile);
        session->setWorkspace(workspace);
        // Later checks for the header "Bearer tok" rely on this value.
        session->setToken(QStringLiteral("tok"));
    }

    // Decodes what the secure store holds at this moment, so call it after the operation under
    // test has finished. The stored text has to be a JSON object.
    json::Object storedRecord() const
    {
        return json::decode(doubles.secureStore->values.value(kSecureKey).toUtf8()).as_object();
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. The fixture has to come
    // first, because backend and doubles are taken from it, and the session last. The clock is set
    // back because longExpiryFiresInSteps() moves it 30 days ahead.
    void init()
    {
        ScreenOptions options = sessionScreen(QSize(640, 480), false);
        // A known path, so that establishSession() can open the same file and search its raw
        // bytes.
        options.preferencesFile = dir.filePath(QStringLiteral("prefs.json"));
        f = std::make_unique<ScreenFixture>(options);
        backend = &f->backend;
        doubles = f->doubles;
        nowMs = kNow * 1000;
        expiredCalls = 0;
        newSession();
    }

    // The session goes first, while the fixture it works with still exists. The hooks are cleared
    // because a test may have installed one that captures its own local variables, which are gone
    // by now. The preference file is deleted because the directory outlives the test, and the next
    // one would otherwise start with these preferences.
    void cleanup()
    {
        session.reset();
        api::clearHooks();
        backend = nullptr;
        f.reset();
        QFile::remove(dir.filePath(QStringLiteral("prefs.json")));
    }

    void restore_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<QString>("secure");     // the stored record, empty for none
        QTest::addColumn<QByteArray>("legacy");  // legacy preference keys as a JSON object
        QTest::addColumn<bool>("secureAvailable");
        QTest::addColumn<QString>("token");      // restored token, empty for none
        QTest::addColumn<bool>("recordAfter");   // a record is in secure storage afterwards

        // The values are untidy on purpose: restore() expects the name with its spaces collapsed,
        // the tenant id "7" as the number 7, the corp id without its outer spaces, and is_admin 1
        // not taken as true.
        const QString valid = QStringLiteral(R"({"token":"t1","expiry":%1,"name":"  Ann   Lee ","tenant_id":"7","tenant_type":"COMPANY","corp_id":" 123 ","is_admin":1})").arg(kNow + 60);
        QTest::newRow("valid record") << true << valid << QByteArray("{}") << true << "t1" << true;
        // With remember me off nothing is restored, but the stored record is left where it is.
        QTest::newRow("remember me off") << false << valid << QByteArray("{}") << true << "" << true;
        // The boundary case: an expiry equal to the current second already counts as over, so no
        // token is restored and the record is deleted. A record without an expiry, or one that
        // cannot be decoded, is treated the same way in the next two rows.
        QTest::newRow("expiry is now") << true << QStringLiteral(R"({"token":"t1","expiry":%1})").arg(kNow)
                                       << QByteArray("{}") << true << "" << false;
        QTest::newRow("no expiry") << true << QStringLiteral(R"({"token":"t1"})") << QByteArray("{}") << true << "" << false;
        QTest::newRow("undecodable record") << true << QStringLiteral("not json") << QByteArray("{}") << true << "" << false;
        // The older form with one preference per value. Here is_admin is a real boolean, so this
        // row does restore an administrator.
        const QByteArray separate = QStringLiteral(R"({"remembered_session_token":"t2","remembered_session_expiry":%1,"remembered_session_is_admin":true})").arg(kNow + 60).toUtf8();
        QTest::newRow("legacy separate keys") << true << QString() << separate << true << "t2" << true;
        // The other older form: the whole record as JSON text inside one string preference, so it
        // is encoded once as the record and again as part of the preferences object. The separate
        // token "ignored" next to it shows which form wins, since the row expects t3.
        json::Object legacyRecord{{"token", "t3"}, {"expiry", kNow + 60}};
        const QByteArray legacyText = json::encode(json::Value(json::Object{
            {"remembered_session_v1", json::encodeText(json::Value(legacyRecord)).toStdString()},
            {"remembered_session_token", "ignored"}}));
        QTest::newRow("legacy record text") << true << QString() << legacyText << true << "t3" << true;
        // Without secure storage there is no place to move the old values to, so no session is
        // restored. restore() still expects the old keys to be gone from the preferences.
        QTest::newRow("legacy with no keychain") << true << QString() << separate << false << "" << false;
    }

    void restore()
    {
        QFETCH(bool, rememberMe);
        QFETCH(QString, secure);
        QFETCH(QByteArray, legacy);
        QFETCH(bool, secureAvailable);
        QFETCH(QString, token);
        QFETCH(bool, recordAfter);

        doubles.preferences->setBool(QStringLiteral("remember_me"), rememberMe);
        // The fallback for the display name. The t2 row has no name of its own and shows this one,
        // while the t1 record's name takes precedence over it.
        doubles.preferences->setString(QStringLiteral("user_name"), QStringLiteral("Pref Name"));
        // Kept in a named variable because the loop walks an object inside it, which has to live
        // as long as the loop.
        const json::Value legacyPrefs = json::decode(legacy);
        for (const auto &entry : legacyPrefs.as_object())
            doubles.preferences->setValue(QString::fromUtf8(entry.key().data(), qsizetype(entry.key().size())), entry.value());
        doubles.preferences->flush();
        if (!secure.isEmpty())
            doubles.secureStore->values.insert(kSecureKey, secure);
        // A leftover password that restoring must delete whether or not a session comes back, even
        // with remember me off.
        doubles.secureStore->values.insert(kPasswordKey, QStringLiteral("hunter2"));
        doubles.secureStore->available = secureAvailable;

        run(session->restoreRememberedSession());

        QCOMPARE(session->token(), token);
        QCOMPARE(doubles.secureStore->values.contains(kSecureKey), recordAfter);
        if (secureAvailable)
            QVERIFY(!doubles.secureStore->values.contains(kPasswordKey));
        // The old keys have to disappear in every row with remember me on, including those where
        // nothing could be restored.
        if (rememberMe) {
            for (const QString &k : doubles.preferences->keys())
                QVERIFY2(!k.startsWith(QLatin1String("remembered_session")), qPrintable(k));
        }
        // A restored token comes with a running expiry timer, and without a token no timer may be
        // left.
        QCOMPARE(session->expiryTimerActive(), !token.isEmpty());
        if (token == QLatin1String("t1")) {
            QCOMPARE(session->displayName(), std::optional<QString>(QStringLiteral("Ann Lee")));
            QCOMPARE(session->tenantId(), std::optional<qint64>(7));
            QCOMPARE(session->tenantType(), QStringLiteral("COMPANY"));
            QCOMPARE(session->corpId(), std::optional<QString>(QStringLiteral("123")));
            QVERIFY(!session->isAdmin());  // only a real boolean counts
            QVERIFY(session->isActive());
        }
        if (token == QLatin1String("t2")) {
            QVERIFY(session->isAdmin());
            QCOMPARE(session->displayName(), std::optional<QString>(QStringLiteral("Pref Name")));
            // The session came from the preferences, so a record found here proves that it was
            // moved into the secure store.
            const json::Object migrated = storedRecord();
            QCOMPARE(json::stringOr(json::Value(migrated), QStringLiteral("token")), QStringLiteral("t2"));
        }
    }

    // The armed expiry equals the clock, so the session ends as soon as the event loop runs. It
    // ends locally: sessionExpired is sent once and no logout request goes out, although a reply
    // stands ready for one. An expiry reached later does send the request, as
    // longExpiryFiresInSteps() shows.
    void expiryAtOrBeforeNowEndsAtOnce()
    {
        signIn();
        backend->onJson("POST", QStringLiteral("/logout"), 200, "{}");
        session->armSessionExpiryTimer(kNow);
        QTRY_VERIFY(!session->hasToken());
        QCOMPARE(expiredCalls, 1);
        QCOMPARE(backend->countOf(QStringLiteral("/logout")), 0);
    }

    // An expiry further away than a QTimer can wait still fires, in steps.
    void longExpiryFiresInSteps()
    {
        signIn();
        backend->onJson("POST", QStringLiteral("/logout"), 200, "{}");
        // A QTimer interval is an int of milliseconds, at most 2,147,483,647, and 30 days are
        // 2,592,000,000. The step is cut to 20 ms here so that the 100 ms of pumping below cover
        // several steps while the clock stands still. The session must survive them, because a
        // finished step is not yet an expiry.
        session->setMaxTimerStepMs(20);
        session->armSessionExpiryTimer(kNow + 30LL * 24 * 3600);
        pump(100);
        QVERIFY(session->hasToken());
        QVERIFY(session->expiryTimerActive());
        // Brings the clock exactly to the armed expiry, so the next step finds the time reached.
        nowMs += 30LL * 24 * 3600 * 1000;
        QTRY_VERIFY(!session->hasToken());
        QCOMPARE(backend->countOf(QStringLiteral("/logout")), 1);
        // The request still has to carry the token of the session being ended, even though the
        // token is gone from the session by the time this is checked.
        QCOMPARE(backend->requestsTo(QStringLiteral("/logout")).front().header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(expiredCalls, 1);
    }

    // The logout status varies but the expected outcome depends on forget alone: the local session
    // is cleared whatever the server answers.
    void signOut_data()
    {
        QTest::addColumn<bool>("forget");
        QTest::addColumn<int>("logoutStatus");
        QTest::newRow("forget") << true << 200;
        QTest::newRow("keep choices") << false << 200;
        QTest::newRow("logout 401 counts as done") << true << 401;
        QTest::newRow("logout 500 is ignored") << false << 500;
    }

    void signOut()
    {
        QFETCH(bool, forget);
        QFETCH(int, logoutStatus);
        signIn();
        session->setRememberMe(true);
        // Applying a reply brings the revision to 1, so that the 0 expected after the sign-out is
        // a real reset. The timer armed further down serves the same purpose for the timer check.
        run(session->applyWorkspaceReply(
            auth::readWorkspaceReply(json::decode(workspaceReply(7, "COMPANY", "Acme Ltd", "tok", kNow + 900)).as_object())));
        QCOMPARE(session->workspaceRevision(), 1);
        doubles.preferences->setBool(QStringLiteral("remember_me"), true);
        doubles.preferences->setString(QStringLiteral("user_email"), QStringLiteral("a@b.c"));
        doubles.preferences->setString(QStringLiteral("user_timezone"), QStringLiteral("Asia/Tokyo"));
        // Only the presence of these two entries is checked later, so their contents do not
        // matter.
        doubles.secureStore->values.insert(kSecureKey, QStringLiteral("{}"));
        doubles.secureStore->values.insert(kPasswordKey, QStringLiteral("x"));
        backend->onJson("POST", QStringLiteral("/logout"), logoutStatus, "{}");
        session->armSessionExpiryTimer(kNow + 600);

        run(session->signOut(forget ? auth::RememberedChoices::Forget : auth::RememberedChoices::Keep));

        QCOMPARE(backend->countOf(QStringLiteral("/logout")), 1);
        QVERIFY(!session->hasToken());
        QVERIFY(!session->email());
        QCOMPARE(session->tenantType(), QStringLiteral("PERSONAL"));
        QCOMPARE(session->workspaceRevision(), 0);
        QVERIFY(!session->expiryTimerActive());
        QVERIFY(!session->signingOut());
        // The remembered session goes in both modes, since it belongs to the session just ended.
        // The mode decides about the user's choices below: the remember me flag, the email, the
        // time zone and the stored password.
        QVERIFY(!doubles.secureStore->values.contains(kSecureKey));
        QCOMPARE(session->rememberMe(), !forget);
        QCOMPARE(doubles.preferences->contains(QStringLiteral("remember_me")), !forget);
        QCOMPARE(doubles.preferences->contains(QStringLiteral("user_email")), !forget);
        QCOMPARE(doubles.preferences->contains(QStringLiteral("user_timezone")), !forget);
        QCOMPARE(doubles.secureStore->values.contains(kPasswordKey), !forget);
    }

    void secondSignOutIsIgnored()
    {
        signIn();
        backend->on("POST", QStringLiteral("/logout"), FakeResponse{200, {}, {}, 200, false});
        // The first call is already under way when the second is made. The second finishes at once
        // without sending anything, so signingOut() is still true after it and turns false only
        // when the first has been run to its end.
        auto first = session->signOut();
        auto second = session->signOut();
        run(std::move(second));
        QVERIFY(session->signingOut());
        run(std::move(first));
        QCOMPARE(backend->countOf(QStringLiteral("/logout")), 1);
        QVERIFY(!session->signingOut());
    }

    void switchWorkspace()
    {
        signIn(1, auth::kPersonal);
        session->setRememberMe(true);
        // The switch reply carries no public key, so the key set here has to survive the change of
        // workspace.
        auth::SessionProfile withKey = session->profile();
        withKey.publicKey = QStringLiteral("pk");
        session->setProfile(withKey);
        // The name has extra spaces, and the session is expected to report it as "Acme Ltd".
        backend->onJson("POST", QStringLiteral("/auth/select-company"), 200, workspaceReply(9, "COMPANY", " Acme   Ltd ", "tok9", kNow + 900));
        // Connected after the setup, so the setters above are not counted. The switch changes
        // token, workspace and expiry together, and listeners must hear of it once, not once per
        // field.
        int notified = 0;
        connect(session.get(), &ui::Notifier::changed, this, [&] { ++notified; });
        QStringList handedOff;
        connect(session.get(), &auth::SessionState::tokenIssued, this, [&](const QString &t) { handedOff << t; });

        run(session->switchWorkspace(9));
        QCOMPARE(handedOff, QStringList{QStringLiteral("tok9")});

        QCOMPARE(backend->requestsTo(QStringLiteral("/auth/select-company")).front().body, QByteArray(R"({"tenant_id":9})"));
        QCOMPARE(session->token(), QStringLiteral("tok9"));
        QCOMPARE(session->tenantId(), std::optional<qint64>(9));
        QCOMPARE(session->tenantName(), std::optional<QString>(QStringLiteral("Acme Ltd")));
        QCOMPARE(session->tenantRole(), std::optional<QString>(QStringLiteral("OWNER")));
        QVERIFY(session->isCompanyWorkspace());
        QCOMPARE(session->publicKey(), std::optional<QString>(QStringLiteral("pk")));
        QCOMPARE(session->workspaceRevision(), 1);
        QCOMPARE(notified, 1);
        // The expiry comes from the reply's public_key_expiry and replaces whatever was armed
        // before.
        QCOMPARE(session->armedExpiry(), std::optional<qint64>(kNow + 900));
        // With remember me on, the stored record has to follow the switch, or the next start would
        // restore the old token and workspace.
        const json::Object record = storedRecord();
        QCOMPARE(json::stringOr(json::Value(record), QStringLiteral("token")), QStringLiteral("tok9"));
        QCOMPARE(json::integer(json::Value(record), QStringLiteral("tenant_id")), std::optional<qint64>(9));

        // The current workspace sends nothing.
        run(session->switchWorkspace(9));
        QCOMPARE(backend->countOf(QStringLiteral("/auth/select-company")), 1);
    }

    void switchWithoutTokenChangesNothing()
    {
        signIn(1, auth::kPersonal);
        // A reply that names a workspace but has no access_token.
        backend->onJson("POST", QStringLiteral("/auth/select-company"), 200, R"({"tenant":{"id":9,"tenant_type":"COMPANY"}})");
        try {
            run(session->switchWorkspace(9));
            QFAIL("expected a state error");
        } catch (const api::StateError &e) {
            QCOMPARE(e.message(), QStringLiteral("Workspace token is missing"));
        }
        // The old token, workspace and revision all remain: the reply must be checked before any
        // part of it is applied, or the session would hold one workspace's id with another's
        // token.
        QCOMPARE(session->token(), QStringLiteral("tok"));
        QCOMPARE(session->tenantId(), std::optional<qint64>(1));
        QCOMPARE(session->workspaceRevision(), 0);
    }

    void loadTenantMemberships()
    {
        signIn(7);
        // Four entries, three of them usable: the plain string is skipped, while the object with
        // the fractional id 7.9 is kept. The first has no role and is expected to get MEMBER. The
        // last carries the build's own corp id, which makes it the company to switch to.
        const QByteArray list = QStringLiteral(R"([{"id":1,"tenant_type":"PERSONAL"},"skip me",{"id":7.9,"name":"Acme Group","tenant_type":"COMPANY","role":"ADMIN"},{"id":12,"tenant_type":"COMPANY","corp_id":"%1"}])")
                                    .arg(QLatin1String(buildsettings::kCorpId)).toUtf8();
        backend->onJson("GET", QStringLiteral("/tenants"), 200, list);
        backend->onJson("POST", QStringLiteral("/auth/select-company"), 200, workspaceReply(12, "COMPANY", "Site Co", "tok12", kNow + 900));

        run(session->loadTenantMemberships());

        QCOMPARE(session->tenants().size(), 3);
        QCOMPARE(session->tenants().at(0).role, QStringLiteral("MEMBER"));
        QVERIFY(!session->tenantsLoading());
        // The build's site company is switched to once.
        QCOMPARE(session->tenantId(), std::optional<qint64>(12));
        QCOMPARE(session->workspaceRevision(), 1);
        QVERIFY(session->homeCompanyChecked());

        // A reply that is not a list empties the memberships instead of keeping the old ones. This
        // second load must not switch again either, so the count of select-company requests stays
        // at 1.
        backend->onJson("GET", QStringLiteral("/tenants"), 200, R"({"not":"a list"})");
        run(session->loadTenantMemberships());
        QVERIFY(session->tenants().isEmpty());
        QCOMPARE(backend->countOf(QStringLiteral("/auth/select-company")), 1);
    }

    // A session that expired was not left by choice: the sign-in that follows lands in the build's
    // company again, as the first one did. After a sign-out the switch is not made again.
    void homeCompanyAfterTheSessionEnds_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::addColumn<qint64>("workspaceAfter");
        QTest::newRow("expired") << true << qint64(12);
        QTest::newRow("signed out") << false << qint64(1);
    }
    void homeCompanyAfterTheSessionEnds()
    {
        QFETCH(bool, expired);
        const QByteArray list = QStringLiteral(R"([{"id":1,"tenant_type":"PERSONAL"},{"id":12,"tenant_type":"COMPANY","corp_id":"%1"}])")
                                    .arg(QLatin1String(buildsettings::kCorpId)).toUtf8();
        backend->onJson("GET", QStringLiteral("/tenants"), 200, list);
        backend->onJson("POST", QStringLiteral("/auth/select-company"), 200, workspaceReply(12, "COMPANY", "Site Co", "tok12", kNow + 900));
        backend->onJson("POST", QStringLiteral("/logout"), 200, "{}");
        signIn(1, auth::kPersonal);
        run(session->loadTenantMemberships());
        QCOMPARE(session->tenantId(), std::optional<qint64>(12));

        // Both branches clear the token and differ in whether the home company check may run again
        // for the next sign-in.
        if (expired)
            run(session->expireSessionLocally());
        else
            run(session->signOut());
        QVERIFY(!session->hasToken());
        signIn(1, auth::kPersonal);  // the next sign-in's reply names the personal workspace
        run(session->loadTenantMemberships());
        // QTEST compares with the row's column directly. Expired: the second load switches from 1
        // to 12 again, which makes two select-company requests in all. Signed out: the session
        // stays in 1 and the count stays at one.
        QTEST(session->tenantId().value_or(0), "workspaceAfter");
        QCOMPARE(backend->countOf(QStringLiteral("/auth/select-company")), expired ? 2 : 1);
    }

    // The busy flag has to be cleared on the way out of a failed load too, or the session would
    // report loading forever.
    void loadTenantsFailureClearsBusy()
    {
        signIn(7);
        backend->onJson("GET", QStringLiteral("/tenants"), 500, "{}");
        QVERIFY_THROWS_EXCEPTION(api::ApiPlainFailure, run(session->loadTenantMemberships()));
        QVERIFY(!session->tenantsLoading());
    }

    void lostAccess_data()
    {
        QTest::addColumn<QByteArray>("tenants");
        QTest::addColumn<int>("target");   // 0: the session ends
        QTest::addColumn<QString>("lost");  // the lost company's name the session reports
        // The session starts in company 7, named "Acme Ltd". The personal workspace is chosen
        // although company 9 stands before it in the list.
        QTest::newRow("personal workspace") << QByteArray(R"([{"id":9,"tenant_type":"COMPANY"},{"id":1,"tenant_type":"PERSONAL"}])")
                                            << 1 << QStringLiteral("Acme Ltd");
        // The server still lists company 7, but the workspace that was just refused must not be
        // picked again, so 9 is the target.
        QTest::newRow("another company") << QByteArray(R"([{"id":7,"tenant_type":"COMPANY"},{"id":9,"tenant_type":"COMPANY"}])")
                                         << 9 << QStringLiteral("Acme Ltd");
        // Only the refused company is left, so the session ends and no lost company is reported.
        QTest::newRow("nowhere to go") << QByteArray(R"([{"id":7,"tenant_type":"COMPANY"}])") << 0 << QString();
    }

    void lostAccess()
    {
        QFETCH(QByteArray, tenants);
        QFETCH(int, target);
        QFETCH(QString, lost);
        QStringList lostNames;
        connect(session.get(), &auth::SessionState::workspaceAccessLost, this, [&](const QString &name) { lostNames << name; });
        signIn(7);
        backend->onJson("GET", QStringLiteral("/tenants"), 200, tenants);
        // Answers with whatever id was asked for, so the tenant id checked below shows which
        // workspace the session chose. The dereference needs a whole number under tenant_id in the
        // request.
        backend->onHandler("POST", QStringLiteral("/auth/select-company"), [](const RecordedRequest &r) {
            const qint64 id = *json::integer(json::decode(r.body), QStringLiteral("tenant_id"));
            return FakeResponse::json(200, workspaceReply(id, id == 1 ? "PERSONAL" : "COMPANY", "Other", "new", kNow + 900));
        });

        run(session->onTenantAccessDenied());

        if (target) {
            QCOMPARE(session->tenantId(), std::optional<qint64>(target));
            QCOMPARE(session->workspaceRevision(), 1);
            // The reported name is that of the workspace left behind, not the "Other" from the
            // reply.
            QCOMPARE(lostNames, QStringList{lost});
        } else {
            QVERIFY(!session->hasToken());
            QCOMPARE(expiredCalls, 1);
            QVERIFY(lostNames.isEmpty());
        }
        // After a switch the memberships are requested a second time, the first request being the
        // one that found the target. The wait below lets that load finish before cleanup()
        // destroys the session.
        QVERIFY(!session->recoveringWorkspace());
        // The reload that follows the switch.
        if (target)
            QTRY_VERIFY(backend->countOf(QStringLiteral("/tenants")) == 2 && !session->tenantsLoading());
    }

    // The request for other workspaces is itself refused with the same error. Recovery must then
    // give up: no workspace is returned, the session ends and sessionExpired is sent once.
    void lostAccessDeniedAgainEndsSession()
    {
        signIn(7);
        backend->onJson("GET", QStringLiteral("/tenants"), 403, R"({"error":{"code":"tenant_access_denied"}})");
        int hookCalls = 0;
        // This hook only counts, so the refusal inside the recovery is seen once and does not
        // start another recovery.
        api::setTenantAccessDeniedHook([&] { ++hookCalls; });
        QVERIFY(!run(session->handleTenantAccessLost()).has_value());
        QCOMPARE(hookCalls, 1);
        QVERIFY(!session->hasToken());
        QCOMPARE(expiredCalls, 1);
    }

    void establishSession_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<bool>("secureAvailable");
        QTest::addColumn<bool>("remembered");  // remember me stays on and the record is stored
        QTest::newRow("remember me") << true << true << true;
        // Remember me was asked for but the record cannot be stored, so the choice is switched off
        // and not left on without a session behind it.
        QTest::newRow("remember me, no keychain") << true << false << false;
        QTest::newRow("no remember me") << false << true << false;
    }

    void establishSession()
    {
        QFETCH(bool, rememberMe);
        QFETCH(bool, secureAvailable);
        QFETCH(bool, remembered);
        doubles.secureStore->available = secureAvailable;
        // An older record that must be either overwritten by the new one or deleted, depending on
        // the row.
        if (secureAvailable)
            doubles.secureStore->values.insert(kSecureKey, QStringLiteral("{\"token\":\"old\"}"));
        doubles.preferences->setString(QStringLiteral("remembered_session_token"), QStringLiteral("legacy"));
        // start below has no time zone, so this one has to remain.
        auth::SessionProfile tokyo;
        tokyo.timezone = QStringLiteral("Asia/Tokyo");
        session->setProfile(tokyo);
        int notified = 0;
        connect(session.get(), &ui::Notifier::changed, this, [&] { ++notified; });
        QStringList handedOff;
        connect(session.get(), &auth::SessionState::tokenIssued, this, [&](const QString &t) { handedOff << t; });

        auth::SessionStart start;
        start.token = QStringLiteral("secret-token");
        start.email = QStringLiteral("a@b.c");
        start.name = QStringLiteral("  Ann \t Lee ");
        start.supportEmail = QStringLiteral("  ");
        start.rememberMe = rememberMe;
        start.expiry = kNow + 3600;
        run(auth::establishSession(*session, start));

        // Many fields change in establishSession(), yet listeners hear of them once, and the new
        // token is handed out once.
        QCOMPARE(notified, 1);
        QCOMPARE(handedOff, QStringList{QStringLiteral("secret-token")});
        QCOMPARE(session->token(), QStringLiteral("secret-token"));
        QCOMPARE(session->displayName(), std::optional<QString>(QStringLiteral("Ann Lee")));
        QVERIFY(!session->supportEmail());
        QCOMPARE(session->timezone(), QStringLiteral("Asia/Tokyo"));  // an empty zone keeps the old one
        QVERIFY(session->expiryTimerActive());
        QCOMPARE(session->rememberMe(), remembered);
        // With remember me off the preference is written as false, not removed, while the email
        // and time zone are not kept at all.
        QCOMPARE(doubles.preferences->getBool(QStringLiteral("remember_me")), std::optional<bool>(remembered));
        QCOMPARE(doubles.preferences->contains(QStringLiteral("user_email")), remembered);
        QCOMPARE(doubles.preferences->contains(QStringLiteral("user_timezone")), remembered);
        QVERIFY(!doubles.preferences->contains(QStringLiteral("remembered_session_token")));
        if (remembered)
            QCOMPARE(json::stringOr(json::Value(storedRecord()), QStringLiteral("token")), QStringLiteral("secret-token"));
        else if (secureAvailable)
            QVERIFY(!doubles.secureStore->values.contains(kSecureKey));
        // Nothing secret lands in the preference file.
        doubles.preferences->flush();
        // Searches the file's bytes, not single keys, so the token would be found under whatever
        // key it was written.
        QFile file(dir.filePath(QStringLiteral("prefs.json")));
        if (file.open(QIODevice::ReadOnly))
            QVERIFY(!file.readAll().contains("secret-token"));
    }

    void sessionCalls()
    {
        // The client takes its token from this function, so the header checks below do not depend
        // on the session object.
        api::ApiClient client([] { return QStringLiteral("tok"); });
        auth::SessionApi calls(client);
        backend->onJson("POST", QStringLiteral("/session/close"), 204, "");
        run(calls.closeSession());
        const RecordedRequest &r = backend->requests().front();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok"));
        QVERIFY(r.body.isEmpty());
        // Replaces the reply for the same path: a 204 with an empty body counts as success, while
        // a 400 has to surface as an exception.
        backend->onJson("POST", QStringLiteral("/session/close"), 400, R"({"detail":"No session"})");
        QVERIFY_THROWS_EXCEPTION(api::ApiPlainFailure, run(calls.closeSession()));

        // The sign-in goes with the site headers and without a token, whatever the session holds.
        backend->onJson("POST", QStringLiteral("/login"), 200, R"({"access_token":"a"})");
        const json::Object reply = run(calls.login(json::Object{{"email", "e"}}));
        QCOMPARE(json::stringOr(json::Value(reply), QStringLiteral("access_token")), QStringLiteral("a"));
        const RecordedRequest login = backend->requestsTo(QStringLiteral("/login")).first();
        QVERIFY(login.header("Authorization").isEmpty());
        QCOMPARE(login.header("X-App-Corp-Id"), QByteArray(buildsettings::kCorpId));
        QCOMPARE(login.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(login.body, QByteArray(R"({"email":"e"})"));

        // Logout: 401 counts as done, and the other calls carry the token.
        backend->onJson("POST", QStringLiteral("/logout"), 401, "{}");
        run(calls.logout());
        // The entry that is not an object is dropped, which leaves two.
        backend->onJson("GET", QStringLiteral("/tenants"), 200, R"([{"id":1},"skip",{"id":2}])");
        QCOMPARE(run(calls.tenants()).size(), 2);
        QCOMPARE(backend->requestsTo(QStringLiteral("/tenants")).first().header("Authorization"), QByteArray("Bearer tok"));
    }

    // Leaving the application closes the server session only when the user stays signed in.
    void endSessionOnAppExit_data()
    {
        QTest::addColumn<bool>("rememberMe");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("keepsSession");
        QTest::newRow("remember me on") << true << QStringLiteral("/session/close") << true;
        QTest::newRow("remember me off") << false << QStringLiteral("/logout") << false;
    }

    void endSessionOnAppExit()
    {
        QFETCH(bool, rememberMe);
        QFETCH(QString, path);
        QFETCH(bool, keepsSession);
        doubles.secureStore->values.insert(QString::fromLatin1(auth::kRememberedSessionSecureKey), QStringLiteral("{}"));
        doubles.preferences->setBool(QStringLiteral("remember_me"), rememberMe);
        doubles.preferences->setString(QStringLiteral("user_email"), QStringLiteral("a@b.c"));
        // Both paths have a reply, so a wrong choice shows up as a different recorded path, and
        // the request count of one rules out that both were called.
        backend->onJson("POST", QStringLiteral("/session/close"), 200, "{}");
        backend->onJson("POST", QStringLiteral("/logout"), 200, "{}");

        session->setToken(QStringLiteral("tok"));
        session->setRememberMe(rememberMe);
        run(session->endSessionOnAppExit());

        QCOMPARE(backend->requests().size(), size_t(1));
        QCOMPARE(backend->requests().front().path, path);
        QCOMPARE(backend->requests().front().header("Authorization"), QByteArray("Bearer tok"));
        // With remember me on, the token and the stored record both stay, so the next start can
        // restore the session. With it off, both are gone.
        QCOMPARE(session->hasToken(), keepsSession);
        QCOMPARE(doubles.secureStore->values.contains(QString::fromLatin1(auth::kRememberedSessionSecureKey)), keepsSession);
        // Signing out at exit forgets nothing the user chose.
        QCOMPARE(doubles.preferences->getBool(QStringLiteral("remember_me")), std::optional<bool>(rememberMe));
        QCOMPARE(doubles.preferences->getString(QStringLiteral("user_email")), std::optional<QString>(QStringLiteral("a@b.c")));
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so the code moc generates for it has to be
// included after the class definition.
QV_TEST_CLASS(SessionStateTest)
#include "session_state_test.moc"
