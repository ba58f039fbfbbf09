/*
 * Exercises provider sign-in at three depths: the client call against a scripted browser double,
 * the buttons on the sign-in page, and the desktop loopback listener reached by HTTP requests. In
 * each case the fake backend answers the start request, a callback address brings back a hand-off
 * code or an error, and the recorded requests are then compared field by field. ProviderSignInTest
 * takes the callback from the answer set on the double, whereas LoopbackHandoffTest installs the
 * desktop implementation and lets FakeBrowser call the port named in the start request. Backend
 * answers and the callback have to be set before the call or click that uses them.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "auth/authenticator_screens.h"
#include "auth/provider_sign_in_buttons.h"
#include "auth/provider_sign_in_client.h"
#include "auth/sign_in_screen.h"
#include "core/json.h"
#include "platform/real_implementations.h"
#include "platform/services.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QSet>
#include <QTest>
#include <QTimer>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

// Returned by value, so the object stays usable after the decoded temporary is gone.
json::Object bodyOf(const RecordedRequest &request) { return json::decode(request.body).as_object(); }

// Keeps the order in which the object yields its members. Comparing the result with a list
// therefore fails on a missing, an extra or a reordered member.
QStringList keysOf(const json::Object &o)
{
    QStringList keys;
    for (const auto &member : o)
        keys << json::toQString(member.key());
    return keys;
}

// Binding is the test itself: listen() fails while another socket holds the port on 127.0.0.1. The
// probe closes when it goes out of scope, so asking does not keep the port occupied.
bool portIsFree(quint16 port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, port);
}

// What the provider's page makes the browser do: requests to the loopback address, one after
// the other. It stands in for the launcher, so it starts when the address is opened.
class FakeBrowser : public QObject, public platform::Launcher {
public:
    // One request of the script. "POST" is sent as a POST and another method as a GET. The target
    // is pasted straight after the port, so it needs its leading slash and may carry a query.
    struct Step {
        QByteArray method;
        QString target;
    };
    QList<Step> script;
    QString host = QStringLiteral("localhost");
    // A function rather than a number, because the port is unknown until the start request has
    // named it. It is called again for each request.
    std::function<quint16()> port;
    QList<QUrl> opened;
    // The three lists below grow together, one entry per finished request, so the same index in
    // each belongs to the same step. A request that got no HTTP answer is recorded as status 0.
    QList<int> statuses;
    QList<QByteArray> contentTypes;
    QList<QByteArray> bodies;

    bool openUrl(const QUrl &url) override
    {
        opened << url;
        // The first request leaves from the event loop, after openUrl() has returned to the
        // sign-in code. With this object as context, the call is dropped if the browser is
        // destroyed first.
        QTimer::singleShot(0, this, [this] { next(0); });
        return true;
    }

private:
    void next(int i)
    {
        // Ends the chain. An empty script stops here at once, which plays a user who never comes
        // back from the provider's page.
        if (i >= script.size())
            return;
        QUrl url(QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(script[i].target));
        QNetworkRequest request(url);
        // The POST body names a hand-off as well, so a listener that accepted one from a POST
        // would show up as a wrong code in the result.
        QNetworkReply *reply = script[i].method == "POST" ? m_nam.post(request, QByteArray("handoff=x"))
                                                           : m_nam.get(request);
        // The next step starts only from here, which keeps the requests strictly in sequence.
        // finished() also comes for refused requests, so a 404 does not stop the script. The reply
        // is released with deleteLater() because it is still emitting its signal.
        connect(reply, &QNetworkReply::finished, this, [this, reply, i] {
            statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            contentTypes << reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            bodies << reply->readAll();
            reply->deleteLater();
            next(i + 1);
        });
    }
    QNetworkAccessManager m_nam;
};

} // namespace

// Runs against the fixture's doubles. Qt Test calls init() and cleanup() around each data row, so
// no recorded request, answer or opened address carries over from one row to the next.
class ProviderSignInTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

    // The address goes into the JSON text unescaped, so it must not contain quotes or backslashes.
    void answerStart(const QString &path, const QByteArray &url = "https://accounts.example/authorize?x=1")
    {
        f->backend.onJson("POST", path, 200, "{\"authorization_url\":\"" + url + "\"}");
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ScreenFixture>(); }
    void cleanup() { f.reset(); }

    void pkceVerifierAndChallenge()
    {
        // RFC 7636, Appendix B.
        QCOMPARE(auth::pkceChallengeOf(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
                 QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
        // The pattern leaves out "+", "/" and "=", so it accepts unpadded base64url text, which
        // needs no escaping in an address.
        const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
        QSet<QString> seen;
        for (int i = 0; i < 50; ++i) {
            const QString verifier = auth::createPkceVerifier();
            // 86 characters are what 64 bytes take in unpadded base64url: 512 bits at 6 bits per
            // character make 85.3, rounded up.
            QCOMPARE(verifier.size(), 86);
            QVERIFY(alphabet.match(verifier).hasMatch());
            const QString challenge = auth::pkceChallengeOf(verifier);
            // A SHA-256 digest has 256 bits, which at 6 bits per character make 42.7, rounded up
            // to 43.
            QCOMPARE(challenge.size(), 43);
            QVERIFY(alphabet.match(challenge).hasMatch());
            seen.insert(verifier);
        }
        // The set drops duplicates, so 50 entries mean that no two of the 50 verifiers were equal.
        QCOMPARE(seen.size(), 50);
    }

    // The path column holds the percent-encoded form. An empty authorization column means that no
    // token may be sent, although the test passes one in each row.
    void startRequestPerMode_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("login") << "google" << "login" << "/auth/oidc/google/start" << QByteArray();
        // A mode that is not recognised falls back to the login path and, like login, leaves the
        // token out.
        QTest::newRow("unknown mode logs in") << "google" << "other" << "/auth/oidc/google/start" << QByteArray();
        QTest::newRow("link") << "apple" << "link" << "/users/me/identities/apple/start" << QByteArray("Bearer tk");
        QTest::newRow("reauth") << "microsoft" << "reauth" << "/users/me/reauth/microsoft/start" << QByteArray("Bearer tk");
        // Escaping keeps the id a single path segment: a raw slash would split it and a raw
        // question mark would start a query.
        QTest::newRow("id percent-encoded") << "a/b?c" << "login" << "/auth/oidc/a%2Fb%3Fc/start" << QByteArray();
    }
    void startRequestPerMode()
    {
        QFETCH(QString, provider);
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(QByteArray, authorization);
        // The pattern answers whichever start path is asked for, so a wrong path shows up in the
        // comparison below and not as an unanswered request.
        answerStart(QStringLiteral("/*"));
        // The escaped plus checks the decoding of the callback's query: h%2B1 has to arrive as
        // h+1, not as "h 1".
        f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=h%2B1"));
        api::ApiClient client;
        auth::ProviderSignInClient providers(client);
        const auth::ProviderSignInResult result =
            run(providers.startProviderSignIn(provider, mode, QStringLiteral("tk")));
        QCOMPARE(result.handoffCode, QStringLiteral("h+1"));
        QCOMPARE(f->backend.requests().size(), size_t(1));
        const RecordedRequest &sent = f->backend.requests().front();
        // The recorded path is in decoded form, so the expected one is decoded too:
        // /auth/oidc/a%2Fb%3Fc/start is compared as /auth/oidc/a/b?c/start.
        QCOMPARE(sent.path, QUrl::fromPercentEncoding(path.toLatin1()));
        QCOMPARE(sent.header("authorization"), authorization);
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        const json::Object body = bodyOf(sent);
        QCOMPARE(keysOf(body), (QStringList{"platform", "code_challenge", "loopback_port"}));
        QCOMPARE(json::stringOr(body, QStringLiteral("platform")), QStringLiteral("windows"));
        // Checks that the port goes out as a JSON integer and not as text. find() can be
        // dereferenced because the key comparison above has already left the test if the member is
        // absent.
        QVERIFY(json::find(body, QStringLiteral("loopback_port"))->is_int64());
        QCOMPARE(json::integer(json::Value(body), QStringLiteral("loopback_port")), std::optional<qint64>(49152));
        // Ties the two halves together: the challenge sent to the backend must be derived from the
        // very verifier handed back to the caller, or the later exchange could not match.
        QCOMPARE(json::stringOr(body, QStringLiteral("code_challenge")), auth::pkceChallengeOf(result.codeVerifier));
        QCOMPARE(f->doubles.browserSignIn->opened, (QList<QUrl>{QUrl(QStringLiteral("https://accounts.example/authorize?x=1"))}));
    }

    // A row expects either a hand-off or an error code, and the other column stays empty. The last
    // column counts the addresses given to the browser, which shows whether a refusal came before
    // or after opening it.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("authorizationUrl");
        QTest::addColumn<QString>("callback");  // empty: the browser never returns
        QTest::addColumn<QString>("handoff");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("opened");
        QTest::newRow("hand-off") << QByteArray("https://p.example/a") << "http://localhost:1/?handoff=abc" << "abc" << "" << 1;
        QTest::newRow("error wins over a hand-off") << QByteArray("https://p.example/a")
                                                    << "http://localhost:1/?error=access_denied&handoff=abc" << ""
                                                    << "access_denied" << 1;
        // An empty error parameter does not count as an error. The callback is then judged by its
        // hand-off, and an empty one is reported as an invalid request.
        QTest::newRow("empty hand-off") << QByteArray("https://p.example/a") << "http://localhost:1/?handoff=&error=" << ""
                                        << "oidc_request_invalid" << 1;
        QTest::newRow("no callback") << QByteArray("https://p.example/a") << "" << "" << "oidc_cancelled" << 1;
        // The address is checked before the browser is involved: the prepared callback would
        // succeed, yet nothing is opened and the call fails.
        QTest::newRow("plain http opens nothing") << QByteArray("http://p.example/a") << "http://localhost:1/?handoff=abc"
                                                  << "" << "oidc_request_invalid" << 0;
        QTest::newRow("no address") << QByteArray() << "http://localhost:1/?handoff=abc" << "" << "oidc_request_invalid" << 0;
    }
    void outcomes()
    {
        QFETCH(QByteArray, authorizationUrl);
        QFETCH(QString, callback);
        QFETCH(QString, handoff);
        QFETCH(QString, error);
        QFETCH(int, opened);
        // This row leaves the member out of the reply altogether instead of sending it with an
        // empty value.
        if (authorizationUrl.isEmpty())
            f->backend.onJson("POST", QStringLiteral("/auth/oidc/google/start"), 200, "{}");
        else
            answerStart(QStringLiteral("/auth/oidc/google/start"), authorizationUrl);
        // Without an answer the double never returns from the browser, which the client reports as
        // oidc_cancelled.
        if (!callback.isEmpty())
            f->doubles.browserSignIn->answer = QUrl(callback);
        api::ApiClient client;
        auth::ProviderSignInClient providers(client);
        // Both branches check the row. If a result arrives where an error was due, the last check
        // in the try block fails; if an error arrives where a result was due, its code differs
        // from the empty string.
        try {
            const auto result = run(providers.startProviderSignIn(QStringLiteral("google")));
            QCOMPARE(result.handoffCode, handoff);
            QVERIFY(error.isEmpty());
        } catch (const auth::ProviderSignInError &e) {
            QCOMPARE(e.code(), error);
            QVERIFY(e.params().empty());
        }
        QCOMPARE(int(f->doubles.browserSignIn->opened.size()), opened);
    }

    void completeReauthentication_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("token");
        QTest::newRow("token") << QByteArray("{\"reauth_token\":\"r1\"}") << "r1";
        // A reply without a token is not an error at this level: the caller receives an empty
        // string and has to check for it.
        QTest::newRow("none") << QByteArray("{}") << "";
    }
    void completeReauthentication()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, token);
        f->backend.onJson("POST", QStringLiteral("/users/me/reauth/complete"), 200, reply);
        api::ApiClient client;
        QCOMPARE(run(auth::completeReauthentication(client, QStringLiteral("tk"), QStringLiteral("h"), QStringLiteral("v"))),
                 token);
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/users/me/reauth/complete")).first();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(keysOf(bodyOf(sent)), (QStringList{"handoff_code", "code_verifier"}));
    }

    void postJsonStatusRule_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ok");
        // (Unfollowed 3xx answers are refused by the transport before any status rule applies.)
        QTest::newRow("299") << 299 << true;
        // The pair of rows shows where success ends: 299, the last 2xx status, returns normally,
        // while 400 throws.
        QTest::newRow("400") << 400 << false;
    }
    void postJsonStatusRule()
    {
        QFETCH(int, status);
        QFETCH(bool, ok);
        f->backend.onJson("POST", QStringLiteral("/x"), status, "{\"a\":1}");
        api::ApiClient client;
        bool succeeded = false;
        try {
            run(auth::postJsonWithToken(client, QStringLiteral("/x"), json::Object{}));
            // Reached only if the call returned without throwing, so the flag tells the two
            // outcomes apart without looking at the kind of exception.
            succeeded = true;
        } catch (const std::exception &) {
        }
        QCOMPARE(succeeded, ok);
    }

    // ---- The buttons -------------------------------------------------------------------------

    void buttonsFollowTheProviderList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("providers");
        QTest::newRow("three") << 200 << QByteArray("{\"providers\":[\"google\",\"apple\",\"okta\"]}")
                               << QStringList{"google", "apple", "okta"};
        QTest::newRow("empty") << 200 << QByteArray("{\"providers\":[]}") << QStringList{};
        // A member of the wrong type is treated like an empty list and like a failed request: no
        // buttons, no divider and no message to the user.
        QTest::newRow("not a list") << 200 << QByteArray("{\"providers\":\"google\"}") << QStringList{};
        QTest::newRow("failure") << 500 << QByteArray("{}") << QStringList{};
    }
    void buttonsFollowTheProviderList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, providers);
        // Has to be in place before the root is shown, since showing the sign-in page is what
        // requests the list.
        f->backend.onJson("GET", QStringLiteral("/auth/oidc/providers"), status, reply);
        shell::AppRoot &root = f->showRoot();
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/auth/oidc/providers")));
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/auth/oidc/providers")).first();
        QVERIFY(sent.header("authorization").isEmpty());
        QVERIFY(sent.header("x-app-corp-id").isEmpty());
        auto *buttons = require<auth::ProviderSignInButtons>(f->window.get(), QString::fromLatin1(auth::ProviderSignInButtons::kButtons));
        QTRY_COMPARE(buttons->providers(), providers);
        // Where no provider is expected, the comparison above can hold before the reply has been
        // handled. The extra turns of the event loop give a wrongly shown divider or message time
        // to appear.
        pump(20);
        QCOMPARE(isShown(f->window.get(), QString::fromLatin1(auth::ProviderSignInButtons::kDivider)), !providers.isEmpty());
        for (const QString &p : providers)
            QVERIFY(isShown(f->window.get(), QString::fromLatin1(auth::ProviderSignInButtons::kButtonPrefix) + p));
        // This provider is labelled with its bare id, so the spoken name of its button ends in the
        // id as the backend sent it.
        if (providers.contains(u"okta"))
            QCOMPARE(require<QPushButton>(f->window.get(), QStringLiteral("oidc-sign-in:okta"))->accessibleName(),
                     QStringLiteral("Continue with okta"));
        QVERIFY(root.messenger()->currentText().isEmpty());
    }

    // Follows one press through the whole chain: start request, callback, exchange, and then the
    // authenticator page, because the exchange reply asks for a second step instead of signing in.
    void pressRoutesTheExchangeReply()
    {
        f->backend.onJson("GET", QStringLiteral("/auth/oidc/providers"), 200, "{\"providers\":[\"google\"]}");
        answerStart(QStringLiteral("/auth/oidc/google/start"));
        f->backend.onJson("POST", QStringLiteral("/auth/oidc/exchange"), 200,
                          "{\"totp_required\":true,\"challenge_token\":\"c\",\"email\":\"pat@example.com\"}");
        f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=one-time"));
        f->doubles.systemInfo->zone = QStringLiteral("Asia/Kuala_Lumpur");
        shell::AppRoot &root = f->showRoot();
        QTRY_VERIFY(isShown(f->window.get(), QStringLiteral("oidc-sign-in:google")));
        click(require(f->window.get(), QStringLiteral("oidc-sign-in:google")));
        QTRY_COMPARE(root.navigator()->routeNames().last(), QStringLiteral("authenticator-code"));
        auto *code = require<auth::AuthenticatorCodeScreen>(f->window.get(), auth::AuthenticatorCodeScreen::kScreen);
        // The code page needs both values from the exchange reply to finish the sign-in, so they
        // must survive the change of page.
        QCOMPARE(code->request().email, QStringLiteral("pat@example.com"));
        QCOMPARE(code->request().challengeToken, QStringLiteral("c"));
        const RecordedRequest exchange = f->backend.requestsTo(QStringLiteral("/auth/oidc/exchange")).first();
        const json::Object body = bodyOf(exchange);
        QCOMPARE(keysOf(body), (QStringList{"handoff_code", "code_verifier", "locale", "timezone", "device_context"}));
        QCOMPARE(json::stringOr(json::Value(body), QStringLiteral("handoff_code")), QStringLiteral("one-time"));
        QCOMPARE(json::stringOr(json::Value(body), QStringLiteral("timezone")), QStringLiteral("Asia/Kuala_Lumpur"));
        QCOMPARE(json::stringOr(json::Value(body), QStringLiteral("locale")), f->context->locale.currentLanguageTag());
        const json::Object start = bodyOf(f->backend.requestsTo(QStringLiteral("/auth/oidc/google/start")).first());
        // The verifier sent to the exchange must hash to the challenge sent at the start, which
        // proves that one pair was kept through the trip to the browser.
        QCOMPARE(auth::pkceChallengeOf(json::stringOr(json::Value(body), QStringLiteral("code_verifier"))),
                 json::stringOr(json::Value(start), QStringLiteral("code_challenge")));
        QVERIFY(exchange.header("authorization").isEmpty());
        // The recorded headers are looked up by lower-case name, so the names are lowered first.
        for (const net::Header &h : api::appSiteHeaders())
            QCOMPARE(exchange.header(h.first.toLower()), h.second);
    }

    // The status column matters only in the last row, because the first two end before an exchange
    // is made.
    void failuresAndOneProviderAtATime_data()
    {
        QTest::addColumn<int>("exchangeStatus");
        QTest::addColumn<QString>("callback");  // empty: cancelled
        QTest::addColumn<QString>("message");   // prefix; empty: none
        QTest::newRow("cancelled") << 200 << "" << "";
        QTest::newRow("provider error") << 200 << "http://localhost:1/?error=oidc_email_unverified" << "Your Google account";
        QTest::newRow("exchange failure") << 500 << "http://localhost:1/?handoff=h" << "Login failed: ";
    }
    void failuresAndOneProviderAtATime()
    {
        QFETCH(int, exchangeStatus);
        QFETCH(QString, callback);
        QFETCH(QString, message);
        f->backend.onJson("GET", QStringLiteral("/auth/oidc/providers"), 200, "{\"providers\":[\"google\",\"apple\"]}");
        // The late answer, after 2500 ms, keeps the sign-in busy long enough for the checks on the
        // busy state and for the two screenshots in the cancelled row.
        f->backend.on("POST", QStringLiteral("/auth/oidc/google/start"),
                      FakeResponse{200, {{"Content-Type", "application/json"}},
                                   "{\"authorization_url\":\"https://accounts.example/a\"}", 2500});
        f->backend.onJson("POST", QStringLiteral("/auth/oidc/exchange"), exchangeStatus, "{}");
        if (!callback.isEmpty())
            f->doubles.browserSignIn->answer = QUrl(callback);
        shell::AppRoot &root = f->showRoot();
        QTRY_VERIFY(isShown(f->window.get(), QStringLiteral("oidc-sign-in:apple")));
        auto *buttons = require<auth::ProviderSignInButtons>(f->window.get(), QString::fromLatin1(auth::ProviderSignInButtons::kButtons));
        click(require(f->window.get(), QStringLiteral("oidc-sign-in:google")));
        // Checked without waiting: the provider must be marked busy by the click itself, or a
        // quick second press could slip in.
        QCOMPARE(buttons->busyProvider(), std::optional<QString>(QStringLiteral("google")));
        QTRY_VERIFY(isShown(f->window.get(), QStringLiteral("oidc-sign-in-busy:google")));
        QVERIFY(!require<QPushButton>(f->window.get(), QStringLiteral("oidc-sign-in:apple"))->isEnabled());
        // Called directly because the button is disabled, so a click would not show whether the
        // method has a guard of its own.
        buttons->signInWithProvider(QStringLiteral("apple"));  // ignored while google runs
        QCOMPARE(buttons->busyProvider(), std::optional<QString>(QStringLiteral("google")));
        // The tag is a plain char pointer. Comparing it with a byte array compares the text and
        // not the addresses.
        if (QTest::currentDataTag() == QByteArrayLiteral("cancelled"))
            for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
                f->context->themeMode.setThemeMode(mode);
                pump(20);
                saveScreenshot(f->window.get(), QStringLiteral("provider_sign_in_buttons_busy_") +
                                                    (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
            }
        // The theme change built the page anew: a new row over the same sign-in.
        buttons = require<auth::ProviderSignInButtons>(f->window.get(), QString::fromLatin1(auth::ProviderSignInButtons::kButtons));
        // The QTRY macros wait up to five seconds by default, which covers the 2500 ms the start
        // reply is held back.
        QTRY_VERIFY(!buttons->busyProvider());
        QTRY_VERIFY(require<QPushButton>(f->window.get(), QStringLiteral("oidc-sign-in:apple"))->isEnabled());
        QCOMPARE(f->backend.countOf(QStringLiteral("/auth/oidc/apple/start")), 0);
        if (message.isEmpty()) {
            // There is nothing to wait for when no message is expected, so a short pause gives an
            // unwanted one time to appear.
            pump(50);
            QVERIFY(root.messenger()->currentText().isEmpty());
        } else {
            QTRY_VERIFY(root.messenger()->currentText().startsWith(message));
        }
        QCOMPARE(root.navigator()->routeNames().last(), QStringLiteral("sign-in"));
    }
};

QV_TEST_CLASS(ProviderSignInTest)

class LoopbackHandoffTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Not owned: the installed launcher belongs to the platform services, and this pointer only
    // lets the tests set the script and read the results.
    FakeBrowser *browser = nullptr;
    // Empty until the start request arrives, so a value also proves that the request was made.
    std::optional<quint16> port;
    bool portHeldAtStart = false;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        // Installed once the fixture exists, so the desktop implementation is the one in use while
        // the other services, such as the window manager, stay doubles.
        platform::install(platform::makeDesktopBrowserSignIn());
        auto owned = std::make_unique<FakeBrowser>();
        // The plain pointer has to be taken before the move below, which leaves the owning pointer
        // null.
        browser = owned.get();
        platform::install(std::unique_ptr<platform::Launcher>(std::move(owned)));
        port.reset();
        browser->port = [this] { return port.value_or(0); };
        f->backend.onHandler("POST", QStringLiteral("/auth/oidc/google/start"), [this](const RecordedRequest &r) {
            port = quint16(json::integer(json::decode(r.body), QStringLiteral("loopback_port")).value_or(0));
            // Probed inside the handler, before the reply: the listener must already hold the port
            // when it is announced, otherwise the browser could arrive too early or another
            // program could take it.
            portHeldAtStart = !portIsFree(*port);
            return FakeResponse::json(200, "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        });
    }
    void cleanup()
    {
        f.reset();
        browser = nullptr;
    }

    void callbacks_data()
    {
        QTest::addColumn<QStringList>("script");  // "GET /path" steps
        QTest::addColumn<QString>("host");
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("handoff");
        QTest::addColumn<QString>("error");
        QTest::newRow("hand-off") << QStringList{"GET /?handoff=abc&state=1"} << "localhost" << QList<int>{200} << "abc" << "";
        // The path of the callback does not matter, only its query: /callback is accepted just
        // like the bare slash.
        QTest::newRow("error with a hand-off") << QStringList{"GET /callback?error=access_denied&handoff=abc"} << "localhost"
                                               << QList<int>{200} << "" << "access_denied";
        // A callback without a usable value gets a 404 and does not end the wait, so the attempt
        // runs into its time limit and is reported as cancelled.
        QTest::newRow("empty hand-off is no callback") << QStringList{"GET /?handoff="} << "localhost" << QList<int>{404} << ""
                                                       << "oidc_cancelled";
        // Neither the icon request nor the POST may end the wait or supply the code. Both get a
        // 404 and the listener stays open for the GET that follows.
        QTest::newRow("a stray GET and a POST first")
            << QStringList{"GET /favicon.ico", "POST /?handoff=evil", "GET /?handoff=good"} << "localhost"
            << QList<int>{404, 404, 200} << "good" << "";
        QTest::newRow("IPv4 loopback") << QStringList{"GET /?handoff=v4"} << "127.0.0.1" << QList<int>{200} << "v4" << "";
        QTest::newRow("no request") << QStringList{} << "localhost" << QList<int>{} << "" << "oidc_cancelled";
    }
    void callbacks()
    {
        QFETCH(QStringList, script);
        QFETCH(QString, host);
        QFETCH(QList<int>, statuses);
        QFETCH(QString, handoff);
        QFETCH(QString, error);
        // Splits at the first blank: "GET /?handoff=abc&state=1" gives the method "GET" and the
        // target "/?handoff=abc&state=1".
        for (const QString &step : script)
            browser->script << FakeBrowser::Step{step.section(u' ', 0, 0).toLatin1(), step.section(u' ', 1)};
        browser->host = host;
        api::ApiClient client;
        auth::ProviderSignInClient providers(client);
        // Set before the start, and short only in rows that have to wait it out. The long limit
        // keeps a slow machine from turning the other rows into cancellations.
        providers.setCallbackTimeLimit(error == u"oidc_cancelled" ? 1500ms : 20000ms);
        QString gotHandoff, gotError;
        try {
            gotHandoff = run(providers.startProviderSignIn(QStringLiteral("google"))).handoffCode;
        } catch (const auth::ProviderSignInError &e) {
            gotError = e.code();
        }
        QCOMPARE(gotHandoff, handoff);
        QCOMPARE(gotError, error);
        QVERIFY(port);
        QVERIFY(portHeldAtStart);
        // The sign-in can finish before the browser has read its last reply, so the statuses need
        // a wait.
        QTRY_COMPARE(browser->statuses, statuses);
        QCOMPARE(browser->opened, (QList<QUrl>{QUrl(QStringLiteral("https://accounts.example/authorize"))}));
        // In the rows with a 200 it answers the last step, so the last recorded body is the page
        // shown to the user. Accepting a callback must also bring the app's window forward exactly
        // once.
        if (statuses.contains(200)) {
            const QByteArray page = browser->bodies.last();
            QVERIFY(browser->contentTypes.last().startsWith("text/html"));
            QVERIFY(page.contains("<title>Access Granted</title>"));
            QVERIFY(page.contains("This page should automatically close."));
            QVERIFY(page.contains("You may also close this page manually now."));
            QVERIFY(page.contains("window.close()"));
            QCOMPARE(f->doubles.windowManager->bringToFrontCount, 1);
        }
        // The listener is gone with the result.
        QVERIFY(portIsFree(*port));
    }

    void ipv6LoopbackOnTheSamePort()
    {
        // Port 0 lets the system choose a port. If even that fails, the machine has no IPv6
        // loopback and the test is skipped instead of failing.
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHostIPv6, 0))
            QSKIP("This system has no IPv6 loopback");
        probe.close();
        platform::LoopbackHandoff handoff;
        QVERIFY(handoff.isListening());
        QVERIFY(handoff.servesIpv6());
        QTcpServer taken;
        QVERIFY(!taken.listen(QHostAddress::LocalHostIPv6, handoff.port()));
        QVERIFY(!taken.listen(QHostAddress::LocalHost, handoff.port()));
        std::optional<QUrl> received;
        connect(&handoff, &platform::LoopbackHandoff::callbackReceived, this, [&](const QUrl &u) { received = u; });
        QNetworkAccessManager nam;
        QNetworkReply *reply =
            nam.get(QNetworkRequest(QUrl(QStringLiteral("http://[::1]:%1/?handoff=six").arg(handoff.port()))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // No wait here: by the time the browser has its complete reply, the signal must have been
        // delivered.
        QVERIFY(received);
        // The callback is reported under localhost whichever address was called: a request to
        // [::1] arrives here with the same port and query but the other host.
        QCOMPARE(*received, QUrl(QStringLiteral("http://localhost:%1/?handoff=six").arg(handoff.port())));
        delete reply;
    }
};

QV_TEST_CLASS(LoopbackHandoffTest)
#include "provider_sign_in_test.moc"
