/*
 * Update checks are driven from the backend's reply, or the store's, through to the dialog the
 * user sees, with doubles for the system, the network and the launcher. The lower tests call the
 * reader, the checker and the label helpers directly; the upper ones show the app root, attach the
 * update check and sign in to set it off. Preferences link the steps, since the skipped build and
 * the time of the last check are written by one call and read by a later one. Most waiting is done
 * by polling, because the check and its dialog finish after the call that started them.
 */
#include "support/screen_fixture.h"
#include "support/test_registry.h"
#include "support/widget_helpers.h"

#include "auth/session_state.h"
#include "l10n/catalogue.h"
#include "platform/method_channel.h"
#include "platform/preferences.h"
#include "platform/services.h"
#include "shell/app_context.h"
#include "shell/app_root.h"
#include "shell/app_update.h"
#include "shell/app_update_dialog.h"
#include "update_dialog_probe.h"
#include "shell/root_update_check.h"
#include "ui/messenger.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace testsupport;
using shell::AppUpdateDialog;
using shell::AppUpdateOffer;

namespace {

// The version name is always 2.1.0, so the tests tell releases apart by build number. The note
// under ms is a number on purpose, to show that a note of the wrong type is dropped. The download
// address is pasted in without JSON escaping and must not hold quotes or backslashes.
QByteArray releaseJson(int build, int minimum, bool mandatory, const QByteArray &downloadUrl = "https://example.com/q.msi")
{
    return "{\"build_number\":" + QByteArray::number(build) + ",\"minimum_build_number\":" + QByteArray::number(minimum)
        + ",\"mandatory\":" + (mandatory ? "true" : "false") + ",\"version_name\":\"2.1.0\",\"download_url\":\""
        + downloadUrl + "\",\"release_notes\":{\"en\":\"Faster charts\",\"zh\":\"更快的图表\",\"ms\":7}}";
}

// Answers the runner's store channel: a map, an error, or nothing at all.
enum class StoreReply { Map, Error, Silent };
// The handler keeps the pointer to the caller's list, so that list must live as long as the
// handler can be called. The call is recorded before the reply is chosen, which lets a test see
// the request even when the answer never comes.
void answerStoreWith(StoreReply reply, QStringList *calls)
{
    platform::MethodChannel::setInvoker([reply, calls](const QString &channel, const QString &method, const json::Value &,
                                                       std::function<void(platform::MethodResult)> answer) {
        calls->append(channel + u'/' + method);
        if (reply == StoreReply::Map)
            answer(platform::MethodSuccess{json::Object{{"available", true}, {"installedVersion", "2.0.2.0"},
                                                        {"latestVersion", "2.1.0.0"}}});
        else if (reply == StoreReply::Error)
            answer(platform::MethodError{QStringLiteral("store_unavailable"), QStringLiteral("No store context"), {}});
    });
}

} // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScreenFixture> f;

    QWidget *window() { return f->window.get(); }
    platform::PreferenceStore &prefs() { return platform::preferences(); }
    // The build is a text, as the platform reports it, which lets a row install a build such as
    // "dev" that is not a number.
    void setInstalledBuild(const QString &build) { f->doubles.systemInfo->package.buildNumber = build; }
    // The profile is stored before the token, so whatever reacts to the new token already finds
    // the user's profile in the session.
    void signIn(const QString &token)
    {
        auth::SessionProfile profile;
        profile.email = QStringLiteral("lee@example.com");
        f->context->session.setProfile(profile);
        f->context->session.setToken(token);
    }
    // A new website checker is made for each call and has no store updater. What carries over
    // between two calls is therefore kept outside the checker, such as the skipped build in the
    // preferences.
    std::optional<AppUpdateOffer> check(bool force = false)
    {
        shell::AppUpdateChecker checker(nullptr, QStringLiteral("website"));
        return run(checker.checkAppUpdate(force));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ScreenFixture>(); }
    void cleanup()
    {
        // The store handler goes first because it may hold a pointer to a list local to the test
        // that has just ended. Left in place, it could also answer calls made by the next test.
        platform::MethodChannel::setInvoker({});
        f.reset();
    }

    void channelFromTheBuildSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("channel");
        QTest::newRow("website") << "website" << "website";
        QTest::newRow("trimmed, lower-cased") << "  Website " << "website";
        // A setting of blanks counts as not set after trimming, and the store is the default
        // channel.
        QTest::newRow("empty is the store") << "   " << "microsoft_store";
        QTest::newRow("store") << "Microsoft_Store" << "microsoft_store";
    }
    void channelFromTheBuildSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, channel);
        QCOMPARE(shell::distributionChannel(setting), channel);
        // The store updater exists for the store channel alone. The website channel gets null,
        // which is also what the website checkers in these tests are given.
        QCOMPARE(shell::storeUpdaterForChannel(channel) != nullptr, channel == QLatin1String("microsoft_store"));
    }

    // The release reader's type rules: numbers (a numeric text too) to their whole part, the flag
    // only as the JSON true, texts only as strings.
    void releaseReader_data()
    {
        QTest::addColumn<QByteArray>("release");
        QTest::addColumn<qint64>("build");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QByteArray("{}") << qint64(0) << qint64(0) << false << "";
        // A fraction is cut and not rounded, so a minimum of 20.9 is read as 20.
        QTest::newRow("plain") << QByteArray(R"({"build_number":21,"minimum_build_number":20.9,"mandatory":true,"version_name":"2.1"})")
                               << qint64(21) << qint64(20) << true << "2.1";
        // The three fields treat a wrong type differently: the text "21" still counts as build 21,
        // the text "true" does not set the flag, and the number 2 gives no version name.
        QTest::newRow("texts") << QByteArray(R"({"build_number":"21","mandatory":"true","version_name":2})") << qint64(21)
                               << qint64(0) << false << "";
        QTest::newRow("nulls") << QByteArray(R"({"build_number":null,"mandatory":null,"version_name":null})") << qint64(0)
                               << qint64(0) << false << "";
    }
    void releaseReader()
    {
        QFETCH(QByteArray, release);
        const shell::LatestRelease read = shell::readLatestRelease(json::decode(release).as_object());
        QTEST(read.buildNumber, "build");
        QTEST(read.minimumBuildNumber, "minimum");
        QTEST(read.mandatory, "mandatory");
        QTEST(read.versionName, "name");
    }

    void decisionTable_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("required");
        QTest::newRow("121 over 120") << "120" << 200 << releaseJson(121, 0, false) << 0 << false << true << false;
        // A skip hides the very build that was skipped. With 120 installed, build 121 would be
        // offered, but the stored 121 silences it until a newer build arrives or the check is
        // forced.
        QTest::newRow("skipped") << "120" << 200 << releaseJson(121, 0, false) << 121 << false << false << false;
        QTest::newRow("skipped, forced") << "120" << 200 << releaseJson(121, 0, false) << 121 << true << true << false;
        QTest::newRow("older skip") << "120" << 200 << releaseJson(121, 0, false) << 120 << false << true << false;
        // The installed 120 is below the minimum of 122, which makes the update required although
        // the mandatory flag is false. A required update ignores the stored skip of 125.
        QTest::newRow("below minimum") << "120" << 200 << releaseJson(125, 122, false) << 125 << false << true << true;
        QTest::newRow("mandatory") << "120" << 200 << releaseJson(121, 0, true) << 121 << false << true << true;
        // Being newer is the first condition. Build 125 is not above the installed 125, so neither
        // the minimum of 130, nor the mandatory flag, nor force can produce an offer.
        QTest::newRow("same build, higher minimum") << "125" << 200 << releaseJson(125, 130, true) << 0 << true << false << false;
        // An installed build that is not a number ranks below build 1, so even the lowest release
        // is offered.
        QTest::newRow("not a number installed") << "dev" << 200 << releaseJson(1, 0, false) << 0 << false << true << false;
        // A 404 means that no release is published. It counts as a finished check and the time is
        // stored, unlike the 500 in the failure test below.
        QTest::newRow("404") << "120" << 404 << QByteArray("{}") << 0 << true << false << false;
    }
    void decisionTable()
    {
        QFETCH(QString, installed);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, skipped);
        QFETCH(bool, force);
        QFETCH(bool, offered);
        QFETCH(bool, required);
        setInstalledBuild(installed);
        // Zero in the table means that nothing was skipped, and the preference is then left unset
        // instead of being stored as 0.
        if (skipped)
            prefs().setInt(QString::fromLatin1(shell::kUpdateSkippedBuildKey), skipped);
        f->backend.onJson("GET", QStringLiteral("/app-releases/latest"), status, reply);
        // The session holds a token so that the missing Authorization header below proves
        // something: the release request goes out without credentials even for a signed-in user.
        f->context->session.setToken(QStringLiteral("tok"));

        const std::optional<AppUpdateOffer> offer = check(force);
        QCOMPARE(offer.has_value(), offered);
        QVERIFY(prefs().getInt(QString::fromLatin1(shell::kUpdateLastCheckKey)).has_value());
        // Taking the first request with value() yields a default one if none was sent, so the
        // checks that follow fail normally instead of reading past the end of the list.
        const RecordedRequest sent = f->backend.requestsTo(QStringLiteral("/app-releases/latest")).value(0);
        QCOMPARE(sent.query.queryItemValue(QStringLiteral("platform")), QStringLiteral("windows"));
        QCOMPARE(sent.query.queryItemValue(QStringLiteral("channel")), QStringLiteral("website"));
        QVERIFY(!sent.header("X-App-Corp-Id").isEmpty());
        QVERIFY(sent.header("Authorization").isEmpty());
        // Rows without an offer end here, so their value in the required column is never compared.
        if (!offer)
            return;
        QCOMPARE(offer->required, required);
        QCOMPARE(offer->versionName, QStringLiteral("2.1.0"));
        QCOMPARE(offer->currentVersion, QStringLiteral("2.0.2"));
        // A note that is not a text is dropped.
        QCOMPARE(offer->releaseNotes.keys(), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
    }

    void failedRequestFailsAndKeepsTheLastCheck()
    {
        f->backend.onJson("GET", QStringLiteral("/app-releases/latest"), 500, "{}");
        shell::AppUpdateChecker checker(nullptr, QStringLiteral("website"));
        bool failed = false;
        try {
            run(checker.checkAppUpdate());
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
        // A failed check leaves no time behind, so it cannot pass for a completed one. This relies
        // on the preferences holding no such key when the test begins.
        QVERIFY(!prefs().getInt(QString::fromLatin1(shell::kUpdateLastCheckKey)));
    }

    void labelsAndNotes_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("build");
        QTest::addColumn<QString>("label");
        QTest::newRow("both") << "2.0.2" << 21 << "2.0.2 (21)";
        // Build 0 stands for an unknown build and is left out, brackets included. With no version
        // name, the build number is shown alone and without brackets.
        QTest::newRow("build 0") << "2.0.2" << 0 << "2.0.2";
        QTest::newRow("no version") << "" << 120 << "120";
    }
    void labelsAndNotes()
    {
        QFETCH(QString, version);
        QFETCH(int, build);
        QFETCH(QString, label);
        QCOMPARE(shell::formatVersionLabel(version, build), label);

        AppUpdateOffer offer;
        offer.releaseNotes = {{QStringLiteral("en"), QStringLiteral("A")}, {QStringLiteral("zh"), QStringLiteral("B")}};
        // The lookup goes from the exact language to its base language, then to English, then to
        // the first note. Here zh_Hant has no note of its own and takes the one for zh, while ms
        // on the next line falls back to English.
        QCOMPARE(shell::releaseNotesFor(offer, QStringLiteral("zh_Hant")), QStringLiteral("B"));
        QCOMPARE(shell::releaseNotesFor(offer, QStringLiteral("ms")), QStringLiteral("A"));
        offer.releaseNotes = {{QStringLiteral("zh_Hant"), QStringLiteral("C")}, {QStringLiteral("zh"), QStringLiteral("B")}};
        QCOMPARE(shell::releaseNotesFor(offer, QStringLiteral("zh_Hant")), QStringLiteral("C"));
        QCOMPARE(shell::releaseNotesFor(offer, QStringLiteral("ms")), QStringLiteral("B"));  // the first note
        offer.releaseNotes.clear();
        QCOMPARE(shell::releaseNotesFor(offer, QStringLiteral("en")), QString());
    }

    // After "Skip this version" the next sign-in is silent, but a forced check still offers it.
    void optionalPromptAfterSignInAndSkip()
    {
        setInstalledBuild(QStringLiteral("120"));
        f->backend.onJson("GET", QStringLiteral("/app-releases/latest"), 200, releaseJson(121, 0, false));
        shell::AppRoot &root = f->showRoot();
        auto *updates = new shell::RootUpdateCheck(root, shell::AppUpdateChecker(nullptr, QStringLiteral("website")));
        // The update check is attached before signing in, because the sign-in is what starts it.
        signIn(QStringLiteral("tok-a"));
        QTRY_VERIFY(shownUpdateDialog());
        QWidget *dialog = shownUpdateDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update available"));
        QCOMPARE(require<QLabel>(dialog, AppUpdateDialog::kVersions)->text(),
                 QStringLiteral("Installed: 2.0.2 (120)  •  Latest: 2.1.0 (121)"));
        QCOMPARE(require<QLabel>(dialog, AppUpdateDialog::kNotes)->text(), QStringLiteral("Faster charts"));
        QVERIFY(isShown(dialog, AppUpdateDialog::kLater));
        QVERIFY(isShown(dialog, AppUpdateDialog::kUpdateNow));
        pump(20);
        saveScreenshot(dialog, QStringLiteral("update_dialog_optional"));
        QVERIFY(updates->running());  // one check at a time while the prompt is open
        // A resume while the prompt is open returns without asking the backend again, so the
        // request count stays at 1.
        run(updates->checkForUpdateOnResume());
        QCOMPARE(f->backend.countOf(QStringLiteral("/app-releases/latest")), 1);

        click(require<QPushButton>(dialog, AppUpdateDialog::kSkip));
        QTRY_VERIFY(!shownUpdateDialog());
        // The check still counts as running until its dialog has closed and the choice has been
        // dealt with, so the stored skip is read after this wait.
        QTRY_VERIFY(!updates->running());
        QVERIFY(updates->lastUpdateCheck().has_value());
        QCOMPARE(prefs().getInt(QString::fromLatin1(shell::kUpdateSkippedBuildKey)), std::optional<qint64>(121));

        // Clearing the token signs the user out, which makes the next token a new sign-in and not
        // a mere change of token.
        f->context->session.setToken(std::nullopt);
        pump(20);
        signIn(QStringLiteral("tok-b"));
        // Waiting for the second request proves that a check really ran. Without it, the missing
        // dialog below could just mean that nothing had started.
        QVERIFY(f->backend.waitForRequest(QStringLiteral("/app-releases/latest"), 2));
        QTRY_VERIFY(!updates->running());
        // This gives a dialog that is about to open the time to appear before its absence is
        // asserted.
        pump(50);
        QVERIFY(!shownUpdateDialog());
        QVERIFY(check(true).has_value());
    }

    void requiredPromptCannotBeDismissed()
    {
        setInstalledBuild(QStringLiteral("120"));
        // The mandatory flag is false here; the prompt is required because the installed 120 is
        // below the minimum of 122.
        f->backend.onJson("GET", QStringLiteral("/app-releases/latest"), 200, releaseJson(125, 122, false));
        shell::AppRoot &root = f->showRoot();
        new shell::RootUpdateCheck(root, shell::AppUpdateChecker(nullptr, QStringLiteral("website")));
        signIn(QStringLiteral("tok-a"));
        QTRY_VERIFY(shownUpdateDialog());
        QWidget *dialog = shownUpdateDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update required"));
        QVERIFY(!findOrNull<QPushButton>(dialog, AppUpdateDialog::kSkip));
        QVERIFY(!findOrNull<QPushButton>(dialog, AppUpdateDialog::kLater));
        // Escape would close an optional prompt. The required one has to survive it, and the
        // events are pumped first so that a delayed close would be noticed.
        QTest::keyClick(dialog, Qt::Key_Escape);
        pump(20);
        QVERIFY(shownUpdateDialog());
        pump(20);
        saveScreenshot(dialog, QStringLiteral("update_dialog_required"));
        click(require<QPushButton>(dialog, AppUpdateDialog::kUpdateNow));
        // Choosing to update is the one way out tried here that closes a required prompt. The
        // launcher's list then has to hold exactly one address, so a second opening would fail the
        // comparison.
        QTRY_VERIFY(!shownUpdateDialog());
        QCOMPARE(f->doubles.launcher->opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.com/q.msi"))}));
    }

    void onlyHttpsDownloadsOpen()
    {
        setInstalledBuild(QStringLiteral("120"));
        f->backend.onJson("GET", QStringLiteral("/app-releases/latest"), 200,
                          releaseJson(121, 0, false, "http://example.com/q.msi"));
        shell::AppRoot &root = f->showRoot();
        new shell::RootUpdateCheck(root, shell::AppUpdateChecker(nullptr, QStringLiteral("website")));
        signIn(QStringLiteral("tok-a"));
        QTRY_VERIFY(shownUpdateDialog());
        click(require<QPushButton>(shownUpdateDialog(), AppUpdateDialog::kUpdateNow));
        // The refusal is shown by the main window's messenger and the dialog stays open, so the
        // user can still choose something else. The launcher is never called for the plain http
        // address.
        QTRY_COMPARE(require<QLabel>(window(), ui::Messenger::kText)->text(),
                     QStringLiteral("Unable to open the update page."));
        QVERIFY(shownUpdateDialog());
        QVERIFY(f->doubles.launcher->opened.isEmpty());
        QTest::keyClick(shownUpdateDialog(), Qt::Key_Escape);  // an optional prompt goes with Escape
        QTRY_VERIFY(!shownUpdateDialog());
    }

    void storeChannel_data()
    {
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("map") << int(StoreReply::Map) << QString();
        QTest::newRow("error") << int(StoreReply::Error) << "store_unavailable";
        // Silence ends in the same error code as an explicit store error, so a caller need not
        // tell the two apart.
        QTest::newRow("no answer") << int(StoreReply::Silent) << "store_unavailable";
    }
    void storeChannel()
    {
        QFETCH(int, reply);
        QFETCH(QString, error);
        QStringList calls;
        answerStoreWith(StoreReply(reply), &calls);
        setInstalledBuild(QStringLiteral("120"));
        f->backend.onJson("GET", QStringLiteral("/app-releases/latest"), 200, releaseJson(121, 0, false));
        // The short limit keeps the row without an answer quick: the updater gives up after 200 ms
        // instead of holding up the test.
        auto updater = std::make_shared<shell::StoreUpdater>(std::chrono::milliseconds(200));
        shell::AppUpdateChecker checker(updater, QStringLiteral("microsoft_store"));
        QString failure;
        std::optional<AppUpdateOffer> offer;
        try {
            offer = run(checker.checkAppUpdate());
        } catch (const platform::PlatformError &e) {
            failure = e.code;
        }
        // The store is asked exactly once, whatever it replies. This is compared before the later
        // checks in this test, which add further calls to the same list.
        QCOMPARE(calls, QStringList{QStringLiteral("app/store_update/check")});
        QCOMPARE(failure, error);
        if (!error.isEmpty()) {
            // The store comes first, and when it fails the backend is not asked at all.
            QVERIFY(f->backend.requestsTo(QStringLiteral("/app-releases/latest")).isEmpty());
            return;
        }
        // "2.1.0.0" from the store is the backend's "2.1.0": its name, build and notes join the offer.
        QVERIFY(offer);
        QCOMPARE(offer->versionName, QStringLiteral("2.1.0"));
        QCOMPARE(offer->buildNumber, 121);
        QCOMPARE(offer->releaseNotes.value(QStringLiteral("en")), QStringLiteral("Faster charts"));
        // A store offer carries no download address even though the backend's reply contains one,
        // since the update comes through the store.
        QVERIFY(offer->downloadUrl.isEmpty());
        QCOMPARE(shell::offerKey(*offer), QStringLiteral("store:2.1.0:121"));
        shell::skipAppUpdate(*offer);
        // The skip works for store offers as well: the plain check is now silent, while the forced
        // one still returns the offer.
        QVERIFY(!run(checker.checkAppUpdate()));
        QVERIFY(run(checker.checkAppUpdate(true)));
    }
};

QV_TEST_CLASS(UpdateCheckTest)
#include "update_check_test.moc"
