/*
 * Runs the API client against a fake backend and checks the requests it builds, the exceptions it
 * raises and the way replies are decoded. A test registers a route, sends a call, then compares
 * the outcome with what the backend recorded. For failed calls, outcomeOf flattens two API
 * exception types into a record that table rows can be compared with, while three hooks set in
 * init count their calls in members. The hooks and the base URL override are set through free
 * functions rather than on a client, so cleanup has to undo them before the next test or table
 * row.
 */
#include "support/fake_backend.h"
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/response_decoding.h"
#include "build_settings.h"
#include "core/endpoints.h"
#include "platform/test_doubles.h"

#include <QTcpServer>
#include <QTest>

using namespace testsupport;

namespace {

// The kind decides which other fields carry meaning: "ok" leaves them all empty, and "plain" fills
// the message but leaves code and params empty.
struct Outcome {
    QString kind;  // "api", "plain" or "ok"
    QString code;
    std::optional<QString> message;
    json::Object params;
};

// Runs the task to its end and turns the two expected exception types into data. Any other
// exception, such as a JSON decode error, passes through and fails the test instead of being
// mistaken for an API failure.
Outcome outcomeOf(QCoro::Task<net::HttpReply> task)
{
    try {
        run(std::move(task));
        return {QStringLiteral("ok"), {}, {}, {}};
    } catch (const api::ApiError &e) {
        return {QStringLiteral("api"), e.code(), e.message(), e.params()};
    } catch (const api::ApiPlainFailure &e) {
        return {QStringLiteral("plain"), {}, e.message(), {}};
    }
}

// Builds a reply by hand, so that decoding can be tested without a server. An empty content type
// leaves the header out altogether, which is a different case from a header with an empty value.
net::HttpReply replyWith(const QByteArray &contentType, const QByteArray &body)
{
    net::HttpReply r;
    r.status = 200;
    if (!contentType.isEmpty())
        r.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    r.body = body;
    return r;
}

} // namespace

class ApiClientTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenFixture> f;
    // Points into the fixture and is not owned, so it may be used only between init and cleanup.
    FakeBackend *backend = nullptr;
    // QtTest calls init and cleanup around each data row, so the three counters hold the hook
    // calls of one row.
    int sessionExpiredCalls = 0;
    int tenantDeniedCalls = 0;
    int serverTroubleCalls = 0;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>(sessionScreen(QSize(640, 480), false));
        backend = &f->backend;
        // regionSwitchAppliesToNextRequest points the base URL at a local server that dies with
        // the test. An override left in place would send later requests there.
        api::clearApiBaseUrlOverride();
        sessionExpiredCalls = tenantDeniedCalls = serverTroubleCalls = 0;
        api::setSessionExpiredHook([this] { ++sessionExpiredCalls; });
        api::setTenantAccessDeniedHook([this] { ++tenantDeniedCalls; });
        api::setServerTroubleHook([this] { ++serverTroubleCalls; });
    }

    void cleanup()
    {
        // The hooks capture this object and count into it, so they are taken away first, before
        // the fixture they report on is torn down.
        api::clearHooks();
        api::clearApiBaseUrlOverride();
        backend = nullptr;
        f.reset();
    }

    // Each row gives a status and body, then the exception expected and how often each hook must
    // have run. Rows that expect "plain" leave the code empty, since that exception carries none.
    void failedReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");  // "<none>" for an absent message
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<int>("sessionHook");
        QTest::addColumn<int>("tenantHook");
        QTest::addColumn<int>("troubleHook");

        // A non-empty code inside "error" is what makes the failure an ApiError; message and
        // params are then taken from the same object.
        QTest::newRow("structured") << 400 << QByteArray(R"({"error":{"code":"coin_exists","message":"Exists","params":{"symbol":"BTC"}}})")
                                    << "api" << "coin_exists" << "Exists" << QByteArray(R"({"symbol":"BTC"})") << 0 << 0 << 0;
        // Fields of the wrong type are dropped without losing the code: the number 5 counts as no
        // message, and the list [1] gives empty params.
        QTest::newRow("params list, numeric message") << 422 << QByteArray(R"({"error":{"code":"bad","message":5,"params":[1]}})")
                                                      << "api" << "bad" << "<none>" << QByteArray("{}") << 0 << 0 << 0;
        // An empty code does not count as a structured error, so the text in "detail" becomes the
        // message of a plain failure.
        QTest::newRow("empty code falls to detail") << 400 << QByteArray(R"({"error":{"code":""},"detail":"Broken input"})")
                                                    << "plain" << "" << "Broken input" << QByteArray("{}") << 0 << 0 << 0;
        QTest::newRow("detail list takes first msg") << 422 << QByteArray(R"({"detail":[{"msg":"first"},{"msg":"second"}]})")
                                                     << "plain" << "" << "first" << QByteArray("{}") << 0 << 0 << 0;
        // With no text to take from the body, the message falls back to the status number, here
        // "422". The rows with no body, a list and HTML end the same way.
        QTest::newRow("empty detail list") << 422 << QByteArray(R"({"detail":[]})") << "plain" << "" << "422"
                                           << QByteArray("{}") << 0 << 0 << 0;
        QTest::newRow("no body") << 404 << QByteArray() << "plain" << "" << "404" << QByteArray("{}") << 0 << 0 << 0;
        QTest::newRow("not an object") << 409 << QByteArray("[1,2]") << "plain" << "" << "409" << QByteArray("{}") << 0 << 0 << 0;
        // The session hook depends on the status alone: it runs once for a 401 with a code and
        // once for a 401 with no body. The exception is still raised in both cases.
        QTest::newRow("401 structured") << 401 << QByteArray(R"({"error":{"code":"access_token_expired"}})") << "api"
                                        << "access_token_expired" << "<none>" << QByteArray("{}") << 1 << 0 << 0;
        QTest::newRow("401 bare") << 401 << QByteArray() << "plain" << "" << "401" << QByteArray("{}") << 1 << 0 << 0;
        // The tenant hook needs status 403 together with this code inside "error". The next two
        // rows show that the same text in "detail", or another code, leaves it silent.
        QTest::newRow("403 tenant access denied") << 403 << QByteArray(R"({"error":{"code":"tenant_access_denied"}})")
                                                  << "api" << "tenant_access_denied" << "<none>" << QByteArray("{}") << 0 << 1 << 0;
        QTest::newRow("403 denial only in detail") << 403 << QByteArray(R"({"detail":"tenant_access_denied"})") << "plain"
                                                   << "" << "tenant_access_denied" << QByteArray("{}") << 0 << 0 << 0;
        QTest::newRow("403 other code") << 403 << QByteArray(R"({"error":{"code":"forbidden"}})") << "api" << "forbidden"
                                        << "<none>" << QByteArray("{}") << 0 << 0 << 0;
        // A server failure runs the trouble hook whether or not the body is structured. The code
        // and message still reach the caller, so the hook adds to the exception and does not
        // replace it.
        QTest::newRow("503 structured") << 503 << QByteArray(R"({"error":{"code":"maintenance","message":"Later"}})")
                                        << "api" << "maintenance" << "Later" << QByteArray("{}") << 0 << 0 << 1;
        QTest::newRow("500 html") << 500 << QByteArray("<html>oops</html>") << "plain" << "" << "500" << QByteArray("{}")
                                  << 0 << 0 << 1;
    }

    void failedReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QByteArray, params);
        QFETCH(int, sessionHook);
        QFETCH(int, tenantHook);
        QFETCH(int, troubleHook);

        backend->on("GET", QStringLiteral("/thing"), FakeResponse::json(status, body));
        api::ApiClient client([] { return QStringLiteral("tok"); });
        api::Call call;
        call.path = QStringLiteral("/thing");
        const Outcome out = outcomeOf(client.send(call));

        QCOMPARE(out.kind, kind);
        QCOMPARE(out.code, code);
        // The marker keeps an absent message apart from an empty one, which value_or with an empty
        // string would hide.
        QCOMPARE(out.message.value_or(QStringLiteral("<none>")), message);
        // Params are compared as encoded text, so the expected column has to be written compactly,
        // without spaces. An empty object gives "{}".
        QCOMPARE(json::encode(json::Value(out.params)), params);
        QCOMPARE(sessionExpiredCalls, sessionHook);
        QCOMPARE(tenantDeniedCalls, tenantHook);
        QCOMPARE(serverTroubleCalls, troubleHook);
    }

    // The route does not answer, so the limit of 150 ms is what ends the call. It surfaces as an
    // ApiError with a code of the client's own and no message, and it counts as server trouble
    // although no status was received.
    void timeLimitGivesRequestTimeout()
    {
        backend->on("GET", QStringLiteral("/slow"), FakeResponse::never());
        api::Call call;
        call.path = QStringLiteral("/slow");
        call.timeLimit = std::chrono::milliseconds(150);
        const Outcome out = outcomeOf(api::ApiClient().send(call));
        QCOMPARE(out.kind, QStringLiteral("api"));
        QCOMPARE(out.code, QStringLiteral("request_timeout"));
        QVERIFY(!out.message);
        QCOMPARE(serverTroubleCalls, 1);
    }

    void refusedConnectionGivesNetworkUnavailable()
    {
        // Listening once and closing again yields a port number that was free a moment ago, so
        // connecting to it is refused at once instead of waiting for a time limit.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        endpoints::setTestOverride(endpoints::Service::Backend, QStringLiteral("http://127.0.0.1:%1").arg(port));
        api::Call call;
        call.path = QStringLiteral("/anything");
        const Outcome out = outcomeOf(api::ApiClient().send(call));
        QCOMPARE(out.kind, QStringLiteral("api"));
        QCOMPARE(out.code, QStringLiteral("network_unavailable"));
        QCOMPARE(serverTroubleCalls, 1);
    }

    void requestShape()
    {
        // The wildcard is needed because the last part of the path is made from a symbol that
        // itself contains a slash.
        backend->onJson("POST", QStringLiteral("/coins/*"), 200, R"({"ok":true})");
        api::Call call;
        call.method = "POST";
        call.path = QStringLiteral("/coins/") + api::segment(QStringLiteral("BTC/USDT x+y"));
        // The space, slash and ampersand in the value must be escaped, as a bare "&x" would start
        // a second parameter. The null value is left out entirely: the query checked below has no
        // "empty" in it.
        call.query = {{QStringLiteral("timezone"), QStringLiteral("Asia/Kuala Lumpur&x")},
                      {QStringLiteral("empty"), QString()}};
        call.body = json::Value(json::Object{{"symbol", "BTC"}});
        call.siteHeaders = true;
        // The lower-case "content-type" has to replace the default header, which shows that names
        // are matched without regard to case.
        call.extraHeaders = {{"X-Trace", "1"}, {"content-type", "application/json; charset=utf-8"}};
        const json::Object reply = run(api::ApiClient([] { return QStringLiteral("secret-token"); }).fetchObject(call));
        QCOMPARE(json::boolean(json::Value(reply), QStringLiteral("ok")), std::optional<bool>(true));

        QCOMPARE(backend->requests().size(), size_t(1));
        const RecordedRequest &r = backend->requests().front();
        QCOMPARE(r.path, QStringLiteral("/coins/BTC/USDT x+y"));  // the server decodes the segment
        QCOMPARE(r.query.query(QUrl::FullyEncoded), QStringLiteral("timezone=Asia%2FKuala%20Lumpur%26x"));
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer secret-token"));
        QCOMPARE(r.header("X-App-Corp-Id"), QByteArray(buildsettings::kCorpId));
        QCOMPARE(r.header("X-App-Site"), QByteArray(buildsettings::kSiteOrigin));
        QCOMPARE(r.body, QByteArray(R"({"symbol":"BTC"})"));
        // One header order: Content-Type, Authorization, the site headers, then the extra ones; an
        // extra header replaces the one of the same name.
        const net::HttpRequest built = api::buildRequest(call, QStringLiteral("secret-token"));
        QStringList names;
        for (const net::Header &h : built.headers)
            names << QString::fromLatin1(h.first);
        QCOMPARE(names, (QStringList{"Authorization", "X-App-Corp-Id", "X-App-Site", "X-Trace", "content-type"}));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    }

    // The slash inside the segment becomes %2F, so "a/b c" is still one path part after "/coins/".
    // The plus in the query becomes %2B, because many servers read a bare plus there as a space.
    // FullyEncoded is needed to see these escapes in the text.
    void encodedSegmentStaysOneSegment()
    {
        QCOMPARE(api::apiUrl(QStringLiteral("/coins/") + api::segment(QStringLiteral("a/b c")),
                             {{QStringLiteral("q"), QStringLiteral("1+1")}})
                     .toString(QUrl::FullyEncoded),
                 backend->baseUrl() + QStringLiteral("/coins/a%2Fb%20c?q=1%2B1"));
    }

    void tokenComesFromTheBoundSession_data()
    {
        QTest::addColumn<QString>("token");  // "<unbound>": a client without a session
        QTest::addColumn<bool>("bearer");    // the call asks for the token
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("bound, bearer") << "tok-1" << true << QByteArray("Bearer tok-1");
        QTest::newRow("bound, no auth") << "tok-1" << false << QByteArray();
        // An empty token counts as no session: the header is left out, not sent as a bare "Bearer
        // ".
        QTest::newRow("bound, empty token") << "" << true << QByteArray();
        QTest::newRow("unbound") << "<unbound>" << true << QByteArray();
    }
    void tokenComesFromTheBoundSession()
    {
        QFETCH(QString, token);
        QFETCH(bool, bearer);
        QFETCH(QByteArray, authorization);
        backend->onJson("GET", QStringLiteral("/public"), 200, "{}");
        QString current = token;
        // The lambda holds a reference to current, so changing that variable later changes what
        // this same client sends.
        api::ApiClient client = token == QLatin1String("<unbound>") ? api::ApiClient()
                                                                     : api::ApiClient([&current] { return current; });
        api::Call call;
        call.path = QStringLiteral("/public");
        call.auth = bearer ? api::Auth::Bearer : api::Auth::None;
        run(client.fetchObject(call));
        QCOMPARE(backend->requests().front().header("Authorization"), authorization);
        // A GET without a body must not announce a content type.
        QVERIFY(backend->requests().front().header("Content-Type").isEmpty());
        // The token is read when each request is built.
        if (bearer && token == QLatin1String("tok-1")) {
            // A client that cached its token at construction would still send "tok-1" here.
            current = QStringLiteral("tok-2");
            run(client.fetchObject(call));
            QCOMPARE(backend->requests().back().header("Authorization"), QByteArray("Bearer tok-2"));
        }
    }

    void regionSwitchAppliesToNextRequest()
    {
        FakeBackend region;
        QVERIFY(region.start());
        region.onJson("GET", QStringLiteral("/ping"), 200, "{}");
        backend->on("GET", QStringLiteral("/ping"), FakeResponse{200, {{"Content-Type", "application/json"}}, "{}", 300, false});
        api::Call call;
        call.path = QStringLiteral("/ping");
        api::ApiClient client;
        // A QCoro task starts running when it is created, so the request goes out here although
        // the task is awaited only further down.
        auto inFlight = client.fetchObject(call);
        // The switch must happen while the request is under way. Without this wait the first call
        // might not have reached the old server yet.
        QVERIFY(backend->waitForRequest(QStringLiteral("/ping")));
        api::setTrustedBaseUrls({region.baseUrl()});
        // The region's address is put in the list above first, and the result checked here says
        // that it was accepted as the new base.
        QVERIFY(api::setApiBaseUrl(region.baseUrl()));
        run(std::move(inFlight));
        run(client.fetchObject(call));
        // One request on each server shows that a call keeps the address it was built with: the
        // first finished on the old server and the second went to the new one.
        QCOMPARE(backend->countOf(QStringLiteral("/ping")), 1);
        QCOMPARE(region.countOf(QStringLiteral("/ping")), 1);
    }

    void successRules()
    {
        // 201 where only 200 counts raises the bare status.
        backend->onJson("PUT", QStringLiteral("/prefs"), 201, "");
        api::Call put;
        put.method = "PUT";
        put.path = QStringLiteral("/prefs");
        // Under this rule 201 is a failure even though it is a 2xx status, and the empty body
        // leaves only the number as message.
        put.rule = api::SuccessRule::Only200;
        const Outcome out = outcomeOf(api::ApiClient().send(put));
        QCOMPARE(out.kind, QStringLiteral("plain"));
        // Dereferencing the message relies on the check above: outcomeOf fills it for the "plain"
        // kind.
        QCOMPARE(*out.message, QStringLiteral("201"));

        // 200 with an empty body where an object is expected is a JSON error, not an API error.
        backend->onJson("GET", QStringLiteral("/empty"), 200, "");
        api::Call get;
        get.path = QStringLiteral("/empty");
        QVERIFY_THROWS_EXCEPTION(json::DecodeError, run(api::ApiClient().fetchObject(get)));

        // A list where an object is expected is a format error.
        backend->onJson("GET", QStringLiteral("/list"), 200, "[1]");
        get.path = QStringLiteral("/list");
        QVERIFY_THROWS_EXCEPTION(api::FormatError, run(api::ApiClient().fetchObject(get)));

        // 404 on an optional resource gives nothing; other failures still raise.
        backend->onJson("GET", QStringLiteral("/company/logo"), 404, "{}");
        get.path = QStringLiteral("/company/logo");
        QVERIFY(!run(api::ApiClient().fetchOptionalObject(get)).has_value());
        // Registering the route again replaces its answer, so the same call now meets a 500.
        backend->onJson("GET", QStringLiteral("/company/logo"), 500, "{}");
        QVERIFY_THROWS_EXCEPTION(api::ApiPlainFailure, run(api::ApiClient().fetchOptionalObject(get)));
    }

    void largeBodyDecodes()
    {
        // The numbers 0 to 19999 take 88890 digits and 19999 commas. With the 11 characters around
        // them the body is 108900 bytes long.
        QByteArray big = R"({"rows":[)";
        for (int i = 0; i < 20000; ++i)
            big += (i ? "," : "") + QByteArray::number(i);
        big += "]}";
        // If the threshold were raised above this size, the test would no longer cover the
        // decoding of large bodies. This check makes it fail then instead of passing for the wrong
        // reason.
        QVERIFY(big.size() > json::kBackgroundDecodeThreshold);
        backend->onJson("GET", QStringLiteral("/dashboard/big"), 200, big);
        api::Call call;
        call.path = QStringLiteral("/dashboard/big");
        call.rule = api::SuccessRule::Only200;
        const json::Object reply = run(api::ApiClient().fetchObject(call));
        QCOMPARE(json::array(json::Value(reply), QStringLiteral("rows"))->size(), size_t(20000));

        net::HttpRequest request;
        request.url = QUrl(backend->baseUrl() + QStringLiteral("/dashboard/big"));
        // This path takes a finished request and no client. The size is 1 because the object has
        // the single member "rows", however long that list is.
        QCOMPARE(run(api::fetchJsonOk(request)).size(), size_t(1));
    }

    void charsetDecoding_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");  // "<error>" when decoding must fail

        // These two bytes are é in UTF-8 but the two characters Ã and © in Latin-1, so the decoded
        // text shows which charset was used.
        const QByteArray utf8E = "\xc3\xa9";
        QTest::newRow("json without charset is UTF-8") << QByteArray("application/json") << utf8E << QStringLiteral("é");
        // The quotes around the charset are removed and its case is ignored.
        QTest::newRow("quoted upper-case UTF-8") << QByteArray("text/plain; charset=\"UTF-8\"") << utf8E << QStringLiteral("é");
        QTest::newRow("csutf8 alias") << QByteArray("text/plain;charset=csutf8") << utf8E << QStringLiteral("é");
        QTest::newRow("text without charset is Latin-1") << QByteArray("text/plain") << utf8E << QStringLiteral("Ã©");
        QTest::newRow("no content type is Latin-1") << QByteArray() << QByteArray("\xe9") << QStringLiteral("é");
        // A charset that is given wins over the UTF-8 default of JSON, otherwise the single byte
        // E9 would be malformed.
        QTest::newRow("latin1 alias") << QByteArray("application/json; charset=l1") << QByteArray("\xe9") << QStringLiteral("é");
        // A charset the decoder does not know is no error: it falls back to Latin-1, even for
        // JSON.
        QTest::newRow("unknown charset is Latin-1") << QByteArray("application/json; charset=koi8-r") << QByteArray("\xe9")
                                                    << QStringLiteral("é");
        QTest::newRow("ascii") << QByteArray("application/json; charset=us-ascii") << QByteArray("ok") << QStringLiteral("ok");
        QTest::newRow("ascii rejects high bytes") << QByteArray("application/json; charset=ascii") << QByteArray("\xe9")
                                                  << QStringLiteral("<error>");
        // The byte FF cannot occur in UTF-8. It must raise an error and not turn into a
        // replacement character that nobody notices.
        QTest::newRow("malformed UTF-8") << QByteArray("application/json") << QByteArray("\"\xff\"") << QStringLiteral("<error>");
        // The body of this row and the next is valid JSON, so the failure comes from the header
        // alone.
        QTest::newRow("not a media type") << QByteArray("json") << QByteArray("{}") << QStringLiteral("<error>");
        QTest::newRow("unterminated parameter") << QByteArray("application/json; charset") << QByteArray("{}")
                                                << QStringLiteral("<error>");
    }

    void charsetDecoding()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const net::HttpReply reply = replyWith(contentType, body);
        if (text == QLatin1String("<error>")) {
            // The two functions report the same bad reply in different ways: the first throws, the
            // second returns nothing.
            QVERIFY_THROWS_EXCEPTION(api::FormatError, api::decodeResponseText(reply));
            QVERIFY(!api::tryDecodeResponseJson(reply));
        } else {
            QCOMPARE(api::decodeResponseText(reply), text);
        }
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QV_TEST_CLASS(ApiClientTest)
#include "api_client_test.moc"
