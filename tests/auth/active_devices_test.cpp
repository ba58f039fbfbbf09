/*
 * Drives the active devices page against a fake backend and checks its row texts, its requests,
 * and what it does when a request fails. Before each test a new fixture is signed in with a fixed
 * token and brought to the home route. A test then registers its answers for /sessions and
 * afterwards pushes the page, whose first load consumes the first of them. Later steps click or
 * press keys, and wait on the number of sessions or on the messenger before counting requests. The
 * session reader is also tested directly, without a page.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/active_devices_screen.h"
#include "auth/establish_session.h"
#include "auth/session_state.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/widgets/info_chip.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace testsupport;

namespace {

// The ids 1 and 7 differ from the row indexes 0 and 1, so a request to /sessions/7 shows that the
// id was sent and not the row number. The second device has neither model nor browser, which makes
// its title just "Android".
const QByteArray kTwoDevices =
    "[{\"id\":1,\"current\":true,\"device_model\":\"Desk\",\"os_name\":\"Linux\",\"browser_name\":\"App\","
    "\"ip_address\":\"10.0.0.1\",\"last_seen_at\":\"2026-12-01T10:00:00Z\"},"
    "{\"id\":7,\"os_name\":\"Android\",\"last_seen_at\":\"2026-11-30T08:00:00Z\"}]";
const QByteArray kOnlyCurrent = "[{\"id\":1,\"current\":true,\"device_model\":\"Desk\",\"last_seen_at\":\"now\"}]";

// The index counts from zero in the order of the answer: with kTwoDevices, row 1 is the device
// with id 7.
QWidget *activeDevicesRow(QWidget *root, int i)
{
    return require(root, QString::fromLatin1(auth::ActiveDevicesScreen::kRowPrefix) + QString::number(i));
}

// The search starts at the row and not at the window, because all rows use the same keys for their
// labels.
QString activeDevicesRowText(QWidget *root, int i, const char *key)
{
    return require<QLabel>(activeDevicesRow(root, i), QString::fromLatin1(key))->text();
}

} // namespace

class ActiveDevicesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    // Set anew by init along with the fixture, so it must not be used once cleanup has reset f.
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // Answers for /sessions must be registered before this call. The wait runs the event loop so
    // that they can arrive. Its result is dropped: after five seconds the page is returned even if
    // it is still loading, and the caller's own checks then fail.
    auth::ActiveDevicesScreen *openPage()
    {
        auto *page = new auth::ActiveDevicesScreen(f->context->session, f->context->backend);
        root->navigator()->push(page, QStringLiteral("active-devices"));
        QTest::qWaitFor([page] { return !page->loading(); }, 5000);  // the callers check what shows
        return page;
    }
    // Looked up on each call instead of being stored, so a test may use it before and after a
    // reload without holding an old pointer.
    QToolButton *signOutOthers() { return require<QToolButton>(window(), auth::ActiveDevicesScreen::kSignOutOthers); }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row. The token "tk" set
    // here is the one rowTexts expects in the authorization header.
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        run(auth::establishSession(f->context->session, start));
        // The switch to home has to be finished before a test pushes its page; otherwise the two
        // navigations could overlap.
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
    }
    // Runs after a failed test as well, so no window or registered answer is carried into the next
    // one.
    void cleanup() { f.reset(); }

    void rowTexts_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("all three") << QByteArray("{\"device_model\":\"Pixel 8\",\"os_name\":\"Android 15\","
                                                 "\"browser_name\":\"Chrome\",\"ip_address\":\"1.2.3.4\",\"last_seen_at\":\"t1\"}")
                                   << QString::fromUtf8("Pixel 8 · Android 15 · Chrome") << "1.2.3.4\nLast active: t1";
        QTest::newRow("system and browser") << QByteArray("{\"os_name\":\"macOS\",\"browser_name\":\"Safari\",\"last_seen_at\":\"t2\"}")
                                            << QString::fromUtf8("macOS · Safari") << "Last active: t2";
        // An empty part is dropped together with its separator. Without an address key the
        // subtitle has no address line, and without last_seen_at nothing follows the label.
        QTest::newRow("empty model left out") << QByteArray("{\"device_model\":\"\",\"browser_name\":\"Firefox\"}")
                                              << "Firefox" << "Last active: ";
        // With no part left the title falls back to a fixed text. The address is present but empty
        // here, so it still takes up its line and the subtitle starts with a line break.
        QTest::newRow("none") << QByteArray("{\"ip_address\":\"\",\"last_seen_at\":\"t3\"}") << "Unknown device"
                              << "\nLast active: t3";
    }
    void rowTexts()
    {
        QFETCH(QByteArray, session);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        f->backend.onJson("GET", QStringLiteral("/sessions"), 200, "[" + session + ",42]");
        auth::ActiveDevicesScreen *page = openPage();
        QCOMPARE(page->sessions().size(), 1);  // the item that is not an object is skipped
        QCOMPARE(activeDevicesRowText(window(), 0, auth::ActiveDevicesScreen::kRowTitle), title);
        QCOMPARE(activeDevicesRowText(window(), 0, auth::ActiveDevicesScreen::kRowSubtitle), subtitle);
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/sessions")).last().header("authorization"), QByteArray("Bearer tk"));
    }

    // The reader's null and type rules: id as an integer, texts as their text form, current only as true.
    void readsSession_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QString>("expected");
        // A missing address stays unset and prints as "none", while the null address in the next
        // row turns into an empty text.
        QTest::newRow("empty") << QByteArray("{}") << "id=none parts=[] ip=none seen= current=0";
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"device_model":null,"ip_address":null,"last_seen_at":null,"current":null})")
                               << "id=none parts=[] ip= seen= current=0";
        // The text "7" is accepted as the id 7, and the numbers 3 and 5 become texts. The text
        // "true" does not mark the device as current, since that needs a real boolean.
        QTest::newRow("mistyped") << QByteArray(R"({"id":"7","device_model":"","os_name":3,"ip_address":5,"current":"true"})")
                                  << "id=7 parts=[3] ip=5 seen= current=0";
        QTest::newRow("all") << QByteArray(R"({"id":9,"device_model":"Desk","os_name":"Linux","browser_name":"App",
            "ip_address":"10.0.0.1","last_seen_at":"now","current":true})")
                             << "id=9 parts=[Desk,Linux,App] ip=10.0.0.1 seen=now current=1";
    }
    void readsSession()
    {
        QFETCH(QByteArray, session);
        QFETCH(QString, expected);
        const auth::ActiveSession s = auth::readActiveSession(json::decode(session).as_object());
        // Folding the struct into one text lets a single comparison cover all fields and show them
        // together on failure. The four strings fill %1 to %4 in one pass; the number needs its
        // own arg call.
        const QString got = QStringLiteral("id=%1 parts=[%2] ip=%3 seen=%4 current=%5")
                                .arg(s.id ? QString::number(*s.id) : QStringLiteral("none"), s.deviceParts.join(QLatin1Char(',')),
                                     s.ipAddress.value_or(QStringLiteral("none")), s.lastSeenAt)
                                .arg(int(s.current));
        QCOMPARE(got, expected);
    }

    void currentDeviceIsMarkedAndSignOutOthersNeedsAnother()
    {
        // The first load gets one device and the refresh gets two, so the same page is seen with
        // the sign-out button disabled and then enabled.
        f->backend.onSequence("GET", QStringLiteral("/sessions"),
                              {FakeResponse::json(200, kOnlyCurrent), FakeResponse::json(200, kTwoDevices)});
        auth::ActiveDevicesScreen *page = openPage();
        QVERIFY(!signOutOthers()->isEnabled());
        auto *chip = require<ui::InfoChip>(activeDevicesRow(window(), 0), auth::ActiveDevicesScreen::kCurrentChip);
        QCOMPARE(chip->label(), QStringLiteral("Current device"));
        QVERIFY(!findOrNull(activeDevicesRow(window(), 0), auth::ActiveDevicesScreen::kSignOutDevice));

        // Qt delivers shortcuts in the active window, so activation has to come before the key
        // press.
        QVERIFY(testsupport::activateWindowOf(page));
        QTest::keyClick(page, Qt::Key_F5);  // the refresh of a desktop page
        QTRY_COMPARE(page->sessions().size(), 2);
        QVERIFY(signOutOthers()->isEnabled());
        QVERIFY(!findOrNull(activeDevicesRow(window(), 1), auth::ActiveDevicesScreen::kCurrentChip));
        QCOMPARE(require<QToolButton>(activeDevicesRow(window(), 1), auth::ActiveDevicesScreen::kSignOutDevice)->toolTip(),
                 QStringLiteral("Sign out device"));
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            // Lets the theme change reach the widgets before the picture is taken.
            pump(20);
            saveScreenshot(window(), QStringLiteral("active_devices_") +
                                         (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }

    void statusOtherThan200Fails()
    {
        // The body is a valid list, so the failure can come from nothing but the status: even 201
        // is treated as an error.
        f->backend.onJson("GET", QStringLiteral("/sessions"), 201, kTwoDevices);
        auth::ActiveDevicesScreen *page = openPage();
        QVERIFY(page->sessions().isEmpty());
        QTRY_VERIFY(root->messenger()->isShowing());
        QVERIFY(!signOutOthers()->isEnabled());
    }

    void failedRefreshKeepsTheListAndErrorsQueue()
    {
        // Two answers serve three requests. The second refresh must fail like the first, as a list
        // in reply would put no error in the queue.
        f->backend.onSequence("GET", QStringLiteral("/sessions"),
                              {FakeResponse::json(200, kTwoDevices), FakeResponse::json(500, "{\"detail\":\"down\"}")});
        auth::ActiveDevicesScreen *page = openPage();
        click(require(window(), auth::ActiveDevicesScreen::kRefresh));
        QTRY_VERIFY(root->messenger()->isShowing());
        const QString first = root->messenger()->currentText();
        QVERIFY(first.contains(QStringLiteral("down")));
        QCOMPARE(page->sessions().size(), 2);
        QCOMPARE(activeDevicesRowText(window(), 1, auth::ActiveDevicesScreen::kRowTitle), QStringLiteral("Android"));
        click(require(window(), auth::ActiveDevicesScreen::kRefresh));
        QTRY_COMPARE(root->messenger()->queuedCount(), 1);  // the second error waits behind the first
        QCOMPARE(root->messenger()->currentText(), first);
    }

    void signOutOneThenReload()
    {
        f->backend.onSequence("GET", QStringLiteral("/sessions"),
                              {FakeResponse::json(200, kTwoDevices), FakeResponse::json(200, kOnlyCurrent)});
        // The wildcard stands for the id; the checks below look for the exact path.
        f->backend.on("DELETE", QStringLiteral("/sessions/*"), FakeResponse::json(204, ""));
        auth::ActiveDevicesScreen *page = openPage();
        click(require(activeDevicesRow(window(), 1), auth::ActiveDevicesScreen::kSignOutDevice));
        // One session left means that both the delete and the reload have finished, so the counts
        // below need no waiting.
        QTRY_COMPARE(page->sessions().size(), 1);
        const QList<RecordedRequest> deletes = f->backend.requestsTo(QStringLiteral("/sessions/7"));
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes.first().method, QByteArray("DELETE"));
        // The delete went to /sessions/7 and is not counted here: 2 is the first load plus the
        // reload.
        QCOMPARE(f->backend.countOf(QStringLiteral("/sessions")), 2);
        QVERIFY(!signOutOthers()->isEnabled());
    }

    void signOutOthersThenReload_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("done") << 200;
        QTest::newRow("refused") << 403;
    }
    // With 200 the page loads again and drops to one device. With 403 it shows the error, sends no
    // second GET and keeps both devices.
    void signOutOthersThenReload()
    {
        QFETCH(int, status);
        f->backend.onSequence("GET", QStringLiteral("/sessions"),
                              {FakeResponse::json(200, kTwoDevices), FakeResponse::json(200, kOnlyCurrent)});
        f->backend.onJson("POST", QStringLiteral("/sessions/revoke-others"), status, "{\"detail\":\"nope\"}");
        auth::ActiveDevicesScreen *page = openPage();
        click(signOutOthers());
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/sessions/revoke-others")));
        if (status < 400) {
            QTRY_COMPARE(page->sessions().size(), 1);
            QCOMPARE(f->backend.countOf(QStringLiteral("/sessions")), 2);
        } else {
            // The message is awaited first, because a count of 1 would also hold before the
            // refusal had arrived.
            QTRY_VERIFY(root->messenger()->currentText().contains(QStringLiteral("nope")));
            QCOMPARE(f->backend.countOf(QStringLiteral("/sessions")), 1);
            QCOMPARE(page->sessions().size(), 2);
        }
    }

    void withoutATokenNothingIsRequested()
    {
        // Undoes the sign-in from init, so the page is built on a session without a token.
        run(f->context->session.signOut());
        auto *page = new auth::ActiveDevicesScreen(f->context->session, f->context->backend);
        root->navigator()->push(page, QStringLiteral("active-devices"));
        // Loading has to end although no request is sent. Unlike in openPage, a timeout here fails
        // the test at once.
        QTRY_VERIFY(!page->loading());
        QCOMPARE(f->backend.countOf(QStringLiteral("/sessions")), 0);
        QVERIFY(page->sessions().isEmpty());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output is included below it, where
// the definition is visible.
QV_TEST_CLASS(ActiveDevicesTest)
#include "active_devices_test.moc"
