/*
 * Checks how a company action and a screen's opening read run from start to end, using the email
 * settings calls as the sample work. A test fills an ActionHost with a mount, busy hooks and,
 * where there is no screen, its own message output, then gives it to runConfirmedAction or
 * runScreenLoad together with callbacks that record what happened. The order looked for is check,
 * busy on, question or proof, call, apply, message, follow-up, busy off. Requests are counted at
 * the fake backend, while failures come from error replies, a closed port or a screen deleted in
 * the middle of a call.
 */
#include "company_access_rig.h"
#include "support/test_registry.h"

#include "auth/confirm_identity.h"
#include "company/common/confirmed_action.h"
#include "company/setup/company_email_api.h"
#include "core/endpoints.h"
#include "l10n/catalogue.h"
#include "ui/async.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>

using namespace testsupport;

// A screen as the company screens hold it: a mount that ends with it and a busy flag.
class ActionScreen : public QWidget {
public:
    // The destructor body runs before the members and the QWidget base are destroyed, so work that
    // is still waiting finds the mount ended before the widget is gone.
    ~ActionScreen() override { mount.unmount(); }
    ui::Mount mount;
    bool busy = false;
    // Keeps the values in order, so a test can tell one clean on and off from a flag set twice or
    // never cleared.
    QList<bool> busyChanges;
};

namespace {

const QString kActionIdentitiesPath = QStringLiteral("/users/me/identities");
// The path that deleteCompanyEmailSettings() posts to; the tests count calls by it.
const QString kRemovePath = QStringLiteral("/company/smtp-settings/delete");

// A port nobody listens on: a call there fails before any reply.
quint16 closedPort()
{
    // No port is given, so the system picks a free one; closing the socket leaves that number
    // without a listener and a connection to it is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class ConfirmedActionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after every test function and every data row. The overrides outlive the
    // test that set them, so without it a closed port would carry over into the next row.
    void cleanup() { endpoints::clearTestOverrides(); }

    // The paths of one action: each row says whether the proof is asked for, how the password
    // dialog is answered, what the backend does, and what the screen then shows.
    void actionPaths_data()
    {
        QTest::addColumn<bool>("proveIdentity");
        QTest::addColumn<QString>("answer");  // "confirm", "cancel", or "" (no dialog)
        QTest::addColumn<QString>("backend"); // "ok", "refuse", "unreachable", "close"
        // Counts the requests that reached the fake backend, which is why the unreachable row
        // expects 0 although a call was tried.
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("applied");
        QTest::addColumn<QStringList>("messages");

        const QStringList none;
        // Declining the proof is not a failure: nothing is sent and no message appears.
        QTest::newRow("proof declined") << true << "cancel" << "ok" << 0 << 0 << none;
        // The expected text belongs to the error code incorrect_password in the reply; the reply
        // itself carries no wording.
        QTest::newRow("refused") << true << "confirm" << "refuse" << 1 << 0 << QStringList{QStringLiteral("Incorrect password")};
        QTest::newRow("transport failure") << false << "" << "unreachable" << 0 << 0
                                           << QStringList{l10n::catalogueOf(nullptr).networkUnavailable()};
        QTest::newRow("success with proof") << true << "confirm" << "ok" << 1 << 1 << QStringList{QStringLiteral("applied")};
        QTest::newRow("success without proof") << false << "" << "ok" << 1 << 1 << QStringList{QStringLiteral("applied")};
        // The request has gone out, so it counts as 1, but its reply must be neither applied nor
        // reported.
        QTest::newRow("screen closed mid-call") << false << "" << "close" << 1 << 0 << none;
    }
    void actionPaths()
    {
        QFETCH(bool, proveIdentity);
        QFETCH(QString, answer);
        QFETCH(QString, backend);
        QFETCH(int, calls);
        QFETCH(int, applied);
        QFETCH(QStringList, messages);

        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        // The account has a password, so the proof is asked for in the password dialog that this
        // test answers.
        r.backend().onJson("GET", kActionIdentitiesPath, 200, "{\"has_password\":true,\"identities\":[]}");
        // Shared between the reply and the test: the backend holds the reply back until the test
        // opens the gate.
        const auto gate = std::make_shared<ResponseGate>();
        if (backend == QLatin1String("refuse")) {
            r.backend().onJson("POST", kRemovePath, 400, "{\"error\":{\"code\":\"incorrect_password\"}}");
        } else {
            FakeResponse reply = FakeResponse::json(200, "{\"configured\":false}");
            if (backend == QLatin1String("close"))
                reply.gate = gate;
            r.backend().on("POST", kRemovePath, reply);
        }
        // Sends the backend calls to a dead port, while the fake backend keeps running and its
        // count stays at 0.
        if (backend == QLatin1String("unreachable"))
            endpoints::setTestOverride(endpoints::Service::Backend, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));

        // Turns null when the close row deletes the screen, which the last check uses to skip a
        // screen that is gone.
        QPointer<ActionScreen> screen = r.open(new ActionScreen, QStringLiteral("action"));
        company::ActionHost host(screen, screen->mount, r.session(), r.client());
        // Both hooks hold the plain screen pointer, so they must not be called once the screen is
        // deleted; the mount is what tells the action to stop.
        host.busy = [s = screen.data()] { return s->busy; };
        host.setBusy = [s = screen.data()](bool on) {
            s->busy = on;
            s->busyChanges << on;
        };
        // Held by shared pointer, so the apply callback owns a share of the list for as long as
        // the action lives.
        auto appliedReplies = std::make_shared<QList<json::Object>>();
        company::ConfirmedAction action;
        action.proveIdentity = proveIdentity;
        api::ApiClient *client = &r.client();
        // The proof pointer may be null, in which case an empty confirmation is passed. The value
        // is copied before the first suspension, so the call does not depend on how long the
        // pointer stays valid.
        action.call = [client](const auth::IdentityConfirmation *proof) -> QCoro::Task<json::Object> {
            const auth::IdentityConfirmation given = proof ? *proof : auth::IdentityConfirmation{};
            co_return co_await company::CompanyEmailApi(*client).deleteCompanyEmailSettings(given);
        };
        // The returned text is the success message, so "applied" has to turn up in the rig's
        // messages.
        action.apply = [appliedReplies](json::Object reply) {
            *appliedReplies << reply;
            return QStringLiteral("applied");
        };
        bool ended = false;
        // Started detached because the test has to answer the dialog, or delete the screen, while
        // the action is still running.
        ui::startDetached(nullptr, company::runConfirmedAction(host, std::move(action)), "The action failed: ", [&ended] { ended = true; });

        if (!answer.isEmpty()) {
            QWidget *dialog = nullptr;
            // The assignment sits inside the macro so that the search is repeated until the dialog
            // appears.
            QTRY_VERIFY((dialog = shownTopLevel(QString::fromLatin1(auth::PasswordConfirmDialog::kDialog))));
            QVERIFY(screen->busy);  // busy from before the proof is asked for
            if (answer == QLatin1String("confirm")) {
                QTest::keyClicks(require<QLineEdit>(dialog, auth::PasswordConfirmDialog::kPassword), QStringLiteral("s3cret"));
                click(require<QPushButton>(dialog, auth::PasswordConfirmDialog::kConfirm));
            } else {
                click(require<QPushButton>(dialog, auth::PasswordConfirmDialog::kCancel));
            }
        }
        // The order matters: wait until the request has arrived, delete the screen, and only then
        // release the reply, so that it comes back to a closed screen.
        if (backend == QLatin1String("close")) {
            QVERIFY(r.backend().waitForRequest(kRemovePath));
            QVERIFY(screen->busy);
            delete screen.data();
            gate->open();
        }
        // The close row has to get here as well: a closed screen ends the action instead of
        // leaving it waiting.
        QTRY_VERIFY(ended);

        QCOMPARE(r.countOf("POST", kRemovePath), calls);
        QCOMPARE(int(appliedReplies->size()), applied);
        if (applied)
            QCOMPARE(json::Value(appliedReplies->first()), json::decode("{\"configured\":false}"));
        // The typed password must be the whole body, with no other keys. Rows without a call have
        // no recorded request to read.
        if (calls && proveIdentity) {
            const json::Object body = CompanyAccessRig::bodyOf(r.backend().requestsTo(kRemovePath).first());
            QCOMPARE(json::Value(body), json::decode("{\"password\":\"s3cret\"}"));
        }
        QCOMPARE(r.messages(), messages);
        // One on and one off is expected on each path that keeps its screen, including a declined
        // proof and a failed call.
        if (screen)
            QCOMPARE(screen->busyChanges, (QList<bool>{true, false}));
    }

    // An action does not start while another runs, and not without a session.
    void refusedToStart_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("busy") << true << true;
        QTest::newRow("signed out") << false << false;
    }
    // Nothing at all may happen here: no question, no change of the busy flag and no request. The
    // POST is given a good reply, so a wrongly started action would be counted.
    void refusedToStart()
    {
        QFETCH(bool, busy);
        QFETCH(bool, signedIn);
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("POST", kRemovePath, 200, "{}");
        // A null token is what being signed out looks like to the action.
        if (!signedIn)
            r.session().setToken(QString());
        ActionScreen screen;
        screen.busy = busy;
        company::ActionHost host(&screen, screen.mount, r.session(), r.client());
        host.busy = [&screen] { return screen.busy; };
        // Only records and leaves screen.busy alone, so the value set by the row stays as it was.
        host.setBusy = [&screen](bool on) { screen.busyChanges << on; };
        int asked = 0;
        company::ConfirmedAction action;
        action.ask = [&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
        action.call = [&r](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
            co_return co_await company::CompanyEmailApi(r.client()).deleteCompanyEmailSettings(auth::IdentityConfirmation{});
        };
        action.apply = [](json::Object) { return QStringLiteral("applied"); };
        run(company::runConfirmedAction(host, std::move(action)));
        QCOMPARE(asked, 0);
        QVERIFY(screen.busyChanges.isEmpty());
        QCOMPARE(r.countOf("POST", kRemovePath), 0);
    }

    // The screen's checks come before its question and the busy flag; the work after the message
    // runs while the action is still busy, and only after a success.
    void checkAndThen_data()
    {
        // What check() returns; with false the action ends before the question, so asked and calls
        // are both 0.
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("check refuses") << false << true << 0 << 0 << QStringList{};
        // One text proves two things: the message "applied" was already shown when the follow-up
        // ran, and the busy flag was still on.
        QTest::newRow("success") << true << true << 1 << 1 << QStringList{QStringLiteral("then busy after applied")};
        // The question was asked and answered with yes, but the call fails at the closed port, so
        // the follow-up is left out.
        QTest::newRow("failure") << true << false << 1 << 0 << QStringList{};
    }
    void checkAndThen()
    {
        QFETCH(bool, checked);
        QFETCH(bool, reachable);
        QFETCH(int, asked);
        QFETCH(int, calls);
        QFETCH(QStringList, steps);
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        r.backend().onJson("POST", kRemovePath, 200, "{}");
        if (!reachable)
            endpoints::setTestOverride(endpoints::Service::Backend, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        ActionScreen *screen = r.open(new ActionScreen, QStringLiteral("action"));
        company::ActionHost host(screen, screen->mount, r.session(), r.client());
        host.busy = [screen] { return screen->busy; };
        host.setBusy = [screen](bool on) {
            screen->busy = on;
            screen->busyChanges << on;
        };
        int askedCount = 0;
        QStringList seen;
        company::ConfirmedAction action;
        // Writes down the busy state it finds. The plain "check" expected below therefore means
        // that the flag was not yet on.
        action.check = [&seen, checked, screen] {
            seen << (screen->busy ? QStringLiteral("check busy") : QStringLiteral("check"));
            return checked;
        };
        action.ask = [&askedCount]() -> QCoro::Task<bool> {
            ++askedCount;
            co_return true;
        };
        action.call = [&r](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
            co_return co_await company::CompanyEmailApi(r.client()).deleteCompanyEmailSettings(auth::IdentityConfirmation{});
        };
        action.apply = [](json::Object) { return QStringLiteral("applied"); };
        action.then = [&seen, &r, screen]() -> QCoro::Task<void> {
            // Reads the flag and the messages at the moment it runs; in the success row this gives
            // "then busy after applied".
            seen << QStringLiteral("then %1 after %2").arg(screen->busy ? QStringLiteral("busy") : QStringLiteral("idle"), r.messages().join(u','));
            co_return;
        };
        run(company::runConfirmedAction(host, std::move(action)));
        // The check runs in every row, so its entry is there to be taken off; what remains is
        // compared with the row's steps.
        QCOMPARE(seen.takeFirst(), QStringLiteral("check"));
        QCOMPARE(seen, steps);
        QCOMPARE(askedCount, asked);
        QCOMPARE(r.countOf("POST", kRemovePath), calls);
        // A refused check leaves the flag untouched, so the list is empty; otherwise it goes on
        // and off once, also after a failed call.
        QCOMPARE(screen->busyChanges, asked ? (QList<bool>{true, false}) : QList<bool>{});
    }

    // A screen's opening read: the reply applied, or the failure shown (or kept for the body), and
    // nothing at all once the screen has closed.
    void screenLoad_data()
    {
        QTest::addColumn<QString>("backend");  // "ok", "refuse", "close"
        QTest::addColumn<bool>("showFailure");
        QTest::addColumn<int>("applied");
        // An empty entry means that finish ran without a failure, while an empty list means that
        // it was not called, as when the screen has closed.
        QTest::addColumn<QStringList>("finished");  // the failures handed to finish ("" for none)
        QTest::addColumn<QStringList>("messages");
        const QString refused = QStringLiteral("Not allowed");
        QTest::newRow("applied") << "ok" << true << 1 << QStringList{QString()} << QStringList{};
        QTest::newRow("failure shown") << "refuse" << true << 0 << QStringList{refused} << QStringList{refused};
        // With showFailure off the text goes to finish alone and no message is shown, so the
        // screen can put it in its body.
        QTest::newRow("failure in the body") << "refuse" << false << 0 << QStringList{refused} << QStringList{};
        QTest::newRow("screen closed mid-load") << "close" << true << 0 << QStringList{} << QStringList{};
    }
    void screenLoad()
    {
        QFETCH(QString, backend);
        QFETCH(bool, showFailure);
        QFETCH(int, applied);
        QFETCH(QStringList, finished);
        QFETCH(QStringList, messages);
        const QString path = QStringLiteral("/company/smtp-settings");
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        const auto gate = std::make_shared<ResponseGate>();
        if (backend == QLatin1String("refuse")) {
            // The detail text of the reply is what both the message and finish are expected to
            // carry.
            r.backend().onJson("GET", path, 403, "{\"detail\":\"Not allowed\"}");
        } else {
            FakeResponse reply = FakeResponse::json(200, "{\"configured\":true}");
            if (backend == QLatin1String("close"))
                reply.gate = gate;
            r.backend().on("GET", path, reply);
        }
        QPointer<ActionScreen> screen = r.open(new ActionScreen, QStringLiteral("action"));
        auto appliedCount = std::make_shared<int>(0);
        auto finishes = std::make_shared<QStringList>();
        company::ScreenLoad load;
        api::ApiClient *client = &r.client();
        load.fetch = [client]() -> QCoro::Task<json::Object> { co_return co_await company::CompanyEmailApi(*client).fetchCompanyEmailSettings(); };
        load.apply = [appliedCount](json::Object reply) {
            QCOMPARE(json::Value(reply), json::decode("{\"configured\":true}"));
            ++*appliedCount;
        };
        load.showFailure = showFailure;
        // A missing failure is stored as an empty string, which is what the "applied" row compares
        // with.
        load.finish = [finishes](const std::optional<QString> &failure) { *finishes << failure.value_or(QString()); };
        bool ended = false;
        // The host gets no busy hooks here; a load has to work without them.
        ui::startDetached(nullptr, company::runScreenLoad(company::ActionHost(screen, screen->mount, r.session(), r.client()), std::move(load)),
                          "The load failed: ", [&ended] { ended = true; });
        if (backend == QLatin1String("close")) {
            // The read has to be under way before the screen is deleted, and the gate opens last
            // so that the reply meets an ended mount.
            QVERIFY(r.backend().waitForRequest(path));
            delete screen.data();
            gate->open();
        }
        QTRY_VERIFY(ended);
        QCOMPARE(*appliedCount, applied);
        QCOMPARE(*finishes, finished);
        QCOMPARE(r.messages(), messages);
    }

    // A state without a screen shows its messages, in its own language, through the host.
    void stateHost()
    {
        // The host has a null screen, so messages and texts must go through show and texts. Its
        // busy hook is left unset, which must not stop the action from starting.
        CompanyAccessRig r;
        r.prepare(QStringLiteral("OWNER"));
        endpoints::setTestOverride(endpoints::Service::Backend, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        const l10n::CataloguePtr malay = l10n::lookupAppLocalizations(u"ms");
        // Stands in for the mount a screen would own; with no destructor to end it, the test
        // unmounts it by hand at the end.
        ui::Mount mount;
        QStringList shown;
        QList<bool> busyChanges;
        company::ActionHost host(nullptr, mount, r.session(), r.client());
        host.setBusy = [&busyChanges](bool on) { busyChanges << on; };
        host.show = [&shown](const QString &text) { shown << text; };
        host.texts = [&malay]() -> const l10n::AppLocalizations & { return *malay; };
        company::ConfirmedAction action;
        action.call = [&r](const auth::IdentityConfirmation *) -> QCoro::Task<json::Object> {
            co_return co_await company::CompanyEmailApi(r.client()).deleteCompanyEmailSettings(auth::IdentityConfirmation{});
        };
        action.apply = [](json::Object) { return QStringLiteral("applied"); };
        run(company::runConfirmedAction(host, std::move(action)));
        QCOMPARE(shown, QStringList{malay->networkUnavailable()});
        // Makes sure that the two languages differ in this text; if they were equal, the check
        // above could not tell which catalogue was used.
        QVERIFY(shown.first() != l10n::catalogueOf(nullptr).networkUnavailable());
        QCOMPARE(busyChanges, (QList<bool>{true, false}));
        // The message must not appear in the usual place as well as in the host's own output.
        QVERIFY(r.messages().isEmpty());
        mount.unmount();
    }
};

// The class is defined in this .cpp, so its generated .moc has to be included after it.
QV_TEST_CLASS(ConfirmedActionTest)
#include "confirmed_action_test.moc"
