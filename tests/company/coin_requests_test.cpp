/*
 * Tests the screen on which a member asks for a coin and follows earlier requests. The readers are
 * checked directly on JSON; the other tests go through the opened screen and a fake backend.
 * Before each test init() signs in a MEMBER, and cleanup() resets the fixture afterwards, so a
 * test registers its GET reply first, then calls openWith() and adds the POST reply it needs. Both
 * methods share one path, so requests are counted by method.
 */
#include "company_access_rig.h"
#include "support/test_registry.h"

#include "company/coins/coin_request_screen.h"
#include "l10n/catalogue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace testsupport;
using RequestScreen = company::RequestCoinScreen;

namespace {

const QString kRequests = QStringLiteral("/company/coin-requests");

} // namespace

class CoinRequestsTest : public QObject {
    Q_OBJECT
    CompanyAccessRig r;
    // Set by openWith() and cleared in cleanup(); input() and subtitle() work only in between.
    RequestScreen *screen = nullptr;

    // The GET reply must be registered before this call, since opening the screen loads the list
    // and the wait below lasts until that is over.
    void openWith(std::optional<QString> initialSymbol = std::nullopt)
    {
        widget_kit::HostedWidgetParams params;
        params.fullScreen = true;
        params.initialSymbol = initialSymbol;
        screen = r.open(new RequestScreen(company::CompanyCoinsServices{r.session(), r.client()}, params), QStringLiteral("request"));
        QTRY_VERIFY(!screen->loading());
    }
    QLineEdit *input(const char *key) { return require<QLineEdit>(screen, QString::fromLatin1(key)); }
    QString subtitle(int id)
    {
        // The subtitle labels have the same object name in the different rows, so the search
        // starts from the row with this id and not from the screen.
        QWidget *row = require<QWidget>(screen, QString::fromLatin1(RequestScreen::kRowPrefix) + QString::number(id));
        return require<QLabel>(row, QString::fromLatin1(RequestScreen::kRowSubtitle))->text();
    }

private Q_SLOTS:
    void init()
    {
        r.prepare(QStringLiteral("MEMBER"));
        // The profile is taken as a whole, changed and set back, which keeps what prepare() put in
        // it. The fixed zone makes the dates in the rows independent of the machine.
        auth::SessionProfile profile = r.session().profile();
        profile.timezone = QStringLiteral("UTC");
        r.session().setProfile(profile);
    }
    void cleanup()
    {
        // Dropped before the fixture is reset, so no pointer from one test is left for the next.
        screen = nullptr;
        r.f.reset();
    }

    // A request's texts read as textOf (a number as its text, null as nothing), its status only as
    // a string, its automatic approval and a refused creation only as JSON booleans.
    void coinRequestReaders_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("status");  // "<none>" for none
        QTest::addColumn<bool>("autoApproved");
        QTest::addColumn<QString>("declineReason");
        QTest::addColumn<bool>("alreadyRequested");
        QTest::addColumn<bool>("approved");
        // "created" false means that the request was there before, so alreadyRequested is true
        // here. The decline reason loses its outer blanks.
        QTest::newRow("full") << QByteArray(R"({"id":9,"symbol":"PEPE","status":"APPROVED","auto_approved":true,
            "decline_reason":"  gone ","created":false})") << "9" << "APPROVED" << true << "gone" << true << true;
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"symbol":null,"status":null,"auto_approved":null,
            "decline_reason":null,"created":null})") << "" << "<none>" << false << "" << false << false;
        // A "created" of 0 is not the boolean false, so the request does not count as already
        // made. The status 7 is dropped, which leaves approved false as well.
        QTest::newRow("wrong types") << QByteArray(R"({"id":"x7","status":7,"auto_approved":"true","decline_reason":7,
            "created":0})") << "x7" << "<none>" << false << "7" << false << false;
    }
    void coinRequestReaders()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, id);
        QFETCH(QString, status);
        QFETCH(bool, autoApproved);
        QFETCH(QString, declineReason);
        QFETCH(bool, alreadyRequested);
        QFETCH(bool, approved);
        const json::Object object = json::decode(reply).as_object();
        // The reader takes a list, so the object is wrapped in a list of one. If nothing came
        // back, value(0) would give a default request and the comparisons would fail without
        // reading past the end.
        const company::CoinRequest request = company::readCoinRequests({object}).value(0);
        QCOMPARE(request.id, id);
        QCOMPARE(request.status.value_or(QStringLiteral("<none>")), status);
        QCOMPARE(request.autoApproved, autoApproved);
        QCOMPARE(request.declineReason, declineReason);
        const company::CoinRequestSent sent = company::readCoinRequestReply(object);
        // The same object goes through both readers, so a null or absent symbol must come out
        // alike in both.
        QCOMPARE(sent.symbol, request.symbol);
        QCOMPARE(sent.alreadyRequested, alreadyRequested);
        QCOMPARE(sent.approved, approved);
    }

    void statusTexts()
    {
        r.backend().onJson("GET", kRequests, 200, FakeBackend::fixture(QStringLiteral("company/coin_requests.json")));
        openWith();
        // The rows appear some time after loading has ended, so the test waits for one of them
        // before it reads any subtitle.
        QTRY_VERIFY(findOrNull(screen, QString::fromLatin1(RequestScreen::kRowPrefix) + QStringLiteral("9")));
        // Only the start is compared; what follows the date is left open.
        QVERIFY2(subtitle(5).startsWith(QStringLiteral("Approved automatically · 3/4/2026")), qPrintable(subtitle(5)));
        QVERIFY(subtitle(6).startsWith(QStringLiteral("Added · ")));
        QVERIFY(subtitle(7).startsWith(QStringLiteral("Not added · ")));
        QVERIFY(subtitle(8).startsWith(QStringLiteral("Not added: Too thin · ")));
        // A status in lower case waits; without a date nothing follows the separator.
        QCOMPARE(subtitle(9), QStringLiteral("Waiting for review · "));
        // By default a QLabel guesses the format and would render a text that looks like markup.
        // Symbols and decline reasons come from replies, so the labels must be set to plain text.
        for (QLabel *label : screen->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void initialSymbol_data()
    {
        QTest::addColumn<std::optional<QString>>("initial");
        QTest::addColumn<QString>("field");
        QTest::newRow("from My Coins") << std::optional<QString>(QStringLiteral("ETH")) << "ETH";
        QTest::newRow("none") << std::optional<QString>() << "";
    }
    void initialSymbol()
    {
        QFETCH(std::optional<QString>, initial);
        // A reply without a "requests" key counts as an empty list and shows the notice for no
        // requests.
        r.backend().onJson("GET", kRequests, 200, "{}");
        openWith(initial);
        QTEST(input(RequestScreen::kSymbol)->text(), "field");
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(RequestScreen::kNone)));
    }

    // What is sent, the reply's text (notices queue behind the one showing), the fields emptied
    // and the list read again.
    void sending_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        // The symbol is trimmed and put in capitals, so "  sol " goes out as "SOL"; the note is
        // trimmed but keeps its case.
        QTest::newRow("requested") << "  sol " << " thin book " << QByteArray("{\"created\":true,\"status\":\"PENDING\",\"symbol\":\"SOL\"}")
                                   << QByteArray("{\"symbol\":\"SOL\",\"note\":\"thin book\"}")
                                   << "SOL requested. You'll get an alert when it's decided.";
        // The APPROVED status alone changes the message here: the coin can be used at once, so no
        // later alert is promised.
        QTest::newRow("blank note not sent, added")
            << "sol" << "   " << QByteArray("{\"created\":true,\"status\":\"APPROVED\",\"symbol\":\"SOL\"}")
            << QByteArray("{\"symbol\":\"SOL\"}") << "SOL was added. You can add it to your coins now.";
        QTest::newRow("created false wins over approved")
            << "SOL" << "" << QByteArray("{\"created\":false,\"status\":\"APPROVED\",\"symbol\":\"SOL\"}")
            << QByteArray("{\"symbol\":\"SOL\"}") << "SOL is already requested.";
    }
    void sending()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, note);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        r.backend().onJson("GET", kRequests, 200, "{\"requests\":[]}");
        openWith();
        r.backend().onJson("POST", kRequests, 200, reply);
        r.messenger->showText(QStringLiteral("Earlier notice"));
        input(RequestScreen::kSymbol)->setText(symbol);
        input(RequestScreen::kNote)->setText(note);
        click(require<QPushButton>(screen, QString::fromLatin1(RequestScreen::kSend)));
        // The first GET came from opening the screen. The second follows a successful send, so
        // waiting for it also waits for the POST.
        QTRY_COMPARE(r.countOf("GET", kRequests), 2);
        QTRY_VERIFY(!screen->busy());
        // The requests on this path are GET, POST, GET, which puts the POST at index 1. Bodies are
        // compared as objects, so the order of their keys does not matter.
        QCOMPARE(r.bodyOf(r.backend().requestsTo(kRequests).at(1)), json::decode(body).as_object());
        QCOMPARE(r.messages(), (QStringList{"Earlier notice", message}));
        QCOMPARE(input(RequestScreen::kSymbol)->text(), QString());
        QCOMPARE(input(RequestScreen::kNote)->text(), QString());
    }

    void blankSymbolAndFailures()
    {
        r.backend().onJson("GET", kRequests, 500, "{\"detail\":\"down\"}");
        openWith();
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(RequestScreen::kError)));
        input(RequestScreen::kSymbol)->setText(QStringLiteral("   "));
        // Enter in the field sends just as the button does, but a symbol of blanks leads to
        // neither a request nor a notice.
        QTest::keyClick(input(RequestScreen::kSymbol), Qt::Key_Return);
        // Leaves time for a POST to arrive, so that the count of 0 is meaningful.
        pump(50);
        QCOMPARE(r.countOf("POST", kRequests), 0);
        QVERIFY(r.messages().isEmpty());
        // A refused request keeps both fields; a later load clears the error.
        r.backend().onJson("POST", kRequests, 400, "{\"error\":{\"code\":\"company_group_not_found\"}}");
        input(RequestScreen::kSymbol)->setText(QStringLiteral("abc"));
        input(RequestScreen::kNote)->setText(QStringLiteral("why"));
        QTest::keyClick(input(RequestScreen::kSymbol), Qt::Key_Return);
        // The reply carries only a code; the notice shows the text that belongs to it.
        QTRY_COMPARE(r.messages(), QStringList{"Group not found."});
        QCOMPARE(input(RequestScreen::kSymbol)->text(), QStringLiteral("abc"));
        QCOMPARE(input(RequestScreen::kNote)->text(), QStringLiteral("why"));
        r.backend().onJson("GET", kRequests, 200, "{\"requests\":[]}");
        // The reload is run to its end here, so the error must already be gone on the next line,
        // without polling.
        run(screen->loadCoinRequests());
        QVERIFY(!findOrNull(screen, QString::fromLatin1(RequestScreen::kError)));
        QTRY_VERIFY(isShown(screen, QString::fromLatin1(RequestScreen::kNone)));
        pump(20);
        saveScreenshot(r.window(), QStringLiteral("request_coin"));
    }
};

QV_TEST_CLASS(CoinRequestsTest)
#include "coin_requests_test.moc"
