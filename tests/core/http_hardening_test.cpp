// Hostile loopback servers against the HTTP layer and the backend client: redirects to other
// origins, redirect loops and unfollowed redirects, bodies cut after the status line, and
// replies above their size limit.
#include "support/raw_http_server.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "api/api_client.h"
#include "api/api_error.h"
#include "api/error_texts.h"
#include "core/endpoints.h"
#include "core/http.h"
#include "l10n/catalogue.h"
#include "platform/test_doubles.h"

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

Q_DECLARE_METATYPE(net::TransportFailure)

namespace {

// A recognisable value that the tests look for in error texts and in what the other servers
// received.
const QByteArray kToken = "secret-token-7f3a";
// Sent only in the login body of the POST rows, so finding it elsewhere would mean that a body was
// repeated to another server.
const QByteArray kPassword = "hunter2-password";

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The failure a request ends in, or nothing when a reply came.
std::optional<net::TransportError> failureOf(net::HttpRequest request, net::HttpReply *reply = nullptr)
{
    // Only transport errors are turned into a result. An exception of another type leaves this
    // function and fails the calling test.
    try {
        net::HttpReply r = run(net::send(std::move(request)));
        // Written only on success; after a failure the caller's reply is as it was before the
        // call.
        if (reply)
            *reply = std::move(r);
        return std::nullopt;
    } catch (const net::TransportError &e) {
        // The error is copied into the result, so it outlives the handler that caught it.
        return e;
    }
}

// Each request built here carries the token, including those that need no login, so a redirect
// that is followed too far has something to leak. The ten-second limit keeps a server that never
// finishes from blocking the run, and tests that need another limit set it afterwards.
net::HttpRequest requestTo(const QString &url, const QByteArray &method = "GET", const QByteArray &body = {})
{
    net::HttpRequest r;
    r.method = method;
    r.url = QUrl(url);
    r.headers = {{"Authorization", "Bearer " + kToken}, {"Content-Type", "application/json"}};
    r.body = body;
    r.timeout = std::chrono::milliseconds(10000);
    return r;
}

// Anything sent to the recording server in the moments after the request failed would be a leak.
void settle() { QTest::qWait(200); }

} // namespace

// An origin is scheme, host and port together. The first server redirects, and the other two
// differ from it in host or in port, so a single connection to either of them shows that a
// redirect crossed origins.
class HttpRedirectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> origin;
    std::unique_ptr<RawHttpServer> elsewhere;      // 127.0.0.2: records whatever reaches it
    std::unique_ptr<RawHttpServer> otherPort;      // 127.0.0.1, another port

private Q_SLOTS:
    // Qt Test calls init() before each test row, so the servers are new each time and their counts
    // of connections and requests start from zero.
    void init()
    {
        origin = std::make_unique<RawHttpServer>();
        elsewhere = std::make_unique<RawHttpServer>();
        otherPort = std::make_unique<RawHttpServer>();
        QVERIFY(origin->start());
        QVERIFY2(elsewhere->start(QHostAddress(QStringLiteral("127.0.0.2"))), "127.0.0.2 must be bindable");
        QVERIFY(otherPort->start());
    }

    // Runs after each row even when a check has failed and returned early, which is why the global
    // hooks, overrides and doubles are undone here and not at the end of the tests.
    void cleanup()
    {
        // Some tests install a hook that refers to a local counter. That counter is gone once the
        // test function returns, so the hook must not stay for the next test.
        api::clearHooks();
        endpoints::clearTestOverrides();
        origin.reset();
        elsewhere.reset();
        otherPort.reset();
        platform::uninstallAll();
    }

    // The loop gives ten rows, each redirect code with a GET and with a POST that carries a
    // password; the three rows after it change only the port or only the scheme.
    void credentialsNeverFollowARedirectToAnotherOrigin_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");  // "elsewhere", "other port" or "other scheme"
        for (int code : {301, 302, 303, 307, 308}) {
            QTest::addRow("%d GET to 127.0.0.2", code) << code << QByteArray("GET") << "elsewhere";
            QTest::addRow("%d POST login to 127.0.0.2", code) << code << QByteArray("POST") << "elsewhere";
        }
        QTest::newRow("307 POST to another port") << 307 << QByteArray("POST") << "other port";
        QTest::newRow("302 GET to another port") << 302 << QByteArray("GET") << "other port";
        // Host and port stay the same here, so a check that compares only those two would wrongly
        // follow this redirect.
        QTest::newRow("308 GET to https on the same host and port") << 308 << QByteArray("GET") << "other scheme";
    }
    void credentialsNeverFollowARedirectToAnotherOrigin()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QString location;
        if (target == QLatin1String("elsewhere"))
            location = elsewhere->baseUrl() + QStringLiteral("/landing");
        else if (target == QLatin1String("other port"))
            location = otherPort->baseUrl() + QStringLiteral("/landing");
        else
            location = QStringLiteral("https://127.0.0.1:%1/landing").arg(origin->serverPort());
        // The location is captured by value because the handler belongs to the server, which lives
        // on until cleanup(), after the locals of this function are gone.
        origin->setHandler([code, location](const RawRequest &, QTcpSocket *socket) {
            RawHttpServer::writeAndClose(socket, RawHttpServer::reply(code, {{"Location", location.toUtf8()}}, "moved"));
        });

        // Only the POST rows have a body, shaped like a login with the password in it.
        const QByteArray body = method == "POST" ? "{\"email\":\"a@b.c\",\"password\":\"" + kPassword + "\"}" : QByteArray();
        const auto failure = failureOf(requestTo(origin->baseUrl() + QStringLiteral("/login"), method, body));
        QVERIFY(failure);
        // The kind must be Redirect. Another kind would mean that the request had failed for a
        // different reason, such as a connection that was tried and refused.
        QCOMPARE(failure->kind(), net::TransportFailure::Redirect);
        QVERIFY(!failure->text().contains(QString::fromLatin1(kToken)));
        // The failure is reported before a stray connection would have to show up, so the counts
        // below mean something only after this wait.
        settle();
        QCOMPARE(elsewhere->connectionCount(), 0);
        QCOMPARE(otherPort->connectionCount(), 0);
        QCOMPARE(int(origin->requests().size()), 1);  // no second attempt, not even over TLS
        QVERIFY(!elsewhere->received().contains(kToken) && !otherPort->received().contains(kPassword));
    }

    // The backend client sees a network failure, printed without the token, and nothing leaks.
    void backendClientReportsARefusedRedirectAsANetworkFailure()
    {
        platform::installTestDoubles();
        // Sends the client's backend calls to the local server; the call itself names only a path.
        endpoints::setTestOverride(endpoints::Service::Backend, origin->baseUrl());
        int trouble = 0;
        // Counts how often the client reports trouble with the server. The hook needs the counter
        // by reference to change it.
        api::setServerTroubleHook([&trouble] { ++trouble; });
        const QByteArray location = elsewhere->baseUrl().toUtf8() + "/dashboard";
        origin->setHandler([location](const RawRequest &, QTcpSocket *socket) {
            // 307 asks the client to repeat the same method and body at the new address, the case
            // in which a careless client would pass on the most.
            RawHttpServer::writeAndClose(socket, RawHttpServer::reply(307, {{"Location", location}}, {}));
        });
        api::Call call;
        call.path = QStringLiteral("/dashboard");
        // The client gets its token from this callback, so the request carries a real value that
        // the checks can look for.
        api::ApiClient client([] { return QString::fromLatin1(kToken); });
        try {
            run(client.send(call));
            QFAIL("a redirect to another origin must fail");
        } catch (const api::ApiError &e) {
            QCOMPARE(e.code(), QString::fromLatin1(api::kNetworkUnavailable));
            QVERIFY(!QByteArray(e.what()).contains(kToken));
        }
        // Exactly one: the failure has to be reported, but not a second time by another layer on
        // its way up.
        QCOMPARE(trouble, 1);
        settle();
        QCOMPARE(elsewhere->connectionCount(), 0);
    }

    // 307 and 308 require the same method and body at the new address. The GET rows send no body,
    // so for them bodyKept is false.
    void redirectsWithinTheOriginAreFollowed_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("landingMethod");
        QTest::addColumn<bool>("bodyKept");
        QTest::newRow("301 GET") << 301 << QByteArray("GET") << QByteArray("GET") << false;
        QTest::newRow("302 GET") << 302 << QByteArray("GET") << QByteArray("GET") << false;
        QTest::newRow("307 POST keeps the body") << 307 << QByteArray("POST") << QByteArray("POST") << true;
        QTest::newRow("308 POST keeps the body") << 308 << QByteArray("POST") << QByteArray("POST") << true;
    }
    void redirectsWithinTheOriginAreFollowed()
    {
        QFETCH(int, code);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, landingMethod);
        QFETCH(bool, bodyKept);
        // Only /start redirects and any other target gets the final answer, so a followed redirect
        // makes exactly two requests.
        origin->setHandler([code](const RawRequest &request, QTcpSocket *socket) {
            if (request.target == "/start")
                RawHttpServer::writeAndClose(socket, RawHttpServer::reply(code, {{"Location", "/landing?x=1"}}, {}));
            else
                RawHttpServer::writeAndClose(socket, RawHttpServer::reply(200, {{"Content-Type", "application/json"}}, "{\"ok\":true}"));
        });
        net::HttpReply reply;
        const auto failure = failureOf(requestTo(origin->baseUrl() + QStringLiteral("/start"), method, method == "POST" ? "{\"a\":1}" : ""), &reply);
        QVERIFY2(!failure, failure ? qPrintable(failure->text()) : "");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("{\"ok\":true}"));
        // The reply names the address that finally answered, not the one first asked for.
        QCOMPARE(reply.url.path(), QStringLiteral("/landing"));
        QCOMPARE(int(origin->requests().size()), 2);
        const RawRequest &landing = origin->requests().back();
        QCOMPARE(landing.method, landingMethod);
        // Within one origin the token has to go along, or a redirected call would arrive without
        // its login.
        QCOMPARE(landing.header("Authorization"), "Bearer " + kToken);
        // Compares two truths: the landing request has the JSON body exactly when the row says
        // that it is kept.
        QCOMPARE(landing.body == QByteArray("{\"a\":1}"), bodyKept);
    }

    // A redirect that was not followed never counts as a reply below 400.
    void unfollowedRedirectIsAFailure_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // "loop" is a mark for the handler, not an answer; the other rows hold the complete bytes
        // to send.
        QTest::newRow("endless loop within the origin") << QByteArray("loop");
        // Without a Location there is nowhere to go, so the redirect cannot be followed although
        // its code asks for it.
        QTest::newRow("302 without Location") << RawHttpServer::reply(302, {}, "nowhere");
        QTest::newRow("300 multiple choices") << RawHttpServer::reply(300, {{"Content-Type", "text/plain"}}, "a or b");
        QTest::newRow("304 not modified") << RawHttpServer::reply(304, {}, {}, true);
    }
    void unfollowedRedirectIsAFailure()
    {
        QFETCH(QByteArray, answer);
        origin->setHandler([answer](const RawRequest &, QTcpSocket *socket) {
            // The loop points back at the path that was requested, so each hop gets the same
            // answer until the client gives up.
            RawHttpServer::writeAndClose(socket, answer == "loop" ? RawHttpServer::reply(302, {{"Location", "/again"}}, {}) : answer);
        });
        const auto failure = failureOf(requestTo(origin->baseUrl() + QStringLiteral("/again")));
        QVERIFY(failure);
        QCOMPARE(failure->kind(), net::TransportFailure::Redirect);

        // The backend client's below-400 rule never sees it as done.
        platform::installTestDoubles();
        // The same server and handler now answer the backend client. 300, 302 and 304 are all
        // below 400, so a test of the status alone would take them for success.
        endpoints::setTestOverride(endpoints::Service::Backend, origin->baseUrl());
        api::Call call;
        call.path = QStringLiteral("/again");
        api::ApiClient client;
        try {
            // perform() is the case to check because no body is read from it here: nothing after
            // the status could expose the mistake.
            run(client.perform(call));
            QFAIL("an unfollowed redirect must not succeed");
        } catch (const api::ApiError &e) {
            QCOMPARE(e.code(), QString::fromLatin1(api::kNetworkUnavailable));
        }
    }
};

// The tests tell a reply that arrived whole from one that broke off. The status line comes first
// and can say 200 even though the body never completes, so the status alone is not enough.
class HttpTransferFailureTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> server;

private Q_SLOTS:
    // A new server for each row means that the first recorded request is the one of that row.
    void init()
    {
        server = std::make_unique<RawHttpServer>();
        QVERIFY(server->start());
    }

    void cleanup()
    {
        api::clearHooks();
        endpoints::clearTestOverrides();
        server.reset();
        platform::uninstallAll();
    }

    // A transfer that fails after the status line is a failure whatever the status; complete
    // error replies still come back as replies. (A chunked body cut short is reported by Qt
    // itself, except when its connection-level retry races with the close: not tested here.)
    void transferOutcome_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");  // 0: a ConnectionClosed failure
        // Half of the 1400 bytes that the cut rows announce in Content-Length, so the close comes
        // 700 bytes too early.
        const QByteArray half(700, 'x');
        QTest::newRow("200 cut at 700 of 1400 bytes")
            << RawHttpServer::reply(200, {{"Content-Length", "1400"}}, half, true) << 0;
        // An error status does not excuse a cut: the body may hold the reason for the error, and
        // half of it could be misread.
        QTest::newRow("500 cut") << RawHttpServer::reply(500, {{"Content-Length", "1400"}}, half, true) << 0;
        QTest::newRow("404 cut") << RawHttpServer::reply(404, {{"Content-Length", "1400"}}, half, true) << 0;
        QTest::newRow("complete 200") << RawHttpServer::reply(200, {}, half) << 200;
        QTest::newRow("complete 404") << RawHttpServer::reply(404, {}, "{\"detail\":\"Not Found\"}") << 404;
        QTest::newRow("complete 500") << RawHttpServer::reply(500, {}, "oops") << 500;
        QTest::newRow("complete 401") << RawHttpServer::reply(401, {}, "{}") << 401;
        QTest::newRow("complete 400") << RawHttpServer::reply(400, {}, "{}") << 400;
        // With no Content-Length the close of the connection is what ends the body, so here it is
        // the normal end and not a cut.
        QTest::newRow("body delimited by the close") << RawHttpServer::reply(200, {}, half, true) << 200;
        // Bodies are asked for as they are; a server that compresses all the same is not trusted
        // with a length that only it can check.
        const QByteArray deflated = qCompress(QByteArray(5000, 'y')).mid(4);
        // The four bytes removed after qCompress are its own size prefix; what remains is a zlib
        // stream, as the deflate coding of HTTP requires. Content-Length gives the full size of
        // that stream and only half of it is sent.
        QTest::newRow("compressed body cut")
            << RawHttpServer::reply(200, {{"Content-Encoding", "deflate"}, {"Content-Length", QByteArray::number(deflated.size())}},
                                    deflated.left(deflated.size() / 2), true)
            << 0;
    }
    void transferOutcome()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        server->setHandler([answer](const RawRequest &, QTcpSocket *socket) { RawHttpServer::writeAndClose(socket, answer); });
        net::HttpReply reply;
        const auto failure = failureOf(requestTo(server->baseUrl() + QStringLiteral("/data")), &reply);
        // Qt unpacks bodies by itself unless Accept-Encoding is set explicitly. With identity the
        // bytes received can be compared with Content-Length.
        QCOMPARE(server->requests().front().header("Accept-Encoding"), QByteArray("identity"));
        // 0 is never a real HTTP status, so it can stand for the expected failure.
        if (status == 0) {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), net::TransportFailure::ConnectionClosed);
        } else {
            QVERIFY2(!failure, failure ? qPrintable(failure->text()) : "");
            QCOMPARE(reply.status, status);
        }
    }

    // A cut JSON reply reads as the network message in the current language and counts as
    // server trouble, never as "Invalid JSON".
    void cutJsonReplyIsTheNetworkMessage()
    {
        platform::installTestDoubles();
        endpoints::setTestOverride(endpoints::Service::Backend, server->baseUrl());
        int trouble = 0;
        api::setServerTroubleHook([&trouble] { ++trouble; });
        server->setHandler([](const RawRequest &, QTcpSocket *socket) {
            // The body has 14 bytes where 1400 are announced, and it stops inside a list, so a
            // client that missed the cut would go on to a JSON error.
            RawHttpServer::writeAndClose(socket, RawHttpServer::reply(200, {{"Content-Type", "application/json"}, {"Content-Length", "1400"}},
                                                                      "{\"rows\":[1,2,3", true));
        });
        api::Call call;
        call.path = QStringLiteral("/rows");
        api::ApiClient client;
        std::exception_ptr error;
        try {
            run(client.fetchObject(call));
        } catch (...) {
            error = std::current_exception();
        }
        QVERIFY(error);
        // A cut reply has to count as trouble even though its status was 200.
        QCOMPARE(trouble, 1);
        // One stored error is turned into text for each language, so the error must not carry a
        // finished message in a single language.
        for (const char *tag : {"en", "ms", "zh", "zh_Hant"}) {
            const auto catalogue = l10n::lookupAppLocalizations(QString::fromLatin1(tag));
            QCOMPARE(api::localizedErrorMessage(*catalogue, error), catalogue->networkUnavailable());
        }
    }
};

// A limit must stop a body that tells its size, one that does not, and one that never ends. The
// client therefore has to count while it receives, not after the body is complete.
class HttpSizeLimitTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RawHttpServer> server;

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<RawHttpServer>();
        QVERIFY(server->start());
    }

    void cleanup()
    {
        api::clearHooks();
        endpoints::clearTestOverrides();
        server.reset();
        platform::uninstallAll();
    }

    void bodiesAboveTheLimitAreRefused_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("limit");  // 0: the default limit
        QTest::addColumn<bool>("refused");
        // For the chunked shape a size of 1 byte is a mark that the handler replaces by the
        // endless size.
        QTest::newRow("endless chunked stream") << "chunked" << qint64(1) << qint64(1) << true;
        // The bytes column is not read for this shape: the handler itself announces 2^30 bytes,
        // far above the limit of 1.
        QTest::newRow("declared 1 GiB, few bytes sent") << "declared" << qint64(1) << qint64(1) << true;
        QTest::newRow("close-delimited beyond the limit") << "plain" << qint64(3 << 20) << qint64(1 << 20) << true;
        // A body of exactly the limit passes, so the check must be for more than the limit, not
        // for reaching it.
        QTest::newRow("exactly the limit") << "chunked" << qint64(1 << 20) << qint64(1 << 20) << false;
        // A limit of 0 stands for the default and not for "nothing allowed" or "no limit". The row
        // also shows that the default lies below 65 MiB.
        QTest::newRow("default limit, 65 MiB chunked") << "chunked" << qint64(65LL << 20) << qint64(0) << true;
    }
    void bodiesAboveTheLimitAreRefused()
    {
        QFETCH(QString, shape);
        QFETCH(qint64, bytes);
        QFETCH(qint64, limit);
        QFETCH(bool, refused);
        // 2^40 bytes are far more than could be sent within the time limit, so only the size check
        // can end such a request early.
        const qint64 endless = qint64(1) << 40;
        server->setHandler([shape, bytes, endless](const RawRequest &, QTcpSocket *socket) {
            if (shape == QLatin1String("chunked"))
                RawHttpServer::stream(socket, bytes == 1 ? endless : bytes);
            else if (shape == QLatin1String("declared"))
                RawHttpServer::stream(socket, endless, 4096, qint64(1) << 30);
            else
                RawHttpServer::writeAndClose(socket, RawHttpServer::reply(200, {}, QByteArray(int(bytes), 'x'), true));
        });
        net::HttpRequest request = requestTo(server->baseUrl() + QStringLiteral("/big"));
        request.maxBodyBytes = limit;
        request.timeout = std::chrono::milliseconds(60000);  // a refusal never waits for the time limit
        net::HttpReply reply;
        const auto failure = failureOf(request, &reply);
        if (refused) {
            QVERIFY(failure);
            QCOMPARE(failure->kind(), net::TransportFailure::TooLarge);
        } else {
            QVERIFY2(!failure, failure ? qPrintable(failure->text()) : "");
            // Below the limit nothing may be cut off: the body has as many bytes as were sent.
            QCOMPARE(reply.body.size(), bytes);
        }
    }

    // The backend client refuses with a clear text of the current language.
    void backendClientRefusesWithALocalizedText()
    {
        platform::installTestDoubles();
        endpoints::setTestOverride(endpoints::Service::Backend, server->baseUrl());
        server->setHandler([](const RawRequest &, QTcpSocket *socket) { RawHttpServer::stream(socket, qint64(1) << 40); });
        api::Call call;
        call.path = QStringLiteral("/list");
        api::ApiClient client;
        std::exception_ptr error;
        try {
            run(client.fetchList(call));
        } catch (const api::ApiError &e) {
            QCOMPARE(e.code(), QString::fromLatin1(api::kReplyTooLarge));
            // Keeps the exception alive after the handler, for the texts that are made from it
            // below.
            error = std::current_exception();
        }
        // Null when fetchList returned normally, which would mean that the endless reply was
        // accepted.
        QVERIFY(error);
        for (const char *tag : {"en", "ms", "zh", "zh_Hant"}) {
            const auto catalogue = l10n::lookupAppLocalizations(QString::fromLatin1(tag));
            QCOMPARE(api::localizedErrorMessage(*catalogue, error), catalogue->replyTooLarge());
        }
        // The loop only shows that the error picks the right catalogue entry. This line also pins
        // the English wording itself.
        QCOMPARE(l10n::lookupAppLocalizations(u"en")->replyTooLarge(), QStringLiteral("The server's reply is too large to load."));
    }

    // A download above its limit leaves no file behind; within it the file is written whole.
    void downloadsHaveTheirOwnLimit()
    {
        // The folder and what is in it are removed when dir is destroyed, also after a failed
        // check.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        server->setHandler([](const RawRequest &request, QTcpSocket *socket) {
            // The shift binds more tightly than the ?: operator, so the choice is between 3 MiB
            // for /small and 2^40 bytes for other targets.
            RawHttpServer::stream(socket, request.target == "/small" ? (3 << 20) : qint64(1) << 40);
        });
        net::HttpRequest big = requestTo(server->baseUrl() + QStringLiteral("/big"));
        // 2 MiB, so some data may already have been received when the limit is passed and the
        // download has to clean up.
        big.maxBodyBytes = 2 << 20;
        try {
            run(net::download(big, path));
            QFAIL("an endless download must fail");
        } catch (const net::TransportError &e) {
            QCOMPARE(e.kind(), net::TransportFailure::TooLarge);
        }
        // A file left here would look like a finished report, although it holds only the
        // beginning.
        QVERIFY(!QFileInfo::exists(path));

        // Bodies above the reply limit of send() are fine for a download.
        net::HttpRequest small = requestTo(server->baseUrl() + QStringLiteral("/small"));
        // 4 MiB for a body of 3 MiB. The path is the same as before, so the failed download must
        // not stand in the way of this one.
        small.maxBodyBytes = 4 << 20;
        const net::HttpReply reply = run(net::download(small, path));
        QCOMPARE(reply.status, 200);
        // The size on disk is 3145728 bytes, the whole body, so it was written out completely by
        // the time run() returns.
        QCOMPARE(QFileInfo(path).size(), qint64(3 << 20));
    }
};

// The classes stand outside the unnamed namespace above, and the moc include has to come after
// them because the generated code needs their full definitions.
QV_TEST_CLASS(HttpRedirectTest)
QV_TEST_CLASS(HttpTransferFailureTest)
QV_TEST_CLASS(HttpSizeLimitTest)

#include "http_hardening_test.moc"
