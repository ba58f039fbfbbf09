/*
 * Exercises the page where a signed-in user connects and disconnects external sign-in providers.
 * Each test registers backend replies, opens the page on top of the home route, and reads the rows
 * back by object name. Linking goes through a start request, a browser double that returns a
 * handoff address, and a complete request; disconnecting goes through a confirmation dialog and a
 * DELETE. Both kinds of change answer with a new identity list, which the page shows without
 * loading again. Replies must be registered before the step that triggers their request.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/establish_session.h"
#include "auth/linked_accounts_screen.h"
#include "auth/session_state.h"
#include "core/json.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "ui/dialogs.h"
#include "ui/messenger.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

using Screen = auth::LinkedAccountsScreen;

// The linked provider is deliberately not among the available ones, so the page has to build its
// rows from both lists.
const QByteArray kGithubOnly = "{\"identities\":[{\"id\":3,\"provider\":\"github\",\"email\":\"gh@example.com\"}],"
                               "\"available_providers\":[\"google\",\"microsoft\"],\"has_password\":true}";
// Two identities of one provider: the page shows a single row, and the first entry, id 5, supplies
// both its e-mail and the id to delete.
const QByteArray kTwoGoogle = "{\"identities\":[{\"id\":5,\"provider\":\"google\",\"email\":\"first@example.com\"},"
                              "{\"id\":6,\"provider\":\"google\",\"email\":\"second@example.com\"}],"
                              "\"available_providers\":[\"google\"]}";
const QByteArray kNothingLinked = "{\"identities\":[],\"available_providers\":[\"google\",\"apple\"]}";

// Rows are named by the prefix plus the provider key as the backend sends it, so pass "google"
// here and not the displayed "Google".
QWidget *linkedRow(const QString &provider)
{
    return require(nullptr, QString::fromLatin1(Screen::kRowPrefix) + provider);
}
// Labels and buttons carry the same object names in each row, so they must be looked up inside
// their row and not in the whole page.
QString linkedRowText(const QString &provider, const char *key)
{
    return require<QLabel>(linkedRow(provider), QString::fromLatin1(key))->text();
}
QPushButton *linkedRowButton(const QString &provider)
{
    return require<QPushButton>(linkedRow(provider), Screen::kRowButton);
}

} // namespace

class LinkedAccountsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;
    shell::AppRoot *root = nullptr;
    QWidget *window() { return f->window.get(); }

    // Registers the reply first, because the page requests its identities by itself once it is
    // opened. The status lets a test make that load fail.
    Screen *openPage(const QByteArray &identities, int status = 200)
    {
        f->backend.onJson("GET", QStringLiteral("/users/me/identities"), status, identities);
        auto *page = new Screen(f->context->session, f->context->backend);
        root->navigator()->push(page, QStringLiteral("linked-accounts"));
        // Ends on success or failure alike, or after five seconds. The result is dropped, so a
        // load that hangs shows up in the caller's own checks.
        QTest::qWaitFor([page] { return page->identities() || page->loadFailed(); }, 5000);
        return page;
    }
    // The row keys in the order of the page.
    QStringList rowOrder(Screen *page)
    {
        QStringList keys;
        QList<QWidget *> rows;
        // Hidden rows are left out, so an empty result means that the user sees no provider, even
        // if row widgets still exist.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (w->objectName().startsWith(QLatin1String(Screen::kRowPrefix)) && w->isVisible())
                rows << w;
        // findChildren() follows the object tree, which need not match the layout. Sorting by the
        // vertical position within the page gives the order a user reads; mapTo() needs the page
        // to be an ancestor of each row, which findChildren() guarantees.
        std::sort(rows.begin(), rows.end(), [page](QWidget *a, QWidget *b) {
            return a->mapTo(page, QPoint()).y() < b->mapTo(page, QPoint()).y();
        });
        for (QWidget *w : rows)
            keys << w->objectName().mid(int(qstrlen(Screen::kRowPrefix)));
        return keys;
    }
    // Prepares a whole link attempt: the start request yields an authorization address, the
    // browser double answers with a handoff, and the complete request gets the given status and
    // reply.
    void answerLink(int status, const QByteArray &reply)
    {
        f->backend.onJson("POST", QStringLiteral("/users/me/identities/*"), 200,
                          "{\"authorization_url\":\"https://accounts.example/authorize\"}");
        // The wildcard above matches this path as well, so this registration has to win for it.
        // Otherwise a 409 meant for the complete step would turn into a 200.
        f->backend.onJson("POST", QStringLiteral("/users/me/identities/complete"), status, reply);
        // The handoff value in this address must come back as handoff_code in the complete
        // request; link() checks for "link1".
        f->doubles.browserSignIn->answer = QUrl(QStringLiteral("http://localhost:49152/?handoff=link1"));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ScreenFixture>();
        root = &f->showRoot();
        auth::SessionStart start;
        start.token = QStringLiteral("tk");
        start.email = QStringLiteral("ann@example.com");
        // The token set here is what later checks expect as "Bearer tk". Waiting for the home
        // route lets the change to the signed-in state finish before a test pushes its own page.
        run(auth::establishSession(f->context->session, start));
        QTRY_COMPARE(root->navigator()->routeNames().last(), QStringLiteral("home"));
    }
    void cleanup() { f.reset(); }

    void administratorSeesOnlyTheNote()
    {
        // Set before the page is created, so its first display is already the administrator's,
        // although the backend offers providers and a linked account.
        f->context->session.setIsAdmin(true);
        Screen *page = openPage(kGithubOnly);
        QCOMPARE(require<QLabel>(page, Screen::kAdminOnly)->text(),
                 QStringLiteral("Administrator accounts sign in with email and password only."));
        QVERIFY(!findOrNull(page, QString::fromLatin1(Screen::kIntro)));
        QVERIFY(rowOrder(page).isEmpty());
        f->context->session.setIsAdmin(false);  // the page follows the session
        QTRY_COMPARE(rowOrder(page), (QStringList{"google", "microsoft", "github"}));
    }

    void offeredThenLinkedProviders()
    {
        Screen *page = openPage(kGithubOnly);
        QCOMPARE(require<QLabel>(page, Screen::kIntro)->text(),
                 QStringLiteral("Sign in with these accounts as well as with your email address and password."));
        // Available providers come first, in the order of the reply, and linked ones missing from
        // that list follow. With kGithubOnly that gives google and microsoft, then github.
        QTRY_COMPARE(rowOrder(page), (QStringList{"google", "microsoft", "github"}));
        // This provider is shown by its raw key, whereas google and microsoft get a capitalised
        // display name below.
        QCOMPARE(linkedRowText("github", Screen::kRowLabel), QStringLiteral("github"));
        QCOMPARE(linkedRowText("github", Screen::kRowStatus), QStringLiteral("Connected as gh@example.com"));
        QCOMPARE(linkedRowButton("github")->text(), QStringLiteral("Disconnect github"));
        QCOMPARE(linkedRowText("google", Screen::kRowStatus), QStringLiteral("Not connected"));
        QCOMPARE(linkedRowButton("google")->text(), QStringLiteral("Connect Google"));
        QCOMPARE(linkedRowButton("microsoft")->text(), QStringLiteral("Connect Microsoft"));
        QVERIFY(!findOrNull(page, QString::fromLatin1(Screen::kNoPassword)));
        for (const ui::ThemeMode mode : {ui::ThemeMode::Light, ui::ThemeMode::Dark}) {
            f->context->themeMode.setThemeMode(mode);
            // Lets the events of the theme change run before the window is captured.
            pump(20);
            saveScreenshot(window(), QStringLiteral("linked_accounts_") +
                                         (mode == ui::ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark")));
        }
    }

    void noPasswordNote_data()
    {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("note");
        // A missing flag must not count as false: the warning appears when the backend says
        // outright that there is no password.
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("true") << QByteArray(",\"has_password\":true") << false;
        QTest::newRow("false, nothing linked") << QByteArray(",\"has_password\":false") << true;
    }
    void noPasswordNote()
    {
        QFETCH(QByteArray, flag);
        QFETCH(bool, note);
        // The flag is spliced in as raw JSON with its leading comma, so the empty case leaves a
        // valid object without the key.
        Screen *page = openPage("{\"identities\":[],\"available_providers\":[\"google\"]" + flag + "}");
        QTRY_COMPARE(isShown(page, QString::fromLatin1(Screen::kNoPassword)), note);
    }

    void failedLoadShowsUnavailable()
    {
        Screen *page = openPage("{\"detail\":\"down\"}", 500);
        QVERIFY(page->loadFailed());
        QTRY_VERIFY(isShown(page, QString::fromLatin1(Screen::kUnavailable)));
        QVERIFY(!findOrNull(page, QString::fromLatin1(Screen::kLoading)));
        // A failed load is reported in the page itself, so no passing message may appear as well.
        QVERIFY(!root->messenger()->isShowing());
    }

    void duplicateIdentityAndDisconnect_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void duplicateIdentityAndDisconnect()
    {
        QFETCH(bool, yes);
        // The DELETE reply is a complete new state with no identities. The page must take its rows
        // from it, which the check on the request count further down relies on.
        f->backend.onJson("DELETE", QStringLiteral("/users/me/identities/*"), 200,
                          "{\"identities\":[],\"available_providers\":[\"google\"]}");
        Screen *page = openPage(kTwoGoogle);
        QTRY_COMPARE(rowOrder(page), QStringList{QStringLiteral("google")});
        QCOMPARE(linkedRowText("google", Screen::kRowStatus), QStringLiteral("Connected as first@example.com"));
        click(linkedRowButton("google"));
        QTRY_VERIFY(isShown(nullptr, QString::fromLatin1(Screen::kDisconnectConfirm)));
        QCOMPARE(require<QPushButton>(nullptr, Screen::kDisconnectConfirm)->text(), QStringLiteral("Disconnect Google"));
        bool asked = false;
        // The question is matched by its full text among the labels of the dialog, so a change of
        // wording fails here.
        for (QLabel *label : ui::currentModal(window())->findChildren<QLabel *>())
            asked = asked || label->text() == u"Disconnect Google? You will sign in with your email address and password.";
        QVERIFY(asked);
        click(require(nullptr, QString::fromLatin1(yes ? Screen::kDisconnectConfirm : Screen::kDisconnectCancel)));
        if (!yes) {
            QTRY_VERIFY(!ui::currentModal(window()));
            // Gives a request sent by mistake time to arrive; without the pause, a count of zero
            // would prove little.
            pump(50);
            QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/identities/5")), 0);
            QVERIFY(!page->busyProvider());
            return;
        }
        QTRY_COMPARE(root->messenger()->currentText(), QStringLiteral("Google disconnected"));
        // The path ends in 5, the id of the first google identity, which is also the one whose
        // e-mail the row showed.
        const QList<RecordedRequest> sent = f->backend.requestsTo(QStringLiteral("/users/me/identities/5"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().method, QByteArray("DELETE"));
        QCOMPARE(sent.first().header("authorization"), QByteArray("Bearer tk"));
        QCOMPARE(linkedRowText("google", Screen::kRowStatus), QStringLiteral("Not connected"));  // the reply, no reload
        // The one request counted is the GET made by openPage(). A second would mean that the page
        // loaded again after disconnecting.
        QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/identities")), 1);
        QVERIFY(!page->busyProvider());
    }

    void identityWithoutWholeNumberIdOffersNoDisconnect()
    {
        // The ids are a string, a fraction and a whole number. Just the last can name an identity
        // in the DELETE path, so the other two rows stay visible without a button. The empty
        // provider list also shows that linked rows do not depend on it.
        openPage("{\"identities\":[{\"id\":\"7\",\"provider\":\"apple\"},{\"id\":8.5,\"provider\":\"google\"},"
                 "{\"id\":12,\"provider\":\"microsoft\"}],\"available_providers\":[]}");
        QVERIFY(!findOrNull(linkedRow("apple"), QString::fromLatin1(Screen::kRowButton)));
        QVERIFY(!findOrNull(linkedRow("google"), QString::fromLatin1(Screen::kRowButton)));
        QCOMPARE(linkedRowButton("microsoft")->text(), QStringLiteral("Disconnect Microsoft"));
    }

    void link_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("linked") << false << 200 << "Apple connected";
        // An empty message stands for a silent end. The 200 is not used in this case, since the
        // complete request is not sent.
        QTest::newRow("browser page closed") << true << 200 << "";
        QTest::newRow("refused") << false << 409 << "Already linked elsewhere";
    }
    void link()
    {
        QFETCH(bool, cancel);
        QFETCH(int, status);
        QFETCH(QString, message);
        answerLink(status, status == 200 ? QByteArray("{\"identities\":[{\"id\":9,\"provider\":\"apple\",\"email\":\"a@i.example\"}],"
                                                      "\"available_providers\":[\"google\",\"apple\"]}")
                                         : QByteArray("{\"detail\":\"Already linked elsewhere\"}"));
        if (cancel)
            f->doubles.browserSignIn->answer.reset();
        Screen *page = openPage(kNothingLinked);
        click(linkedRowButton("apple"));
        // Checked without waiting: the page must mark the provider as busy within the click
        // itself, before any reply, so that a second click cannot start another attempt.
        QCOMPARE(page->busyProvider(), std::optional<QString>(QStringLiteral("apple")));
        QTRY_VERIFY(!page->busyProvider());
        QVERIFY(!findOrNull(page, QString::fromLatin1(Screen::kRowBusy)));
        // The start request is expected in each case, the cancelled one included, because the
        // browser opens after it.
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/users/me/identities/apple/start")).size(), 1);
        QCOMPARE(f->backend.requestsTo(QStringLiteral("/users/me/identities/apple/start")).first().header("authorization"),
                 QByteArray("Bearer tk"));
        if (message.isEmpty()) {
            pump(50);
            QVERIFY(!root->messenger()->isShowing());
            QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/identities/complete")), 0);
        } else {
            QTRY_COMPARE(root->messenger()->currentText(), message);
            const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/users/me/identities/complete")).first();
            const json::Object body = json::decode(sent.body).as_object();
            QCOMPARE(json::stringOr(body, QStringLiteral("handoff_code")), QStringLiteral("link1"));
            // The test does not know the verifier's value, so it checks that one is sent and not
            // what it is.
            QVERIFY(!json::stringOr(body, QStringLiteral("code_verifier")).isEmpty());
            QCOMPARE(sent.header("authorization"), QByteArray("Bearer tk"));
        }
        // The row changes on a completed link alone. Both a refusal and a closed browser page
        // leave apple as it was.
        QCOMPARE(linkedRowText("apple", Screen::kRowStatus),
                 status == 200 && !cancel ? QStringLiteral("Connected as a@i.example") : QStringLiteral("Not connected"));
    }

    void oneProviderBusyAtATime()
    {
        FakeResponse slow = FakeResponse::json(200, kNothingLinked);
        // Holds back the last step for 600 ms, so the busy state lasts long enough to be observed.
        // This reply takes the place of the one answerLink() registered for the same path.
        slow.delayMs = 600;
        answerLink(200, kNothingLinked);
        f->backend.on("POST", QStringLiteral("/users/me/identities/complete"), slow);
        Screen *page = openPage(kNothingLinked);
        click(linkedRowButton("google"));
        QTRY_VERIFY(isShown(linkedRow("google"), QString::fromLatin1(Screen::kRowBusy)));
        // While google is being linked, the other provider's button is disabled too, because the
        // page tracks one busy provider for all rows.
        QVERIFY(!linkedRowButton("apple")->isEnabled());
        QTRY_VERIFY(!page->busyProvider());
        // The reply still lists nothing as linked, so apple remains on offer and its button must
        // work again.
        QVERIFY(linkedRowButton("apple")->isEnabled());
        QCOMPARE(f->backend.countOf(QStringLiteral("/users/me/identities/apple/start")), 0);
    }
};

QV_TEST_CLASS(LinkedAccountsTest)
#include "linked_accounts_test.moc"
